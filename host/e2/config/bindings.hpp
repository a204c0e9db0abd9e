#pragma once
// The config area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerConfigModules();  // Components.config

}  // namespace e2::python
