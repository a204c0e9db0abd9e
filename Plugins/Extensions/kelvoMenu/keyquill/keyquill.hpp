#pragma once
// The on-screen keyboard module, Plugins.Extensions.kelvoMenu.keyquill: its translation, the
// recent-texts file (recent.hpp), the word suggestions (suggestions.hpp), its two list widgets
// (entrylists.hpp) and the keyboard screen (keyboardscreen.hpp). The module's load
// (module_bindings.cpp) binds the names of the host and of the main plug-in module it publishes,
// sets up translation, loads the keyboard's skin file and key map and publishes the module's
// functions and classes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::keyquill {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.keyquill";
// The keyboard's own translation domain, bound to the locale folder of the main plug-in folder.
inline constexpr std::string_view kDomain = "kovVirtualKeyboard";
// The keyboard's skin file, below the host's plug-in folder; one file for every desktop size.
inline constexpr std::string_view kSkinFile = "Extensions/kelvoMenu/skins/skinsvk.xml";
// The keyboard's key map (the context "keyquill"), below the host's plug-in folder.
inline constexpr std::string_view kKeymapFile = "Extensions/kelvoMenu/keymapvk.xml";

// What the keyboard's `_` does: its own domain, and the host's when that leaves the text
// unchanged. The keyboard's code never calls it directly: see localized.
std::string translate(std::string_view txt);
// A text of the keyboard in the user's language, through the module's `_` as it stands at the
// moment of the call (rebinding `_` changes every text of the keyboard alike).
std::string localized(std::string_view msgid);

// The word suggestions (findSuggestions) for typed letters and the history's texts, at the host's
// moment, in the keyboard's language, with the host's default recording folder.
std::vector<std::string> suggestionsFor(const std::optional<std::string>& prefix,
                                        const std::vector<std::string>& recent);

// Publishes the module. It loads inside the main plug-in module's load (it takes the HD
// helpers from that module), so it must not be imported before it.
void registerModule();

}  // namespace kelvo::keyquill
