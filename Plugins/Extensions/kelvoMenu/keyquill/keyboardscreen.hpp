#pragma once
// The keyboard screen `keyquill`: a screen of the host with the text line, the 53 keys of the
// key grid, the multi-tap digit window, the history and suggestion panes and the options menu.
// Text-entry code opens it through the session; the text comes back as the close value, or
// through VirtualKeyBoardCallback of a caller object (which keeps a working screen then).
//
// The focus is on the key grid, on the text line (textLineFocused) or on the history pane
// (historyFocused); the expanded text view, the suggestion pane and the multi-tap window are
// shown on top of it. While the expanded view is open most keys only close it. The rules the
// screen follows (character sets, pages, text line, key moves, multi-tap timings, options) are
// plain functions in keyboard.hpp and keygrid.hpp.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboard.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class CloseValues;
class Label;
}  // namespace e2

namespace kelvo::keyquill {

class KeyboardScreen : public e2::Screen {
 public:
  // What the opener gives: the Python constructor's arguments, in their order
  // (keyboard_bindings.cpp).
  struct Options {
    std::string title;
    std::string text;
    std::optional<std::string> characters;
    bool saveText = true;
    // Start on the key that returns the text (when there is a text).
    bool startOnReturn = false;
    // Receives the result through VirtualKeyBoardCallback; empty or None: none.
    e2::python::Ref caller;
  };

  KeyboardScreen(e2::Session& session, Options options);
  ~KeyboardScreen() override;

  // ---- state ----
  // The text the screen was opened with (tabs as the tab glyph once the screen was laid out).
  const std::string& initialText() const { return initialText_; }
  void setInitialText(std::string text) { initialText_ = std::move(text); }
  // The title the first show puts on the title line.
  const std::string& titleText() const { return title_; }
  void setTitleText(std::string title) { title_ = std::move(title); }
  const CharSets& characterSets() const { return sets_; }
  void setCharacterSets(CharSets sets) { sets_ = std::move(sets); }
  bool savesText() const { return saveText_; }
  void setSavesText(bool save) { saveText_ = save; }
  const e2::python::Ref& caller() const { return caller_; }
  void setCaller(e2::python::Ref caller) { caller_ = std::move(caller); }
  // The text without the marker (the text line read back) and the cursor in it.
  std::string text() const;
  long cursor() const { return cursor_; }
  // A cursor placed from outside is kept within the text when the line is next read.
  void setCursor(long cursor) { cursor_ = cursor; }
  // The highlighted key (1..53) and the key page shown (0 lower case, 1 upper case, 2 special).
  int position() const { return position_; }
  // A position off the grid is taken as the nearest key; the highlight moves at its next redraw.
  void setPosition(int position);
  int page() const { return page_; }
  bool textLineFocused() const { return textLineFocused_; }
  bool historyFocused() const { return historyFocused_; }
  bool suggestionsShown() const { return suggestionsShown_; }
  bool expandedView() const { return expandedView_; }
  // Whether the multi-tap window is hidden, its digit key and the pending letter's place
  // (counted from 1 in the digit's caption; 0: none pending).
  bool multiTapHidden() const { return multiTapHidden_; }
  std::optional<int> multiTapDigit() const { return tapDigit_; }
  std::optional<int> pendingLetter() const { return pendingLetter_; }
  // The caption line whose letter is marked ("" for none).
  const std::string& markedCaption() const { return markedCaption_; }
  bool letterTimerActive() const { return letterTimer_.isActive(); }
  bool windowTimerActive() const { return windowTimer_.isActive(); }
  // The two multi-tap timers, as Python sees them too.
  const e2::python::PublishedTimer& letterTimer() const { return letterTimer_; }
  const e2::python::PublishedTimer& windowTimer() const { return windowTimer_; }
  // Whether the scrollbar was set up at the first show.
  bool scrollbarReady() const { return scrollbarReady_; }
  // The text line's font size in points.
  int fontSize() const { return fontSize_; }
  // The list panes' size as the skin made them.
  e2::eSize listSize() const { return {listWidth_, listHeight_}; }
  // The help texts by help number, translated when the screen was made.
  const std::map<int, std::string>& helpTexts() const { return helps_; }
  HistoryList& history() const;
  SuggestionList& suggestions() const;

