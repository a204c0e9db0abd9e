// Components.Converter.signalsage.signalsage: the reception details converter as skins see it,
// `type`, `text`, `kurz`, its FEC and polarisation tables and its mode constant.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/pollconverter_bindings.hpp"
#include "e2/render/signalsage.hpp"

namespace e2::python {

namespace {

using e2::render::ReceptionDetails;

void bindReceptionConverter(py::module_& m) {
  using C = ReceptionDetails;
  bindPolledTextConverter<C>(m, "signalsage")
      .def("kurz", [](const C&, const std::string& text) { return render::reception::shortened(text); },
           py::arg("langTxt"))
      .def_property_readonly("ar_fec", [](const C&) { return render::reception::fecTexts(); })
      .def_property_readonly("ar_pol", [](const C&) { return render::reception::polarisationTexts(); })
      .attr("SMART_INFO_H") = C::SMART_INFO_H;
}

}  // namespace

void registerReceptionConverterModule() { registerModule("Components.Converter.signalsage", bindReceptionConverter); }

}  // namespace e2::python
