#pragma once
// The parental-control settings, config.ParentalControl:
//   configured      YesNo, off: parental control is set up at all
//   setuppinactive  YesNo, off: the setup screens ask for the PIN
//   setuppin        Number, -1: the setup PIN (-1: none set)
//   config_sections one YesNo (off) per protected area of the menus (main_menu, configuration,
//                   timer_menu, plugin_browser, standby_menu, software_update, movie_list,
//                   context_menus); plug-ins may add their own
// Screens.ParentalControlSetup shows them in a configuration list (behind the PIN itself).
namespace e2 {

// Defines the section where it is missing (settings already read are taken up). The host
// calls it at boot, before the plug-ins load.
void defineParentalControlSettings();

}  // namespace e2
