// The keyboard screen's panes, key grid, multi-tap digits, typed characters and options menu,
// driven with keys on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/widget.hpp"
#include "e2/screens/choicebox.hpp"
#include "keyboardtest.hpp"

namespace {

namespace py = pybind11;
namespace kq = kelvo::keyquill;

class KeyboardKeys : public kelvo::test::KeyboardTest {
 protected:
  std::string help(int number) { return kq::helpLine(kb().helpTexts().at(kq::helpNumber(number))); }
  void typeCode(int code) {
    e2::setPrevAsciiCode(code);
    e2::ActionDispatcher::instance().fireAction("keyquill", "gotAsciiCode");
    advance(0);
  }
  std::string font() {
    auto* instance = dynamic_cast<e2::eLabel*>(label("key_texto").instance());
    return std::to_string(kb().fontSize()) + " " +
           (instance ? instance->font().face + ";" + std::to_string(instance->font().size) : "none");
  }
  e2::ChoiceBox& choices() { return e2::python::object(session->currentDialog()).cast<e2::ChoiceBox&>(); }
};

TEST_F(KeyboardKeys, ArrowsMoveTheHighlightRoundTheGrid) {
  open();
  press("KEY_LEFT");
  EXPECT_EQ(kb().position(), 10);
  EXPECT_EQ(widget("seleccion").position(), (e2::ePoint{509, 141}));
  EXPECT_EQ(text("in_green"), help(10));
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT");
  EXPECT_EQ(kb().position(), 51);
  EXPECT_EQ(widget("seleccion").position(), (e2::ePoint{565, 297}));
  EXPECT_EQ(text("in_green"), help(51));
  // up and down on 51..53 go to the history pane, which has nothing to show here
  press("KEY_UP");
  EXPECT_EQ(kb().position(), 51);
  EXPECT_FALSE(kb().historyFocused());

  // up on row 0 gives the text line the focus; up again leaves it onto the function row
  press("KEY_LEFT KEY_DOWN KEY_DOWN");
  EXPECT_EQ(kb().position(), 10);
  EXPECT_FALSE(kb().textLineFocused());
  press("KEY_UP");
  EXPECT_EQ(kb().position(), 10);
  EXPECT_TRUE(kb().textLineFocused());
  EXPECT_FALSE(widget("seleccion").visible());
  EXPECT_TRUE(widget("tapa_texto").visible());
  EXPECT_EQ(text("in_green"), help(0));
  press("KEY_LEFT KEY_RIGHT");  // the cursor, not the highlight
  EXPECT_EQ(kb().position(), 10);
  press("KEY_UP");
  EXPECT_EQ(kb().position(), 50);
  EXPECT_FALSE(kb().textLineFocused());
  EXPECT_TRUE(widget("seleccion").visible());
  EXPECT_FALSE(widget("tapa_texto").visible());
  EXPECT_EQ(text("in_green"), help(50));
  // down from the function row into the text line and out the other way returns to the key
  press("KEY_DOWN");
  EXPECT_TRUE(kb().textLineFocused());
  press("KEY_UP");
  EXPECT_EQ(kb().position(), 50);
  EXPECT_FALSE(kb().textLineFocused());
  press("KEY_DOWN KEY_DOWN");
  EXPECT_EQ(kb().position(), 10);
  EXPECT_FALSE(kb().textLineFocused());
  // OK on the text line leaves it and keeps the key
  press("KEY_UP KEY_OK");
  EXPECT_EQ(kb().position(), 10);
  EXPECT_FALSE(kb().textLineFocused());
}

TEST_F(KeyboardKeys, HighlightOnTheLargerDesktop) {
  e2::skin::setDesktopSize({1920, 1080});
  open();
  highlight(52);
  kb().moveHighlight(kq::kRight);
  EXPECT_EQ(kb().position(), 53);
  EXPECT_EQ(widget("seleccion").position(), (e2::ePoint{1013, 442}));
  kb().moveHighlight(0);  // no move, placed all the same
  EXPECT_EQ(kb().position(), 53);
  kb().moveHighlight(kq::kDown);
  EXPECT_EQ(kb().position(), 10);
  EXPECT_EQ(widget("seleccion").position(), (e2::ePoint{761, 210}));
}

TEST_F(KeyboardKeys, OkTypesTheKeyOrRunsTheFunctionKey) {
  open("texto='xy'");
  press("KEY_RIGHT KEY_OK");  // key 2: "2"
  EXPECT_EQ(line(), "xy2\u2022");
  // the function keys that edit the text line, from "ab" with the cursor between a and b
  const std::vector<std::pair<int, std::string>> keys = {
      {41, "\u2022ab"}, {42, "ab\u2022"}, {43, "\u2022ab"}, {44, "ab\u2022"}, {45, "a \u2022b"}, {47, "a\u2022"},
  };
  for (const auto& [key, want] : keys) {
    kb().clearText(true);
    kb().insertText("ab");
    kb().moveCursor(-1);
    highlight(key);
    press("KEY_OK");
    EXPECT_EQ(line(), want) << key;
  }
  // the history keys with no history (and no suggestions) do nothing
  kb().clearText(true);
  for (int key : {51, 52, 53}) {
    highlight(key);
    press("KEY_OK");
    EXPECT_EQ(current(), "keyquill") << key;
    EXPECT_FALSE(kb().historyFocused()) << key;
  }
  highlight(49);
  press("KEY_OK");
  EXPECT_NE(shown().find("Really clear the text?"), std::string::npos);
  answer(false);

  // the case key and the special key
  highlight(46);
  press("KEY_OK");
  EXPECT_EQ(kb().page(), 1);
  EXPECT_EQ(text("key_play") + text("key_11"), "abcQ");
  press("KEY_BLUE");
  EXPECT_EQ(kb().page(), 2);
  EXPECT_EQ(text("key_play") + text("key_7"), "abc\\");
  press("KEY_PAUSE");  // from the special page to lower case
  EXPECT_EQ(kb().page(), 0);
  EXPECT_EQ(text("key_play"), "ABC");
  press("KEY_END KEY_BLUE KEY_BLUE");
  EXPECT_EQ(kb().page(), 0);
  press("KEY_CAPSLOCK");
  EXPECT_EQ(kb().page(), 1);
  // the blue key closes the expanded view and switches the page in the same press; the case
  // key only closes it
  kb().toggleExpandedView();
  press("KEY_BLUE");
  EXPECT_FALSE(kb().expandedView());
  EXPECT_EQ(kb().page(), 2);
  kb().toggleExpandedView();
  press("KEY_PAUSE");
  EXPECT_FALSE(kb().expandedView());
  EXPECT_EQ(kb().page(), 2);

  kb().insertText("ab");
  highlight(48);
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('ab',)]");
}

