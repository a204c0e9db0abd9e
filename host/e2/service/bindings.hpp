#pragma once
// The service area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls these.
namespace e2::python {

void registerServiceModules();  // enigma's eServiceReference, ServiceReference
void registerEventModules();    // enigma's eServiceEvent and the parts of an event

}  // namespace e2::python
