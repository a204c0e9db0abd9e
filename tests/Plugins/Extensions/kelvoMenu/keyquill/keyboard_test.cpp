// The keyboard screen: the rules of its text line and character restrictions, then the screen
// itself opened through the session and driven by keys and through its class on the manual
// clock — construction and first show, the text line, and what it hands back on return and
// cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyboard.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "e2/gui/actions.hpp"
#include "e2/text/unicode.hpp"
#include "keyboardtest.hpp"

namespace {

namespace py = pybind11;
namespace kq = kelvo::keyquill;

const std::string kNbsp = "\u00A0";

// ---- the rules -----------------------------------------------------------------------------

TEST(KeyboardRules, CharacterRestrictions) {
  struct Case {
    std::optional<std::string> restriction;
    std::optional<std::string> allowed, forbidden;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"[file]", "[file]", std::nullopt},       // the marker only as written
      {"ab\tc", "ab\u00ACc", std::nullopt},     // a tab as the line holds it
      {"-/:", std::nullopt, "/:"},
      {"-", std::nullopt, ""},
      {"-a\tb", std::nullopt, "a\u00ACb"},
      {"x-", "x-", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kq::charSets(c.restriction), (kq::CharSets{c.allowed, c.forbidden})) << c.restriction.value_or("None");
  }
  const auto file = kq::charSets("[FILE]");
  ASSERT_TRUE(file.allowed);
  EXPECT_EQ(e2::text::len(*file.allowed), 87u);
  EXPECT_FALSE(file.forbidden);
  for (const char* ch : {" ", "\u00F1", "\n", "\u00FC"}) EXPECT_FALSE(kq::refused(ch, file)) << ch;
  EXPECT_TRUE(kq::refused("!", file));
  const auto simple = kq::charSets("[FILESIMPLE]");
  EXPECT_EQ(e2::text::len(*simple.allowed), 68u);
  for (const char* ch : {" ", "\u00F1", "\u00D1", "\u00E1"}) EXPECT_TRUE(kq::refused(ch, simple)) << ch;
}

TEST(KeyboardRules, PagesAndCaptions) {
  const auto& pages = kq::keyPages();
  for (const auto& page : pages) EXPECT_EQ(e2::text::len(page), 40u) << page;
  EXPECT_EQ(e2::text::at(pages[2], 6), "\\");
  EXPECT_EQ(e2::text::at(pages[2], 37), "\"");
  EXPECT_EQ(e2::text::at(pages[2], 38), "'");
  EXPECT_EQ(e2::text::at(pages[2], 39), "\u00AC");
  EXPECT_EQ(kq::helpTexts().size(), 18u);

  const kq::CharSets none;
  EXPECT_EQ(kq::keyCaption("a", none), "a");
  EXPECT_EQ(kq::keyCaption("\u00AC", none), "\u00B7tab");
  EXPECT_EQ(kq::keyCaption("a", kq::charSets("0123456789")), kNbsp);
  EXPECT_EQ(kq::keyCaption("\u00AC", kq::charSets("abc")), kNbsp);
  EXPECT_EQ(kq::keyCaption("\u00AC", kq::charSets("a\t")), "\u00B7tab");
  EXPECT_EQ(kq::keyCaption("@", kq::charSets("-@#")), kNbsp);
  EXPECT_EQ(kq::keyCaption("$", kq::charSets("-@#")), "$");
  EXPECT_EQ(kq::keyCaption("a", kq::charSets("-")), "a");
}

