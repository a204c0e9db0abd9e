#pragma once
// The system area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls these.
namespace e2::python {

void registerBoxInfoModules();  // Tools.HardwareInfo, Components.About, boxbranding
void registerHdmiCecModules();  // Components.HdmiCec

}  // namespace e2::python
