// The keyboard screen: the rules of its text line and character restrictions, then the screen
// itself opened through the session and driven by keys on the manual clock — construction and
// first show, the text line, and what it hands back on return and cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyboard.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/text/unicode.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace kq = kelvo::keyquill;

const std::string kNbsp = "\u00A0";

// ---- the rules -----------------------------------------------------------------------------

TEST(KeyboardRules, CharacterRestrictions) {
  struct Case {
    std::optional<std::string> caracteres;
    std::optional<std::string> validos, novalidos;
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
    EXPECT_EQ(kq::charSets(c.caracteres), (kq::CharSets{c.validos, c.novalidos})) << c.caracteres.value_or("None");
  }
  const auto file = kq::charSets("[FILE]");
  ASSERT_TRUE(file.validos);
  EXPECT_EQ(e2::text::len(*file.validos), 87u);
  EXPECT_FALSE(file.novalidos);
  EXPECT_FALSE(kq::refused(" \u00F1\n\u00FC", file));
  EXPECT_TRUE(kq::refused("!", file));
  const auto simple = kq::charSets("[FILESIMPLE]");
  EXPECT_EQ(e2::text::len(*simple.validos), 68u);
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

  // every character of an insert is checked, the first refused one named
  const auto r = kq::refused("ab/c:", kq::charSets("-:/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->character, "/");
  EXPECT_TRUE(r->forbidden);
  EXPECT_EQ(kq::resultText("a\u00ACb"), "a\tb");
  EXPECT_EQ(kq::startText("a\tb\u2022"), "a\u00ACb");
}

// ---- the screen ----------------------------------------------------------------------------

// What other parts of the keyboard add to the class; the tests record the calls instead.
constexpr const char* kStandIns =
    "for _n in ('keyblue', 'keyleft', 'keyright', 'keyup', 'keydown', 'save', 'activalista', 'mayus', 'difuente',\n"
    "           'aufuente', 'menu', 'gotAsciiCode', 'esperaletra', 'ocultaletras', 'cambiafuente', 'mueveimg',\n"
    "           'activapredicion', 'desactivapredicion', 'activatexto') + tuple('key%d' % d for d in range(10)):\n"
    "    setattr(kq.keyquill, _n, _standin(_n))\n";

class KeyboardScreen : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    std::filesystem::create_directories(box("/etc/tuxbox"));
    run("builtins.calls = []\n"
        "def _standin(name):\n"
        "    def f(self, *args, **kwargs):\n"
        "        builtins.calls.append((name,) + args)\n"
        "    f.__name__ = name\n"
        "    return f\n" +
        std::string(kStandIns));
  }
  void TearDown() override {
    e2::python::exec("import builtins\nfor n in ('kb', 'calls', 'caller'):\n    builtins.__dict__.pop(n, None)\n");
    e2::setAsciiMode(false);
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nimport Plugins.Extensions.kelvoMenu.plugin as plugin\n"
           "import Plugins.Extensions.kelvoMenu.keyquill as kq\n";
  }
  // Opens the keyboard with the arguments given as Python text, the close value recorded.
  void open(const std::string& args) {
    run("builtins.kb = session.openWithCallback(lambda *v: builtins.answers.append(v), kq.keyquill" +
        (args.empty() ? "" : ", " + args) + ")\n");
    advance(0);
  }
  std::string eval(const std::string& expr) {
    py::dict scope;
    scope["kb"] = py::module_::import("builtins").attr("kb");
    scope["calls"] = py::module_::import("builtins").attr("calls");
    return py::str(py::eval(expr, scope)).cast<std::string>();
  }
  std::string text(const std::string& widget) { return eval("kb['" + widget + "'].getText()"); }
  // The recorded calls of one stand-in, as a list of argument tuples.
  std::string calls(const std::string& name) { return eval("[c[1:] for c in calls if c[0] == '" + name + "']"); }
  void clearCalls() { run("del builtins.calls[:]\n"); }
  std::string recent() { return kelvo::test::readFile(box(kq::kRecentFile)); }
};

