// The keyboard screen: construction (widgets, timers, action maps), the first show, the key
// captions, the help line, the scrollbar, the text line and the keys that end the keyboard,
// clear or delete. The panes, the key grid, the multi-tap digits and the options menu are in
// keyboardkeys.cpp.
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboardscreen.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// The labels after the title, in the order the screen makes them.
constexpr const char* kLabels[] = {"key_texto", "key_stop",    "key_play",   "key_red",     "key_green",
                                   "key_yellow", "key_blue",   "text_info",  "tapa_texto",  "tapa_texto2",
                                   "cajalista",  "in_menu",    "in_green",   "key_record",  "key_delete",
                                   "key_clear"};

}  // namespace

// ---- construction -------------------------------------------------------------------------

KeyboardScreen::KeyboardScreen(e2::Session& session, Options options)
    : Screen(session),
      initialText_(std::move(options.text)),
      title_(std::move(options.title)),
      sets_(charSets(options.characters)),
      saveText_(options.saveText),
      openerAscii_(e2::asciiMode()) {
  // The imports return nothing that is kept. What counts is that the modules are loaded before the
  // first widget is added below.
  for (const char* module : {"Components.Label", "Components.Pixmap", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  add<e2::Label>("titulo");
  // The names are wrapped in std::string because comparing two const char pointers would compare
  // addresses, not letters. text_info starts with one blank, the others empty.
  for (const char* name : kLabels) add<e2::Label>(name, std::string(name) == "text_info" ? " " : "");
  // Both panes start with an empty Python list. The history is filled later by buildList in
  // layOut.
  add<HistoryList>("lista", ref(py::list()), true);
  add<SuggestionList>("listapred", ref(py::list()), true);
  // Only the character keys get a key_N label. The function keys after kLastCharacterKey have none
  // here, which is why insertText asks hasItem before it reads a caption.
  for (int k = kFirstKey; k <= kLastCharacterKey; ++k) add<e2::Label>("key_" + std::to_string(k));
  for (int d = 0; d <= 9; ++d) add<e2::Label>("key_teclado" + std::to_string(d));
  add<e2::Pixmap>("seleccion");
  add<e2::Pixmap>("imagenfondo2");

  // Both callbacks hold a bare this. The timers are members and end with the screen, and
  // stopTimers silences them earlier, when the screen closes or gives its result.
  letterTimer_.onTimeout([this] { commitPendingLetter(); });
  windowTimer_.onTimeout([this] { hideMultiTap(); });
  fontSize_ = static_cast<int>(plugin::fhd(19));

  // The digits go into a map of their own with priority -2, below the -1 used here. Enigma2 asks
  // lower numbers first, so a digit press reaches digitKey before this map sees it.
  auto keys = std::make_shared<e2::ActionMap>(std::vector<std::string>{"keyquill"}, -1);
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"green", [this] { returnText(); }},
      {"blue", [this] { toggleSpecialPage(); }},
      {"yellow", [this] { askClear(); }},
      {"cancel", [this] { exit(); }},
      {"left", [this] { arrow(kLeft); }},
      {"right", [this] { arrow(kRight); }},
      {"up", [this] { arrow(kUp); }},
      {"down", [this] { arrow(kDown); }},
      {"ok", [this] { ok(); }},
      {"info", [this] { toggleExpandedView(); }},
      {"historic", [this] { toggleHistory(); }},
      {"borrared", [this] { deleteRight(); }},
      {"deleteBackward", [this] { deleteLeft(); }},
      {"deleteForward", [this] { deleteLeft(); }},
      {"home", [this] { deleteLeft(); }},
      {"space", [this] { space(); }},
      {"caps", [this] { toggleCase(); }},
      {"end", [this] { toggleCase(); }},
      {"fontd", [this] { stepFont(-1); }},
      {"fontu", [this] { stepFont(1); }},
      {"nextMarker", [this] { moveCursor(std::nullopt); }},
      {"prevMarker", [this] { moveCursor(0); }},
      {"nextBouquet", [this] { moveCursor(1); }},
      {"prevBouquet", [this] { moveCursor(-1); }},
      {"seekBack", [this] { moveCursor(-1); }},
      {"seekFwd", [this] { moveCursor(1); }},
      {"menu", [this] { openOptions(); }},
      {"gotAsciiCode", [this] { typed(e2::getPrevAsciiCode()); }},
      {"enter", [this] { askReturn(); }},
  };
  // The handlers capture this, yet the map is also a Python object that a caller may keep after
  // the screen is gone. whileAlive ties each handler to the screen's lifetime, so new actions need
  // the same wrapping.
  for (const auto& [action, handler] : actions) keys->setAction(action, whileAlive(handler));
  const py::object keyMap = py::cast(keys);
  setItem("sVKactions", ref(keyMap));
  auto digits = std::make_shared<e2::ActionMap>(std::vector<std::string>{"NumberActions"}, -2);
  // d is captured by value so that each action keeps its own digit. A reference would follow the
  // loop variable, which no longer exists when a key is pressed.
  for (int d = 0; d <= 9; ++d) digits->setAction(std::to_string(d), whileAlive([this, d] { digitKey(d); }));
  add("actions", digits);

  const py::object caller = object(options.caller);
  // The test is Python truthiness, so None and an empty string both count as no caller. caller_
  // then stays unset, and end closes the screen with the result instead of calling back.
  if (py::bool_(caller)) {
    caller_ = options.caller;
    // A caller that takes no widgets still gets the text.
    e2::python::ignoring("keyboard: the caller's config_actions", [&] { caller[py::str("config_actions")] = keyMap; });
  }

  // This is only a provisional place: layOut moves the highlight one step left from any position
  // other than 1. With an empty text the default of 1 stays, and the keyboard starts on the first
  // key.
  if (options.startOnReturn && !initialText_.empty()) position_ = static_cast<int>(KeyAction::ClearText);
  // The texts are translated once, here, so a language change while the screen exists does not
  // reach them.
  for (const auto& h : keyquill::helpTexts()) helps_[h.number] = localized(h.msgid);

  // Sizes, positions and fonts can only be read once the skin has built the widgets, so the layout
  // work waits for onLayoutFinish. onShow can fire repeatedly, and setUpScrollbarOnce guards
  // itself against that.
  object(onLayoutFinish).cast<py::list>().append(py::cpp_function(whileAlive([this] { layOut(); })));
  object(onShow).cast<py::list>().append(py::cpp_function(whileAlive([this] { setUpScrollbarOnce(); })));
  // Both names begin with barrapix, the prefix updateScrollbar passes to updateScrollStrip.
  // Renaming one means changing both places.
  add<e2::Pixmap>("barrapix_arr");
  add<e2::Pixmap>("barrapix_abj");
}

