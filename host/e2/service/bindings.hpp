#pragma once
// The service area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls
// registerServiceModules, which calls the others.
namespace e2::python {

// enigma's eServiceReference, ServiceReference, and the modules below but the events.
void registerServiceModules();
// enigma's eServiceCenter, eDVBDB, iServiceInformation, iStaticServiceInformation and the
// eDVBFrontendParameters* constants (servicecenter_bindings.cpp).
void registerServiceCenterModules();
// Components.NimManager, Tools.Transponder and Components.SystemInfo (nimmanager_bindings.cpp).
void registerNimModules();
// enigma's eServiceEvent and the parts of an event (event_bindings.cpp).
void registerEventModules();

}  // namespace e2::python
