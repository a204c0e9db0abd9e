// Components.Converter.volgauge.volgauge: the volume converter as skins see it, `type`, `text`,
// the volume control it reads and its mode constant.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/pollconverter_bindings.hpp"
#include "e2/render/volgauge.hpp"

namespace e2::python {

namespace {

using e2::render::VolumeGauge;

void bindVolumeConverter(py::module_& m) {
  bindPolledTextConverter<VolumeGauge>(m, "volgauge")
      .def_property_readonly("volctrl",
                             [](const VolumeGauge&) {
                               return py::module_::import("enigma").attr("eDVBVolumecontrol").attr("getInstance")();
                             })
      .attr("VOLUMEN") = VolumeGauge::VOLUMEN;
}

}  // namespace

void registerVolumeConverterModule() { registerModule("Components.Converter.volgauge", bindVolumeConverter); }

}  // namespace e2::python
