#pragma once
// The on-screen keyboard module, Plugins.Extensions.kelvoMenu.keyquill: its translation, the
// recent-texts file (recent.hpp), the word suggestions (suggestions.hpp) and the rows of its two
// list widgets (entrylists.hpp). The module's load (module_bindings.cpp) binds what the keyboard
// needs of the host and of the main plug-in module, sets up translation, loads the keyboard's
// skin file and key map and defines the module's functions and list classes.
#include <string>
#include <string_view>

namespace kelvo::keyquill {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.keyquill";
// The keyboard's own translation domain, bound to the locale folder of the main plug-in folder.
inline constexpr std::string_view kDomain = "kovVirtualKeyboard";
// The keyboard's skin file, below the host's plug-in folder; one file for every desktop size.
inline constexpr std::string_view kSkinFile = "Extensions/kelvoMenu/skins/skinsvk.xml";
// The keyboard's key map (the context "keyquill"), below the host's plug-in folder.
inline constexpr std::string_view kKeymapFile = "Extensions/kelvoMenu/keymapvk.xml";

// The keyboard's `_`: its own domain, and the host's when that leaves the text unchanged.
std::string translate(std::string_view txt);

// Publishes the module. It loads inside the main plug-in module's load (it takes the HD
// helpers from that module), so it must not be imported before it.
void registerModule();

}  // namespace kelvo::keyquill
