// The keyboard screen's panes, key grid, multi-tap digits, typed characters and options menu,
// driven with keys on the manual clock. The screen class itself is not part of these tests: a
// stand-in screen with the keyboard's fields, widgets, timers and action maps gets the methods
// under test, and small versions of the text-line and help-line methods that record their calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/widget.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace kq = kelvo::keyquill;

// The widgets whose instances the methods use, laid out as on the 1280x720 keyboard.
constexpr const char* kSkin = R"(<skin>
  <screen name="kbStandIn" position="0,0" size="1280,720">
    <widget name="key_texto" position="10,60" size="1000,40" font="Regular;19" />
    <widget name="in_green" position="10,660" size="1000,30" />
    <widget name="seleccion" position="5,141" size="54,36" />
    <widget name="imagenfondo2" position="10,400" size="600,200" />
    <widget name="lista" position="790,70" size="400,200" />
    <widget name="listapred" position="410,110" size="370,200" />
  </screen>
</skin>)";

// The stand-in keyboard: the fields and widgets of the real one, and the other methods reduced
// to what these tests look at. `calls` records what the methods under test called.
constexpr const char* kStandIn = R"PY(
import builtins
import Plugins.Extensions.kelvoMenu.plugin
import Plugins.Extensions.kelvoMenu.keyquill as kq
from Screens.Screen import Screen
from Components.Label import Label
from Components.Pixmap import Pixmap
from Components.ActionMap import ActionMap
from enigma import eTimer