KeyboardScreen::~KeyboardScreen() = default;

// With keys 1 to 53, a position of 0 becomes 1 and 60 becomes 53. No redraw happens here.
void KeyboardScreen::setPosition(int position) { position_ = std::clamp(position, kFirstKey, kLastKey); }

// The keyboard runs in the ASCII input mode; the opener's mode comes back whenever it stops.
void KeyboardScreen::execBegin() {
  e2::setAsciiMode(true);
  Screen::execBegin();
}

void KeyboardScreen::execEnd() {
  // The state is read before the base class ends the run, since afterwards it could no longer tell
  // whether the screen had been running. Without a run there was no mode change to undo. The mode
  // put back is the one read in the constructor, not at execBegin.
  const bool wasRunning = execing();
  Screen::execEnd();
  if (wasRunning) e2::setAsciiMode(openerAscii_);
}

void KeyboardScreen::doClose() {
  // The timers stop before the base class closes the screen, so no pending letter or window
  // timeout can fire on a screen that is being taken down.
  stopTimers();
  Screen::doClose();
}

void KeyboardScreen::stopTimers() {
  letterTimer_.stop();
  windowTimer_.stop();
}

// ---- widgets ------------------------------------------------------------------------------

e2::Label& KeyboardScreen::label(const std::string& name) const { return object(item(name)).cast<e2::Label&>(); }

void KeyboardScreen::setLabel(const std::string& name, const std::string& text) const { label(name).setText(text); }

void KeyboardScreen::showWidget(const char* name) const { object(item(name)).cast<e2::GUIComponent&>().show(); }

void KeyboardScreen::hideWidget(const char* name) const { object(item(name)).cast<e2::GUIComponent&>().hide(); }

HistoryList& KeyboardScreen::history() const { return object(item("lista")).cast<HistoryList&>(); }

SuggestionList& KeyboardScreen::suggestions() const { return object(item("listapred")).cast<SuggestionList&>(); }

// ---- first show, captions, help line, scrollbar ------------------------------------------

