#pragma once
// Each host area publishes its Python modules from its own bindings file.
namespace e2::python {

void registerTimerModules();   // enigma's eTimer, the delayed-call helper
void registerConfigModules();  // Components.config
void registerI18nModules();    // Components.Language, the translation helpers
void registerPluginModules();  // Plugins.Plugin, Components.PluginComponent, Tools.*
void registerSkinModules();    // skin, and enigma's ePoint, eSize, gRGB, gFont
void registerKeymapModules();  // keymapparser, enigma key input
void registerGuiModules();     // screens, session, components, action maps
void registerListModules();    // MenuList, list contents, ScrollLabel, ConfigList, LoadPixmap
void registerRenderModules();  // Components.Element, sources, converters, renderers
void registerServiceModules();  // enigma's eServiceReference and eServiceEvent, ServiceReference
void registerEventViewModule();  // Screens.EventView (called from registerScreenModules)
void registerScreenModules();  // the host's screens
void registerBoxInfoModules();  // Tools.HardwareInfo, Components.About, boxbranding

// Publishes every host module above.
void registerHostModules();

}  // namespace e2::python