  // ---- first show, captions, help line, scrollbar ----
  // Fills the captions, title, text line and help line once the skin made the widgets.
  void layOut();
  void showPage(int page);
  // The help text of a help number (a blank for none), or the given text.
  std::string helpText(std::optional<int> number, const std::optional<std::string>& text = std::nullopt) const;
  void showHelp(std::optional<int> number = std::nullopt, const std::optional<std::string>& text = std::nullopt);
  // The scrollbar of the pane in use.
  void updateScrollbar();
  void setUpScrollbarOnce();

  // ---- text line ----
  // Inserts at the cursor (nothing: the highlighted key's character) after the character
  // check of a single character; a refused character shows an error box and changes nothing.
  // A text of two or more characters (a paste, a recent text, a suggestion) goes in whole.
  void insertText(const std::optional<std::string>& insert = std::nullopt);
  // -1/+1 one character, 0 the start, nothing the end; past either end to the other.
  void moveCursor(std::optional<long> pos);
  void space();

  // ---- result, clearing, deleting, expanded view ----
  void returnText();
  // Closes without a text (the caller object still gets it); the history pane only closes
  // itself unless forced.
  void exit(bool force = false);
  void askReturn();
  void confirmReturn(bool yes);
  void askClear();
  void clearText(bool yes);
  void deleteRight();
  void deleteLeft();
  void toggleExpandedView();

  // ---- history and suggestion panes ----
  void toggleHistory();
  // Gives the text line the focus, or takes it back; leaving it up or down moves the highlight
  // to the grid row it left towards.
  void toggleTextLine(std::optional<Direction> leaving = std::nullopt);
  void deleteSelectedRecent();
  void askClearHistory();
  void clearHistory(bool yes);
  void showSuggestions(const std::string& letters);
  void hideSuggestions();

  // ---- key grid ----
  void moveHighlight(int direction);
  // An arrow key: in a pane it moves the pane's selection, on the text line the cursor, on the
  // grid the highlight; at the grid's edges it moves the focus.
  void arrow(Direction direction);
  // OK: by the focus, the pending letter, the picked row, or the highlighted key.
  void ok();
  void toggleCase();
  void toggleSpecialPage();

  // ---- multi-tap digits and typed characters ----
  void digitKey(int digit);
  void commitPendingLetter();
  void hideMultiTap(bool hide = true);
  // A character code typed on an attached keyboard (as getPrevAsciiCode gives it).
  void typed(long long code);

  // ---- options menu, clipboard, text size, help ----
  void openOptions();
  // What the options box closed with: the chosen (text, value) entry, or nothing.
  void optionsClosed(const e2::CloseValues& answer);
  // An options entry chosen (its value).
  void optionChosen(const std::string& value);
  void askRestore();
  void restoreInitialText(bool yes);
  void stepFont(int step);
  void showHotkeys();

  void execBegin() override;
  void execEnd() override;
  void doClose() override;

 private:
  e2::Label& label(const std::string& name) const;
  void setLabel(const std::string& name, const std::string& text) const;
  void showWidget(const char* name) const;
  void hideWidget(const char* name) const;
  TextLine currentLine() const;
  void writeLine(const TextLine& line);
  bool closeExpandedView();
  void end(bool giveText);
  void deleteCharacter(TextLine (*edit)(const TextLine&));
  void ask(const std::string& question, void (KeyboardScreen::*onAnswer)(bool));
  void pickRow();
  void runFunctionKey(KeyAction action);
  void switchPage(int page, const char* caption);
  void unmark();
  void layOutLarger();
  void stopTimers();

  std::string initialText_;
  std::string title_;
  CharSets sets_;
  bool saveText_ = true;
  e2::python::Ref caller_;
  bool expandedView_ = false;
  std::optional<int> tapDigit_;
  std::optional<int> pendingLetter_;
  bool multiTapHidden_ = false;
  std::string markedCaption_;
  int fontSize_ = 0;
  bool suggestionsShown_ = false;
  bool textLineFocused_ = false;
  int listHeight_ = 0;
  int listWidth_ = 0;
  int position_ = 1;
  long cursor_ = 0;
  int page_ = 0;
  bool historyFocused_ = false;
  std::map<int, std::string> helps_;
  bool scrollbarReady_ = false;
  bool openerAscii_ = false;
  e2::python::PublishedTimer letterTimer_;
  e2::python::PublishedTimer windowTimer_;
};

}  // namespace kelvo::keyquill