// The skin's layout placed again for a desktop wider than 1280x720 (keyboard.hpp).
void KeyboardScreen::layOutLarger() {
  e2::eWindow& window = instance();
  const Placement w = largerPlacement({window.position(), window.size()});
  window.move(w.position);
  window.resize(w.size);
  // These keep the skin's own geometry, recorded before each widget is moved. The frame needs
  // both, and the children can come in either order, so it is placed only after the loop.
  std::optional<Placement> list, frame;
  e2::eWidget* framing = nullptr;
  for (e2::eWidget* widget : window.children()) {
    const bool isList = widget->name() == "lista" || widget->name() == "listapred";
    if (widget->name() == "lista") list = Placement{widget->position(), widget->size()};
    if (widget->name() == "cajalista") {
      frame = Placement{widget->position(), widget->size()};
      framing = widget;
    }
    // The flag selects the separate growth rule for the two list panes. Other children use the
    // plain scale.
    const Placement p = largerPlacement({widget->position(), widget->size()}, isList);
    widget->move(p.position);
    widget->resize(p.size);
    // Resizing a widget does not change its font, so labels get their font size scaled separately.
    if (auto* text = dynamic_cast<e2::eLabel*>(widget)) {
      e2::gFont font = text->font();
      font.size = largerValue(font.size);
      text->setFont(font);
    }
  }
  // The lists' frame shows only around the enlarged lists, which grow by their own rule here
  // (not by 1.5): it is laid around them with the skin's margins scaled.
  if (list && framing) {
    // The frame's margins are measured against the enlarged list at the skin's scale, not the
    // normal one. With list x 100, frame x 90, frame width 520 and small.w 500, left is 100-90=10
    // and right is 90+520-100-500=10. At a scale of 1.5 both become 15, so the new width is
    // 15+large.w+15.
    const Size small = enlargedListSize(list->size.w, list->size.h, false);
    const Size large = enlargedListSize(list->size.w, list->size.h, true);
    const e2::ePoint at = largerPlacement(*list, true).position;
    const int left = largerValue(list->position.x - frame->position.x);
    const int top = largerValue(list->position.y - frame->position.y);
    const int right = largerValue(frame->position.x + frame->size.w - list->position.x - small.w);
    const int bottom = largerValue(frame->position.y + frame->size.h - list->position.y - small.h);
    framing->move({at.x - left, at.y - top});
    framing->resize({left + large.w + right, top + large.h + bottom});
  }
}

void KeyboardScreen::layOut() {
  // This must come before the list size is read below, so that listWidth_ and listHeight_ hold the
  // size after the larger layout.
  if (plugin::hdDesktop()) layOutLarger();
  stepFont(0);
  const e2::eSize lists = history().size();
  listWidth_ = lists.w;
  listHeight_ = lists.h;
  setLabel("in_green", localized(" "));
  setLabel("in_menu", localized("Options") + "...");
  for (const char* name : {"listapred", "tapa_texto", "tapa_texto2", "text_info"}) hideWidget(name);
  for (auto [name, caption] : {std::pair{"key_record", "Recent"}, {"key_delete", "Delete"}, {"key_clear", "Clear"},
                               {"key_stop", "space"}, {"key_red", "Del"}, {"key_yellow", "Clear"},
                               {"key_green", "OK"}}) {
    setLabel(name, localized(caption));
  }
  // The caption array counts from 0 and the digits from 1, so digit 1 takes entry 0. Digit 0 gets
  // no caption here and keeps its empty label.
  for (int d = 1; d <= 9; ++d) setLabel("key_teclado" + std::to_string(d), std::string(multiTapCaptions()[d - 1]));
  hideMultiTap();
  setLabel("titulo", title_);
  // The converted text replaces the stored one, so later readers of initialText_ see tabs in the
  // form the text line uses.
  initialText_ = startText(initialText_);
  // The cursor starts behind the last character. It counts code points, not bytes: "é" gives 1,
  // although it takes two bytes in UTF-8.
  const TextLine line{initialText_, static_cast<long>(e2::text::len(initialText_))};
  setLabel("key_texto", line.line());
  history().buildList();
  hideWidget("cajalista");
  cursor_ = line.cursor;
  showPage(0);
  showHelp(-1);
  // a start on the clear key goes on to the key that returns the text
  if (position_ != 1) moveHighlight(kLeft);
}

