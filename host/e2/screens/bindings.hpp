#pragma once
// The screens area's Python modules; registerHostModules (e2/system/host_modules.hpp) calls
// registerScreenModules.
namespace e2::python {

void registerScreenModules();    // the host's screens, Tools.Notifications
void registerEventViewModule();  // Screens.EventView (called from registerScreenModules)
void registerTimerScreenModules();  // Screens.TimerEntry, Screens.TimerEdit (likewise)
void registerVirtualKeyBoardModule();  // Screens.VirtualKeyBoard (likewise)
// Called from registerScreenModules: Screens.ChannelSelection, Components.ServiceList,
// Screens.InfoBarGenerics; Screens.SessionGlobals, Screens.Globals, the volume and
// Components.ServiceEventTracker.
void registerChannelSelectionModules();
void registerSessionGlobalsModules();
void registerGuideModules();  // Components.EpgList, Screens.EpgSelection (likewise)
// Screens.Wizard, Screens.WizardLanguage, Screens.HelpMenu, Components.Opkg (likewise).
void registerWizardModules();

}  // namespace e2::python
