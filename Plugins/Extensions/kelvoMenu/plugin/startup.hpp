#pragma once
// The start routine and its own file work: which sibling plug-ins are present, and keeping the
// home-menu file's submenu item of the plug-in manager in step with whether the manager is
// installed.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "e2/python/ref.hpp"

namespace kelvo::plugin {

// The start routine (auto_start_Plugins), for the start and stop hook: the reason and a dict
// of named arguments are passed on to the siblings as they are. Failures of the siblings are
// logged and passed over; those of the home-menu file's rewrite reach the caller.
void autoStartPlugins(const e2::python::Ref& reason, const e2::python::Ref& kwargs);

// The plug-in manager counts as installed when this file exists.
inline constexpr std::string_view kManagerPlugin =
    "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/gesPluginsVelmora/plugin.so";
// The manager's item in the submenu that holds it: text, help text and action value.
inline constexpr std::string_view kManagerText = "Activate/Deactivate Plugins";
inline constexpr std::string_view kManagerHelp = "Activate or deactivate installed Extensions and Plugins";
inline constexpr std::string_view kManagerAction = "37";

// True when one of the box paths exists (tested in order).
bool anyExists(std::initializer_list<std::string_view> paths);
bool managerInstalled();

// The home-menu file's text with the manager's item added (installed) or removed (not
// installed), or nothing when it is already so or there is no place for it. The lists are found
// as the loader finds them (the "<submenu>", "<submenuyuda>" and "<submenuacciones>" values of
// each entry), wherever the lines of the file break, and only their whole ";"-separated items are
// touched (compared without the blanks around them); everything else of the text is kept byte
// for byte, line endings included. The item goes in front of "velmora" in the first submenu whose
// texts hold "Plugins;velmora", its help text in front of "Update firmware" and its action value
// in front of "45" of the same submenu (at the item's own position when those are missing);
// removal takes the same items out of every submenu holding the item. A list whose tag is not
// closed is not edited, nor one that stands inside another's value (which then does not read
// back as the changed menu: menuEditMismatch).
std::optional<std::string> withManagerItem(std::string_view contents, bool installed);

// Why `after` is not the menu of `before` with the manager's item added (installed) or removed:
// every entry must read back as before but for the submenu lists that the item goes into or comes
// out of, each edited as withManagerItem edits it. Nothing when it is.
std::optional<std::string> menuEditMismatch(std::string_view before, std::string_view after, bool installed);

enum class MenuSync { Unchanged, Inserted, Removed };

// Applies withManagerItem to the home-menu file (a box path) and replaces the file atomically
// when it changes, once the new text has been read back as the same menu plus the change
// (menuEditMismatch); when it does not, the file is left as it was and the reason logged. A
// missing or unreadable file is left alone. A failed write throws std::system_error and leaves
// the file as it was.
MenuSync syncManagerItem(const std::string& homeMenuFile, bool installed);

}  // namespace kelvo::plugin