TEST_F(KeyboardKeys, HistoryPaneIsEnteredPickedAndLeft) {
  writeBoxFile(kq::kRecentFile, "abc\nxyz\ndef\n");
  open("texto='t'");
  ASSERT_EQ(kb().listSize(), (e2::eSize{270, 400}));
  press("KEY_RECORD");
  EXPECT_TRUE(kb().historyFocused());
  EXPECT_EQ(widget("lista").size(), (e2::eSize{485, 580}));
  EXPECT_EQ(widget("listapred").size(), (e2::eSize{485, 580}));
  EXPECT_TRUE(widget("cajalista").visible());
  EXPECT_FALSE(widget("seleccion").visible());
  EXPECT_FALSE(widget("in_green").visible());
  press("KEY_DOWN");
  EXPECT_EQ(kb().position(), 1);
  EXPECT_EQ(kb().history().index(), 1);
  press("KEY_OK");  // inserts the recent text at the cursor and leaves the pane
  EXPECT_EQ(line(), "txyz\u2022");
  EXPECT_FALSE(kb().historyFocused());
  EXPECT_EQ(widget("lista").size(), (e2::eSize{270, 400}));
  EXPECT_FALSE(widget("cajalista").visible());
  EXPECT_TRUE(widget("seleccion").visible());

  // delete the selected text: the file keeps the others in order, the selection on the first
  press("KEY_RECORD KEY_RECORD");
  ASSERT_EQ(kb().history().index(), 1) << "the pane keeps its selection";
  highlight(52);
  press("KEY_OK");
  EXPECT_EQ(recent(), "abc\ndef\n");
  EXPECT_EQ(kb().history().texts(), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(kb().history().index(), 0);

  // with suggestions shown the pane focuses them; OK makes the suggestion the text
  kb().showSuggestions("ab");
  EXPECT_TRUE(kb().suggestionsShown());
  EXPECT_TRUE(widget("listapred").visible());
  press("KEY_RECORD");
  ASSERT_EQ(kb().suggestions().currentText(), "abc");
  press("KEY_DOWN KEY_RIGHT KEY_LEFT");  // the suggestions' own selection moves
  EXPECT_EQ(kb().history().index(), 0);
  press("KEY_OK");
  EXPECT_EQ(line(), "abc\u2022");
  EXPECT_FALSE(kb().suggestionsShown() || widget("listapred").visible() || kb().historyFocused());

  // deleting or clearing while suggestions are shown only closes them
  for (int key : {52, 53}) {
    kb().showSuggestions("ab");
    highlight(key);
    press("KEY_OK");
    EXPECT_FALSE(kb().suggestionsShown()) << key;
    EXPECT_EQ(current(), "keyquill") << key;
  }
  EXPECT_EQ(recent(), "abc\ndef\n");
  kb().showSuggestions("qqqq");  // nothing matches
  EXPECT_FALSE(kb().suggestionsShown() || widget("listapred").visible());
}

TEST_F(KeyboardKeys, PaneKeysAndAnEmptyHistory) {
  open();
  // nothing to show: the key grid stays, laid out as it was
  press("KEY_RECORD");
  EXPECT_FALSE(kb().historyFocused());
  EXPECT_EQ(widget("lista").size(), (e2::eSize{270, 400}));
  EXPECT_TRUE(widget("seleccion").visible() && widget("in_green").visible());
  kb().askClearHistory();
  EXPECT_EQ(current(), "keyquill") << "no question about an empty history";
  // suggestions alone open the pane; OK in it without a current row does nothing
  kb().showSuggestions("M");
  press("KEY_RECORD");
  ASSERT_TRUE(kb().historyFocused());
  kb().suggestions().buildList("zzz", {});
  press("KEY_OK");
  EXPECT_TRUE(kb().historyFocused());
  EXPECT_EQ(line(), "\u2022");
  press("KEY_RECORD");
  kb().hideSuggestions();
  // the expanded view comes first
  using Step = void (*)(kq::KeyboardScreen&);
  const std::vector<std::pair<const char*, Step>> steps = {
      {"toggleHistory", [](kq::KeyboardScreen& k) { k.toggleHistory(); }},
      {"toggleTextLine", [](kq::KeyboardScreen& k) { k.toggleTextLine(); }},
      {"deleteSelectedRecent", [](kq::KeyboardScreen& k) { k.deleteSelectedRecent(); }},
      {"askClearHistory", [](kq::KeyboardScreen& k) { k.askClearHistory(); }},
      {"moveHighlight", [](kq::KeyboardScreen& k) { k.moveHighlight(kq::kLeft); }},
      {"digitKey", [](kq::KeyboardScreen& k) { k.digitKey(2); }},
      {"typed", [](kq::KeyboardScreen& k) { k.typed('z'); }},
  };
  for (const auto& [name, step] : steps) {
    kb().toggleExpandedView();
    step(kb());
    EXPECT_FALSE(kb().expandedView()) << name;
    EXPECT_FALSE(kb().historyFocused() || kb().textLineFocused()) << name;
    EXPECT_EQ(kb().position(), 1) << name;
    EXPECT_TRUE(kb().multiTapHidden()) << name;
    EXPECT_EQ(line(), "\u2022") << name;
  }
}

TEST_F(KeyboardKeys, ClearingTheHistoryRemovesTheFile) {
  writeBoxFile(kq::kRecentFile, "one\ntwo\n");
  open();
  highlight(53);
  press("KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Really clear the history list?"), std::string::npos);
  answer(false);
  EXPECT_TRUE(std::filesystem::exists(box(kq::kRecentFile)));
  press("KEY_OK");
  answer(true);
  EXPECT_FALSE(std::filesystem::exists(box(kq::kRecentFile)));
  EXPECT_EQ(kb().history().count(), 0);
}

