#pragma once
// The home menu's editor: the screen editaLista lists every entry of the home-menu file with a
// Show / Hide (/ Delete) choice, moves entries up and down, adds entries that start a plug-in
// of the host's list, and saves the list through the store; the screen configurakvomenu shows
// and stores the home menu's settings. This is what the two screens decide; editor_bindings.cpp
// makes them screens.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"

namespace kelvo::plugin {

// ---- the editor ------------------------------------------------------------------------

// The choices of a row's visibility: (key, shown text through `_`). Show and Hide on every row,
// Delete too on a row that starts a plug-in by its name (action code 0): only such an entry can
// be added again from the plug-in list.
std::vector<std::pair<std::string, std::string>> visibilityChoices(bool startsPluginByName);

// A row of the editor as it stands when saved.
struct EditorRow {
  std::string text;  // as shown
  std::string help;
  long long action = 0;
  std::string code;
  long long visibility = kShown;  // the selected choice
};
// The home-menu entry a row is saved as: text and help through `_` (so the file gets them as
// the current language shows them), the rest as they are.
HomeMenuEntry savedEntry(const EditorRow& row);

// Where the row at `index` goes when moved by `step` (-1 up, +1 down) in a list of `count`
// rows; nothing at the edge (the move then does nothing at all).
std::optional<std::size_t> movedTo(std::size_t index, std::size_t count, int step);

// What leaving the editor does.
enum class Leave {
  AskSave,     // the list was touched: "List changed. Save this changes?"
  AskRestart,  // only the settings changed: "Restart GUI to apply changes?"
  Close,
};
Leave leaveDecision(bool cambiado, bool needrestart);

// A plug-in descriptor as the offer sees it, and one offered choice (name, shortened
// description).
struct PluginInfo {
  std::string name;
  std::string description;
};
struct PluginChoice {
  std::string name;
  std::string text;
  bool operator==(const PluginChoice&) const = default;
};
// The description as the choice box shows it: a line break after its 26th character when it
// is longer, then, when the text is longer than 53 characters, its first 50 and "...".
// Characters are code points.
std::string shortDescription(std::string_view description);
// The plug-ins offered: the descriptors sorted by name (character codes, stable), each name
// once (its first descriptor), none with an empty name.
std::vector<PluginChoice> pluginChoices(std::vector<PluginInfo> descriptors);

// ---- the settings screen ---------------------------------------------------------------

struct SettingRow {
  std::string_view label;  // message id
  std::string_view path;   // the setting in the configuration tree
};
inline constexpr std::array<SettingRow, 5> kSettingRows{{
    {"Overwrite menu enigma with velmora Menu", "config.misc.kelvoMenuVelmora"},
    {"Activate home menu with", "config.plugins.kvoMenu.mapkey"},
    {"Show audio/subtitles in main menu", "config.plugins.kvoMenu.showaudio"},
    {"Show record options in main menu", "config.plugins.kvoMenu.showrecord"},
    {"Show scaling options in main menu", "config.plugins.kvoMenu.showscaling"},
}};

// Stores the screen's settings; true when any of them differed from its stored value (then
// the user interface needs a restart). Which ones changed is known before anything is stored,
// and no other setting is stored.
bool saveSettings();
// Every setting of the screen back to its stored value.
void cancelSettings();
// The text of the about box.
std::string aboutText();

// The window title of both screens.
std::string editorTitle();

}  // namespace kelvo::plugin
