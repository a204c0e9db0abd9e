#pragma once
// The home menu's editor: the screen MenuEditor (published as editaLista) lists every entry of
// the home-menu file with a Show / Hide (/ Delete) choice, moves entries up and down, adds
// entries that start a plug-in of the host's list, and saves the list through the store; the
// screen MenuSettings (published as configurakvomenu) shows and stores the home menu's
// settings. Both take their `config` list from the host's ConfigListScreen mix-in, which the
// binding adds as a base; editor_bindings.cpp publishes them.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/gui/screen.hpp"

namespace e2 {
class ConfigList;
class ConfigSelection;
}  // namespace e2

namespace kelvo::plugin {

// ---- what the editor decides -----------------------------------------------------------

// The keys of a row's visibility choice.
inline constexpr std::string_view kChoiceShow = "1";
inline constexpr std::string_view kChoiceHide = "0";
inline constexpr std::string_view kChoiceDelete = "2";

// The choices of a row's visibility: (key, shown text through `tr`). Show and Hide on every row,
// Delete too on a row that starts a plug-in by its name (action code 0): only such an entry can
// be added again from the plug-in list.
std::vector<std::pair<std::string, std::string>> visibilityChoices(bool startsPluginByName, const Translator& tr);

// A row of the editor as it stands when saved.
struct EditorRow {
  std::string text;  // as shown
  std::string help;
  long long action = 0;
  std::string code;
  long long visibility = kShown;  // the selected choice
};
// The home-menu entry a row is saved as: text and help through `tr` (so the file gets them as
// the current language shows them), the rest as they are.
HomeMenuEntry savedEntry(const EditorRow& row, const Translator& tr);

// Where the row at `index` goes when moved by `step` (-1 up, +1 down) in a list of `count`
// rows; nothing at the edge (the move then does nothing at all).
std::optional<std::size_t> movedTo(std::size_t index, std::size_t count, int step);

// What leaving the editor does.
enum class Leave {
  AskSave,     // the list was touched: "List changed. Save this changes?"
  AskRestart,  // only the settings changed: "Restart GUI to apply changes?"
  Close,
};
Leave leaveDecision(bool listChanged, bool restartNeeded);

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
// The host's plug-ins of the plug-in menu (and, unless pluginMenuOnly, of the extensions menu
// and the event info) as pluginChoices offers them.
std::vector<PluginChoice> installedPluginChoices(bool pluginMenuOnly);

// The window title of both screens.
std::string editorTitle(const Translator& tr);

// ---- the editor screen -----------------------------------------------------------------

class MenuEditor : public e2::Screen {
 public:
  // One row: an entry of the home-menu file and its visibility choice, shared with the row the
  // `config` list shows.
  struct Row {
    std::string text;  // the entry's text through `_`
    std::string help;  // as loaded
    long long action = 0;
    std::string code;
    std::shared_ptr<e2::ConfigSelection> visibility;
  };

  // One row per entry (hidden ones too), the title set. The list mix-in then makes `config`
  // of rowList() and addButtonsAndKeys() completes the screen.
  MenuEditor(e2::Session& session, const std::vector<HomeMenuEntry>& entries);
  ~MenuEditor() override;
  void addButtonsAndKeys();

  const std::vector<Row>& rows() const { return rows_; }
  // The entries the rows were made of, as loaded.
  const std::vector<HomeMenuEntry>& entries() const { return entries_; }
  // The rows as the `config` list holds them: a Python list of (text, choice, help, action,
  // code) tuples, made afresh by every change of the rows.
  const e2::python::Ref& rowList() const { return rowList_; }
  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }
  bool needsRestart() const { return needsRestart_; }
  void setNeedsRestart(bool needed) { needsRestart_ = needed; }

  // The keys: OK saves, BACK leaves (asking first), red offers the plug-ins, green opens the
  // settings, yellow and blue move the current row, left and right change its choice.
  void save();
  void cancel();
  void offerPlugins();
  void openSettings();
  void moveCurrent(int step);
  void changeChoice(bool next);

  // The answers of the screens the keys open.
  void pluginChosen(const std::string& name, const std::string& description);
  void settingsClosed(bool restartNeeded);
  void saveAnswered(bool yes);
  void restartAnswered(bool yes);

 private:
  void publishRows();
  e2::ConfigList& configList() const;
  void ask(std::string_view question, void (MenuEditor::*answer)(bool));
  void closeScreen();

  std::vector<HomeMenuEntry> entries_;
  std::vector<Row> rows_;
  e2::python::Ref rowList_;
  bool changed_ = false;
  bool needsRestart_ = false;
};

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
std::string aboutText(const Translator& tr);

class MenuSettings : public e2::Screen {
 public:
  // The five rows of kSettingRows, the title set; as for the editor, the list mix-in makes
  // `config` of rowList() and addButtonsAndKeys() completes the screen.
  explicit MenuSettings(e2::Session& session);
  ~MenuSettings() override;
  void addButtonsAndKeys();

  const e2::python::Ref& rowList() const { return rowList_; }

  // OK, green and save: stores and closes with whether a restart is needed; red and cancel:
  // restores and closes with false; blue: the about box over the screen.
  void save();
  void cancel();
  void about();

 private:
  e2::python::Ref rowList_;
};

}  // namespace kelvo::plugin