// The history kept on a disk through a link the owner placed: cleared there, the link kept.
TEST_F(KeyboardKeys, ClearingAHistoryKeptOnADiskRemovesItThere) {
  const auto onDisk =
      kelvo::test::keepOnDisk(writeBoxFile(kq::kRecentFile, "one\ntwo\n"), box("/media/hdd"), "../../media/hdd/virtualKeyboard_recent.conf");
  open();
  ASSERT_EQ(kb().history().count(), 2);
  highlight(53);
  press("KEY_OK");
  answer(true);
  EXPECT_FALSE(std::filesystem::exists(onDisk));
  EXPECT_EQ(std::filesystem::read_symlink(box(kq::kRecentFile)), "../../media/hdd/virtualKeyboard_recent.conf");
  EXPECT_EQ(kb().history().count(), 0);
}

TEST_F(KeyboardKeys, MultiTapLettersOnTheClock) {
  open();
  press("KEY_2");
  EXPECT_FALSE(kb().multiTapHidden());
  EXPECT_TRUE(widget("key_teclado2").visible());
  EXPECT_FALSE(widget("seleccion").visible());
  EXPECT_EQ(kb().pendingLetter(), 1);
  EXPECT_EQ(label("key_teclado2").markedPos(), 0);
  advance(1999);
  EXPECT_EQ(line(), "\u2022");
  advance(1);
  EXPECT_EQ(line(), "2\u2022");
  EXPECT_EQ(label("key_teclado2").markedPos(), -1);
  advance(4999);
  EXPECT_FALSE(kb().multiTapHidden());
  advance(1);
  EXPECT_TRUE(kb().multiTapHidden());
  EXPECT_FALSE(widget("key_teclado2").visible());
  EXPECT_TRUE(widget("seleccion").visible());

  // two presses give "a", eleven "À", the twelfth is back on the digit
  press("KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "2a\u2022");
  press("KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "2a\u00C0\u2022");
  press("KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "2a\u00C02\u2022");

  // another key types the pending letter at once; key 0 types it and then "0"
  kb().clearText(true);
  press("KEY_1 KEY_1 KEY_3");
  EXPECT_EQ(line(), " \u2022");
  press("KEY_0");
  EXPECT_EQ(line(), " 30\u2022");
  EXPECT_FALSE(kb().pendingLetter());
  EXPECT_FALSE(kb().multiTapHidden());
  advance(4999);
  EXPECT_FALSE(kb().multiTapHidden());
  advance(1);
  EXPECT_TRUE(kb().multiTapHidden());

  // the same key after its letter went in starts afresh at the digit
  press("KEY_4");
  advance(2000);
  press("KEY_4");
  advance(2000);
  EXPECT_EQ(line(), " 3044\u2022");

  // OK while a letter is pending types it; OK with nothing pending keeps the window longer
  press("KEY_5 KEY_5 KEY_OK");
  EXPECT_EQ(line(), " 3044j\u2022");
  advance(4000);
  press("KEY_OK");
  advance(4000);
  EXPECT_FALSE(kb().multiTapHidden());
  EXPECT_EQ(line(), " 3044j\u2022");
  advance(1000);
  EXPECT_TRUE(kb().multiTapHidden());

  // moving over the grid while a letter is pending hides the window and drops the letter
  press("KEY_6 KEY_6 KEY_RIGHT");
  advance(10000);
  EXPECT_TRUE(kb().multiTapHidden());
  EXPECT_EQ(line(), " 3044j\u2022");
}

TEST_F(KeyboardKeys, TypedCharacters) {
  open("caracteres='0123456789ab'");
  typeCode('a');
  EXPECT_TRUE(kb().textLineFocused());
  EXPECT_EQ(line(), "a\u2022");
  // a typed digit is the digit key
  typeCode('7');
  typeCode('7');
  EXPECT_EQ(kb().multiTapDigit(), 7);
  EXPECT_EQ(kb().pendingLetter(), 2);
  // a character typed while a letter is pending goes first
  typeCode('b');
  EXPECT_EQ(line(), "ab\u2022");
  advance(2000);  // "p" is not allowed here
  ASSERT_EQ(current(), "MessageBox");
  answer(false);
  EXPECT_EQ(line(), "ab\u2022");
  typeCode('1');
  advance(2000);
  EXPECT_EQ(line(), "ab1\u2022");
  // codes that are no text type nothing
  for (int code : {-5, 0x110000, 0xD800, 9, 27, 127}) {
    typeCode(code);
    EXPECT_EQ(line(), "ab1\u2022") << code;
    EXPECT_EQ(current(), "keyquill") << code;
  }
  // with the expanded view open a typed character only closes it
  kb().toggleExpandedView();
  typeCode('a');
  EXPECT_FALSE(kb().expandedView());
  EXPECT_EQ(line(), "ab1\u2022");
}

TEST_F(KeyboardKeys, OptionsMenuCopyAndPaste) {
  open("texto='hello'");
  press("KEY_MENU");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), len(session.current_dialog['list'].list))"),
            "('VirtualKeyboard - Options', 12)");
  EXPECT_EQ(eval("session.current_dialog['list'].list[-1]"), "('Copy text to clipboard',)");
  press("KEY_7");  // copy
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(kelvo::test::readFile(box(kq::kClipboardFile)), "hello");

  kb().clearText(true);
  press("KEY_MENU");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("[r[0] for r in session.current_dialog['list'].list[10:]]"), "['--', 'Paste text (hello)']");
  press("KEY_8");
  EXPECT_EQ(line(), "hello\u2022");
  // leaving without a choice does nothing, nor does the divider
  press("KEY_MENU");
  choices().cancel();
  advance(0);
  kb().optionChosen("");
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(line(), "hello\u2022");

  // the other entries reach their keys
  kb().optionChosen("info");
  EXPECT_TRUE(kb().expandedView());
  kb().optionChosen("info");
  kb().optionChosen("chr");
  EXPECT_EQ(kb().page(), 2);
  kb().optionChosen("ch1");
  EXPECT_EQ(kb().fontSize(), 21);
  EXPECT_EQ(text("in_green"), help(60));
  kb().optionChosen("ch2");
  EXPECT_EQ(kb().fontSize(), 19);
  EXPECT_EQ(text("in_green"), help(61));
  kb().optionChosen("clear");
  EXPECT_NE(shown().find("Really clear the text?"), std::string::npos);
  answer(false);
  kb().optionChosen("save");
  advance(0);
  EXPECT_EQ(answers(), "[('hello',)]");
  open("texto='bye'");
  kb().optionChosen("exit");
  advance(0);
  EXPECT_EQ(answers(), "[('hello',), (None,)]");

  // the menu closes the expanded view before it opens
  open("texto='x'");
  kb().toggleExpandedView();
  press("KEY_MENU");
  EXPECT_FALSE(kb().expandedView());
  EXPECT_EQ(current(), "ChoiceBox");
}