void KeyboardScreen::showPage(int page) {
  // With the expanded view open, the call only closes it: page_ and the captions stay as they
  // were, and a caller wanting the page has to ask again.
  if (closeExpandedView()) return;
  hideMultiTap();
  // at() throws for a page outside the list. A negative number turns into a huge index and throws
  // too, before page_ or a caption has changed.
  const std::string& characters = keyPages().at(static_cast<std::size_t>(page));
  page_ = page;
  // Characters are dealt to the keys in order, one code point each. A page with fewer characters
  // than keys would leave the old captions on the remaining keys.
  int k = kFirstKey;
  for (char32_t cp : e2::text::codePoints(characters)) {
    setLabel("key_" + std::to_string(k++), keyCaption(e2::text::chr(cp), sets_));
  }
}

std::string KeyboardScreen::helpText(std::optional<int> number, const std::optional<std::string>& text) const {
  // A given text wins over the number. A missing number and a number without a help text both give
  // one blank, so the caller never has to handle a missing entry.
  if (text) return *text;
  if (!number) return " ";
  auto it = helps_.find(helpNumber(*number));
  return it == helps_.end() ? " " : it->second;
}

void KeyboardScreen::showHelp(std::optional<int> number, const std::optional<std::string>& text) {
  setLabel("in_green", helpLine(helpText(number, text)));
}

void KeyboardScreen::updateScrollbar() {
  // The bar counts the rows that fit, so it takes the list's own row height.
  const bool pred = suggestionsShown_;
  statusrail::updateScrollStrip(*this, pred ? "listapred" : "lista", "barrapix",
                                pred ? suggestionItemHeight() : historyItemHeight(), true);
}

void KeyboardScreen::setUpScrollbarOnce() {
  if (scrollbarReady_) return;
  updateScrollbar();
  // The flag is set last, so if the update throws, the next show tries again.
  scrollbarReady_ = true;
}

// ---- text line ----------------------------------------------------------------------------

TextLine KeyboardScreen::currentLine() const { return readLine(label("key_texto").getText(), cursor_); }

// The label is where the text lives; no member holds a second copy. currentLine rebuilds the text
// from the label and cursor_, so both must be written together, and edits should go through here
// rather than through setLabel.
void KeyboardScreen::writeLine(const TextLine& line) {
  setLabel("key_texto", line.line());
  cursor_ = line.cursor;
}

std::string KeyboardScreen::text() const { return currentLine().text; }

void KeyboardScreen::insertText(const std::optional<std::string>& insert) {
  const TextLine line = currentLine();
  std::string added;
  if (insert) {
    added = *insert;
  } else {
    // a function key has no caption to type
    const std::string key = "key_" + std::to_string(position_);
    if (!hasItem(key)) return;
    const std::string caption = label(key).getText();
    if (caption == kBlankCaption) return;
    // The tab key's caption differs from what it types: the glyph goes into the line. Other
    // captions are typed as they stand.
    added = caption == kTabCaption ? std::string(kTabGlyph) : caption;
  }
  added = startText(added);  // no cursor marker in the text; tabs as the line holds them
  if (added.empty()) return;
  // The check comes before the suggestions and the line are touched, so a refusal leaves both as
  // they were. The box is opened first because its title is set on the returned object.
  if (auto r = refused(added, sets_)) {
    const std::string message = refusalMessage(*r, sets_, localized);
    const py::tuple args = py::make_tuple(message, static_cast<int>(e2::MessageBox::TYPE_ERROR));
    e2::python::Ref box = session().open(ref(py::type::of<e2::MessageBox>()), ref(args), {});
    object(box).cast<e2::MessageBox&>().setBoxTitle(localized("Character not allowed"));
    return;
  }
  // Suggestions appear for single characters while the text stays short. With 3 characters
  // present, a fourth still looks them up; with 4 present, a fifth hides them. Inserting several
  // characters at once also hides them.
  if (e2::text::len(line.text) <= 3 && e2::text::len(added) == 1) {
    showSuggestions(line.text + added);
  } else {
    hideSuggestions();
  }
  writeLine(inserted(line, added));
}

void KeyboardScreen::moveCursor(std::optional<long> pos) { writeLine(moved(currentLine(), pos)); }

void KeyboardScreen::space() {
  if (closeExpandedView()) return;
  insertText(" ");
}

// ---- ending, clearing, deleting, expanded view -------------------------------------------

