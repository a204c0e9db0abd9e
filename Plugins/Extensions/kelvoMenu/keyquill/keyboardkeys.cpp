// The keyboard screen's panes (history and suggestions), its key grid (arrow keys, OK, the page
// switches), the multi-tap digit keys and typed characters, and the options menu (clipboard,
// text size, hot-keys help).
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboardscreen.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/choicebox.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

// ---- the panes ----------------------------------------------------------------------------

void KeyboardScreen::toggleHistory() {
  // A true result means the key press was used up by closing the expanded view, so nothing else
  // may change in this call.
  if (closeExpandedView()) return;
  hideMultiTap();
  historyFocused_ = !historyFocused_;
  // An empty history can hold the focus only while suggestions are shown, because the arrows and
  // OK would otherwise have no row to work on. The flag falls back to false here and the else
  // branch below puts the grid back.
  if (history().count() == 0 && !suggestionsShown_) historyFocused_ = false;
  e2::eSize size{listWidth_, listHeight_};
  if (historyFocused_) {
    const Size enlarged = enlargedListSize(listWidth_, listHeight_, plugin::hdDesktop());
    size = {enlarged.w, enlarged.h};
  }
  // Both lists get the same size because arrow and pickRow may work on either one, depending on
  // suggestionsShown_.
  history().resize(size);
  suggestions().resize(size);
  if (historyFocused_) {
    hideWidget("tapa_texto");
    hideWidget("tapa_texto2");
    textLineFocused_ = false;
    hideWidget("seleccion");
    showWidget("cajalista");
    hideWidget("in_green");
  } else {
    hideWidget("cajalista");
    showWidget("seleccion");
    showWidget("in_green");
  }
  updateScrollbar();
}

// Moves the focus between the text line and the key grid. The direction matters on the way back:
// with the highlight in row 0, up enters the text line and a second up moves the highlight onward
// from row 0, while down returns to the key it came from. Without a direction the highlight stays
// where it was.
void KeyboardScreen::toggleTextLine(std::optional<Direction> leaving) {
  if (closeExpandedView()) return;
  textLineFocused_ = !textLineFocused_;
  if (textLineFocused_) {
    hideWidget("seleccion");
    showWidget("tapa_texto");
    showWidget("tapa_texto2");
    showHelp(0);
    return;
  }
  if (leaving == kUp && keyRow(position_) == 0) moveHighlight(kUp);
  if (leaving == kDown && position_ > kLastCharacterKey) moveHighlight(kDown);
  showHelp(position_);
  showWidget("seleccion");
  hideWidget("tapa_texto");
  hideWidget("tapa_texto2");
}

// While suggestions are shown the key closes them and deletes nothing. Otherwise std::erase drops
// all texts equal to the selected one, so duplicates go together. Saving comes before the rebuild
// because buildList is handed no rows.
void KeyboardScreen::deleteSelectedRecent() {
  if (closeExpandedView()) return;
  if (suggestionsShown_) {
    hideSuggestions();
    return;
  }
  const std::optional<std::string> selected = history().currentText();
  if (!selected) return;
  std::vector<std::string> kept = history().texts();
  std::erase(kept, *selected);
  saveRecentTexts(kept);
  history().buildList();
}

void KeyboardScreen::askClearHistory() {
  if (closeExpandedView()) return;
  if (suggestionsShown_) {
    hideSuggestions();
    return;
  }
  if (history().count() == 0) return;
  ask(localized("Really clear the history list?"), &KeyboardScreen::clearHistory);
}

// Receives the answer to askClearHistory. A failed removal is logged and does not stop the
// rebuild, so the pane is refreshed either way.
void KeyboardScreen::clearHistory(bool yes) {
  if (!yes) return;
  try {
    e2::removeFile(e2::boxPath(kRecentFile));
  } catch (const std::exception& e) {
    e2::log::warning("keyboard: history not cleared: {}", e.what());
  }
  history().buildList();
}

// Fills the suggestion pane from the letters and the history texts. An empty result goes through
// hideSuggestions, so the flag is set here only when there is a row to pick; arrow, pickRow and
// toggleHistory choose their list by that flag.
void KeyboardScreen::showSuggestions(const std::string& letters) {
  SuggestionList& pane = suggestions();
  pane.buildList(letters, history().texts());
  if (pane.count() == 0) {
    hideSuggestions();
    return;
  }
  suggestionsShown_ = true;
  pane.show();
  updateScrollbar();
}