class kbStandIn(Screen):
    def __init__(self, session, texto='', caracteres=None):
        Screen.__init__(self, session)
        self.skinName = 'kbStandIn'
        self.calls = []
        self.texto = texto
        self.validos = caracteres
        self.eninfo = False
        for name in ('titulo', 'key_texto', 'key_play', 'tapa_texto', 'tapa_texto2', 'cajalista', 'in_green'):
            self[name] = Label()
        self['lista'] = kq.vkEntryList([])
        self['listapred'] = kq.vkEntryListPred([])
        for k in range(1, 41):
            self['key_%d' % k] = Label()
        for k in range(10):
            self['key_teclado%d' % k] = Label()
        self['seleccion'] = Pixmap()
        self['imagenfondo2'] = Pixmap()
        self.timerBlink = eTimer()
        self.timerBlink.callback.append(self.esperaletra)
        self.timerWindow = eTimer()
        self.timerWindow.callback.append(self.ocultaletras)
        self.numero = None
        self.letraespera = None
        self.oculto = False
        self.lastmarked = ''
        self.valorfuente = kq.fhd(19)
        self.predicion = False
        self.entexto = False
        self.carsep1 = '\u2022'
        self.altolista = 0
        self.ancholista = 0
        names = {'green': 'keygreen', 'blue': 'keyblue', 'yellow': 'keyyellow', 'cancel': 'Exit',
                 'left': 'keyleft', 'right': 'keyright', 'up': 'keyup', 'down': 'keydown', 'ok': 'save',
                 'info': 'muestrainfo', 'historic': 'activalista', 'caps': 'mayus', 'end': 'mayus',
                 'fontd': 'difuente', 'fontu': 'aufuente', 'menu': 'menu', 'gotAsciiCode': 'gotAsciiCode'}
        self['sVKactions'] = ActionMap(['keyquill'], dict((a, getattr(self, m)) for a, m in names.items()), -1)
        self['actions'] = ActionMap(['NumberActions'], dict((str(d), getattr(self, 'key%d' % d)) for d in range(10)), -2)
        self.posicion = 1
        self.cursor = 0
        self.onLayoutFinish.append(self.inicio)
        self.nletras = 0
        self.historico = False
        self.letras = ['1234567890qwertyuiopasdfghjkl\u00f1zxcvbnm._-', '1234567890QWERTYUIOPASDFGHJKL\u00d1ZXCVBNM;:,']
        self.letras.append('@#$%&/\\*=+\u00e1\u00e9\u00ed\u00f3\u00fa\u00fc\u00ba\u00aa\u00c7\u00e7()\u00bf?\u00a1![]{}<>\u00e0\u00e8\u00ec\u00f2\u00f9"\'\u00ac')

    # what the first show does for the methods under test
    def inicio(self):
        self.cambiafuente(0)
        size = self['lista'].instance.size()
        self.ancholista, self.altolista = size.width(), size.height()
        for name in ('listapred', 'tapa_texto', 'tapa_texto2', 'cajalista'):
            self[name].hide()
        for d, caption in enumerate(['1 .:/-_@', '2abc\u00e1\u00e0ABC\u00c1\u00c0', '3de\u00e9\u00e8fDEF\u00c9\u00c8',
                                     '4ghi\u00ed\u00ecGHI\u00cd\u00cc', '5jklJKL',
                                     '6mn\u00f1o\u00f3\u00f2MN\u00d1O\u00d3\u00d2', '7pqrsPQRS',
                                     '8tuv\u00fa\u00f9TUV\u00da\u00d9', '9wxyzWXYZ']):
            self['key_teclado%d' % (d + 1)].setText(caption)
        self.ocultaletras()
        self['key_texto'].setText(self.texto + self.carsep1)
        self.cursor = len(self.texto)
        self['lista'].buildList()
        self.ponletras(0)

    # the other half of the keyboard, reduced
    def _rec(self, *call):
        self.calls.append(call[0] if len(call) == 1 else call)
    def devactual(self):
        line = self['key_texto'].getText()
        return (line[:self.cursor] + line[self.cursor + 1:]).replace(self.carsep1, '')
    def pontexto(self, quetexto=None):
        if quetexto is None:
            quetexto = self['key_%d' % self.posicion].getText()
        if not quetexto:
            return
        if self.validos and len(quetexto) == 1 and quetexto not in self.validos:
            self._rec('refused', quetexto)
            return
        t = self.devactual()
        self['key_texto'].setText(t[:self.cursor] + quetexto + self.carsep1 + t[self.cursor:])
        self.cursor += len(quetexto)
    def ponletras(self, numero=0):
        self.nletras = numero
        for k, c in enumerate(self.letras[numero]):
            self['key_%d' % (k + 1)].setText(c)
    def ponayuda(self, numero=None, text=None):
        self._rec('ponayuda', numero)
        self['in_green'].setText('help %s' % numero)
    def actualizaScrolls(self):
        self._rec('actualizaScrolls')
    def muestrainfo(self):
        self._rec('muestrainfo')
        self.eninfo = not self.eninfo
    def muevecursor(self, pos=None):
        self._rec('muevecursor', pos)
    def muevecursorl(self):
        self._rec('muevecursorl')
    def muevecursorr(self):
        self._rec('muevecursorr')
    def espacio(self):
        self._rec('espacio')
    def keyred(self):
        self._rec('keyred')
    def keygreen(self):
        self._rec('keygreen')
    def keyyellow(self):
        self._rec('keyyellow')
    def cbyel(self, resp):
        self._rec('cbyel', resp)
        self['key_texto'].setText(self.carsep1)
        self.cursor = 0
    def Exit(self, forzar=False):
        self._rec('Exit', forzar)

builtins.kbStandIn = kbStandIn
)PY";

class KeyboardKeys : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    std::filesystem::create_directories(box("/etc/tuxbox"));
  }
  void TearDown() override {
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('kb', None)\nbuiltins.__dict__.pop('kbStandIn', None)\n");
    e2::i18n::setLanguage("en_GB");
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }
  // Opens the stand-in keyboard (constructor arguments as Python text) and lays it out.
  void open(const std::string& args = "") {
    const auto skin = writeBoxFile("/tmp/kbtest.xml", kSkin);
    ASSERT_TRUE(e2::skin::loadSkin(skin.string()));
    run(kStandIn);
    py::module_ m = py::module_::import(kq::kModuleName);
    kq::addKeyboardMethods(m, py::module_::import("builtins").attr("kbStandIn"));
    run("builtins.kb = session.open(kbStandIn" + (args.empty() ? "" : ", " + args) + ")\n");
    advance(0);
    ASSERT_EQ(current(), "kbStandIn");
    run("kb.calls[:] = []\n");
  }
  std::string eval(const std::string& expr) {
    try {
      return py::repr(py::eval(expr, py::module_::import("builtins").attr("__dict__"))).cast<std::string>();
    } catch (const std::exception& e) {
      ADD_FAILURE() << expr << ": " << e.what();
      return "";
    }
  }
  std::string line() { return eval("kb['key_texto'].getText()"); }
  std::string calls() {
    std::string c = eval("kb.calls");
    run("kb.calls[:] = []\n");
    return c;
  }
  void typeCode(int code) {
    e2::setPrevAsciiCode(code);
    e2::ActionDispatcher::instance().fireAction("keyquill", "gotAsciiCode");
    advance(0);
  }
};

