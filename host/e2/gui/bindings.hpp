#pragma once
// The gui area's Python modules, one call per bindings file; registerHostModules
// (e2/system/host_modules.hpp) calls them in this order.
namespace e2::python {

void registerSkinModules();    // skin, and enigma's ePoint, eSize, gRGB, gFont
void registerKeymapModules();  // keymapparser, enigma key input
void registerGuiModules();     // screens, session, components, action maps
void registerListModules();    // MenuList, list contents, ScrollLabel, ConfigList, LoadPixmap

}  // namespace e2::python
