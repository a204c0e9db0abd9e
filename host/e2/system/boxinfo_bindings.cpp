// The receiver's identity as the framework and the image publish it: Tools.HardwareInfo,
// Components.About and the image's build information module boxbranding; and Components.HdmiCec.
#include "e2/python/registry.hpp"
#include "e2/system/bindings.hpp"
#include "e2/base/boxinfo.hpp"
#include "e2/system/hdmicec.hpp"

namespace e2::python {
namespace {

struct HardwareInfo {};

void bindHardwareInfo(py::module_& m) {
  py::class_<HardwareInfo>(m, "HardwareInfo")
      .def(py::init<>())
      .def("get_device_name", [](const HardwareInfo&) { return boxinfo::deviceName(); });
}

// Components.About is used through its module object `about` (about.getHardwareTypeString()).
void bindAbout(py::module_& m) {
  m.def("getHardwareTypeString", [] { return boxinfo::hardwareType(); });
  m.attr("about") = m;
}

void bindBoxBranding(py::module_& m) {
  m.def("getMachineName", [] { return boxinfo::machineName(); });
  m.def("getMachineBrand", [] { return boxinfo::machineBrand(); });
  m.def("getMachineMake", [] { return boxinfo::machineMake(); });
}

}  // namespace

void registerBoxInfoModules() {
  registerModule("Tools.HardwareInfo", bindHardwareInfo);
  registerModule("Components.About", bindAbout);
  registerModule("boxbranding", bindBoxBranding);
}

// Importing Components.HdmiCec defines its settings, as on the receiver.
void registerHdmiCecModules() {
  registerModule("Components.HdmiCec", [](py::module_&) { defineHdmiCecSettings(); }, Load::EveryImport);
}

}  // namespace e2::python