TEST_F(KeyboardKeys, ArrowsMoveTheHighlightRoundTheGrid) {
  open();
  press("KEY_LEFT");
  EXPECT_EQ(eval("(kb.posicion, kb['seleccion'].getPosition())"), "(10, (509, 141))");
  EXPECT_EQ(calls(), "[('ponayuda', 10)]");
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT");
  EXPECT_EQ(eval("(kb.posicion, kb['seleccion'].getPosition())"), "(51, (565, 297))");
  // up and down on 51..53 go to the list pane, which has nothing to show here
  press("KEY_UP");
  EXPECT_EQ(eval("(kb.posicion, kb.historico)"), "(51, False)");
  EXPECT_EQ(calls(), "[('ponayuda', 20), ('ponayuda', 30), ('ponayuda', 40), ('ponayuda', 50), ('ponayuda', 51), "
                     "'actualizaScrolls']");

  // up on row 0 gives the text line the focus; up again leaves it onto the function row
  press("KEY_LEFT KEY_DOWN KEY_DOWN");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto)"), "(10, False)");
  press("KEY_UP");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto, kb['seleccion'].visible, kb['tapa_texto'].visible)"),
            "(10, True, False, True)");
  press("KEY_LEFT KEY_RIGHT");
  EXPECT_EQ(eval("kb.posicion"), "10");
  run("kb.calls[:] = []\n");
  press("KEY_UP");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto, kb['seleccion'].visible, kb['tapa_texto'].visible)"),
            "(50, False, True, False)");
  EXPECT_EQ(calls(), "[('ponayuda', 50), ('ponayuda', 50)]");
  // down from the function row into the text line and out the other way returns to the key
  press("KEY_DOWN");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto)"), "(50, True)");
  press("KEY_UP");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto)"), "(50, False)");
  press("KEY_DOWN KEY_DOWN");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto)"), "(10, False)");
  // OK on the text line leaves it and keeps the key
  press("KEY_UP KEY_OK");
  EXPECT_EQ(eval("(kb.posicion, kb.entexto)"), "(10, False)");
}

TEST_F(KeyboardKeys, HighlightOnTheLargerDesktop) {
  e2::skin::setDesktopSize({1920, 1080});
  open();
  run("kb.posicion = 52\nkb.mueveimg(2)\n");
  EXPECT_EQ(eval("(kb.posicion, kb['seleccion'].getPosition())"), "(53, (1013, 442))");
  run("kb.mueveimg(0)\n");  // no move, placed all the same
  EXPECT_EQ(eval("(kb.posicion, kb['seleccion'].getPosition())"), "(53, (1013, 442))");
  run("kb.mueveimg(4)\n");
  EXPECT_EQ(eval("(kb.posicion, kb['seleccion'].getPosition())"), "(10, (761, 210))");
}

