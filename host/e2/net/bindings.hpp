#pragma once
// The net area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerNetworkModules();  // Components.Network (iNetwork)

}  // namespace e2::python