// The keys that end, clear or delete only close an open expanded view.
bool KeyboardScreen::closeExpandedView() {
  // The result tells the caller whether the key press was used up. True means the view was open
  // and is now closed, and the caller must return without doing its own work.
  if (!expandedView_) return false;
  toggleExpandedView();
  return true;
}

void KeyboardScreen::end(bool giveText) {
  // giveText plays no part until the final close. With saveText_ on, cancelling also saves the
  // line among the recent texts.
  const std::string line = text();
  if (saveText_) {
    // Saving is a side job: a Python error in it must not keep the text from being returned.
    e2::python::ignoring("keyboard: saving the recent texts", [&] { saveRecentTexts(history().texts(), line); });
  }
  const std::string result = resultText(line);
  // A letter still waiting on the digit keys is not part of the result. The timers stay (a
  // caller object may keep the keyboard open); they go when the screen closes.
  stopTimers();
  // A caller object gets the text even on cancel, and the screen is not closed here. Closing is
  // then up to the caller.
  if (py::object caller = object(caller_); !caller.is_none()) {
    caller.attr("VirtualKeyBoardCallback")(result);
    return;
  }
  // The close value is a one-element tuple either way. None in it marks a cancel and stays
  // distinct from an empty text that was confirmed.
  close(ref(giveText ? py::make_tuple(result) : py::make_tuple(py::none())));
}

void KeyboardScreen::returnText() {
  if (closeExpandedView()) return;
  end(true);
}

void KeyboardScreen::exit(bool force) {
  // Cancel works in layers: the expanded view goes first, then the history pane, then the
  // keyboard. force skips only the history step, so an open expanded view still absorbs a forced
  // exit.
  if (closeExpandedView()) return;
  if (historyFocused_ && !force) {
    toggleHistory();
    return;
  }
  end(false);
}

void KeyboardScreen::ask(const std::string& question, void (KeyboardScreen::*onAnswer)(bool)) {
  // The keyboard's Python object is held until the answer comes.
  py::object self = py::cast(this);
  // A box that closes without a value counts as No, so the action runs only on an explicit, true
  // answer.
  py::cpp_function callback([self, onAnswer](py::args answer) {
    (self.cast<KeyboardScreen&>().*onAnswer)(answer.size() > 0 && py::bool_(answer[0]));
  });
  session().openWithCallback(ref(callback), ref(py::type::of<e2::MessageBox>()), ref(py::make_tuple(question)), {});
}

void KeyboardScreen::askReturn() {
  if (closeExpandedView()) return;
  ask(localized("Return value and Close") + "?", &KeyboardScreen::confirmReturn);
}

void KeyboardScreen::confirmReturn(bool yes) {
  if (yes) returnText();
}

void KeyboardScreen::askClear() {
  if (closeExpandedView()) return;
  ask(localized("Really clear the text?"), &KeyboardScreen::clearText);
}

void KeyboardScreen::clearText(bool yes) {
  if (!yes) return;
  hideSuggestions();
  writeLine({});
}

void KeyboardScreen::deleteRight() { deleteCharacter(deletedRight); }

void KeyboardScreen::deleteLeft() { deleteCharacter(deletedLeft); }

void KeyboardScreen::deleteCharacter(TextLine (*edit)(const TextLine&)) {
  if (closeExpandedView()) return;
  // Both delete keys share this path and differ only in the edit function passed in, which takes
  // the current line and returns the changed one.
  const TextLine after = edit(currentLine());
  writeLine(after);
  const auto rest = e2::text::len(after.text);
  // The range of 1 to 4 characters matches the limit in insertText, so deleting from 5 to 4 brings
  // the suggestions back. An empty line hides them.
  if (rest > 0 && rest < 5) {
    showSuggestions(after.text);
  } else {
    hideSuggestions();
  }
}

void KeyboardScreen::toggleExpandedView() {
  if (!expandedView_) {
    hideMultiTap();
    // The view shows a copy of the text without the cursor marker, taken at this moment. It is not
    // refreshed while open.
    setLabel("text_info", text());
    showWidget("text_info");
    showHelp(std::nullopt, localized("Press [OK] or [INFO] to go back"));
  } else {
    hideWidget("text_info");
    // With neither number nor text, the help line goes back to a blank, which removes the hint
    // shown on opening.
    showHelp();
  }
  expandedView_ = !expandedView_;
}

}  // namespace kelvo::keyquill