TEST_F(KeyboardKeys, OkTypesTheKeyOrRunsTheFunctionKey) {
  open("'xy'");
  press("KEY_RIGHT KEY_OK");  // key 2: "2"
  EXPECT_EQ(line(), "'xy2\u2022'");
  const std::vector<std::pair<int, std::string>> keys = {
      {41, "[('muevecursor', -1)]"}, {42, "[('muevecursor', 1)]"}, {43, "[('muevecursor', 0)]"},
      {44, "[('muevecursor', None)]"}, {45, "['espacio']"}, {47, "['keyred']"}, {48, "['keygreen']"},
      {49, "['keyyellow']"}, {51, "['actualizaScrolls']"}, {52, "[]"}, {53, "[]"}};
  for (const auto& [key, want] : keys) {
    run("kb.posicion = " + std::to_string(key) + "\nkb.calls[:] = []\n");
    press("KEY_OK");
    EXPECT_EQ(calls(), want) << key;
  }
  // the case key and the special key
  run("kb.posicion = 46\n");
  press("KEY_OK");
  EXPECT_EQ(eval("(kb.nletras, kb['key_play'].getText(), kb['key_11'].getText())"), "(1, 'abc', 'Q')");
  press("KEY_BLUE");
  EXPECT_EQ(eval("(kb.nletras, kb['key_play'].getText(), kb['key_7'].getText())"), "(2, 'abc', '\\\\')");
  press("KEY_PAUSE");  // from the special page to lower case
  EXPECT_EQ(eval("(kb.nletras, kb['key_play'].getText())"), "(0, 'ABC')");
  press("KEY_PAUSE KEY_BLUE KEY_BLUE");
  EXPECT_EQ(eval("(kb.nletras, kb['key_play'].getText())"), "(0, 'ABC')");
  // the blue key closes the expanded view and switches the page in the same press; the case
  // key only closes it
  run("kb.eninfo = True\nkb.calls[:] = []\n");
  press("KEY_BLUE");
  EXPECT_EQ(eval("(kb.eninfo, kb.nletras)"), "(False, 2)");
  run("kb.eninfo = True\n");
  press("KEY_PAUSE");
  EXPECT_EQ(eval("(kb.eninfo, kb.nletras)"), "(False, 2)");
}

TEST_F(KeyboardKeys, HistoryPaneIsEnteredPickedAndLeft) {
  writeBoxFile(kq::kRecentFile, "abc\nxyz\ndef\n");
  open("'t'");
  ASSERT_EQ(eval("(kb.ancholista, kb.altolista)"), "(400, 200)");
  press("KEY_RECORD");
  EXPECT_EQ(eval("(kb.historico, kb['lista'].getSize(), kb['listapred'].getSize(), kb['cajalista'].visible, "
                 "kb['seleccion'].visible, kb['in_green'].visible)"),
            "(True, (615, 380), (615, 380), True, False, False)");
  press("KEY_DOWN");
  EXPECT_EQ(eval("(kb.posicion, kb['lista'].getCurrentIndex())"), "(1, 1)");
  press("KEY_OK");  // inserts the recent text at the cursor and leaves the pane
  EXPECT_EQ(line(), "'txyz\u2022'");
  EXPECT_EQ(eval("(kb.historico, kb['lista'].getSize(), kb['cajalista'].visible, kb['seleccion'].visible)"),
            "(False, (400, 200), False, True)");

  // delete the selected text: the file keeps the others in order, the selection on the first
  press("KEY_RECORD KEY_RECORD");
  ASSERT_EQ(eval("kb['lista'].getCurrentIndex()"), "1") << "the pane keeps its selection";
  run("kb.borra()\n");
  EXPECT_EQ(kelvo::test::readFile(box(kq::kRecentFile)), "abc\ndef\n");
  EXPECT_EQ(eval("([r[0] for r in kb['lista'].list], kb['lista'].getCurrentIndex())"), "(['abc', 'def'], 0)");

  // with suggestions shown the pane focuses them; OK makes the suggestion the text
  run("kb.activapredicion('ab')\n");
  EXPECT_EQ(eval("(kb.predicion, kb['listapred'].visible, kb.calls[-1])"), "(True, True, 'actualizaScrolls')");
  press("KEY_RECORD");
  ASSERT_EQ(eval("kb['listapred'].l.getCurrentSelection()[0]"), "'abc'");
  press("KEY_OK");
  EXPECT_EQ(line(), "'abc\u2022'");
  EXPECT_EQ(eval("(kb.predicion, kb['listapred'].visible, kb.historico)"), "(False, False, False)");

  // deleting or clearing while suggestions are shown only closes them
  run("kb.activapredicion('ab')\nkb.borra()\nkb.activapredicion('ab')\nkb.limpia()\n");
  EXPECT_EQ(kelvo::test::readFile(box(kq::kRecentFile)), "abc\ndef\n");
  EXPECT_EQ(eval("(kb.predicion, session.current_dialog is kb)"), "(False, True)");
  run("kb.activapredicion('qqqq')\n");  // nothing matches
  EXPECT_EQ(eval("(kb.predicion, kb['listapred'].visible)"), "(False, False)");
}