TEST_F(KeyboardScreen, ConstructorArgumentsToTheFirstShow) {
  struct Case {
    std::string args;
    std::string title, line, cursor, posicion, validos, novalidos, key1, key11, key40, mueveimg;
  };
  const std::vector<Case> cases = {
      {"", "Type the text", "\u2022", "0", "1", "None", "None", "1", "q", "-", "[]"},
      {"'Name', 'a\\tb', ok=True", "Name", "a\u00ACb\u2022", "3", "49", "None", "None", "1", "q", "-", "[(1,)]"},
      {"texto='', ok=True", "Type the text", "\u2022", "0", "1", "None", "None", "1", "q", "-", "[]"},
      {"texto='xy', ok=False", "Type the text", "xy\u2022", "2", "1", "None", "None", "1", "q", "-", "[]"},
      {"caracteres='0123456789'", "Type the text", "\u2022", "0", "1", "0123456789", "None", "1", kNbsp, kNbsp, "[]"},
      {"caracteres='-q-'", "Type the text", "\u2022", "0", "1", "None", "q-", "1", kNbsp, kNbsp, "[]"},
      {"texto='a\u2022b'", "Type the text", "ab\u2022", "2", "1", "None", "None", "1", "q", "-", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    clearCalls();
    open(c.args);
    EXPECT_EQ(current(), "keyquill");
    EXPECT_EQ(text("titulo"), c.title);
    EXPECT_EQ(text("key_texto"), c.line);
    EXPECT_EQ(eval("kb.cursor"), c.cursor);
    EXPECT_EQ(eval("kb.posicion"), c.posicion);
    EXPECT_EQ(eval("kb.validos"), c.validos);
    EXPECT_EQ(eval("kb.novalidos"), c.novalidos);
    EXPECT_EQ(text("key_1"), c.key1);
    EXPECT_EQ(text("key_11"), c.key11);
    EXPECT_EQ(text("key_40"), c.key40);
    EXPECT_EQ(calls("mueveimg"), c.mueveimg);
    EXPECT_EQ(calls("cambiafuente"), "[(0,)]");
    EXPECT_EQ(text("in_green"), "Use numeric keypad or use the cursor keys and press OK");
    EXPECT_EQ(eval("(kb.guardarvalor, kb.obj, kb.nletras, kb.historico, kb.eninfo, kb.iniciadoS)"),
              "(True, None, 0, False, False, True)");
    EXPECT_EQ(eval("[kb[n].visible for n in ('listapred', 'tapa_texto', 'tapa_texto2', 'text_info', 'cajalista')]"),
              "[False, False, False, False, False]");
    EXPECT_EQ(text("key_teclado2"), "2abc\u00E1\u00E0ABC\u00C1\u00C0");
    EXPECT_EQ(eval("(kb.ancholista, kb.altolista)"), "(370, 400)");
    run("kb.close()\n");
    advance(0);
  }
}

TEST_F(KeyboardScreen, FieldsWidgetsAndBindings) {
  open("");
  EXPECT_EQ(eval("(kb.valorfuente, kb.carsep1, kb.numero, kb.letraespera, kb.oculto, kb.lastmarked)"),
            "(19, '\u2022', None, None, False, '')");
  EXPECT_EQ(eval("list(kb['sVKactions'].actions)"),
            "['green', 'blue', 'yellow', 'cancel', 'left', 'right', 'up', 'down', 'ok', 'info', 'historic', "
            "'borrared', 'deleteBackward', 'deleteForward', 'home', 'space', 'caps', 'end', 'fontd', 'fontu', "
            "'nextMarker', 'prevMarker', 'nextBouquet', 'prevBouquet', 'seekBack', 'seekFwd', 'menu', "
            "'gotAsciiCode', 'enter']");
  EXPECT_EQ(eval("[f.__name__ for f in kb['sVKactions'].actions.values()][12:18]"),
            "['keyred2', 'keyred2', 'keyred2', 'espacio', 'mayus', 'mayus']");
  EXPECT_EQ(eval("(kb['sVKactions'].contexts, kb['sVKactions'].prio, kb['actions'].contexts, kb['actions'].prio)"),
            "(['keyquill'], -1, ['NumberActions'], -2)");
  EXPECT_EQ(eval("[f.__name__ for f in kb['actions'].actions.values()]"),
            "['key0', 'key1', 'key2', 'key3', 'key4', 'key5', 'key6', 'key7', 'key8', 'key9']");
  EXPECT_EQ(eval("sorted(kb.ayudas, key=int)"),
            "['-1', '0', '1', '41', '42', '43', '44', '45', '46', '47', '48', '49', '50', '51', '52', '53', '60', "
            "'61']");
  EXPECT_EQ(eval("[len(p) for p in kb.letras]"), "[40, 40, 40]");
  EXPECT_EQ(eval("[n for n in ('key_40', 'key_teclado0', 'key_teclado9', 'seleccion', 'imagenfondo2', "
                 "'barrapix_arr', 'barrapix_abj', 'key_blue', 'lista', 'listapred') if n not in kb]"),
            "[]");
  EXPECT_EQ(eval("(kb.timerBlink.isActive(), kb.timerWindow.isActive(), len(kb.timerBlink.callback))"),
            "(False, False, 1)");
  // help lines: every character key shares one, unknown numbers are blank, the marker replaces (x)
  run("kb.ponayuda(7)\nbuiltins.answers.append(kb['in_green'].getText())\n"
      "kb.ponayuda(54)\nbuiltins.answers.append(kb['in_green'].getText())\n"
      "kb.ponayuda(41)\nbuiltins.answers.append(kb['in_green'].getText())\n"
      "kb.ponayuda(text='a(x)b(x)')\nbuiltins.answers.append(kb['in_green'].getText())\n");
  EXPECT_EQ(answers(), "['Use cursor keys to move and press OK to insert', ' ', "
                       "'Press OK to move cursor(\u2022) left [CH-]', 'a(\u2022)b(\u2022)']");
  // the special page
  run("kb.ponletras(2)\n");
  EXPECT_EQ(text("key_7") + text("key_38") + text("key_40"), "\\\"\u00B7tab");
  EXPECT_EQ(eval("kb.nletras"), "2");
}

TEST_F(KeyboardScreen, ConstructionFailuresReachTheOpener) {
  for (const char* args : {"caracteres=5", "texto=None", "texto=3, ok=True"}) {
    py::dict scope;
    scope["kq"] = py::module_::import(kq::kModuleName);
    scope["session"] = sessionObject();
    EXPECT_THROW(py::exec(std::string("session.open(kq.keyquill, ") + args + ")", scope), py::error_already_set)
        << args;
    EXPECT_NE(current(), "keyquill") << args;
  }
}

TEST_F(KeyboardScreen, InsertingAndMovingTheCursor) {
  open("texto='xyz'");
  press("KEY_PREVIOUS");  // to the start
  run("for ch in 'abc':\n    kb.pontexto(ch)\n");
  EXPECT_EQ(text("key_texto"), "abc\u2022xyz");
  EXPECT_EQ(eval("(kb.cursor, kb.devactual())"), "(3, 'abcxyz')");
  press("KEY_NEXT");
  EXPECT_EQ(eval("kb.cursor"), "6");
  press("KEY_CHANNELUP");  // right from the end wraps to the start
  EXPECT_EQ(text("key_texto"), "\u2022abcxyz");
  press("KEY_CHANNELDOWN KEY_PAGEDOWN");  // left from the start wraps to the end, then one more
  EXPECT_EQ(text("key_texto"), "abcxy\u2022z");
  press("KEY_PAGEUP");
  EXPECT_EQ(eval("kb.cursor"), "6");

  // suggestions for short texts and single characters only, the character at the end
  run("kb['key_texto'].setText('ab\u2022')\nkb.cursor = 2\nkb.muevecursort()\n");
  clearCalls();
  run("kb.pontexto('x')\nkb.pontexto('yz')\nkb.pontexto('1')\n");
  EXPECT_EQ(calls("activapredicion"), "[('abx',)]");
  EXPECT_EQ(calls("desactivapredicion"), "[(), ()]");
  EXPECT_EQ(text("key_texto"), "xyz1\u2022ab");

  // OK on a character key takes its caption; a blank key and a function key insert nothing
  run("kb['key_texto'].setText('\u2022')\nkb.cursor = 0\n"
      "kb.posicion = 40\nkb.ponletras(2)\nkb.pontexto()\n"
      "kb.posicion = 3\nkb['key_3'].setText('\u00A0')\nkb.pontexto()\n"
      "kb.posicion = 45\nkb.pontexto()\n");
  EXPECT_EQ(text("key_texto"), "\u00AC\u2022");
  press("KEY_STOP");
  EXPECT_EQ(text("key_texto"), "\u00AC \u2022");
}

TEST_F(KeyboardScreen, RefusedInsertsShowTheMessageAndChangeNothing) {
  struct Case {
    std::string args, insert, message;
  };
  const std::vector<Case> cases = {
      {"caracteres='0123456789'", "a",
       "No valid character for this context![a]\nValid characters are:\n0123456789"},
      {"caracteres='-/'", "a/b",  // a paste is checked as a whole
       "No valid character for this context![/]\nSome characters are not valid:\n/"},
      {"caracteres='[FILESIMPLE]'", " ",
       "No valid character for this context![ ]\nValid characters are:\n0123456789\nabcdefghijklmnopqrstuvwxyz\n"
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n._-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    open(c.args + ", texto='12'");
    clearCalls();
    run("kb.pontexto('" + c.insert + "')\n");
    EXPECT_EQ(current(), "MessageBox");
    py::object box = py::reinterpret_borrow<py::object>(session->currentDialog().get());
    EXPECT_EQ(py::str(box.attr("type")).cast<std::string>(), "3");
    EXPECT_EQ(py::str(box.attr("getTitle")()).cast<std::string>(), "Character not allowed");
    EXPECT_NE(e2::renderStack(*session).find(c.message.substr(0, 40)), std::string::npos);
    EXPECT_EQ(text("key_texto"), "12\u2022");
    EXPECT_EQ(calls("activapredicion") + calls("desactivapredicion"), "[][]");
    py::exec("b.close(False)", py::dict(py::arg("b") = box));
    advance(0);
    EXPECT_EQ(current(), "keyquill");
    run("kb.close()\n");
    advance(0);
  }
  // the message text itself
  const auto sets = kq::charSets("0123456789");
  EXPECT_EQ(kq::refusalMessage(*kq::refused("a", sets), sets, [](std::string_view s) { return std::string(s); }),
            cases[0].message);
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
    run("kb.pontexto('!')\nkb.timerBlink.start(2000, True)\n");
    press(c.keys);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_EQ(eval("__import__('builtins').caller.got"), c.caller);
    EXPECT_EQ(recent(), c.file);
    EXPECT_EQ(current() == "keyquill", c.stays);
    if (c.object) {
      EXPECT_EQ(eval("__import__('builtins').caller['config_actions'] is kb['sVKactions']"), "True");
      // still a working screen: its timers stopped, not gone, and its keys still act
      EXPECT_EQ(eval("(kb.timerBlink.isActive(), len(kb.timerWindow.callback))"), "(False, 1)");
      press("KEY_STOP KEY_GREEN");
      EXPECT_EQ(eval("__import__('builtins').caller.got[-1]"), "a\tb! ");
      run("kb.close()\n");
      advance(0);
    }
    EXPECT_EQ(current(), "none");
  }
}

TEST_F(KeyboardScreen, CancelFromTheListsAndTheExpandedView) {
  open("texto='abc'");
  run("kb.historico = True\n");
  press("KEY_EXIT");
  EXPECT_EQ(calls("activalista"), "[()]");
  EXPECT_EQ(current(), "keyquill");
  run("kb.Exit(True)\n");  // the options menu's exit does not wait for the lists
  advance(0);
  EXPECT_EQ(answers(), "[(None,)]");

  open("texto='abc'");
  press("KEY_INFO");
  EXPECT_EQ(eval("(kb.eninfo, kb['text_info'].visible, kb['text_info'].getText())"), "(True, True, 'abc')");
  EXPECT_EQ(text("in_green"), "Press [OK] or [INFO] to go back");
  for (const char* key : {"KEY_GREEN", "KEY_EXIT", "KEY_ENTER", "KEY_YELLOW", "KEY_RED", "KEY_BACKSPACE", "KEY_STOP"}) {
    SCOPED_TRACE(key);
    press(key);  // only closes the view
    EXPECT_EQ(eval("(kb.eninfo, kb['text_info'].visible)"), "(False, False)");
    EXPECT_EQ(text("in_green"), " ");
    EXPECT_EQ(text("key_texto"), "abc\u2022");
    EXPECT_EQ(current(), "keyquill");
    press("KEY_INFO");
  }
}

TEST_F(KeyboardScreen, DeletingClearingAndAsking) {
  open("texto='abc'");
  run("kb.muevecursort()\nkb.muevecursorr()\n");
  clearCalls();
  press("KEY_RED");
  EXPECT_EQ(text("key_texto"), "a\u2022c");
  EXPECT_EQ(eval("kb.cursor"), "1");
  press("KEY_BACKSPACE");
  EXPECT_EQ(text("key_texto"), "\u2022c");
  press("KEY_BACKSPACE");  // nothing left of the cursor
  EXPECT_EQ(text("key_texto"), "\u2022c");
  press("KEY_DELETE");
  EXPECT_EQ(text("key_texto"), "\u2022c");
  EXPECT_EQ(eval("kb.cursor"), "0");
  press("KEY_RED");
  EXPECT_EQ(text("key_texto"), "\u2022");
  EXPECT_EQ(calls("activapredicion"), "[('ac',), ('c',), ('c',), ('c',)]");
  EXPECT_EQ(calls("desactivapredicion"), "[()]");

  // clearing and returning ask first; a no changes nothing
  run("kb.pontexto('hello')\n");
  press("KEY_YELLOW");
  EXPECT_EQ(current(), "MessageBox");
  EXPECT_NE(e2::renderStack(*session).find("Really clear the text?"), std::string::npos);
  run("session.current_dialog.close(False)\n");
  advance(0);
  EXPECT_EQ(text("key_texto"), "hello\u2022");
  press("KEY_YELLOW");
  run("session.current_dialog.close(True)\n");
  advance(0);
  EXPECT_EQ(text("key_texto"), "\u2022");
  EXPECT_EQ(eval("kb.cursor"), "0");

  run("kb.pontexto('done')\n");
  press("KEY_ENTER");
  EXPECT_NE(e2::renderStack(*session).find("Return value and Close?"), std::string::npos);
  run("session.current_dialog.close(True)\n");
  advance(0);
  advance(0);
  EXPECT_EQ(answers(), "[('done',)]");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(recent(), "done\n");
}

TEST_F(KeyboardScreen, AsciiModeWhileTheKeyboardRuns) {
  e2::setAsciiMode(false);
  open("");
  EXPECT_TRUE(e2::asciiMode());
  run("kb.pontexto('x')\n");  // nothing refused: no box
  press("KEY_YELLOW");        // a question over the keyboard takes keys again
  EXPECT_FALSE(e2::asciiMode());
  run("session.current_dialog.close(False)\n");
  advance(0);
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
  run("builtins.kb = session.current_dialog\n");
  EXPECT_EQ(text("titulo"), "Search");
  run("kb.pontexto('zart')\n");
  press("KEY_STOP");
  run("kb.pontexto('/')\n");  // refused
  run("session.current_dialog.close()\n");
  advance(0);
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
    open("");
    EXPECT_EQ(eval("kb.valorfuente"), width == 1280 ? "19" : "28");
    EXPECT_EQ(eval("(len(kb['lista'].list), kb.iniciadoS)"), "(15, True)");
    // the key grid where the highlight's steps put it, the lists at their own size
    EXPECT_EQ(eval("[(kb[n].getPosition(), kb[n].getSize()) for n in ('seleccion', 'key_40', 'key_clear', 'lista')]"),
              width == 1280 ? "[((5, 141), (54, 36)), ((509, 255), (54, 36)), ((677, 297), (54, 36)), "
                              "((740, 60), (370, 400))]"
                            : "[((5, 210), (81, 54)), ((761, 381), (81, 54)), ((1013, 442), (81, 54)), "
                              "((1110, 90), (370, 400))]");
    EXPECT_EQ(eval("(kb['barrapix_arr'].visible, kb['barrapix_abj'].visible)"),
              shown ? "(True, True)" : "(False, False)");
    // later shows leave the bar to the panes
    run("kb.actualizaScrolls = lambda: builtins.calls.append(('actualizaScrolls',))\n"
        "kb.iniscroll()\nkb.iniscroll()\n");
    EXPECT_EQ(calls("actualizaScrolls"), "[]");
    run("kb.close()\n");
    advance(0);
  }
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

class KeyboardOnAStockKeymap : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    std::filesystem::create_directories(box("/etc/tuxbox"));
    e2::keymaps().clear();
    ASSERT_TRUE(e2::readKeymap(writeBoxFile("/usr/share/enigma2/keymap.xml", kStockKeymap)).ok);
  }
  void TearDown() override {
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('kb', None)\n");
    e2::setAsciiMode(false);
    PluginSessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nimport Plugins.Extensions.kelvoMenu.plugin as plugin\n"
           "import Plugins.Extensions.kelvoMenu.keyquill as kq\n";
  }
  void open() {
    run("builtins.kb = session.openWithCallback(lambda *v: builtins.answers.append(v), kq.keyquill)\n");
    advance(0);
  }
  std::string line() {
    return py::str(py::eval("kb['key_texto'].getText()", py::module_::import("builtins").attr("__dict__")))
        .cast<std::string>();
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
  std::set<std::string> wanted;
  for (auto action : py::eval("kb['sVKactions'].actions", py::module_::import("builtins").attr("__dict__"))) {
    wanted.insert(py::str(action).cast<std::string>());
  }
  EXPECT_EQ(bound, wanted);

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