// The clipboard is read once, up to its bound: a 50 MB line cost minutes when what had been read
// was searched again after every block.
TEST_F(KeyboardKeys, AHugeClipboardIsReadUpToTheBound) {
  {
    std::string euros;
    euros.reserve(50'000'010);
    while (euros.size() < 50'000'000) euros += "\u20AC";
    writeBoxFile(kq::kClipboardFile, euros + "\nsecond line\n");
  }
  open();
  kelvo::test::LogCapture log;
  press("KEY_MENU");
  ASSERT_EQ(current(), "ChoiceBox");
  std::string preview;
  for (int i = 0; i < 17; ++i) preview += "\u20AC";
  EXPECT_EQ(eval("session.current_dialog['list'].list[-1][0]"), "'Paste text (" + preview + "...)'");
  press("KEY_8");
  ASSERT_EQ(current(), "keyquill");
  // the bound falls inside a character, which is left out
  const std::string whole = std::to_string(kq::kClipboardLineLimit / 3);
  EXPECT_EQ(eval("(kb['key_texto'].getText().count('\u20AC'), len(kb['key_texto'].getText()))"),
            "(" + whole + ", " + std::to_string(kq::kClipboardLineLimit / 3 + 1) + ")");
  EXPECT_TRUE(log.contains("longer than")) << testing::PrintToString(log.lines);
}

