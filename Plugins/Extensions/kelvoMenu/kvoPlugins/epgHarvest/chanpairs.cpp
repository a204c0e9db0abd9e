// The channel-equivalence editor's screens: the list, the pair editor and the source chooser.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/chanpairs.hpp"

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"

#include <utility>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/suitenotices.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/notice.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/channelselection.hpp"
#include "e2/screens/choicebox.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/service/database.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/codec.hpp"

namespace kelvo::chanpairs {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

// The text is looked up at each call, so loops over many rows wrap this in translatingOnce().
std::string localized(const std::string& msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

std::string editorTitle() { return localized("Channel equivalence mhw2") + " - Kelvo Team (kelvo.example)"; }

namespace {

const Translate kTranslate = [](const std::string& msgid) { return localized(msgid); };

// The Python content of a multi-content list.
e2::python::Ref multiContent() {
  // The import has to come before the cast: pybind11 can only cast a C++ object whose class is
  // already registered.
  e2::python::importModule("enigma");  // the content's Python type
  // With take_ownership the Python object owns the new content and deletes it when its last
  // reference goes.
  return ref(py::cast(new e2::MultiListContent, py::return_value_policy::take_ownership));
}

void importHostNames() {
  for (const char* module : {"Components.Label", "Components.MenuList", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
}

// The callable appended to one of the screen's hook lists.
void appendHook(const e2::python::Ref& hooks, std::function<void()> fn) {
  // An object that is already a list is shared by py::list, not copied, so the callable reaches
  // the screen's own hooks.
  py::list(object(hooks)).append(py::cpp_function(std::move(fn)));
}

// Plays a reference (the navigation's playService).
void play(const e2::eServiceReference& reference) { e2::Navigation::instance().playService(reference); }

// Only the notice in PairEditor::saveAnswered() gives a time (20); the other boxes keep the -1.
e2::MessageBox::Options boxOptions(int type, std::string title, int timeout = -1) {
  e2::MessageBox::Options options;
  options.type = type;
  options.timeout = timeout;
  options.title = std::move(title);
  return options;
}

// The label is a message id and is translated here, while `rest` is shown as it stands: callers
// pass a reference or a text they have translated themselves.
std::string zapText(const char* label, const std::string& rest) { return localized(label) + ": " + rest; }

// The longest channel id that never moves the chooser's cursor.
constexpr std::size_t kShortChannelId = 7;

// Why nothing is written over a file the editor could not read whole.
constexpr const char* kUnreadWhy = "the file could not be read whole, and is kept as it is";

}  // namespace

// ---- the list widget --------------------------------------------------------------------

PairList::PairList(long long rowHeight, int secondFont, bool enableWrapAround)
    : e2::MenuList(multiContent(), enableWrapAround) {
  // Only the row height goes through plugin::fhd(); the font sizes, 20 and secondFont, are passed
  // on unchanged.
  content().setItemHeight(static_cast<int>(plugin::fhd(static_cast<double>(rowHeight))));
  const std::string face = plugin::fontHD("Regular");
  content().setFont(0, e2::gFont{face, 20});
  content().setFont(1, e2::gFont{face, secondFont});
  setList(ref(py::list()));
}

PairList::~PairList() = default;

// The whole list is built anew from the rows, so every change of the rows has to be followed by a
// call of this to become visible.
void PairList::showRows(const std::vector<EquivRow>& rows) {
  py::list items;
  for (const EquivRow& row : rows) {
    items.append(object(e2::rowTuple(ref(py::str(row.source)), rowCells(row.source, row.target))));
  }
  setList(ref(items));
}

// ---- the list screen --------------------------------------------------------------------

EquivalenceList::EquivalenceList(e2::Session& session) : e2::Screen(session) {
  e2::python::importModule(kModuleName);  // binds this class and the `_` of its texts
  importHostNames();
  setTitle(editorTitle());
  // The service is noted before any zap from this screen can change it; switchBack() plays it
  // again on the way out. When nothing valid plays, oldService stays empty.
  const auto& playing = e2::Navigation::instance().currentlyPlayingOrGroup();
  if (playing.valid()) oldService = playing;
  list_ = add<PairList>("list", 50, 18);
  add<e2::Label>("key_red", localized("Delete"));
  add<e2::Label>("key_yellow", localized("Zap to source"));
  add<e2::Label>("key_green", localized("Add entry"));
  add<e2::Label>("key_blue", localized("Zap to target"));
  status_ = add<e2::Label>("status", "");
  add<e2::Label>("key_user", localized("Entry user"));
  auto keys = std::make_shared<e2::ActionMap>(
      std::vector<std::string>{"OkCancelActions", "ColorActions", "InputActions", "MenuActions"}, -1);
  keys->setAction("red", whileAlive([this] { removeEntry(); }));
  keys->setAction("cancel", whileAlive([this] { askExit(); }));
  keys->setAction("green", whileAlive([this] { addEntry(); }));
  keys->setAction("yellow", whileAlive([this] { zapSource(); }));
  keys->setAction("ok", whileAlive([this] { edit(); }));
  keys->setAction("0", whileAlive([this] { askProtection(); }));
  keys->setAction("1", whileAlive([this] { openGuide(); }));
  keys->setAction("menu", whileAlive([this] { openMenu(); }));
  keys->setAction("blue", whileAlive([this] { zapTarget(); }));
  add("actions", keys);
  // The rows are read once the layout is finished, not in the constructor; until then the list is
  // the empty one PairList starts with.
  appendHook(onLayoutFinish, whileAlive([this] { buildList(); }));
}

EquivalenceList::~EquivalenceList() = default;

// Wraps the callback of a dialog opened over this screen. The weak pointer expires when the
// screen's guard_ goes, so a late answer is dropped before fn touches the screen.
e2::CloseCallback EquivalenceList::guarded(std::function<void(const e2::CloseValues&)> fn) const {
  return [guard = std::weak_ptr<const bool>(guard_), fn = std::move(fn)](const e2::CloseValues& values) {
    if (!guard.expired()) fn(values);
  };
}

// The index comes straight from the widget and may fit no row, for instance when the list is
// empty. Callers test it against rows before using it.
int EquivalenceList::selected() const { return list_->index(); }

void EquivalenceList::showRows() { list_->showRows(rows); }

void EquivalenceList::errorBox(const std::string& text, const std::string& title) {
  session().open<e2::MessageBox>(text, boxOptions(e2::MessageBox::TYPE_ERROR, title));
}

// Returns the number of channels. A count of 0 stands for an empty list as well as an unreadable
// one, so the catalog's error text decides whether the box is shown.
std::size_t loadChannelList(e2::Screen& screen) {
  auto& catalog = ChannelCatalog::instance();
  const std::size_t channels = catalog.load();
  if (catalog.error().empty()) return channels;
  e2::log::warning("the MHW2 channel list cannot be read: {}", e2::log::quote(catalog.error(), e2::log::kQuoteMessageMax));
  // The box opens on the next pass: one opened while the screen is still being laid out would not
  // come over it.
  e2::Session& session = screen.session();
  // whileAlive drops the call if the screen has gone before the next pass. The lambda uses the
  // session and not the screen itself.
  e2::delayedCall(0, screen.whileAlive([&session] {
    session.open<e2::MessageBox>(localized("Error reading") + " " + kChannelFile + "!",
                                 boxOptions(e2::MessageBox::TYPE_ERROR, localized("Select source channel")));
  }));
  return channels;
}

// Reads the editor's whole state from the files: once after the layout and again after a
// successful update. Rows not yet saved are lost here, so callers must have dealt with them first.
void EquivalenceList::buildList() {
  setTitle(editorTitle());
  auto& catalog = ChannelCatalog::instance();
  // Without the channel list the pairs still show, their sources without names.
  const std::size_t channels = loadChannelList(*this);
  rows.clear();
  kept.clear();
  keptLines = 0;
  Loaded loaded = loadEquivalences();
  // What the load saw of the file is kept for save(), which hands it to saveEquivalences() along
  // with the pairs.
  seen = loaded.seen;
  // A missing file is not an unread one: the editor then starts with no rows and may save. Only a
  // file that is there but gave no content blocks save() and the update.
  unreadFile = !loaded.missing && !loaded.file;
  if (unreadFile) {
    // Said on screen; the editor will not save over it (save()). The box opens on the next pass:
    // one opened while this screen is still being laid out would not come over it.
    e2::delayedCall(0, whileAlive([this] {
      errorBox(localized("Error reading") + " " + kEquivFile + "!", localized("Select equiv channels"));
    }));
  } else if (loaded.file) {
    // The channel list must be loaded by now, because the rows take their source names from the
    // catalog. The rows are also made before `kept` is moved out of the loaded file.
    rows = rowsOf(*loaded.file, translatingOnce(kTranslate), catalog);
    kept = std::move(loaded.file->kept);
    keptLines = loaded.file->keptLines;
  }
  // With 12 pairs and 340 channels the line reads "12 equivalences :: 340 source channels" in
  // English; the part on kept entries follows only when there are some.
  std::string text = std::to_string(rows.size()) + " " + localized("equivalences") + " :: " + std::to_string(channels) +
                     " " + localized("source channels");
  if (keptLines > 0) text += " :: " + std::to_string(keptLines) + " " + localized("more entries kept as they are");
  status_->setText(text);
  showRows();
}

// Writes the rows together with the kept entries and returns whether that worked. Callers must not
// leave the editor on false, or the changes would be lost.
bool EquivalenceList::save() {
  std::string why = kUnreadWhy;
  e2::NoticeReason told = e2::NoticeReason::madeText(why);
  // The order of the test matters: for an unread file saveEquivalences() is not called at all, and
  // `why` and `told` still hold the reason they were set to above. Otherwise the call gets both to
  // fill in.
  if (unreadFile ||
      !saveEquivalences(pairsOf(rows, translatingOnce(kTranslate)), kept, &why, kEquivFile, &seen, &told)) {
    e2::log::error("the channel equivalences could not be saved: {}", e2::log::quote(why, e2::log::kQuoteMessageMax));
    status_->setText(localized("Error by writing equiv file !!!"));
    // As a notice says it: in the box's language, naming the receiver's paths.
    errorBox(localized("Error by writing equiv file !!!") + "\n" + e2::noticeText({told.line()}, suiteText),
             localized("Select equiv channels"));
    return false;
  }
  // Cleared only after a successful write, so after a failed one askExit() still asks about the
  // changes.
  cambiado = false;
  return true;
}

// The pair goes from the rows in memory only; the file keeps it until a save or an update writes
// the rows. On an empty list nothing happens, and cambiado stays as it was.
void EquivalenceList::removeEntry() {
  if (rows.empty()) return;
  cambiado = true;
  const int at = selected();
  if (at >= 0 && static_cast<std::size_t>(at) < rows.size()) rows.erase(rows.begin() + at);
  showRows();
  status_->setText(localized("Entry") + " " + localized("Deleted") + " " + std::to_string(rows.size()) + " " +
                   localized("equivalences"));
}

// The new row is a placeholder at the end of the list. The cursor moves to it, so OK opens the
// pair editor on it: with 5 rows before, the new one has index 5.
void EquivalenceList::addEntry() {
  rows.push_back(placeholderRow(kTranslate));
  showRows();
  status_->setText(localized("New entry") + " " + localized("Added") + " " + std::to_string(rows.size()) + " " +
                   localized("equivalences"));
  list_->moveToIndex(static_cast<int>(rows.size()) - 1);
}

// Tunes to one half of the selected pair so that the user can compare the channels. The pair
// itself is not changed, and the service playing at the start comes back through switchBack().
void EquivalenceList::zap(bool source) {
  const int at = selected();
  // The sign is tested before the cast: -1 cast to size_t would become a huge number.
  if (rows.empty() || at < 0 || static_cast<std::size_t>(at) >= rows.size()) return;
  const char* label = source ? "Zap to source" : "Zap to target";
  const std::string& text = source ? rows[at].source : rows[at].target;
  const auto reference = playableReference(text);
  if (!reference) {
    // A row not set yet (or a text without a reference) plays nothing.
    status_->setText(zapText(label, localized("no channel set in this entry")));
    return;
  }
  status_->setText(zapText(label, *reference));
  play(e2::eServiceReference(*reference));
}

void EquivalenceList::zapSource() { zap(true); }
void EquivalenceList::zapTarget() { zap(false); }

void EquivalenceList::edit() {
  const int at = selected();
  if (rows.empty() || at < 0 || static_cast<std::size_t>(at) >= rows.size()) return;
  // The editor gets the two texts and hands back a new pair, so the row changes only in edited().
  // avisado tells it whether the notice on user entries can be skipped.
  session().openWithCallback<PairEditor>(guarded([this](const e2::CloseValues& v) { edited(v); }), rows[at].source,
                                         rows[at].target, avisado);
}

// The pair editor closes with False, or with one value that is a list of the source and target
// texts. A list of two counts as true, so the first test lets only a saved pair through.
void EquivalenceList::edited(const e2::CloseValues& answer) {
  if (!answer.truth(0)) return;
  py::object pair = object(answer.at(0));
  if (py::len(pair) < 2) return;
  EquivRow row{e2::python::text(pair[py::int_(0)]), e2::python::text(pair[py::int_(1)])};
  // A saved pair means that the notice was shown or was already known, so later edits in this
  // screen skip it.
  avisado = true;
  const int at = selected();
  if (at < 0 || static_cast<std::size_t>(at) >= rows.size()) return;
  // A half the edit left as it was is still written as the file gave it.
  row.sourceBytes = std::move(rows[at].sourceBytes);
  row.targetBytes = std::move(rows[at].targetBytes);
  // The row is copied and not moved, because the status line below still reads its texts.
  rows[at] = row;
  cambiado = true;
  showRows();
  status_->setText(row.source + row.target + " " + localized("Modified"));
}

// The explanation comes until it is answered with yes once. toggleProtection() then sets
// avisadoUsuario, and from there on the key switches the mark without asking; a no leaves the
// question in place for the next time.
void EquivalenceList::askProtection() {
  if (avisadoUsuario) {
    toggleProtection(true);
    return;
  }
  const std::string text =
      localized("Personal user entries will be marked as protected and will not be changed or deleted when updating "
                "the equivalences.") +
      "\n" + localized("You want to check / uncheck this user entry?");
  session().openWithCallback<e2::MessageBox>(guarded([this](const e2::CloseValues& v) { toggleProtection(v.truth(0)); }),
                                             text, boxOptions(e2::MessageBox::TYPE_YESNO, localized("Entry user")));
}

void EquivalenceList::toggleProtection(bool answer) {
  if (!answer) return;
  avisadoUsuario = true;
  const int at = selected();
  // These two texts reach the status line only when no row is selected.
  std::string source = "NA->";
  std::string message = "ERROR";
  if (at >= 0 && static_cast<std::size_t>(at) < rows.size()) {
    // The state is read before the switch, since the message tells what was done: a row that was
    // protected reports the removal.
    const bool wasProtected = isProtected(rows[at].source);
    source = toggledProtection(rows[at].source);
    message = localized(wasProtected ? "User protection removed" : "Entry now is User protected");
    rows[at].source = source;
  }
  cambiado = true;
  showRows();
  status_->setText(source + "\n" + message);
}

void EquivalenceList::openMenu() {
  // `value` is what menuChosen() compares, `key` the button that picks the entry ("" for none).
  // The separators are not translated.
  struct Entry {
    const char* text;
    const char* value;
    const char* key;
    bool translated;
  };
  static constexpr Entry kEntries[] = {
      {"Show EPG for current playing channel", "epg", "1", true},
      {"User proteccion information", "info", "2", true},
      {"Update equivalences from Internet (Bonus Deck)", "update", "3", true},
      {"--", "--", "", false},
      {"Delete", "delete", "red", true},
      {"Add entry", "add", "green", true},
      {"--", "--", "", false},
      {"Save and Exit", "salir", "", true},
      {"Exit without save", "cancelar", "", true},
  };
  py::list entries;
  std::vector<std::string> keys;
  // Texts and keys are filled in the same loop, so key i belongs to entry i. Both must keep the
  // same length and order.
  for (const Entry& e : kEntries) {
    entries.append(py::make_tuple(e.translated ? localized(e.text) : std::string(e.text), e.value));
    keys.emplace_back(e.key);
  }
  e2::python::importModule("Screens.ChoiceBox");  // the choice box's class, bound
  session().openWithCallback<e2::ChoiceBox>(guarded([this](const e2::CloseValues& v) { menuClosed(v); }),
                                            localized("Select Option:"), ref(entries), std::move(keys), 0, std::string());
}

// The choice comes back as the tuple built in openMenu(), so element 1 is the value. It is used
// instead of element 0, which is translated and differs with the language.
void EquivalenceList::menuClosed(const e2::CloseValues& answer) {
  if (!answer.truth(0)) return;  // left without a choice
  py::object chosen = object(answer.at(0));
  if (py::len(chosen) < 2) return;
  menuChosen(e2::python::text(chosen[py::int_(1)]));
}

// Carries out a menu value; one without a branch here, such as the separators' "--", does nothing.
// A new menu entry needs its value added here as well.
void EquivalenceList::menuChosen(const std::string& value) {
  if (value == "update") {
    const std::string text = localized("The user-marked equivalencies will not be deleted") + "\n" +
                             localized("Update mwh2 equivalences from velmora last bonus deck file?");
    session().openWithCallback<e2::MessageBox>(
        guarded([this](const e2::CloseValues& v) { updateAnswered(v.truth(0)); }), text,
        boxOptions(e2::MessageBox::TYPE_YESNO, localized("Update equivalences from Internet")));
  } else if (value == "info") {
    const std::string text =
        localized("Personal user entries will be marked as protected and will not be changed or deleted when "
                  "updating the equivalences.") +
        "\n" + localized("When you edit an equivalence it is marked as personal user input.");
    session().open<e2::MessageBox>(text,
                                   boxOptions(e2::MessageBox::TYPE_INFO, localized("User proteccion information")));
  } else if (value == "delete") {
    removeEntry();
  } else if (value == "add") {
    addEntry();
  } else if (value == "salir") {
    // Saves without a question, even when nothing was changed.
    exitAnswered(true);
  } else if (value == "cancelar") {
    // Goes the same way as EXIT, so changes not yet saved still bring up the question.
    askExit();
  } else if (value == "epg") {
    openGuide();
  }
}

void EquivalenceList::openGuide() {
  // The suite's guide of the channel that plays; a failure is logged and the key does nothing.
  e2::python::ignoring("the programme guide of the channel equivalences",
                       [&] { session().open<guidelet::GuideScreen>(ref(py::none())); });
}

// With nothing changed the screen closes at once and the file is not written. Otherwise the answer
// goes to exitAnswered(), where yes saves and no drops the changes.
void EquivalenceList::askExit() {
  if (!cambiado) {
    switchBack();
    leave();
    return;
  }
  const std::string text =
      localized("Save changes to equiv file?") + "\n" + localized("By choosing NO all changes will be lost!");
  session().openWithCallback<e2::MessageBox>(guarded([this](const e2::CloseValues& v) { exitAnswered(v.truth(0)); }),
                                             text,
                                             boxOptions(e2::MessageBox::TYPE_YESNO, localized("Select equiv channels")));
}

// save() runs only when saving was asked for, so a no goes straight on to the close.
void EquivalenceList::exitAnswered(bool saveRows) {
  // A save that fails leaves the editor open: its error box says why, the rows wait.
  if (saveRows && !save()) return;
  switchBack();
  leave();
}

// If nothing was playing when the editor opened, whatever a zap started keeps playing.
void EquivalenceList::switchBack() {
  if (oldService) play(*oldService);
}

void EquivalenceList::updateAnswered(bool yes) {
  if (!yes) return;
  // The update keeps the user's pairs of the rows as they stand, and writes the file once, with
  // the list it took: an update that fails leaves the file as it was, and the rows to be saved.
  UpdateResult result;
  if (unreadFile) {
    // The rows lack what the file holds: its user's pairs would be lost.
    result.why = kUnreadWhy;
  } else {
    // The file's text is built from the rows in memory, so edits not yet saved go into the update,
    // as do the entries kept unread by the editor.
    const std::string rowsFile = editorFile(pairsOf(rows, translatingOnce(kTranslate)), kept);
    // An address set in updateUrl comes before the usual one from updateAddress().
    result = updateEquivalences(updateUrl.empty() ? updateAddress() : updateUrl, kEquivFile, kUpdateTimeout, rowsFile);
  }
  if (!result.ok) {
    e2::log::warning("the channel equivalences were not updated: {}", e2::log::quote(result.why, e2::log::kQuoteMessageMax));
    const std::string failed = localized("ERROR updating equivalences, try later");
    status_->setText(failed);
    errorBox(failed + "\n" + e2::boxPathsIn(result.why), localized("Update equivalences from Internet"));
    return;
  }
  // buildList() writes its own count to the status line, so the success text has to be set after
  // it. The rows now come from the new file, which is why cambiado is cleared too.
  buildList();
  cambiado = false;
  status_->setText(localized("Equivalences updated from Internet") + "!");
}

// Emptying the catalog makes any Channel pointer from find() invalid, so none may be held past
// this point. The empty tuple closes the screen without a value.
void EquivalenceList::leave() {
  ChannelCatalog::instance().clear();
  close(ref(py::tuple()));
}

// ---- the pair editor --------------------------------------------------------------------

PairEditor::PairEditor(e2::Session& session, std::string source, std::string target, bool avisado)
    : e2::Screen(session), tmp1(std::move(source)), tmp2(std::move(target)), avisadocambio(avisado) {
  e2::python::importModule(kModuleName);
  importHostNames();
  setTitle(localized("Edit equivalence"));
  list_ = add<LineList>("list", 36, 20);
  add<e2::Label>("key_red", localized("Cancel"));
  add<e2::Label>("key_green", localized("Save"));
  add<e2::Label>("key_yellow", localized("Zap to source"));
  add<e2::Label>("key_blue", localized("Zap to target"));
  status_ = add<e2::Label>("status", "");
  auto keys = std::make_shared<e2::ActionMap>(std::vector<std::string>{"OkCancelActions", "ColorActions"}, -1);
  keys->setAction("red", whileAlive([this] { cancel(); }));
  keys->setAction("cancel", whileAlive([this] { cancel(); }));
  keys->setAction("yellow", whileAlive([this] { zapSource(); }));
  // Green saves without the question that cancel() asks, whether or not something was changed.
  keys->setAction("green", whileAlive([this] { saveAnswered(true); }));
  keys->setAction("ok", whileAlive([this] { editSelected(); }));
  keys->setAction("blue", whileAlive([this] { zapTarget(); }));
  add("actions", keys);
  // `rows` is filled only when the layout is finished. The methods below check its size before
  // they use a row.
  appendHook(onLayoutFinish, whileAlive([this] { buildRows(); }));
}

PairEditor::~PairEditor() = default;

e2::CloseCallback PairEditor::guarded(std::function<void(const e2::CloseValues&)> fn) const {
  return [guard = std::weak_ptr<const bool>(guard_), fn = std::move(fn)](const e2::CloseValues& values) {
    if (!guard.expired()) fn(values);
  };
}

// The list shows pairs, so each single text goes in as a source with an empty target.
void PairEditor::showRows() {
  std::vector<EquivRow> shown;
  for (const std::string& text : rows) shown.push_back({text, ""});
  list_->showRows(shown);
}

void PairEditor::buildRows() {
  setTitle(localized("Edit equivalence"));
  // Row 0 is the source and row 1 the target; the key handlers, zap() and finish() all rely on
  // this order.
  rows = {tmp1, tmp2};
  showRows();
}

void PairEditor::editSelected() {
  const int at = list_->index();
  if (at == 0) chooseSource();
  if (at == 1) chooseTarget();
}

// The present source text goes along so that the chooser can start on its channel.
void PairEditor::chooseSource() {
  if (rows.empty()) return;
  session().openWithCallback<SourceChooser>(guarded([this](const e2::CloseValues& v) { sourceClosed(v); }), rows[0]);
}

// The chooser closes with False when it is cancelled, and the source row then stays as it is.
void PairEditor::sourceClosed(const e2::CloseValues& answer) {
  if (answer.truth(0)) sourceChosen(answer.text(0));
}

// The size is tested before the first value is read. A value that is not a service reference
// counts as no choice and leaves the target row alone.
void PairEditor::targetClosed(const e2::CloseValues& answer) {
  if (answer.size() == 0) return;  // left without a choice
  py::object chosen = object(answer.at(0));
  if (!py::isinstance<e2::eServiceReference>(chosen)) return;
  targetChosen(chosen.cast<e2::eServiceReference>());
}

void PairEditor::chooseTarget() {
  if (rows.size() < 2) return;
  e2::python::importModule("Screens.ChannelSelection");  // the selection's class, bound
  e2::SimpleChannelSelection::Options options;
  options.title = localized("Select target channel");
  session().openWithCallback<e2::SimpleChannelSelection>(guarded([this](const e2::CloseValues& v) { targetClosed(v); }),
                                                         std::move(options));
}

void PairEditor::sourceChosen(const std::optional<std::string>& source) {
  if (!source || source->empty() || rows.size() < 2) return;
  cambiado = true;
  // The tag marks a chosen source as the user's own entry. Reading rows[1] inside the braces works
  // because the new list is built in full before the old contents are replaced.
  rows = {*source + std::string(kUserTag), rows[1]};
  showRows();
}

void PairEditor::targetChosen(const e2::eServiceReference& target) {
  if (rows.size() < 2) return;
  cambiado = true;
  // The chosen service's name as the service list gives it: one without a name reads " ()", as
  // the selection gave no name to show (only a stored target's lookup says it is not found).
  const std::string name = e2::text::decodeUtf8(e2::withoutEmphasis(e2::ServiceDatabase::instance().name(target)),
                                                e2::text::Errors::Replace);
  // A new target also marks the pair as the user's, and the tag goes on the source because
  // protection is read from that half. The target row then reads like
  // "-->1:0:1:7D4:41A:1:C00000:0:0:0: (TEST)".
  rows = {withUserTag(rows[0]), "-->" + target.toString() + " (" + name + ")"};
  showRows();
}

// `row` is 0 for the source and 1 for the target. A half without a playable reference only brings
// a message, and the present service goes on playing.
void PairEditor::zap(std::size_t row, const char* label) {
  if (rows.size() <= row) return;
  const auto reference = playableReference(rows[row]);
  if (!reference) {
    status_->setText(zapText(label, localized("no channel set in this entry")));
    return;
  }
  status_->setText(zapText(label, *reference));
  play(e2::eServiceReference(*reference));
}

void PairEditor::zapSource() { zap(0, "Zap to source"); }
void PairEditor::zapTarget() { zap(1, "Zap to target"); }

// Without a change the editor closes with False and the list keeps its row. After a change the
// question is put first, and yes takes the same way as the green key.
void PairEditor::cancel() {
  if (!cambiado) {
    finish(false);
    return;
  }
  session().openWithCallback<e2::MessageBox>(
      guarded([this](const e2::CloseValues& v) { saveAnswered(v.truth(0)); }),
      localized("Save changes to this equivalence?"),
      boxOptions(e2::MessageBox::TYPE_YESNO, localized("Equivalence changed")));
}

void PairEditor::saveAnswered(bool yes) {
  // No: the editor stays open with what was chosen.
  if (!yes) return;
  // The list screen passes this as true once a pair has been saved, so the notice appears only
  // until the first saved edit.
  if (avisadocambio) {
    finish(true);
    return;
  }
  const std::string text = localized("When you edit an equivalence it is marked as personal user input.") + "\n" +
                           localized("Personal user entries will be marked as protected and will not be changed or "
                                     "deleted when updating the equivalences.");
  // A notice: however it is left (OK, EXIT, its time), the pair is saved.
  session().openWithCallback<e2::MessageBox>(guarded([this](const e2::CloseValues&) { finish(true); }), text,
                                             boxOptions(e2::MessageBox::TYPE_INFO, localized("Equivalence changed"), 20));
}

// The pair is wrapped as one list inside the tuple, so it arrives as a single close value, the
// form edited() expects. Anything but a save with both rows present closes with False.
void PairEditor::finish(bool saveRows) {
  if (saveRows && rows.size() == 2) {
    py::list pair;
    pair.append(rows[0]);
    pair.append(rows[1]);
    close(ref(py::make_tuple(pair)));
    return;
  }
  close(ref(py::make_tuple(false)));
}

// ---- the source chooser -----------------------------------------------------------------

SourceChooser::SourceChooser(e2::Session& session, std::string current)
    : e2::Screen(session), ini(chooserCaption(current)), current_(std::move(current)) {
  e2::python::importModule(kModuleName);
  importHostNames();
  list_ = add<LineList>("list", 25, 20);
  add<e2::Label>("key_red", localized("Cancel"));
  add<e2::Label>("key_green", localized("Ok"));
  setTitle(localized("Source channel") + " :: " + ini);
  auto keys = std::make_shared<e2::ActionMap>(std::vector<std::string>{"OkCancelActions", "ColorActions"}, -1);
  keys->setAction("ok", whileAlive([this] { choose(); }));
  keys->setAction("green", whileAlive([this] { choose(); }));
  keys->setAction("cancel", whileAlive([this] { cancel(); }));
  keys->setAction("red", whileAlive([this] { cancel(); }));
  add("actions", keys);
  appendHook(onLayoutFinish, whileAlive([this] { buildRows(); }));
}

SourceChooser::~SourceChooser() = default;

void SourceChooser::buildRows() {
  const auto& catalog = ChannelCatalog::instance();
  // Row i of the list is channels[i], which choose() relies on. The order is the catalog's, so an
  // index worked out in the catalog below fits the list too.
  channels = catalog.channels();
  std::vector<EquivRow> shown;
  shown.reserve(channels.size());
  for (const Channel& channel : channels) shown.push_back({channel.entry, ""});
  list_->showRows(shown);
  // The cursor starts on the channel the pair names; one whose id is 7 characters or fewer
  // ("1:2:3") leaves it on the first row.
  int start = 0;
  // "7D4:41A:1" has 9 characters and moves the cursor. A source without a channel in the catalog,
  // such as a row not set yet, leaves it on the first row.
  if (const Channel* named = catalog.find(referenceOf(current_)); named && named->id.size() > kShortChannelId) {
    // find() points into the catalog's own vector, so the distance from its start is the channel's
    // index.
    start = static_cast<int>(named - catalog.channels().data());
  }
  list_->moveToIndex(start);
}

// With no channels to choose from, OK does nothing and the chooser stays open.
void SourceChooser::choose() {
  const int at = list_->index();
  if (channels.empty() || at < 0 || static_cast<std::size_t>(at) >= channels.size()) return;
  close(ref(py::make_tuple(chosenSource(channels[at]))));
}

// PairEditor::sourceClosed() takes False as no choice.
void SourceChooser::cancel() { close(ref(py::make_tuple(false))); }

// ---- the entry point --------------------------------------------------------------------

void openEditor(e2::Session& session) {
  // A failure while opening is logged and printed here and does not reach the caller. The Python
  // error is caught first: it is a std::exception as well, and the second handler would log it
  // without describe().
  try {
    session.open<EquivalenceList>();
  } catch (py::error_already_set& e) {
    e2::log::error("the channel equivalences did not open: {}", e2::python::describe(e));
    py::print("[IniciaSel equiv] Pluginexecution failed");
  } catch (const std::exception& e) {
    e2::log::error("the channel equivalences did not open: {}", e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    py::print("[IniciaSel equiv] Pluginexecution failed");
  }
}

}  // namespace kelvo::chanpairs
