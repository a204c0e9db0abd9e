#pragma once
// The navigation area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls these.
namespace e2::python {

void registerNavigationModules();   // Navigation, NavigationInstance, iPlayableService
void registerRecordTimerModules();  // RecordTimer, Screens.TimerEntry's base needs

}  // namespace e2::python