TEST_F(KeyboardKeys, RecoveryOfTheInitialText) {
  open("texto='start'");
  kb().clearText(true);
  kb().insertText("x");
  kb().optionChosen("reco");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'Recovery the initial text?\\nAll changes will be lost!'");
  answer(false);
  EXPECT_EQ(line(), "x\u2022");
  kb().optionChosen("reco");
  answer(true);
  EXPECT_EQ(line(), "start\u2022");
  EXPECT_EQ(kb().cursor(), 5);
}

TEST_F(KeyboardKeys, TextSizeAndHelp) {
  open();
  EXPECT_EQ(font(), "19 Console;19");
  press("KEY_FASTFORWARD KEY_FASTFORWARD");
  EXPECT_EQ(font(), "21 Console;21");
  EXPECT_EQ(text("in_green"), help(-1)) << "the help line is left alone";
  press("KEY_REWIND");
  EXPECT_EQ(font(), "20 Console;20");
  kb().stepFont(-100);
  EXPECT_EQ(font(), "8 Console;8");
  kb().stepFont(1000);
  EXPECT_EQ(font(), "96 Console;96");
  // a text line the skin did not place keeps its size
  run("builtins.kb['key_texto'] = __import__('Components.Label', fromlist=['Label']).Label()\n");
  kb().stepFont(-2);
  EXPECT_EQ(kb().fontSize(), 96);

  kb().optionChosen("help");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog.type, session.current_dialog.getTitle())"),
            "(1, 'kelvoTeam :: VirtualKeyboard :: Hotkeys help')");
  EXPECT_EQ(eval("session.current_dialog['text'].getText().split('\\n')[4]"), "'[CH-]: Move cursor to left'");
  answer(true);

  // in the keyboard's own language
  e2::i18n::setLanguage("es_ES");
  kb().optionChosen("help");
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), session.current_dialog['text'].getText().split('\\n')[0])"),
            "('kelvoTeam :: Teclado virtual :: Ayuda de teclas', '[Rojo]: Retroceso (borra el car\u00e1cter de la "
            "izquierda)')");
}

// Every text of the keyboard goes through the module's `_` as it stands when the text is shown.
TEST_F(KeyboardKeys, TextsFollowTheModulesTranslation) {
  run("kq._ = lambda text: '<' + text + '>'\n");
  open();
  EXPECT_EQ(text("key_green"), "<OK>");
  EXPECT_EQ(text("in_green"), "<Use numeric keypad or use the cursor keys and press OK>");
  EXPECT_EQ(text("titulo"), "Type the text") << "the default title is the one of the module's load";
  press("KEY_MENU");
  EXPECT_EQ(eval("session.current_dialog.getTitle()"), "'<VirtualKeyboard> - <Options>'");
  choices().cancel();
  advance(0);
  kb().showSuggestions("<Mo");
  EXPECT_EQ(kb().suggestions().currentText(), "<Monday>");
}

}  // namespace
