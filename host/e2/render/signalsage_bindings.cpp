// Components.Converter.signalsage.signalsage: the reception details converter as skins see it,
// `type`, `text`, `kurz`, its FEC and polarisation tables and its mode constant.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/signalsage.hpp"

namespace e2::python {

namespace {

using e2::render::ReceptionDetails;

void bindReceptionConverter(py::module_& m) {
  py::module_::import("Components.Converter.Poll");
  using C = ReceptionDetails;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "signalsage", py::dynamic_attr());
  cls.def(py::init([](py::object type) { return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type))); }),
          py::arg("type") = py::none())
      .def_property_readonly("type",
                             [](const C& c) -> py::object {
                               if (auto mode = c.mode()) return py::int_(*mode);
                               return py::none();
                             })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text)
      .def("kurz", [](const C&, const std::string& text) { return render::reception::shortened(text); },
           py::arg("langTxt"))
      .def_property_readonly("ar_fec", [](const C&) { return render::reception::fecTexts(); })
      .def_property_readonly("ar_pol", [](const C&) { return render::reception::polarisationTexts(); });
  cls.attr("SMART_INFO_H") = C::SMART_INFO_H;
}

}  // namespace

void registerReceptionConverterModule() { registerModule("Components.Converter.signalsage", bindReceptionConverter); }

}  // namespace e2::python