TEST_F(KeyboardKeys, PaneKeysAndAnEmptyHistory) {
  open();
  // nothing to show: the key grid stays, laid out as it was
  press("KEY_RECORD");
  EXPECT_EQ(eval("(kb.historico, kb['lista'].getSize(), kb['seleccion'].visible, kb['in_green'].visible)"),
            "(False, (400, 200), True, True)");
  EXPECT_EQ(calls(), "['actualizaScrolls']");
  run("kb.limpia()\n");
  EXPECT_EQ(current(), "kbStandIn") << "no question about an empty history";
  // OK in a pane without a current row does nothing and stays in the pane
  run("kb.historico = True\nkb.predicion = True\n");
  press("KEY_OK");
  EXPECT_EQ(eval("(kb.historico, kb.calls)"), "(True, [])");
  // the expanded view comes first
  run("kb.historico = False\nkb.predicion = False\nkb.eninfo = True\n");
  for (const char* call : {"activalista()", "activatexto()", "borra()", "limpia()", "mueveimg(1)", "ponletra(2)"}) {
    run(std::string("kb.eninfo = True\nkb.calls[:] = []\nkb.") + call + "\n");
    EXPECT_EQ(calls(), "['muestrainfo']") << call;
  }
}

TEST_F(KeyboardKeys, ClearingTheHistoryRemovesTheFile) {
  writeBoxFile(kq::kRecentFile, "one\ntwo\n");
  open();
  run("kb.posicion = 53\n");
  press("KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"), "'Really clear the history list?'");
  run("session.current_dialog.cancel()\n");
  advance(0);
  EXPECT_TRUE(std::filesystem::exists(box(kq::kRecentFile)));
  press("KEY_OK");
  run("session.current_dialog.ok()\n");
  advance(0);
  EXPECT_FALSE(std::filesystem::exists(box(kq::kRecentFile)));
  EXPECT_EQ(eval("kb['lista'].list"), "[]");
}