void KeyboardScreen::hideSuggestions() {
  if (suggestionsShown_) hideWidget("listapred");
  suggestionsShown_ = false;
  updateScrollbar();
}

// ---- the key grid -------------------------------------------------------------------------

void KeyboardScreen::moveHighlight(int direction) {
  if (closeExpandedView()) return;
  hideMultiTap();
  // hideMultiTap has to run before this, since it may bring the highlight back into view. The
  // image and the help line then both follow the new position.
  position_ = moveKey(position_, direction);
  const Point at = highlightAt(position_, plugin::hdDesktop());
  object(item("seleccion")).cast<e2::GUIComponent&>().move({at.x, at.y});
  showHelp(position_);
}

void KeyboardScreen::arrow(Direction direction) {
  if (closeExpandedView()) return;
  if (historyFocused_) {
    e2::MenuList& pane = suggestionsShown_ ? static_cast<e2::MenuList&>(suggestions()) : history();
    using Move = e2::MenuList::Move;
    // Indexed by Direction, so the order must match the enum: left and right page through the
    // list, up and down move one row. Slot 0 is a filler that none of the four arrow directions
    // uses.
    static constexpr Move moves[] = {Move::Up, Move::PageUp, Move::PageDown, Move::Up, Move::Down};
    pane.moveSelection(moves[direction]);
    return;
  }
  const bool vertical = direction == kUp || direction == kDown;
  // Tested before the text line cases, so up or down with the highlight right of the grid goes to
  // toggleHistory even while the text line has the focus.
  if (vertical && keyColumn(position_) >= kKeysPerRow) {  // the keys right of the grid
    toggleHistory();
  } else if (direction == kLeft && textLineFocused_) {
    moveCursor(-1);
  } else if (direction == kRight && textLineFocused_) {
    moveCursor(1);
  } else if (direction == kUp && (keyRow(position_) == 0 || textLineFocused_)) {
    toggleTextLine(kUp);
  } else if (direction == kDown && (position_ > kLastCharacterKey || textLineFocused_)) {
    toggleTextLine(kDown);
  } else {
    moveHighlight(direction);
  }
}

// OK in the history pane: a suggestion replaces the text, a recent text goes in at the cursor.
void KeyboardScreen::pickRow() {
  // The choice of pane is stored first, so the later steps agree with it even if a call in between
  // changes suggestionsShown_. The picked text is a copy of its own and survives changes to the
  // lists.
  const bool suggestion = suggestionsShown_;
  const std::optional<std::string> picked = suggestion ? suggestions().currentText() : history().currentText();
  if (!picked) return;  // no current row: the pane stays
  if (suggestion) clearText(true);
  insertText(*picked);
  if (suggestion) hideSuggestions();
  toggleHistory();
}

// The order of the tests decides what OK means when several states hold at once: text line,
// expanded view, pending digit letter, history pane, then the highlighted key. Positions up to
// kLastCharacterKey type a character; a later position without a function does nothing.
void KeyboardScreen::ok() {
  if (textLineFocused_) {
    toggleTextLine();
  } else if (expandedView_) {
    toggleExpandedView();
  } else if (!multiTapHidden_) {
    commitPendingLetter();
  } else if (historyFocused_) {
    pickRow();
  } else if (position_ <= kLastCharacterKey) {
    insertText();
  } else if (auto action = functionKey(position_)) {
    runFunctionKey(*action);
  }
}

// For moveCursor, -1 and 1 are steps, 0 is the start of the text and an empty optional is its end,
// so 0 must not be read as staying in place.
void KeyboardScreen::runFunctionKey(KeyAction action) {
  switch (action) {
    case KeyAction::CursorLeft: return moveCursor(-1);
    case KeyAction::CursorRight: return moveCursor(1);
    case KeyAction::CursorToStart: return moveCursor(0);
    case KeyAction::CursorToEnd: return moveCursor(std::nullopt);
    case KeyAction::Space: return space();
    case KeyAction::ToggleCase: return toggleCase();
    case KeyAction::DeleteRight: return deleteRight();
    case KeyAction::ReturnText: return returnText();
    case KeyAction::ClearText: return askClear();
    case KeyAction::SpecialPage: return toggleSpecialPage();
    case KeyAction::HistoryPane: return toggleHistory();
    case KeyAction::DeleteRecent: return deleteSelectedRecent();
    case KeyAction::ClearHistory: return askClearHistory();
  }
}