TEST(KeyboardRules, TextLineEditing) {
  using kq::TextLine;
  // reading back drops the marker at the cursor and any other marker
  EXPECT_EQ(kq::readLine("\u2022", 0), (TextLine{"", 0}));
  EXPECT_EQ(kq::readLine("ab\u2022c", 2), (TextLine{"abc", 2}));
  EXPECT_EQ(kq::readLine("a\u2022b\u2022", 3), (TextLine{"ab", 2}));
  EXPECT_EQ((TextLine{"\u00E1\u00ACz", 1}).line(), "\u00E1\u2022\u00ACz");

  EXPECT_EQ(kq::inserted({"", 0}, "a"), (TextLine{"a", 1}));
  EXPECT_EQ(kq::inserted(kq::inserted(kq::inserted({"xyz", 0}, "a"), "b"), "c"), (TextLine{"abcxyz", 3}));
  EXPECT_EQ(kq::inserted({"ac", 1}, "b"), (TextLine{"abc", 2}));
  EXPECT_EQ(kq::inserted({"ab", 2}, "x\u2022y"), (TextLine{"abxy", 4}));  // the marker cannot be typed

  struct Move {
    long cursor;
    std::optional<long> pos;
    long want;
  };
  for (const auto& m : std::vector<Move>{{0, -1, 3}, {3, 1, 0}, {1, 1, 2}, {2, -1, 1}, {1, 0, 0}, {1, std::nullopt, 3}}) {
    EXPECT_EQ(kq::moved({"abc", m.cursor}, m.pos), (TextLine{"abc", m.want})) << m.cursor << " " << m.pos.value_or(99);
  }
  EXPECT_EQ(kq::deletedRight({"abc", 1}), (TextLine{"ac", 1}));
  EXPECT_EQ(kq::deletedRight({"abc", 3}), (TextLine{"abc", 3}));
  EXPECT_EQ(kq::deletedLeft({"abc", 1}), (TextLine{"bc", 0}));
  EXPECT_EQ(kq::deletedLeft({"abc", 0}), (TextLine{"abc", 0}));

  // a single character is checked and named; a text of two or more goes in unchecked
  const auto r = kq::refused("/", kq::charSets("-:/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->character, "/");
  EXPECT_TRUE(r->forbidden);
  const auto a = kq::refused("\u00F1", kq::charSets("abc"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->character, "\u00F1");
  EXPECT_FALSE(a->forbidden);
  for (const char* text : {"ab/c:", "//", "a\u00F1"}) {
    EXPECT_FALSE(kq::refused(text, kq::charSets("-:/"))) << text;
    EXPECT_FALSE(kq::refused(text, kq::charSets("abc"))) << text;
  }
  EXPECT_FALSE(kq::refused("", kq::charSets("abc")));
  EXPECT_EQ(kq::resultText("a\u00ACb"), "a\tb");
  EXPECT_EQ(kq::startText("a\tb\u2022"), "a\u00ACb");
}

// ---- the screen ----------------------------------------------------------------------------

using KeyboardScreen = kelvo::test::KeyboardTest;

// The actions of the keyboard's own context.
const std::vector<std::string> kKeyboardActions = {
    "green",      "blue",        "yellow",      "cancel",      "left",     "right",    "up",     "down",
    "ok",         "info",        "historic",    "borrared",    "deleteBackward", "deleteForward", "home",
    "space",      "caps",        "end",         "fontd",       "fontu",    "nextMarker", "prevMarker",
    "nextBouquet", "prevBouquet", "seekBack",   "seekFwd",     "menu",     "gotAsciiCode", "enter"};

TEST_F(KeyboardScreen, ConstructorArgumentsToTheFirstShow) {
  struct Case {
    std::string args;
    std::string title, line;
    long cursor;
    int position;
    kq::CharSets sets;
    std::string key1, key11, key40;
  };
  const std::vector<Case> cases = {
      {"", "Type the text", "\u2022", 0, 1, {}, "1", "q", "-"},
      // a start on the clear key moves on to the key that returns the text
      {"'Name', 'a\\tb', ok=True", "Name", "a\u00ACb\u2022", 3, 48, {}, "1", "q", "-"},
      {"texto='', ok=True", "Type the text", "\u2022", 0, 1, {}, "1", "q", "-"},
      {"texto='xy', ok=False", "Type the text", "xy\u2022", 2, 1, {}, "1", "q", "-"},
      {"caracteres='0123456789'", "Type the text", "\u2022", 0, 1, {"0123456789", std::nullopt}, "1", kNbsp, kNbsp},
      {"caracteres='-q-'", "Type the text", "\u2022", 0, 1, {std::nullopt, "q-"}, "1", kNbsp, kNbsp},
      {"texto='a\u2022b'", "Type the text", "ab\u2022", 2, 1, {}, "1", "q", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    open(c.args);
    EXPECT_EQ(current(), "keyquill");
    EXPECT_EQ(text("titulo"), c.title);
    EXPECT_EQ(line(), c.line);
    EXPECT_EQ(kb().cursor(), c.cursor);
    EXPECT_EQ(kb().position(), c.position);
    EXPECT_EQ(widget("seleccion").position(), (e2::ePoint{c.position == 1 ? 5 : 397, c.position == 1 ? 141 : 297}));
    EXPECT_EQ(kb().characterSets(), c.sets);
    EXPECT_EQ(text("key_1"), c.key1);
    EXPECT_EQ(text("key_11"), c.key11);
    EXPECT_EQ(text("key_40"), c.key40);
    EXPECT_EQ(kb().fontSize(), 19);
    EXPECT_EQ(text("in_green"), c.position == 1 ? "Use numeric keypad or use the cursor keys and press OK"
                                                : "Return value and Close");
    EXPECT_TRUE(kb().savesText());
    EXPECT_FALSE(kb().caller());
    EXPECT_EQ(kb().page(), 0);
    EXPECT_FALSE(kb().historyFocused() || kb().expandedView() || kb().textLineFocused() || kb().suggestionsShown());
    for (const char* name : {"listapred", "tapa_texto", "tapa_texto2", "text_info", "cajalista"}) {
      EXPECT_FALSE(widget(name).visible()) << name;
    }
    EXPECT_EQ(text("key_teclado2"), "2abc\u00E1\u00E0ABC\u00C1\u00C0");
    EXPECT_EQ(kb().listSize(), (e2::eSize{270, 400}));
    closeKeyboard();
  }
}

TEST_F(KeyboardScreen, WidgetsKeyMapsAndHelpLines) {
  open();
  EXPECT_TRUE(kb().multiTapHidden());
  EXPECT_EQ(kb().multiTapDigit(), 0);
  EXPECT_FALSE(kb().pendingLetter());
  EXPECT_FALSE(kb().letterTimerActive() || kb().windowTimerActive());
  for (const char* name : {"key_40", "key_teclado0", "key_teclado9", "seleccion", "imagenfondo2", "barrapix_arr",
                           "barrapix_abj", "key_blue", "lista", "listapred"}) {
    EXPECT_TRUE(kb().hasItem(name)) << name;
  }
  // the main map on the keyboard's context, the digits on the host's
  struct Map {
    const char* item;
    std::vector<std::string> contexts;
    int prio;
    std::vector<std::string> actions;
  };
  const std::vector<Map> maps = {
      {"sVKactions", {"keyquill"}, -1, kKeyboardActions},
      {"actions", {"NumberActions"}, -2, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& m : maps) {
    const auto& map = e2::python::object(kb().item(m.item)).cast<e2::ActionMap&>();
    EXPECT_EQ(map.contexts(), m.contexts);
    EXPECT_EQ(map.prio(), m.prio);
    for (const auto& action : m.actions) EXPECT_TRUE(map.hasAction(action)) << action;
  }
  std::vector<int> helps;
  for (const auto& [number, help] : kb().helpTexts()) helps.push_back(number);
  EXPECT_EQ(helps, (std::vector<int>{-1, 0, 1, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 60, 61}));
  // help lines: every character key shares one, unknown numbers are blank, the marker replaces (x)
  const std::vector<std::pair<std::optional<int>, std::string>> lines = {
      {7, "Use cursor keys to move and press OK to insert"},
      {54, " "},
      {41, "Press OK to move cursor(\u2022) left [CH-]"},
      {std::nullopt, " "},
  };
  for (const auto& [number, want] : lines) {
    kb().showHelp(number);
    EXPECT_EQ(text("in_green"), want);
  }
  kb().showHelp(41, "a(x)b(x)");
  EXPECT_EQ(text("in_green"), "a(\u2022)b(\u2022)");
  // the special page
  kb().showPage(2);
  EXPECT_EQ(text("key_7") + text("key_38") + text("key_40"), "\\\"\u00B7tab");
  EXPECT_EQ(kb().page(), 2);
}

TEST_F(KeyboardScreen, ConstructionFailuresReachTheOpener) {
  for (const char* args : {"caracteres=5", "texto=None", "texto=3, ok=True", "texto=b'x'", "titulo=7"}) {
    py::dict scope;
    scope["kq"] = keyboardModule();
    scope["session"] = sessionObject();
    EXPECT_THROW(py::exec(std::string("session.open(kq.keyquill, ") + args + ")", scope), py::error_already_set)
        << args;
    EXPECT_NE(current(), "keyquill") << args;
  }
}

TEST_F(KeyboardScreen, InsertingAndMovingTheCursor) {
  open("texto='xyz'");
  press("KEY_PREVIOUS");  // to the start
  for (const char* ch : {"a", "b", "c"}) kb().insertText(ch);
  EXPECT_EQ(line(), "abc\u2022xyz");
  EXPECT_EQ(kb().cursor(), 3);
  EXPECT_EQ(kb().text(), "abcxyz");
  press("KEY_NEXT");
  EXPECT_EQ(kb().cursor(), 6);
  press("KEY_CHANNELUP");  // right from the end wraps to the start
  EXPECT_EQ(line(), "\u2022abcxyz");
  press("KEY_CHANNELDOWN KEY_PAGEDOWN");  // left from the start wraps to the end, then one more
  EXPECT_EQ(line(), "abcxy\u2022z");
  press("KEY_PAGEUP");
  EXPECT_EQ(kb().cursor(), 6);

  // suggestions for a single character typed onto a text of at most three
  kb().clearText(true);
  kb().insertText("M");
  EXPECT_TRUE(kb().suggestionsShown());
  EXPECT_TRUE(widget("listapred").visible());
  EXPECT_EQ(kb().suggestions().currentText().value_or("").substr(0, 1), "M");
  kb().insertText("o");
  EXPECT_TRUE(kb().suggestionsShown());
  EXPECT_EQ(kb().suggestions().currentText().value_or("").substr(0, 2), "Mo");
  kb().insertText("yz");
  EXPECT_FALSE(kb().suggestionsShown());
  EXPECT_FALSE(widget("listapred").visible());
  kb().insertText("!");  // onto four characters
  EXPECT_FALSE(kb().suggestionsShown());
  EXPECT_EQ(line(), "Moyz!\u2022");

  // OK on a character key takes its caption; a blank key and a function key insert nothing
  kb().clearText(true);
  highlight(40);
  kb().showPage(2);
  press("KEY_OK");
  EXPECT_EQ(line(), "\u00AC\u2022");
  highlight(3);
  label("key_3").setText(kNbsp);
  press("KEY_OK");
  highlight(45);
  kb().insertText();
  EXPECT_EQ(line(), "\u00AC\u2022");
  press("KEY_STOP");
  EXPECT_EQ(line(), "\u00AC \u2022");
}

TEST_F(KeyboardScreen, RefusedInsertsShowTheMessageAndChangeNothing) {
  struct Case {
    std::string args, insert, message;
  };
  const std::vector<Case> cases = {
      {"caracteres='0123456789'", "a",
       "No valid character for this context![a]\nValid characters are:\n0123456789"},
      {"caracteres='-/'", "/",
       "No valid character for this context![/]\nSome characters are not valid:\n/"},
      {"caracteres='[FILESIMPLE]'", " ",
       "No valid character for this context![ ]\nValid characters are:\n0123456789\nabcdefghijklmnopqrstuvwxyz\n"
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n._-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    open(c.args + ", texto='1'");
    kb().insertText(c.insert);
    ASSERT_EQ(current(), "MessageBox");
    const auto& box = e2::python::object(session->currentDialog()).cast<e2::MessageBox&>();
    EXPECT_EQ(box.type(), e2::MessageBox::TYPE_ERROR);
    EXPECT_EQ(box.title(), "Character not allowed");
    EXPECT_NE(shown().find(c.message.substr(0, 40)), std::string::npos);
    EXPECT_EQ(line(), "1\u2022");
    EXPECT_FALSE(kb().suggestionsShown());
    answer(false);
    EXPECT_EQ(current(), "keyquill");
    closeKeyboard();
  }
  // the message text itself
  const auto sets = kq::charSets("0123456789");
  EXPECT_EQ(kq::refusalMessage(*kq::refused("a", sets), sets, [](std::string_view s) { return std::string(s); }),
            cases[0].message);
}

// A text of two or more characters (a paste, a recent text, a suggestion) is inserted without
// the check that refuses the same characters typed one by one.
TEST_F(KeyboardScreen, ATextOfSeveralCharactersGoesInUnchecked) {
  open("caracteres='-/', texto='x'");
  writeBoxFile("/tmp/clipboard", "a/b");
  kb().optionChosen("paste");
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(line(), "xa/b\u2022");
  kb().insertText("//");
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(line(), "xa/b//\u2022");
  kb().insertText("/");
  EXPECT_EQ(current(), "MessageBox");
  answer(false);
  EXPECT_EQ(line(), "xa/b//\u2022");
  closeKeyboard();

  open("caracteres='0123456789', texto='1'");
  kb().insertText("ab");
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(line(), "1ab\u2022");
  closeKeyboard();
}

TEST_F(KeyboardScreen, ResultContract) {
  struct Case {
    const char* keys;
    bool object, save;
    std::string answers, caller, file;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"KEY_GREEN", false, true, "[('a\\tb!',)]", "[]", "a\u00ACb!\nold\n", false},
      {"KEY_EXIT", false, true, "[(None,)]", "[]", "a\u00ACb!\nold\n", false},
      {"KEY_GREEN", false, false, "[('a\\tb!',)]", "[]", "old\n", false},
      {"KEY_EXIT", false, false, "[(None,)]", "[]", "old\n", false},
      {"KEY_GREEN", true, true, "[]", "['a\\tb!']", "a\u00ACb!\nold\n", true},
      {"KEY_EXIT", true, false, "[]", "['a\\tb!']", "old\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.object ? " object" : "") + (c.save ? " saved" : ""));
    writeBoxFile(kq::kRecentFile, "old\n");
    run("builtins.answers = []\n"
        "class Caller(dict):\n"
        "    got = []\n"
        "    def __bool__(self):\n"
        "        return True\n"
        "    def VirtualKeyBoardCallback(self, text):\n"
        "        Caller.got.append(text)\n"
        "builtins.caller = Caller()\n");
    open(std::string("texto='a\\tb', guardarvalor=") + (c.save ? "True" : "False") +
         (c.object ? ", obj=builtins.caller" : ""));
    kb().insertText("!");
    kb().digitKey(2);  // a letter still waiting is not part of the text
    press(c.keys);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_EQ(eval("builtins.caller.got"), c.caller);
    EXPECT_EQ(recent(), c.file);
    EXPECT_EQ(current() == "keyquill", c.stays);
    if (c.object) {
      EXPECT_EQ(eval("builtins.caller['config_actions'] is builtins.kb['sVKactions']"), "True");
      // still a working screen, its timers stopped, and its keys still act
      EXPECT_FALSE(kb().letterTimerActive() || kb().windowTimerActive());
      press("KEY_STOP KEY_GREEN");
      EXPECT_EQ(eval("builtins.caller.got[-1]"), "'a\\tb! '");
      closeKeyboard();
    }
    EXPECT_EQ(current(), "none");
  }
}

// A caller object without widgets of its own still gets the text; that its widget entry could
// not be set is logged with the reason.
TEST_F(KeyboardScreen, ACallerWithoutWidgetsStillGetsTheText) {
  run("class Plain:\n"
      "    got = []\n"
      "    def VirtualKeyBoardCallback(self, text):\n"
      "        Plain.got.append(text)\n"
      "builtins.caller = Plain()\n");
  kelvo::test::LogCapture log;
  open("texto='hi', obj=builtins.caller");
  EXPECT_TRUE(log.contains("config_actions")) << ::testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("does not support item assignment")) << ::testing::PrintToString(log.lines);
  press("KEY_GREEN");
  EXPECT_EQ(eval("builtins.caller.got"), "['hi']");
  EXPECT_EQ(current(), "keyquill");
  closeKeyboard();
}

TEST_F(KeyboardScreen, CancelFromTheHistoryAndTheExpandedView) {
  writeBoxFile(kq::kRecentFile, "one\n");
  open("texto='abc', guardarvalor=False");
  press("KEY_RECORD");
  ASSERT_TRUE(kb().historyFocused());
  press("KEY_EXIT");  // only leaves the history
  EXPECT_FALSE(kb().historyFocused());
  EXPECT_EQ(current(), "keyquill");
  press("KEY_RECORD");
  kb().exit(true);  // the options menu's exit does not wait for the history
  advance(0);
  EXPECT_EQ(answers(), "[(None,)]");

  open("texto='abc'");
  press("KEY_INFO");
  EXPECT_TRUE(kb().expandedView());
  EXPECT_TRUE(widget("text_info").visible());
  EXPECT_EQ(text("text_info"), "abc");
  EXPECT_EQ(text("in_green"), "Press [OK] or [INFO] to go back");
  for (const char* key : {"KEY_GREEN", "KEY_EXIT", "KEY_ENTER", "KEY_YELLOW", "KEY_RED", "KEY_BACKSPACE", "KEY_STOP",
                          "KEY_OK", "KEY_INFO"}) {
    SCOPED_TRACE(key);
    press(key);  // only closes the view
    EXPECT_FALSE(kb().expandedView());
    EXPECT_FALSE(widget("text_info").visible());
    EXPECT_EQ(text("in_green"), " ");
    EXPECT_EQ(line(), "abc\u2022");
    EXPECT_EQ(current(), "keyquill");
    press("KEY_INFO");
  }
}

TEST_F(KeyboardScreen, DeletingClearingAndAsking) {
  open("texto='abc'");
  kb().moveCursor(0);
  kb().moveCursor(1);
  press("KEY_RED");  // the character right of the cursor
  EXPECT_EQ(line(), "a\u2022c");
  EXPECT_EQ(kb().cursor(), 1);
  press("KEY_BACKSPACE");  // left of it
  EXPECT_EQ(line(), "\u2022c");
  EXPECT_TRUE(kb().suggestionsShown()) << "suggestions for what is left";
  EXPECT_EQ(kb().suggestions().currentText().value_or("").substr(0, 1), "C");
  for (const char* key : {"KEY_BACKSPACE", "KEY_BACK", "KEY_DELETE", "KEY_HOME"}) {
    press(key);  // nothing left of the cursor
    EXPECT_EQ(line(), "\u2022c") << key;
    EXPECT_EQ(kb().cursor(), 0) << key;
  }
  press("KEY_RED");
  EXPECT_EQ(line(), "\u2022");
  EXPECT_FALSE(kb().suggestionsShown());

  // clearing and returning ask first; a no changes nothing
  kb().insertText("hello");
  press("KEY_YELLOW");
  EXPECT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Really clear the text?"), std::string::npos);
  answer(false);
  EXPECT_EQ(line(), "hello\u2022");
  press("KEY_YELLOW");
  answer(true);
  EXPECT_EQ(line(), "\u2022");
  EXPECT_EQ(kb().cursor(), 0);

  kb().insertText("done");
  press("KEY_ENTER");
  EXPECT_NE(shown().find("Return value and Close?"), std::string::npos);
  answer(true);
  advance(0);
  EXPECT_EQ(answers(), "[('done',)]");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(recent(), "done\n");
}

TEST_F(KeyboardScreen, AsciiModeWhileTheKeyboardRuns) {
  e2::setAsciiMode(false);
  open();
  EXPECT_TRUE(e2::asciiMode());
  kb().insertText("x");  // nothing refused: no box
  press("KEY_YELLOW");   // a question over the keyboard takes keys again
  EXPECT_FALSE(e2::asciiMode());
  answer(false);
  EXPECT_TRUE(e2::asciiMode());
  press("KEY_GREEN");
  advance(0);
  EXPECT_FALSE(e2::asciiMode());
  EXPECT_EQ(answers(), "[('x',)]");
}

TEST_F(KeyboardScreen, APythonScreenOpensTheKeyboardAndGetsTheText) {
  run("from Screens.Screen import Screen\n"
      "class Asker(Screen):\n"
      "    skin = '<screen name=\"Asker\" position=\"0,0\" size=\"100,100\"></screen>'\n"
      "    def __init__(self, session):\n"
      "        Screen.__init__(self, session)\n"
      "    def ask(self):\n"
      "        self.session.openWithCallback(self.got, kq.keyquill, titulo='Search', texto='Mo',\n"
      "                                      caracteres='-/', guardarvalor=True)\n"
      "    def got(self, text=None):\n"
      "        builtins.answers.append(('got', text))\n"
      "builtins.caller = session.open(Asker)\n");
  advance(0);
  run("builtins.caller.ask()\n");
  advance(0);
  ASSERT_EQ(current(), "keyquill");
  adoptCurrent();
  EXPECT_EQ(text("titulo"), "Search");
  kb().insertText("zart");
  press("KEY_STOP");
  kb().insertText("/");  // refused
  answer(false);
  press("KEY_GREEN");
  EXPECT_EQ(current(), "Asker");
  EXPECT_EQ(answers(), "[('got', 'Mozart ')]");
  EXPECT_EQ(recent(), "Mozart \n");
}

// 15 recent texts fit into the history's 400 pixels at 20 pixels a row, not at the 30 pixels its
// rows have on a larger desktop: the bar counts with the list's own rows.
TEST_F(KeyboardScreen, LayoutAndScrollbarOnBothDesktops) {
  std::string texts;
  for (int i = 0; i < 15; ++i) texts += "text " + std::to_string(i) + "\n";
  writeBoxFile(kq::kRecentFile, texts);
  for (auto [width, shown] : {std::pair{1280, false}, {1920, true}}) {
    SCOPED_TRACE(width);
    e2::skin::setDesktopSize({width, 1080 * width / 1920});
    open();
    EXPECT_EQ(kb().fontSize(), width == 1280 ? 19 : 28);
    EXPECT_EQ(kb().history().count(), 15);
    // the key grid where the highlight's steps put it, the lists at their own size
    std::string places;
    for (const char* name : {"seleccion", "key_40", "key_clear", "lista"}) {
      const auto p = widget(name).position();
      const auto s = widget(name).size();
      places += std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(s.w) + "x" +
                std::to_string(s.h) + "; ";
    }
    EXPECT_EQ(places, width == 1280 ? "5,141 54x36; 509,255 54x36; 677,297 54x36; 780,60 270x400; "
                                    : "5,210 81x54; 761,381 81x54; 1013,442 81x54; 1170,90 270x400; ");
    EXPECT_EQ(widget("barrapix_arr").visible(), shown);
    EXPECT_EQ(widget("barrapix_abj").visible(), shown);
    // later shows leave the bar to the panes
    widget("barrapix_arr").setVisible(!shown);
    kb().setUpScrollbarOnce();
    EXPECT_EQ(widget("barrapix_arr").visible(), !shown);
    // The enlarged panes lie on the screen and inside their frame, which keeps its margins.
    kb().toggleHistory();
    ASSERT_TRUE(kb().historyFocused());
    const auto inside = [](const e2::GUIComponent& w, e2::ePoint at, e2::eSize size) {
      return w.position().x >= at.x && w.position().y >= at.y && w.position().x + w.size().w <= at.x + size.w &&
             w.position().y + w.size().h <= at.y + size.h;
    };
    const e2::GUIComponent& frame = widget("cajalista");
    for (const char* name : {"lista", "listapred"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(inside(widget(name), {0, 0}, {width, 1080 * width / 1920}));
      EXPECT_TRUE(inside(widget(name), frame.position(), frame.size()));
    }
    EXPECT_TRUE(inside(frame, {0, 0}, {width, 1080 * width / 1920}));
    const int margin = width == 1280 ? 5 : 8;
    EXPECT_EQ(frame.position(), (e2::ePoint{widget("lista").position().x - margin, widget("lista").position().y - margin}));
    EXPECT_EQ(frame.size(), (e2::eSize{widget("lista").size().w + 2 * margin, widget("lista").size().h + 2 * margin}));
    kb().toggleHistory();
    closeKeyboard();
  }
}

// The keyboard through its class alone: made by a C++ factory the session opens, typed on, its
// cursor moved, a letter taken by multi-tap and by an attached keyboard, and the text handed back.
TEST_F(KeyboardScreen, DrivenThroughItsClass) {
  keyboardModule();  // binds the class
  py::cpp_function make([](e2::Session& s) {
    kq::KeyboardScreen::Options options;
    options.title = "Name";
    options.text = "ac";
    return std::make_unique<kq::KeyboardScreen>(s, std::move(options));
  });
  std::vector<std::string> results;
  py::cpp_function done([&results](py::args values) { results.push_back(py::str(values[0])); });
  const auto dialog = session->openWithCallback(e2::python::ref(done), e2::python::ref(make), {}, {});
  advance(0);
  keyboard_ = e2::python::object(dialog);
  kq::KeyboardScreen& keys = kb();
  EXPECT_EQ(text("titulo"), "Name");
  EXPECT_EQ(keys.text(), "ac");
  EXPECT_EQ(keys.cursor(), 2);

  keys.moveCursor(-1);
  keys.insertText("b");
  EXPECT_EQ(line(), "ab\u2022c");
  keys.moveCursor(std::nullopt);
  // multi-tap: two presses of 3 wait on "d", which goes in when the key rests
  keys.digitKey(3);
  keys.digitKey(3);
  EXPECT_EQ(keys.multiTapDigit(), 3);
  EXPECT_EQ(keys.pendingLetter(), 2);
  EXPECT_TRUE(keys.letterTimerActive());
  advance(kq::kLetterWait - 1);
  EXPECT_EQ(keys.text(), "abc");
  advance(1);
  EXPECT_EQ(keys.text(), "abcd");
  // OK takes a waiting letter at once; another digit takes it too
  keys.digitKey(2);
  keys.ok();
  keys.digitKey(4);
  keys.digitKey(5);
  advance(kq::kLetterWait);
  EXPECT_EQ(keys.text(), "abcd245") << "a first press gives the digit itself";
  EXPECT_FALSE(keys.multiTapHidden());
  advance(kq::kWindowWait);
  EXPECT_TRUE(keys.multiTapHidden());
  // a character typed on an attached keyboard goes in on the text line
  keys.typed('x');
  EXPECT_TRUE(keys.textLineFocused());
  keys.moveCursor(0);
  keys.deleteRight();
  keys.arrow(kq::kRight);  // on the text line: the cursor
  keys.deleteLeft();
  EXPECT_EQ(keys.text(), "cd245x");
  keys.returnText();
  advance(0);
  EXPECT_EQ(results, (std::vector<std::string>{"cd245x"}));
  EXPECT_EQ(recent(), "cd245x\n");
  keyboard_ = py::object();
}

// The operations and state Python reaches under the keyboard's own names act on the C++ screen:
// the multi-tap digits, the text line, the restriction, the panes' flags, the timers and the options.
TEST_F(KeyboardScreen, PythonNamesActOnTheSameScreen) {
  open("titulo='Name', texto='ab'");
  run("builtins.answers.append((kb.texto, kb.titulo, kb.validos, kb.novalidos, kb.guardarvalor, kb.obj, kb.posicion,\n"
      "                         kb.cursor, kb.nletras, kb.carsep1, len(kb.ayudas), kb.ayudas['48'], len(kb.letras[2]),\n"
      "                         kb.iniciadoS, kb.oculto, kb.entexto, kb.historico, kb.predicion, kb.eninfo))\n");
  EXPECT_EQ(answers(),
            "[('ab', 'Name', None, None, True, None, 1, 2, 0, '\u2022', 18, 'Return value and Close', 40, True, True, "
            "False, False, False, False)]");
  // Three taps of 2 wait on "b"; the C++ screen's timer is Python's timerBlink.
  run("builtins.answers.clear()\nkb.ponletra(2)\nkb.key2()\nkb.key2(5)\n"
      "builtins.answers.append((kb.numero, kb.letraespera, kb.lastmarked, kb.oculto, kb.timerBlink.isActive()))\n");
  EXPECT_EQ(answers(), "[(2, 3, 'key_teclado2', False, True)]");
  EXPECT_EQ(kb().pendingLetter(), 3);
  EXPECT_TRUE(kb().letterTimerActive());
  run("kb.esperaletra()\n");
  EXPECT_EQ(kb().text(), "abb");
  EXPECT_EQ(eval("(kb.devactual(), kb.timerBlink.isActive(), kb.timerWindow.isActive())"), "('abb', False, True)");
  run("kb.ocultaletras()\n");
  EXPECT_TRUE(kb().multiTapHidden());
  EXPECT_FALSE(kb().windowTimerActive());

  // The text line: the cursor, inserting, deleting; a restriction set from Python refuses.
  run("kb.muevecursort()\nkb.pontexto('x')\nkb.muevecursor()\nkb.keyred2()\nkb.espacio()\n");
  EXPECT_EQ(line(), "xab \u2022");
  run("kb.validos = 'abx'\nkb.pontexto('!')\n");
  EXPECT_EQ(kb().characterSets().allowed, "abx");
  EXPECT_EQ(current(), "MessageBox");
  answer(true);
  EXPECT_EQ(kb().text(), "xab ");
  run("kb.validos = None\n");

  // The grid: a position set and redrawn, the case page, the help line.
  run("kb.posicion = 12\nkb.mueveimg(0)\nkb.mayus()\n");
  EXPECT_EQ(kb().position(), 12);
  EXPECT_EQ(kb().page(), 1);
  EXPECT_EQ(eval("(kb.nletras, kb.devayuda(num=41), kb.devayuda(texto='t'))"),
            "(1, 'Press OK to move cursor(x) left [CH-]', 't')");
  // The expanded view and the panes' flags follow the C++ state.
  run("kb.muestrainfo()\n");
  EXPECT_TRUE(kb().expandedView());
  EXPECT_EQ(eval("kb.eninfo"), "True");
  run("kb.muestrainfo()\nkb.activatexto()\n");
  EXPECT_EQ(eval("kb.entexto"), "True");
  run("kb.activatexto(1)\n");
  EXPECT_FALSE(kb().textLineFocused());

  // The options menu's answer, the clipboard and the text size.
  run("kb.cbmenu(('Copy', 'copy'))\nkb.cbmenu(None)\n");
  EXPECT_EQ(eval("kb.devclip()"), "'xab '");
  const int size = kb().fontSize();
  run("kb.cambiafuente(2)\nkb.aufuente()\n");
  EXPECT_EQ(kb().fontSize(), size + 3);
  EXPECT_EQ(eval("kb.valorfuente"), std::to_string(size + 3));
  // An answered question and the result.
  run("builtins.answers.clear()\nkb.cbyel(False)\nkb.cbent(True)\n");
  advance(0);
  EXPECT_EQ(answers(), "[('xab ',)]");
}

// ---- the keyboard on a receiver's own key map ------------------------------------------------

// A receiver's key map of the usual shape: the framework's contexts (its own keyboard's among
// them), devices and flags, and nothing of this keyboard.
constexpr const char* kStockKeymap = R"(<?xml version="1.0" encoding="UTF-8"?>
<keymap>
	<map context="GlobalActions">
		<key id="KEY_POWER" mapto="power_down" flags="m" />
		<key id="KEY_POWER" mapto="power_up" flags="b" />
		<device name="front panel">
			<key id="KEY_POWER" mapto="deepstandby" flags="l" />
		</device>
	</map>
	<map context="OkCancelActions">
		<key id="KEY_OK" mapto="ok" flags="m" />
		<key id="KEY_EXIT" mapto="cancel" flags="m" />
	</map>
	<map context="DirectionActions">
		<key id="KEY_LEFT" mapto="left" flags="mr" />
		<key id="KEY_RIGHT" mapto="right" flags="mr" />
		<key id="KEY_UP" mapto="up" flags="mr" />
		<key id="KEY_DOWN" mapto="down" flags="mr" />
	</map>
	<map context="ColorActions">
		<key id="KEY_RED" mapto="red" flags="m" />
		<key id="KEY_GREEN" mapto="green" flags="m" />
	</map>
	<map context="NumberActions">
		<key id="KEY_0" mapto="0" flags="m" />
		<key id="KEY_1" mapto="1" flags="m" />
		<key id="KEY_2" mapto="2" flags="m" />
		<key id="KEY_3" mapto="3" flags="m" />
	</map>
	<map context="VirtualKeyBoardActions">
		<key id="KEY_OK" mapto="ok" flags="m" />
		<key id="KEY_EXIT" mapto="exit" flags="m" />
		<key id="KEY_GREEN" mapto="save" flags="m" />
	</map>
	<map context="InputAsciiActions">
		<key id="KEY_ASCII" mapto="gotAsciiCode" flags="m" />
	</map>
</keymap>
)";

class KeyboardOnAStockKeymap : public kelvo::test::KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    e2::keymaps().clear();
    ASSERT_TRUE(e2::readKeymap(writeBoxFile("/usr/share/enigma2/keymap.xml", kStockKeymap)).ok);
  }
  static std::size_t keyboardBindings() { return e2::keymaps().bindings("keyquill").size(); }
};

TEST_F(KeyboardOnAStockKeymap, TypesAndLeavesWithTheKeyboardsOwnKeys) {
  ASSERT_EQ(keyboardBindings(), 0u);
  open();
  ASSERT_EQ(current(), "keyquill");
  // the keyboard read its key map as it loaded: a key for every action its screen binds
  const std::size_t bindings = keyboardBindings();
  std::set<std::string> bound;
  for (const auto& b : e2::keymaps().bindings("keyquill")) bound.insert(b.action);
  EXPECT_EQ(bound, std::set<std::string>(kKeyboardActions.begin(), kKeyboardActions.end()));

  press("KEY_RIGHT KEY_OK KEY_DOWN KEY_OK");  // key 2, then key 12
  EXPECT_EQ(line(), "2w\u2022");
  press("KEY_2 KEY_2");  // the receiver's digit keys: multi-tap
  advance(2000);
  EXPECT_EQ(line(), "2wa\u2022");
  press("KEY_BACKSPACE");
  EXPECT_EQ(line(), "2w\u2022");
  press("KEY_GREEN");
  EXPECT_EQ(answers(), "[('2w',)]");
  EXPECT_EQ(current(), "none");

  // a later load of the module reads the file again in place of its first reading
  run("import sys\nsys.modules.pop('Plugins.Extensions.kelvoMenu.plugin')\nsys.modules.pop(kq.__name__)\n");
  open();
  EXPECT_EQ(keyboardBindings(), bindings);
  press("KEY_LEFT KEY_OK KEY_EXIT");
  EXPECT_EQ(answers(), "[('2w',), (None,)]");
  EXPECT_EQ(current(), "none");
}

TEST_F(KeyboardOnAStockKeymap, AKeyMapThatCannotBeReadLeavesTheModuleLoading) {
  std::filesystem::remove(box(std::string("/usr/lib/enigma2/python/Plugins/") + std::string(kq::kKeymapFile)));
  kelvo::test::LogCapture log;
  open();
  EXPECT_EQ(current(), "keyquill");
  EXPECT_EQ(keyboardBindings(), 0u);
  EXPECT_TRUE(log.contains("reading the keyboard's key map failed")) << testing::PrintToString(log.lines);
}

}  // namespace