TEST_F(KeyboardKeys, MultiTapLettersOnTheClock) {
  open();
  press("KEY_2");
  EXPECT_EQ(eval("(kb.oculto, kb['key_teclado2'].visible, kb['seleccion'].visible, kb.letraespera)"),
            "(False, True, False, 1)");
  advance(1999);
  EXPECT_EQ(line(), "'\u2022'");
  advance(1);
  EXPECT_EQ(line(), "'2\u2022'");
  advance(4999);
  EXPECT_EQ(eval("kb.oculto"), "False");
  advance(1);
  EXPECT_EQ(eval("(kb.oculto, kb['key_teclado2'].visible, kb['seleccion'].visible)"), "(True, False, True)");

  // two presses give "a", eleven "À", the twelfth is back on the digit
  press("KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "'2a\u2022'");
  press("KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "'2a\u00C0\u2022'");
  press("KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2 KEY_2");
  advance(2000);
  EXPECT_EQ(line(), "'2a\u00C02\u2022'");

  // another key types the pending letter at once; key 0 types it and then "0"
  run("kb['key_texto'].setText(kb.carsep1)\nkb.cursor = 0\n");
  press("KEY_1 KEY_1 KEY_3");
  EXPECT_EQ(line(), "' \u2022'");
  press("KEY_0");
  EXPECT_EQ(eval("(kb['key_texto'].getText(), kb.letraespera, kb.oculto)"), "(' 30\u2022', None, False)");
  advance(4999);
  EXPECT_EQ(eval("kb.oculto"), "False");
  advance(1);
  EXPECT_EQ(eval("kb.oculto"), "True");

  // the same key after its letter went in starts afresh at the digit
  press("KEY_4");
  advance(2000);
  press("KEY_4");
  advance(2000);
  EXPECT_EQ(line(), "' 3044\u2022'");

  // OK while a letter is pending types it; OK with nothing pending keeps the window longer
  press("KEY_5 KEY_5 KEY_OK");
  EXPECT_EQ(line(), "' 3044j\u2022'");
  advance(4000);
  press("KEY_OK");
  advance(4000);
  EXPECT_EQ(eval("(kb.oculto, kb['key_texto'].getText())"), "(False, ' 3044j\u2022')");
  advance(1000);
  EXPECT_EQ(eval("kb.oculto"), "True");

  // moving over the grid while a letter is pending hides the window and drops the letter
  press("KEY_6 KEY_6 KEY_RIGHT");
  advance(10000);
  EXPECT_EQ(eval("(kb.oculto, kb['key_texto'].getText())"), "(True, ' 3044j\u2022')");

  // a keyboard that handed its text over has released its timers: the digit keys still work
  run("kb.timerBlink = None\nkb.timerWindow = None\n");
  press("KEY_7 KEY_7 KEY_8");
  EXPECT_EQ(eval("(kb.oculto, kb.numero, kb['key_texto'].getText())"), "(False, 8, ' 3044jp\u2022')");
}

TEST_F(KeyboardKeys, TypedCharacters) {
  open("'', '0123456789ab'");
  typeCode('a');
  EXPECT_EQ(eval("(kb.entexto, kb['key_texto'].getText())"), "(True, 'a\u2022')");
  // a typed digit is the digit key
  typeCode('7');
  typeCode('7');
  EXPECT_EQ(eval("(kb.numero, kb.letraespera)"), "(7, 2)");
  // a character typed while a letter is pending goes first
  typeCode('b');
  EXPECT_EQ(line(), "'ab\u2022'");
  run("kb.calls[:] = []\n");
  advance(2000);
  EXPECT_EQ(eval("kb.calls"), "[('refused', 'p')]");
  run("kb.validos = None\nkb.calls[:] = []\n");
  typeCode('7');
  typeCode('7');
  advance(2000);
  EXPECT_EQ(line(), "'abp\u2022'");
  // codes that are no text type nothing
  for (int code : {-5, 0x110000, 0xD800, 9, 27, 127}) {
    typeCode(code);
    EXPECT_EQ(line(), "'abp\u2022'") << code;
  }
  // with the expanded view open a typed character only closes it
  run("kb.eninfo = True\n");
  typeCode('z');
  EXPECT_EQ(eval("(kb.eninfo, kb['key_texto'].getText())"), "(False, 'abp\u2022')");
}

TEST_F(KeyboardKeys, OptionsMenuCopyAndPaste) {
  open("'hello'");
  press("KEY_MENU");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), len(session.current_dialog['list'].list))"),
            "('VirtualKeyboard - Options', 12)");
  EXPECT_EQ(eval("session.current_dialog['list'].list[-1]"), "('Copy text to clipboard',)");
  press("KEY_7");  // copy
  EXPECT_EQ(current(), "kbStandIn");
  EXPECT_EQ(kelvo::test::readFile(box(kq::kClipboardFile)), "hello");

  run("kb.cbyel(True)\n");
  press("KEY_MENU");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("[r[0] for r in session.current_dialog['list'].list[10:]]"), "['--', 'Paste text (hello)']");
  press("KEY_8");
  EXPECT_EQ(line(), "'hello\u2022'");
  // the divider does nothing, nor does leaving without a choice
  run("kb.calls[:] = []\nkb.cbmenu(('--', ''))\nkb.cbmenu(None)\n");
  EXPECT_EQ(calls(), "[]");

  // the other entries reach their methods
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"exit", "[('Exit', True)]"},  {"save", "['keygreen']"}, {"clear", "['keyyellow']"},
      {"info", "['muestrainfo']"}, {"his", "['actualizaScrolls']"}, {"ch1", "[('ponayuda', 60)]"},
      {"ch2", "[('ponayuda', 61)]"}};
  for (const auto& [value, want] : entries) {
    run("kb.eninfo = False\nkb.calls[:] = []\nkb.cbmenu(('x', '" + value + "'))\n");
    EXPECT_EQ(calls(), want) << value;
  }
  // the menu closes the expanded view before it opens
  run("kb.eninfo = True\nkb.calls[:] = []\n");
  press("KEY_MENU");
  EXPECT_EQ(eval("(kb.eninfo, kb.calls)"), "(False, ['muestrainfo'])");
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
  ASSERT_EQ(current(), "kbStandIn");
  // the bound falls inside a character, which is left out
  const std::string whole = std::to_string(kq::kClipboardLineLimit / 3);
  EXPECT_EQ(eval("(kb['key_texto'].getText().count('\u20AC'), len(kb['key_texto'].getText()))"),
            "(" + whole + ", " + std::to_string(kq::kClipboardLineLimit / 3 + 1) + ")");
  EXPECT_TRUE(log.contains("longer than")) << testing::PrintToString(log.lines);
}

