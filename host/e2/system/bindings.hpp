#pragma once
// The system area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerBoxInfoModules();  // Tools.HardwareInfo, Components.About, boxbranding

}  // namespace e2::python
