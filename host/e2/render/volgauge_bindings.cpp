// Components.Converter.volgauge.volgauge: the volume converter as skins see it, `type`, `text`,
// the volume control it reads and its mode constant.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/volgauge.hpp"

namespace e2::python {

namespace {

using e2::render::VolumeGauge;

void bindVolumeConverter(py::module_& m) {
  py::module_::import("Components.Converter.Poll");
  using C = VolumeGauge;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "volgauge", py::dynamic_attr());
  cls.def(py::init([](py::object type) { return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type))); }),
          py::arg("type") = py::none())
      .def_property_readonly("type",
                             [](const C& c) -> py::object {
                               if (auto mode = c.mode()) return py::int_(*mode);
                               return py::none();
                             })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text)
      .def_property_readonly("volctrl", [](const C&) {
        return py::module_::import("enigma").attr("eDVBVolumecontrol").attr("getInstance")();
      });
  cls.attr("VOLUMEN") = VolumeGauge::VOLUMEN;
}

}  // namespace

void registerVolumeConverterModule() { registerModule("Components.Converter.volgauge", bindVolumeConverter); }

}  // namespace e2::python
