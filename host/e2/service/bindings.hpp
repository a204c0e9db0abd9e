#pragma once
// The service area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls this.
namespace e2::python {

void registerServiceModules();  // enigma's eServiceReference and eServiceEvent, ServiceReference

}  // namespace e2::python