// The caption names the letter case that toggleCase leads to or from: "ABC" goes with page 0 and
// "abc" with pages 1 and 2. From page 2, toggleCase returns to page 0.
void KeyboardScreen::switchPage(int page, const char* caption) {
  setLabel("key_play", caption);
  showPage(page);
}

void KeyboardScreen::toggleCase() {
  if (closeExpandedView()) return;
  hideMultiTap();
  if (page_ > 0) {
    switchPage(0, "ABC");
  } else {
    switchPage(1, "abc");
  }
}

void KeyboardScreen::toggleSpecialPage() {
  closeExpandedView();  // and the page switches all the same
  hideMultiTap();
  if (page_ == 2) {
    switchPage(0, "ABC");
  } else {
    switchPage(2, "abc");
  }
}

// ---- multi-tap digits and typed characters ------------------------------------------------

void KeyboardScreen::unmark() {
  if (!markedCaption_.empty()) label(markedCaption_).setMarkedPos(-1);
}

// Repeated taps of one digit step through the characters of its caption. The first tap of 2 marks
// index 0 and stores 1 in pendingLetter_; a second tap before the commit marks index 1 and stores
// 2. The stored value is thus one past the marked index, and past the end of the caption it wraps
// to 0.
void KeyboardScreen::digitKey(int digit) {
  if (closeExpandedView()) return;
  windowTimer_.stop();
  hideMultiTap(false);
  letterTimer_.stop();
  unmark();
  // Zero has no caption to step through: a waiting letter is typed first, then "0" goes in at
  // once. pendingLetter_ is emptied so that a later commit adds nothing.
  if (digit == 0) {
    commitPendingLetter();
    tapDigit_ = 0;
    insertText("0");
    windowTimer_.stop();
    windowTimer_.start(kWindowWait, true);
    pendingLetter_.reset();
    return;
  }
  // Another digit finishes the letter still waiting on the previous one. The commit starts the
  // window timer, which is stopped again because the new letter is about to wait.
  if (tapDigit_ != digit) {
    commitPendingLetter();
    windowTimer_.stop();
    pendingLetter_.reset();
  }
  const std::string name = "key_teclado" + std::to_string(digit);
  e2::Label& caption = label(name);
  int waiting = pendingLetter_.value_or(0);
  if (waiting < 0 || static_cast<std::size_t>(waiting) >= e2::text::len(caption.getText())) waiting = 0;
  caption.setMarkedPos(waiting);
  pendingLetter_ = waiting + 1;
  markedCaption_ = name;
  tapDigit_ = digit;
  letterTimer_.start(kLetterWait, true);
}

// Types the waiting letter, if there is one, and restarts the window timer. A stored 2 takes the
// character at index 1. Afterwards pendingLetter_ is 0 rather than empty, so the next tap of the
// same digit begins again at the first character.
void KeyboardScreen::commitPendingLetter() {
  letterTimer_.stop();
  if (pendingLetter_) {
    const int n = *pendingLetter_;
    std::string letter;
    if (!markedCaption_.empty()) {
      const std::string caption = label(markedCaption_).getText();
      if (n >= 1 && static_cast<std::size_t>(n) <= e2::text::len(caption)) letter = e2::text::at(caption, n - 1);
    }
    insertText(letter);
    pendingLetter_ = 0;
    unmark();
  }
  windowTimer_.start(kWindowWait, true);
}

// Stops both timers even if the visibility does not change. Hiding discards a waiting letter
// without typing it, so a caller that wants it kept must call commitPendingLetter first. The
// highlight returns only when the text line does not have the focus.
void KeyboardScreen::hideMultiTap(bool hideIt) {
  windowTimer_.stop();
  letterTimer_.stop();
  if (hideIt && !multiTapHidden_) {
    showWidget("in_green");
    hideWidget("imagenfondo2");
    for (int d = 1; d <= 9; ++d) label("key_teclado" + std::to_string(d)).hide();
    if (!textLineFocused_) showWidget("seleccion");
    multiTapHidden_ = true;
    tapDigit_ = 0;
    pendingLetter_.reset();
  } else if (!hideIt && multiTapHidden_) {
    hideWidget("in_green");
    showWidget("imagenfondo2");
    for (int d = 1; d <= 9; ++d) label("key_teclado" + std::to_string(d)).show();
    hideWidget("seleccion");
    multiTapHidden_ = false;
  }
}

