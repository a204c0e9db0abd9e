/*
 * Lets the user reorder, show, hide and add home-menu entries, and edit the menu's settings on a
 * second screen. The editor works on its own rows and hands the list component a fresh Python copy
 * after each move or addition; saving turns the rows back into entries for the store. Two flags
 * steer the way out: one for a changed list, one for settings that want a restart. The settings
 * screen closes with a bool that sets the second flag. Questions are answered through callbacks,
 * so each flow continues in the method that receives the answer.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/editor.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"

#include <algorithm>
#include <system_error>

#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/plugin.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

constexpr std::string_view kRestartQuestion = "Restart GUI to apply changes?";
constexpr std::string_view kSaveQuestion = "List changed. Save this changes?";
// The restart TryQuitMainloop asks for: the user interface alone.
constexpr int kRestartGui = 3;

// The screen classes the editor opens, as Python has them.
py::object hostScreen(const char* module, const char* name) { return e2::python::importModule(module).attr(name); }

// Opens a screen class on a session; with a callback, it gets what the screen closes with.
py::object openScreen(e2::Session& session, const py::object& cls, const py::tuple& args,
                      const py::dict& kwargs = py::dict(), const py::object& callback = py::none()) {
  if (callback.is_none()) return object(session.open(ref(cls), ref(args), ref(kwargs)));
  return object(session.openWithCallback(ref(callback), ref(cls), ref(args), ref(kwargs)));
}

// An error message box over the editor; with a time-out in seconds, it closes by itself.
void showError(e2::Session& session, const std::string& text, int timeout = 0) {
  py::dict kwargs;
  kwargs["type"] = int(e2::MessageBox::TYPE_ERROR);
  if (timeout > 0) kwargs["timeout"] = timeout;
  openScreen(session, hostScreen("Screens.MessageBox", "MessageBox"), py::make_tuple(text), kwargs);
}

// A callback of a screen the editor opens: the answer reaches `answer` of the screen, which the
// callback keeps alive.
template <typename S>
py::object answerTo(S& screen, void (S::*answer)(bool)) {
  // The lambda holds its own reference to the screen's Python object, and the member function is
  // called on the C++ object behind it. The answer is reduced to its Python truth, so None counts
  // as no.
  py::object self = py::cast(&screen);
  return py::cpp_function([self, answer](py::object value) {
    (self.cast<S&>().*answer)(e2::python::truthy(value));
  });
}

// The keys are strings holding numbers: the selected one is passed as text, and saving reads the
// chosen one back with std::stoll. A key that is not a number would make that throw.
std::shared_ptr<e2::ConfigSelection> visibilityChoice(bool startsPluginByName, std::string_view selected) {
  std::vector<e2::ConfigChoice> choices;
  for (auto& [key, text] : visibilityChoices(startsPluginByName, translated)) {
    choices.push_back({e2::ConfigValue(key), text});
  }
  return std::make_shared<e2::ConfigSelection>(std::move(choices), e2::ConfigValue(std::string(selected)));
}

void addButton(e2::Screen& screen, const char* name, std::string_view msgid) {
  screen.add<e2::Label>(name, translated(msgid));
}

void addActions(e2::Screen& screen, std::vector<std::string> contexts,
                std::initializer_list<std::pair<const char*, e2::ActionMap::Handler>> actions) {
  // The handlers passed in capture their screen as a plain pointer, so the map must not be used
  // after the screen is gone.
  auto map = std::make_shared<e2::ActionMap>(std::move(contexts), -2);
  for (const auto& [name, handler] : actions) map->setAction(name, handler);
  screen.add("setupActions", map);
}

// What the host's modules bring in for the screens: the components and the action maps.
void importComponents() {
  e2::python::importModule("Components.ActionMap");
  e2::python::importModule("Components.Label");
  e2::python::importModule("Components.config");
}

}  // namespace

// ---- what the editor decides -----------------------------------------------------------

std::vector<std::pair<std::string, std::string>> visibilityChoices(bool startsPluginByName, const Translator& tr) {
  std::vector<std::pair<std::string, std::string>> out{{std::string(kChoiceShow), tr("Show")},
                                                       {std::string(kChoiceHide), tr("Hide")}};
  if (startsPluginByName) out.emplace_back(std::string(kChoiceDelete), tr("Delete"));
  return out;
}

// Text and help are stored in their translated wording, while action and code pass through
// unchanged. The editor's rows already hold a translated text, which goes through the translator
// again here; the help is translated here for the first time, unless it came from the plug-in
// list.
HomeMenuEntry savedEntry(const EditorRow& row, const Translator& tr) {
  return {tr(row.text), tr(row.help), row.action, row.code, row.visibility};
}

// Only the sign of the step counts, and the move is always by one place. Nothing is returned at
// either end, for step 0, or for an index outside the list: with 3 rows, index 2 and step +1 fail
// because 3 < 3 is false.
std::optional<std::size_t> movedTo(std::size_t index, std::size_t count, int step) {
  if (step < 0 && index > 0 && index < count) return index - 1;
  if (step > 0 && index + 1 < count) return index + 1;
  return std::nullopt;
}

// A changed list is asked about first. The restart is not lost by that, because a successful save
// looks at the restart flag itself.
Leave leaveDecision(bool listChanged, bool restartNeeded) {
  if (listChanged) return Leave::AskSave;
  if (restartNeeded) return Leave::AskRestart;
  return Leave::Close;
}

std::string shortDescription(std::string_view description) {
  std::string text(description);
  // The line break counts towards the second limit. A text of 52 characters becomes 53 with the
  // break and stays whole; one of 60 becomes 61 and is cut to 50 characters plus "...", again 53.
  if (e2::text::len(text) > 26) text = e2::text::slice(text, 0, 26) + "\n" + e2::text::slice(text, 26);
  if (e2::text::len(text) > 53) text = e2::text::slice(text, 0, 50) + "...";
  return text;
}

// Sorts by name and keeps one choice for each name. The sort is stable, so among descriptors of
// the same name the one that came first in the input supplies the description.
std::vector<PluginChoice> pluginChoices(std::vector<PluginInfo> descriptors) {
  // std::string orders UTF-8 byte by byte, which is the order of the code points.
  e2::text::stableSort(descriptors, [](const PluginInfo& d) { return d.name; });
  std::vector<PluginChoice> unic;
  // Starting with the empty name already taken drops descriptors that have no name.
  std::vector<std::string> twins{""};
  for (auto& d : descriptors) {
    if (std::find(twins.begin(), twins.end(), d.name) != twins.end()) continue;
    unic.push_back({d.name, shortDescription(d.description)});
    twins.push_back(d.name);
  }
  return unic;
}

std::vector<PluginChoice> installedPluginChoices(bool pluginMenuOnly) {
  std::vector<int> kinds{e2::python::WHERE_PLUGINMENU};
  if (!pluginMenuOnly) {
    kinds.push_back(e2::python::WHERE_EXTENSIONSMENU);
    kinds.push_back(e2::python::WHERE_EVENTINFO);
  }
  std::vector<PluginInfo> infos;
  // One plug-in can come back as several descriptors of the same name, for example one for each
  // kind of menu; pluginChoices reduces them to one.
  for (const py::object& d : e2::python::PluginComponent::instance().getPlugins(kinds)) {
    const auto& descriptor = d.cast<const e2::python::PluginDescriptor&>();
    infos.push_back({descriptor.name, descriptor.description});
  }
  return pluginChoices(std::move(infos));
}

std::string editorTitle(const Translator& tr) { return tr("velmora Menu") + " " + tr("Setup"); }

// ---- the editor screen -----------------------------------------------------------------

MenuEditor::MenuEditor(e2::Session& session, const std::vector<HomeMenuEntry>& entries)
    : Screen(session), entries_(entries) {
  importComponents();
  setTitle(editorTitle(translated));
  for (const auto& entry : entries) {
    // Action 0 marks an entry that starts a plug-in by name, and only such an entry gets the
    // Delete choice. The stored visibility is a number and is turned into text to match the choice
    // keys.
    rows_.push_back({translated(entry.text), entry.help, entry.action, entry.code,
                     visibilityChoice(entry.action == 0, std::to_string(entry.visibility))});
  }
  publishRows();
}

MenuEditor::~MenuEditor() = default;

void MenuEditor::addButtonsAndKeys() {
  // The labels and the colour handlers below are tied together only by their order of meaning, so
  // changing what a colour does means changing both.
  addButton(*this, "key_red", "Add Extension");
  addButton(*this, "key_green", "Options");
  addButton(*this, "key_yellow", "Up");
  addButton(*this, "key_blue", "Down");
  addActions(*this, {"WizardActions", "ColorActions", "DirectionActions", "NumberActions", "MenuActions"},
             {{"ok", [this] { save(); }},
              {"red", [this] { offerPlugins(); }},
              {"green", [this] { openSettings(); }},
              {"yellow", [this] { moveCurrent(-1); }},
              {"blue", [this] { moveCurrent(+1); }},
              {"left", [this] { changeChoice(false); }},
              {"right", [this] { changeChoice(true); }},
              {"back", [this] { cancel(); }}});
}

// Builds a new Python list from the rows, which stay the master copy. Each tuple carries the row's
// own visibility object, not its value, so a choice changed in the list is seen by save() without
// copying anything back. Call this after any change to the order or number of rows, then give the
// result to the list component.
void MenuEditor::publishRows() {
  py::list rows;
  for (const auto& row : rows_) {
    rows.append(py::make_tuple(row.text, py::cast(row.visibility), row.help, row.action, row.code));
  }
  rowList_ = ref(rows);
}

// Looks the component up at each use. The screen must have one named "config" that is an
// e2::ConfigList, or the cast throws.
e2::ConfigList& MenuEditor::configList() const { return object(item("config")).cast<e2::ConfigList&>(); }

// Returns as soon as the box is open; the answer arrives later through the callback. Callers
// therefore make it their last step and continue in the answer method.
void MenuEditor::ask(std::string_view question, void (MenuEditor::*answer)(bool)) {
  openScreen(session(), hostScreen("Screens.MessageBox", "MessageBox"),
             py::make_tuple(translated(question), int(e2::MessageBox::TYPE_YESNO)), py::dict(),
             answerTo(*this, answer));
}

void MenuEditor::closeScreen() { close(ref(py::tuple())); }

void MenuEditor::moveCurrent(int step) {
  e2::ConfigList& list = configList();
  const int index = list.index();
  // A negative index means no row is selected. It has to be caught before the cast to size_t,
  // which would turn it into a huge number.
  if (index < 0) return;
  const auto target = movedTo(static_cast<std::size_t>(index), rows_.size(), step);
  if (!target) return;
  // The rows are swapped first, then republished and set, and the selection moves last so that it
  // lands on the same entry in the new list. Moving row 2 up swaps it with row 1 and selects index
  // 1. At the ends nothing happens and the list does not count as changed.
  std::swap(rows_[static_cast<std::size_t>(index)], rows_[*target]);
  publishRows();
  list.setList(rowList_);
  list.moveToIndex(static_cast<int>(*target));
  changed_ = true;
}

void MenuEditor::changeChoice(bool next) {
  // The flag is set without comparing values, so leaving asks about saving even when the choice
  // was turned back to where it began.
  changed_ = true;
  // The list mix-in's own key, so that what it tells on a change is told.
  py::cast(this).attr(next ? "keyRight" : "keyLeft")();
}

void MenuEditor::save() {
  std::vector<HomeMenuEntry> entries;
  // Every row goes to the store, including those set to Delete, which are told apart only by their
  // visibility number.
  for (const auto& row : rows_) {
    const EditorRow saved{row.text, row.help, row.action, row.code, std::stoll(row.visibility->value().str())};
    entries.push_back(savedEntry(saved, translated));
  }
  moduleState().listChanged = true;
  // Both ways of failing, a false result and a thrown system_error, end up as a text here; an
  // empty text means the menu was saved.
  std::string failure;
  try {
    // False: the file there is more than the box reads of one file, and is left as it is (logged).
    if (!saveHomeMenu(entries, moduleStore())) failure = translated("it is larger than the box reads, and is left as it is");
  } catch (const std::system_error& e) {
    // The file could not be kept aside or written, and is as it was: said, and the editor stays.
    e2::log::error("kelvoMenu: the home menu is not saved: {}", e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    const e2::NoticeReason why = e2::reasonOf(e);
    failure = e2::noticeText({why.line()}, translated);
  }
  // Returning here keeps the editor open with its rows untouched, so the user can try again or
  // cancel.
  if (!failure.empty()) {
    showError(session(), fillIn(translated("The home menu could not be saved: %s"), failure));
    return;
  }
  // The restart question comes only after a successful save; its answer method closes the editor
  // on no.
  if (needsRestart_) {
    ask(kRestartQuestion, &MenuEditor::restartAnswered);
  } else {
    closeScreen();
  }
}

void MenuEditor::cancel() {
  switch (leaveDecision(changed_, needsRestart_)) {
    case Leave::AskSave:
      ask(kSaveQuestion, &MenuEditor::saveAnswered);
      break;
    case Leave::AskRestart:
      ask(kRestartQuestion, &MenuEditor::restartAnswered);
      break;
    case Leave::Close:
      closeScreen();
      break;
  }
}

void MenuEditor::offerPlugins() {
  py::list offer;
  // The name goes first and the description second; the callback below reads the chosen tuple by
  // these positions.
  for (const auto& choice : installedPluginChoices(false)) offer.append(py::make_tuple(choice.name, choice.text));
  py::object self = py::cast(this);
  // The choice box's title is the plug-in list's own word, not a text of the plug-in.
  openScreen(session(), hostScreen("Screens.ChoiceBox", "ChoiceBox"), py::make_tuple("Plugins", offer), py::dict(),
             py::cpp_function([self](py::object choice) {
               // Leaving the choice box without a choice gives a false value, and the list stays
               // as it was.
               if (!e2::python::truthy(choice)) return;
               self.cast<MenuEditor&>().pluginChosen(py::str(choice[py::int_(0)]), py::str(choice[py::int_(1)]));
             }));
}

void MenuEditor::pluginChosen(const std::string& name, const std::string& description) {
  // A name equal to the text of an existing row is refused with an error that closes after 5
  // seconds, before anything is changed.
  for (const auto& row : rows_) {
    if (row.text != name) continue;
    showError(session(), fillIn(translated("Entry %s already exists."), row.text), 5);
    return;
  }
  changed_ = true;
  // Action 0 with the plug-in's name as code makes this an entry started by name, so it gets the
  // Delete choice too and begins as shown. The code keeps the untranslated name, whatever the row
  // displays.
  rows_.push_back({translated(name), description, 0, name, visibilityChoice(true, kChoiceShow)});
  publishRows();
  e2::ConfigList& list = configList();
  list.setList(rowList_);
  // The new row is the last one: with 4 rows before, the size is now 5 and index 4 is selected.
  list.moveToIndex(static_cast<int>(rows_.size()) - 1);
}

void MenuEditor::openSettings() {
  openScreen(session(), e2::python::object(settingsScreenClass()), py::tuple(), py::dict(),
             answerTo(*this, &MenuEditor::settingsClosed));
}

void MenuEditor::settingsClosed(bool restartNeeded) {
  // The flag is only ever set here. Opening the settings again and leaving them unchanged does not
  // cancel a restart that an earlier visit made necessary.
  if (restartNeeded) needsRestart_ = true;
}

void MenuEditor::saveAnswered(bool yes) {
  if (yes) {
    // The editor does not close at this point: save() closes it, asks about the restart, or leaves
    // it open when writing fails.
    save();
  } else {
    closeScreen();
  }
}

void MenuEditor::restartAnswered(bool yes) {
  if (yes) {
    // The quit screen opens above the editor, which is not closed on this path.
    openScreen(session(), hostScreen("Screens.Standby", "TryQuitMainloop"), py::make_tuple(kRestartGui));
  } else {
    closeScreen();
  }
}

// ---- the settings screen ---------------------------------------------------------------

bool saveSettings() {
  std::vector<e2::ConfigNode*> rows;
  bool changed = false;
  for (const auto& row : kSettingRows) {
    auto& node = e2::configAt(row.path);
    // The change has to be read before the nodes are saved, since saving makes the current value
    // the stored one and the difference would be gone. That is why saving waits for a loop of its
    // own.
    changed = changed || node.isChanged();
    rows.push_back(&node);
  }
  for (auto* node : rows) node->save();
  return changed;
}

// The settings screen edits the live configuration nodes, so leaving without this step would keep
// unsaved values in effect. Each node goes back to its stored value.
void cancelSettings() {
  for (const auto& row : kSettingRows) e2::configAt(row.path).cancel();
}

std::string aboutText(const Translator& tr) {
  return tr("Home Menu") + " " + tr("by the velmora team") + " 2017\n" + tr("News and help on the velmora web site");
}

MenuSettings::MenuSettings(e2::Session& session) : Screen(session) {
  importComponents();
  setTitle(editorTitle(translated));
  py::list rows;
  for (const auto& row : kSettingRows) {
    // The row holds the configuration node itself, shared with the rest of the program, and not a
    // copy.
    rows.append(py::make_tuple(translated(row.label), py::cast(e2::configAt(row.path).shared_from_this()), "", ""));
  }
  rowList_ = ref(rows);
}

MenuSettings::~MenuSettings() = default;

void MenuSettings::addButtonsAndKeys() {
  addButton(*this, "key_red", "Cancel");
  addButton(*this, "key_green", "Save");
  addButton(*this, "key_blue", "About");
  addActions(*this, {"SetupActions", "ColorActions"},
             {{"ok", [this] { save(); }},
              {"red", [this] { cancel(); }},
              {"green", [this] { save(); }},
              {"blue", [this] { about(); }},
              {"save", [this] { save(); }},
              {"cancel", [this] { cancel(); }}});
}

// The screen closes with whether any setting differed from its stored value; the editor receives
// this as its restart flag.
void MenuSettings::save() { close(ref(py::make_tuple(saveSettings()))); }

void MenuSettings::cancel() {
  cancelSettings();
  close(ref(py::make_tuple(false)));
}

void MenuSettings::about() {
  py::object box = openScreen(session(), hostScreen("Screens.MessageBox", "MessageBox"),
                              py::make_tuple(aboutText(translated), int(e2::MessageBox::TYPE_INFO)));
  // The title is set on the opened box through its C++ type, so the host's MessageBox class must
  // produce an e2::MessageBox, or the cast throws.
  box.cast<e2::MessageBox&>().setBoxTitle(translated("velmora Menu"));
}

}  // namespace kelvo::plugin