TEST_F(KeyboardKeys, RecoveryOfTheInitialText) {
  open("'start'");
  run("kb['key_texto'].setText('x\u2022')\nkb.cursor = 1\nkb.cbmenu(('r', 'reco'))\n");
  advance(0);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'Recovery the initial text?\\nAll changes will be lost!'");
  run("session.current_dialog.cancel()\n");
  advance(0);
  EXPECT_EQ(line(), "'x\u2022'");
  run("kb.cbmenu(('r', 'reco'))\n");
  advance(0);
  run("session.current_dialog.ok()\n");
  advance(0);
  EXPECT_EQ(eval("(kb['key_texto'].getText(), kb.cursor)"), "('start\u2022', 5)");
}

TEST_F(KeyboardKeys, TextSizeAndHelp) {
  open();
  auto font = [this] {
    py::object label = py::eval("kb['key_texto']", py::module_::import("builtins").attr("__dict__"));
    auto* widget = dynamic_cast<e2::eLabel*>(label.cast<e2::Label&>().instance());
    return eval("kb.valorfuente") + " " + (widget ? widget->font().face + ";" + std::to_string(widget->font().size) : "none");
  };
  EXPECT_EQ(font(), "19 Console;19");
  press("KEY_FASTFORWARD KEY_FASTFORWARD");
  EXPECT_EQ(font(), "21 Console;21");
  EXPECT_EQ(calls(), "[]") << "the help line is left alone";
  press("KEY_REWIND");
  EXPECT_EQ(font(), "20 Console;20");
  run("kb.cambiafuente(-100)\n");
  EXPECT_EQ(font(), "8 Console;8");
  run("kb.cambiafuente(1000)\n");
  EXPECT_EQ(font(), "96 Console;96");
  // a size the text line does not take leaves the size as it was
  run("kb['key_texto'] = __import__('Components.Label', fromlist=['Label']).Label()\nkb.cambiafuente(-2)\n");
  EXPECT_EQ(eval("kb.valorfuente"), "96");

  run("kb.cbmenu(('h', 'help'))\n");
  advance(0);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog.type, session.current_dialog.getTitle())"),
            "(1, 'kelvoTeam :: VirtualKeyboard :: Hotkeys help')");
  EXPECT_EQ(eval("session.current_dialog['text'].getText().split('\\n')[4]"), "'[CH-]: Move cursor to left'");
  run("session.current_dialog.close()\n");
  advance(0);

  // in the keyboard's own language
  e2::i18n::setLanguage("es_ES");
  run("kb.cbmenu(('h', 'help'))\n");
  advance(0);
  EXPECT_EQ(eval("(session.current_dialog.getTitle(), session.current_dialog['text'].getText().split('\\n')[0])"),
            "('kelvoTeam :: Teclado virtual :: Ayuda de teclas', '[Rojo]: Retroceso (borra el car\u00e1cter de la "
            "izquierda)')");
  e2::i18n::setLanguage("en_GB");
}

}  // namespace
