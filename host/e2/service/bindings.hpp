#pragma once
// The service area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls
// registerServiceModules, which calls the others.
namespace e2::python {

// enigma's eServiceReference and eServiceEvent, ServiceReference, and the modules below.
void registerServiceModules();
// enigma's eServiceCenter, eDVBDB, iServiceInformation, iStaticServiceInformation and the
// eDVBFrontendParameters* constants (servicecenter_bindings.cpp).
void registerServiceCenterModules();
// Components.NimManager and Tools.Transponder (nimmanager_bindings.cpp).
void registerNimModules();

}  // namespace e2::python