void KeyboardScreen::typed(long long code) {
  if (closeExpandedView()) return;
  const Typed t = typedCharacter(code);
  // a character that cannot be typed is dropped, never replaced by another
  switch (t.kind) {
    case Typed::Digit:
      digitKey(t.digit);
      return;
    case Typed::Character:
      // The text line takes the focus before the character goes in; no direction is passed, so the
      // highlight keeps its place.
      if (!textLineFocused_) toggleTextLine();
      insertText(t.character);
      return;
    case Typed::Refused:
      e2::log::info("keyboard: typed code that is no text dropped");
      return;
  }
}

// ---- options menu, clipboard, text size, help ---------------------------------------------

void KeyboardScreen::openOptions() {
  closeExpandedView();  // the menu opens over the text line
  const OptionsMenu menu = optionsMenu(localized, text(), readClipboard());
  py::list entries, keys;
  for (const auto& [shown, value] : menu.entries) entries.append(py::make_tuple(shown, value));
  for (const auto& key : menu.keys) keys.append(key);
  py::object self = py::cast(this);
  // The callback holds the Python object, not a bare pointer, which keeps the screen alive until
  // the menu has answered.
  py::cpp_function chosen(
      [self](py::args result) { self.cast<KeyboardScreen&>().optionsClosed(e2::CloseValues(ref(result))); });
  py::dict options;
  options["keys"] = keys;
  options["title"] = optionsTitle(localized);
  options["list"] = entries;
  session().openWithCallback(ref(chosen), ref(py::type::of<e2::ChoiceBox>()), {}, ref(options));
}

void KeyboardScreen::optionsClosed(const e2::CloseValues& answer) {
  // A false first value means the menu closed without a choice. Otherwise it is the chosen entry,
  // a pair built in openOptions, and index 1 is its value.
  if (!answer.truth(0)) return;
  const py::object value = object(answer.at(0))[py::int_(1)];
  if (py::isinstance<py::str>(value)) optionChosen(value.cast<std::string>());
}

void KeyboardScreen::optionChosen(const std::string& value) {
  if (value == "exit") {
    exit(true);
  } else if (value == "save") {
    returnText();
  } else if (value == "clear") {
    askClear();
  } else if (value == "chr") {
    toggleSpecialPage();
  } else if (value == "info") {
    toggleExpandedView();
  } else if (value == "ch1") {
    stepFont(2);
    showHelp(60);
  } else if (value == "ch2") {
    stepFont(-2);
    showHelp(61);
  } else if (value == "his") {
    toggleHistory();
  } else if (value == "help") {
    showHotkeys();
  } else if (value == "copy") {
    writeClipboard(text());
  } else if (value == "paste") {
    if (const std::string clip = readClipboard(); !clip.empty()) insertText(clip);
  } else if (value == "reco") {
    askRestore();
  }
}

void KeyboardScreen::askRestore() {
  ask(localized("Recovery the initial text?") + "\n" + localized("All changes will be lost!"),
      &KeyboardScreen::restoreInitialText);
}

void KeyboardScreen::restoreInitialText(bool yes) {
  // The length of the initial text serves as the cursor position, which puts the cursor at the
  // end.
  if (yes) writeLine({initialText_, static_cast<long>(e2::text::len(initialText_))});
}

void KeyboardScreen::stepFont(int step) {
  e2::Label& line = label("key_texto");
  // a text line the skin did not place keeps its size
  if (!dynamic_cast<e2::eLabel*>(line.instance())) return;
  fontSize_ = stepFontSize(fontSize_, step);
  line.setFont({"Console", fontSize_});
}

// The title can be set only after open, because it needs the box that open returns.
void KeyboardScreen::showHotkeys() {
  e2::python::Ref box = session().open(
      ref(py::type::of<e2::MessageBox>()),
      ref(py::make_tuple(hotkeysHelp(localized), static_cast<int>(e2::MessageBox::TYPE_INFO))), {});
  object(box).cast<e2::MessageBox&>().setBoxTitle(hotkeysTitle(localized));
}

}  // namespace kelvo::keyquill
