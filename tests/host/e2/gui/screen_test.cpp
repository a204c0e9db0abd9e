#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/unicode.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;

// A plug-in's screen as other parties write them: a label, an action map, hooks that note what
// happens, and a close with a value.
constexpr const char* kPluginScreen = R"PY(
import builtins
from Screens.Screen import Screen
from Components.Label import Label
from Components.ActionMap import ActionMap, NumberActionMap, HelpableActionMap
from Components.Sources.StaticText import StaticText
from Components.MenuList import MenuList

log = builtins.__dict__.setdefault('screen_log', [])

class Probe(Screen):
    skin = """<screen name="ProbeScreen" position="center,center" size="400,200" title="Probe">
        <widget name="label" position="10,10" size="380,40" font="Regular;20" />
        <widget source="caption" render="Label" position="10,60" size="380,30" />
        <eLabel text="static" position="10,100" size="100,30" />
        <widget name="choices" position="10,140" size="380,60" itemHeight="20" />
    </screen>"""

    def __init__(self, session, tag, answer=None):
        Screen.__init__(self, session)
        self.tag = tag
        self.answer = answer
        self["label"] = Label("hello " + tag)
        self["caption"] = StaticText("caption " + tag)
        self["choices"] = MenuList([("first", 1), ("second", 2)])
        self["actions"] = ActionMap(["OkCancelActions", "DirectionActions"],
                                    {"ok": self.ok, "cancel": self.close, "down": self["choices"].down}, -1)
        self["digits"] = NumberActionMap(["NumberActions"], {"1": self.digit})
        self["help"] = HelpableActionMap(self, "ColorActions", {"red": (self.red, "Says red")}, -2)
        assert isinstance(self["digits"], ActionMap) and isinstance(self["help"], ActionMap)
        for hook in ("onShow", "onHide", "onClose", "onLayoutFinish", "onExecBegin", "onFirstExecBegin"):
            getattr(self, hook).append(lambda hook=hook: log.append("%s %s" % (self.tag, hook)))

    def ok(self):
        self.close(self.answer, self.tag, self["choices"].getCurrent()[1])

    def red(self):
        self["label"].setText("red")

    def digit(self, number):
        self["label"].setText("digit %d" % number)
)PY";

// A C++ screen of the kind the typed kit serves: its components are handles it keeps, its keys
// go to member functions, it closes with values; it notes what it saw as it was made.
class Counter : public e2::Screen {
 public:
  Counter(e2::Session& session, std::string title, bool fail = false) : Screen(session) {
    if (fail) throw std::runtime_error("not made");
    const auto& below = session.currentDialog();
    belowShown = below && e2::python::object(below).cast<e2::Screen&>().shown();
    label = add<e2::Label>("label", std::move(title));
    auto keys = add<e2::ActionMap>("actions", std::vector<std::string>{"OkCancelActions"});
    keys->setAction("ok", whileAlive([this] { count(); }));
    keys->setAction("cancel", whileAlive([this] { close(e2::python::ref(py::make_tuple(true, count_, py::none()))); }));
  }
  void count() { label->setText(std::to_string(++count_)); }

  bool belowShown = true;
  std::shared_ptr<e2::Label> label;

 private:
  int count_ = 0;
};

py::object bindCounter() {
  py::module_ scope = py::module_::import("__main__");
  return e2::python::bindOnce<Counter>(scope, [](py::module_& m) {
    py::class_<Counter, e2::Screen>(m, "Counter");
  });
}

class ScreenTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    writeBoxFile("/usr/lib/enigma2/python/probe_screens.py", kPluginScreen);
    writeBoxFile("/etc/keymap.xml",
                 "<keymap><map context=\"OkCancelActions\"><key id=\"KEY_OK\" mapto=\"ok\" flags=\"m\"/>"
                 "<key id=\"KEY_EXIT\" mapto=\"cancel\" flags=\"m\"/></map>"
                 "<map context=\"NumberActions\"><key id=\"KEY_1\" mapto=\"1\" flags=\"m\"/></map>"
                 "<map context=\"ColorActions\"><key id=\"KEY_RED\" mapto=\"red\" flags=\"m\"/></map>"
                 "<map context=\"DirectionActions\"><key id=\"KEY_DOWN\" mapto=\"down\" flags=\"m\"/></map></keymap>");
    e2::keymaps().clear();
    e2::readKeymap(box("/etc/keymap.xml"));
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
    probe = e2::python::importModule("probe_screens").attr("Probe");
  }
  void TearDown() override {
    session->clear();
    session.reset();
    probe = py::object();
    e2::ActionDispatcher::instance().clear();
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('screen_log', None)\n");
    e2::keymaps().clear();
    BoxTest::TearDown();
  }
  py::object sessionObject() { return py::reinterpret_borrow<py::object>(session->pythonObject().get()); }
  std::vector<std::string> takeLog() {
    py::list log = py::module_::import("builtins").attr("screen_log");
    std::vector<std::string> out;
    for (auto l : log) out.push_back(py::str(l));
    log.attr("clear")();
    return out;
  }
  void press(const char* key) {
    int code = *e2::keyCode(key);
    e2::ActionDispatcher::instance().keyPressed(code, 0);
    advance(0);
    e2::ActionDispatcher::instance().keyPressed(code, 1);
    advance(0);
  }

  std::unique_ptr<e2::Session> session;
  py::object probe;
};

TEST_F(ScreenTest, PythonScreenOpenedFromCppIsDrivenByKeysAndClosesWithItsValue) {
  py::list answers;
  auto callback = py::cpp_function([answers](py::args args) mutable { answers.append(args); });
  using namespace pybind11::literals;
  py::object dlg = sessionObject().attr("openWithCallback")(callback, probe, "A", "answer"_a = 42);
  EXPECT_EQ(py::repr(dlg).cast<std::string>(), "<probe_screens.Probe object>");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"A onLayoutFinish", "A onFirstExecBegin", "A onExecBegin", "A onShow"}));
  EXPECT_EQ(e2::renderStack(*session),
            "== probe_screens.Probe [ProbeScreen] \"Probe\"\n"
            "   label eLabel @10,10 380x40: \"hello A\"\n"
            "   caption eLabel @10,60 380x30: \"caption A\"\n"
            "   - eLabel @10,100 100x30: \"static\"\n"
            "   choices eListbox @10,140 380x60: 2 rows, selected 0\n"
            "      > first\n"
            "        second\n");
  EXPECT_EQ(session->screens().front()->instance().position(), (e2::ePoint{440, 260}));

  press("KEY_1");
  EXPECT_EQ(dlg.attr("__getitem__")("label").attr("getText")().cast<std::string>(), "digit 1");
  press("KEY_RED");
  EXPECT_EQ(dlg.attr("__getitem__")("label").attr("getText")().cast<std::string>(), "red");
  press("KEY_DOWN");
  EXPECT_NE(e2::renderStack(*session).find("      > second\n"), std::string::npos);
  press("KEY_OK");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"A onHide", "A onClose"}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(py::repr(answers[0]).cast<std::string>(), "(42, 'A', 2)");
  EXPECT_FALSE(session->currentDialog());
  // Keys go nowhere once the screen is gone.
  EXPECT_FALSE(e2::ActionDispatcher::instance().keyPressed(*e2::keyCode("KEY_OK"), 0));
}

TEST_F(ScreenTest, StackedScreensHideShowAndCallBackInOrder) {
  py::module_::import("builtins").attr("session") = sessionObject();
  e2::python::exec(R"PY(
import builtins
from probe_screens import Probe, log
def reopen(*values):
    log.append('callback %r' % (values,))
    builtins.third = builtins.session.open(Probe, 'C')
builtins.first = builtins.session.open(Probe, 'A')
log.clear()
builtins.second = builtins.session.openWithCallback(reopen, Probe, 'B', answer='b')
)PY");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"A onHide", "B onLayoutFinish", "B onFirstExecBegin", "B onExecBegin",
                                                 "B onShow"}));
  ASSERT_EQ(session->dialogStack().size(), 1u);
  press("KEY_OK");  // B closes; A comes back before the callback, which opens C over A
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"B onHide", "B onClose", "A onExecBegin", "A onShow",
                                                 "callback ('b', 'B', 1)", "A onHide", "C onLayoutFinish",
                                                 "C onFirstExecBegin", "C onExecBegin", "C onShow"}));
  press("KEY_EXIT");  // cancel closes C without values; A shows again
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"C onHide", "C onClose", "A onExecBegin", "A onShow"}));
  e2::python::exec("import builtins\nfor n in ('first', 'second', 'third', 'session'): builtins.__dict__.pop(n, None)\n");
}

// C++ opens a C++ screen with C++ arguments and a typed answer: the dialog below leaves before
// the screen is made, the screen's components are its own handles, its keys reach its members,
// and what it closes with comes back as values; a screen that cannot be made brings the one
// below back. A Python screen opened from C++ answers the same way.
TEST_F(ScreenTest, CppScreensOpenWithCppArgumentsAndAnswerTyped) {
  bindCounter();
  sessionObject().attr("open")(probe, "below");
  takeLog();
  std::vector<std::string> answers;
  auto note = [&](const e2::CloseValues& v) {
    answers.push_back(std::to_string(v.size()) + " " + (v.truth(0) ? "yes" : "no") + " " +
                      std::to_string(v.number(1).value_or(-1)) + " " + v.text(2).value_or("none"));
  };
  Counter& counter = session->openWithCallback<Counter>(note, "counting");
  EXPECT_FALSE(counter.belowShown);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"below onHide"}));
  EXPECT_TRUE(session->currentDialog().is(e2::python::ref(py::cast(&counter, py::return_value_policy::reference))));
  EXPECT_EQ(counter.label->getText(), "counting");
  EXPECT_TRUE(counter.label->instance() == nullptr);  // no skin places it
  press("KEY_OK");
  press("KEY_OK");
  EXPECT_EQ(counter.label->getText(), "2");
  press("KEY_EXIT");
  EXPECT_EQ(answers, (std::vector<std::string>{"3 yes 2 none"}));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"below onExecBegin", "below onShow"}));

  EXPECT_THROW(session->open<Counter>("broken", true), std::runtime_error);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"below onHide", "below onExecBegin", "below onShow"}));
  EXPECT_EQ(e2::python::object(session->currentDialog()).attr("tag").cast<std::string>(), "below");

  using namespace pybind11::literals;
  session->open(e2::python::ref(probe), e2::python::ref(py::make_tuple("above")),
                e2::python::ref(py::dict("answer"_a = "fine")), note);
  press("KEY_OK");
  EXPECT_EQ(answers.back(), "3 yes -1 1");  // ('fine', 'above', 1)
}

// A handler a screen gave away does nothing once the screen has gone.
TEST_F(ScreenTest, HandlersGivenAwayDieWithTheScreen) {
  bindCounter();
  Counter& counter = session->open<Counter>("gone");
  auto keys = e2::python::object(counter.item("actions")).cast<std::shared_ptr<e2::ActionMap>>();
  press("KEY_EXIT");
  EXPECT_FALSE(session->currentDialog());
  EXPECT_TRUE(keys->action("OkCancelActions", "ok"));  // the map still takes the key, but nothing runs
}

TEST_F(ScreenTest, InstantiatedDialogIsLaidOutAndMissingNamesRaise) {
  py::object dlg = sessionObject().attr("instantiateDialog")(probe, "D");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"D onLayoutFinish"}));
  EXPECT_FALSE(dlg.attr("shown").cast<bool>());
  EXPECT_EQ(dlg.attr("instance").attr("size")().attr("width")().cast<int>(), 400);
  EXPECT_EQ(py::repr(dlg.attr("skinAttributes")).cast<std::string>(),
            "[('position', 'center,center'), ('size', '400,200'), ('title', 'Probe')]");
  e2::python::exec(R"PY(
from enigma import getDesktop
assert getDesktop(0).size().width() == 1280 and getDesktop(0).size().height() == 720
import probe_screens
from Screens.Screen import Screen
class Bare(Screen):
    pass
)PY");
  try {
    dlg.attr("__getitem__")("nothing");
    FAIL() << "a missing name must raise";
  } catch (py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_KeyError));
  }
  sessionObject().attr("deleteDialog")(dlg);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"D onClose"}));
}

// A plain list on a screen that maps only OK and EXIT (a MenuList, or a List source the skin
// shows in a Listbox): the shown list moves by the list keys (the key map's "ListboxActions"), a
// key the screen maps itself is the screen's alone, a hidden list stays, and once the screen is
// gone the keys go nowhere.
TEST_F(ScreenTest, AShownListTakesTheListKeysItsScreenLeaves) {
  writeBoxFile("/etc/listkeys.xml", R"(<keymap><map context="ListboxActions">
    <key id="KEY_UP" mapto="moveUp" flags="mr"/><key id="KEY_DOWN" mapto="moveDown" flags="mr"/>
    <key id="KEY_HOME" mapto="moveTop" flags="mr"/><key id="KEY_END" mapto="moveEnd" flags="mr"/>
    <key id="KEY_LEFT" mapto="pageUp" flags="mr"/><key id="KEY_RIGHT" mapto="pageDown" flags="mr"/>
  </map></keymap>)");
  ASSERT_TRUE(e2::readKeymap(box("/etc/listkeys.xml")).ok);
  e2::python::exec(R"PY(
import builtins
from Screens.Screen import Screen
from Components.ActionMap import ActionMap
from Components.MenuList import MenuList
from Components.Sources.List import List

class Rows(Screen):
    skin = """<screen name="RowsProbe" position="0,0" size="400,200" title="Rows">
        <widget name="hidden" position="0,0" size="200,100" itemHeight="20" />
        <widget name="rows" position="200,0" size="200,100" itemHeight="20" />
    </screen>"""

    def __init__(self, session, ownDown):
        Screen.__init__(self, session)
        self["hidden"] = MenuList([str(i) for i in range(12)])
        self.makeRows([str(i) for i in range(12)])
        actions = {"cancel": self.close}
        if ownDown:
            actions["down"] = lambda: builtins.screen_log.append("own down")
        self["actions"] = ActionMap(["OkCancelActions", "DirectionActions"], actions)
        self.onLayoutFinish.append(self["hidden"].hide)

    def makeRows(self, rows):
        self["rows"] = MenuList(rows)

    def selected(self):
        return self["rows"].getSelectedIndex()

class SourceRows(Rows):
    skin = """<screen name="SourceRowsProbe" position="0,0" size="400,200" title="Rows">
        <widget name="hidden" position="0,0" size="200,100" itemHeight="20" />
        <widget source="rows" render="Listbox" position="200,0" size="200,100" itemHeight="20" />
    </screen>"""

    def makeRows(self, rows):
        self["rows"] = List(rows)

    def selected(self):
        return self["rows"].getIndex()

builtins.rowScreens = (Rows, SourceRows)
)PY");
  py::tuple screens = py::module_::import("builtins").attr("rowScreens");
  py::module_::import("builtins").attr("__delattr__")("rowScreens");
  struct Case {
    bool ownDown;
    std::vector<std::string> keys;
    int selected;
  };
  const Case cases[] = {
      {false, {"KEY_DOWN", "KEY_DOWN"}, 2},
      {false, {"KEY_RIGHT", "KEY_RIGHT", "KEY_UP"}, 9},  // pages of five rows
      {false, {"KEY_END", "KEY_LEFT"}, 6},
      {false, {"KEY_END", "KEY_HOME", "KEY_DOWN"}, 1},
      {true, {"KEY_DOWN", "KEY_DOWN", "KEY_END", "KEY_UP"}, 10},
  };
  for (auto rowsScreen : screens) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << py::str(rowsScreen) << ", own down " << c.ownDown << ", "
                                      << testing::PrintToString(c.keys));
      py::object dlg = sessionObject().attr("open")(rowsScreen, c.ownDown);
      for (const auto& key : c.keys) press(key.c_str());
      EXPECT_EQ(dlg.attr("selected")().cast<int>(), c.selected);
      EXPECT_EQ(dlg["hidden"].attr("getSelectedIndex")().cast<int>(), 0);
      EXPECT_EQ(takeLog(), std::vector<std::string>(c.ownDown ? 2 : 0, "own down"));
      press("KEY_EXIT");
      EXPECT_FALSE(session->currentDialog());
    }
  }
  EXPECT_FALSE(e2::ActionDispatcher::instance().keyPressed(*e2::keyCode("KEY_DOWN"), 0));
}

}  // namespace

namespace {

// A pop-up a screen instantiates and shows itself is drawn over the stack until it is deleted.
TEST_F(ScreenTest, ShownPopUpsAreRenderedOnTop) {
  py::object below = sessionObject().attr("open")(probe, "E");
  py::object popup = sessionObject().attr("instantiateDialog")(probe, "P");
  auto order = [&] {
    const std::string out = e2::renderStack(*session);
    return std::make_pair(out.find("hello E"), out.find("hello P"));
  };
  EXPECT_EQ(order().second, std::string::npos);  // not shown yet
  popup.attr("show")();
  auto [e, p] = order();
  ASSERT_NE(p, std::string::npos);
  EXPECT_LT(e, p);
  sessionObject().attr("deleteDialog")(popup);
  EXPECT_EQ(order().second, std::string::npos);
  takeLog();
}

// What a terminal shows: titles, labels and rows escaped; with a bound on the lines, the long
// list is a window around its selection, cut at the width, and the rest of the screen stays.
TEST_F(ScreenTest, TheStackForATerminalIsEscapedAndFitsItsLines) {
  py::object dlg = sessionObject().attr("open")(probe, "\x1b]0;owned\x07");
  py::list rows;
  for (int i = 0; i < 200; ++i) {
    rows.append(py::make_tuple(i == 120 ? "row 120 \x1b[31m" + std::string(80, 'x') : "row " + std::to_string(i), i));
  }
  py::object choices = dlg.attr("__getitem__")("choices");
  choices.attr("setList")(rows);
  choices.attr("moveToIndex")(120);
  const std::string whole = e2::renderStackForTerminal(*session);
  EXPECT_EQ(whole.find('\x1b'), std::string::npos);
  EXPECT_NE(whole.find("\"hello \\x1b]0;owned\\x07\""), std::string::npos) << whole;
  EXPECT_NE(whole.find("      > row 120 \\x1b[31mxxx"), std::string::npos) << whole;
  EXPECT_NE(whole.find("        row 199\n"), std::string::npos);
  EXPECT_EQ(e2::renderStack(*session).find("\\x1b"), std::string::npos);  // the stack itself is as it is

  const std::string fitted = e2::renderStackForTerminal(*session, {.lines = 12, .columns = 80});
  EXPECT_EQ(fitted,
            "== probe_screens.Probe [ProbeScreen] \"Probe\"\n"
            "   label eLabel @10,10 380x40: \"hello \\x1b]0;owned\\x07\"\n"
            "   caption eLabel @10,60 380x30: \"caption \\x1b]0;owned\\x07\"\n"
            "   - eLabel @10,100 100x30: \"static\"\n"
            "   choices eListbox @10,140 380x60: 200 rows, selected 120\n"
            "      (118 rows above)\n"
            "        row 118\n"
            "        row 119\n"
            "      > row 120 \\x1b[31m" + std::string(55, 'x') + "\u2026\n"
            "        row 121\n"
            "        row 122\n"
            "      (77 rows below)\n");
  // On a narrow terminal the long lines wrap: they take more of the lines, the list less.
  const std::string narrow = e2::renderStackForTerminal(*session, {.lines = 12, .columns = 40});
  std::size_t lines = 0;
  for (std::size_t at = 0; at < narrow.size();) {
    const std::size_t end = narrow.find('\n', at);
    lines += std::max<std::size_t>(1, (e2::text::len(narrow.substr(at, end - at)) + 39) / 40);
    at = end + 1;
  }
  EXPECT_EQ(lines, 12u) << narrow;
  EXPECT_NE(narrow.find("\n      > row 120 \\x1b[31mxxxxxxxxxxxxxxx\u2026\n"), std::string::npos) << narrow;
  // A widget that shows nothing is left out of the fitted view, not of the whole one.
  dlg.attr("__getitem__")("label").attr("setText")("  ");
  EXPECT_EQ(e2::renderStackForTerminal(*session, {.lines = 12, .columns = 80}).find("   label eLabel"), std::string::npos);
  EXPECT_NE(e2::renderStackForTerminal(*session).find("   label eLabel @10,10 380x40: \"  \"\n"), std::string::npos);
  takeLog();
}

TEST(ListWindow, AWindowAroundTheSelectionWithTheRowsLeftOutCounted) {
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) rows.push_back("r" + std::to_string(i));
  struct Case {
    std::size_t rows;
    int selected;
    std::size_t height;
    std::vector<std::string> lines;
  } cases[] = {
      {10, 3, 20, rows},
      {10, 3, 10, rows},
      {0, -1, 5, {}},
      {10, 0, 5, {"r0", "r1", "r2", "r3", "      (6 rows below)"}},
      {10, 9, 5, {"      (6 rows above)", "r6", "r7", "r8", "r9"}},
      {10, 5, 5, {"      (4 rows above)", "r4", "r5", "r6", "      (3 rows below)"}},
      {10, 5, 6, {"      (4 rows above)", "r4", "r5", "r6", "r7", "      (2 rows below)"}},
      {5, 2, 4, {"      (2 rows above)", "r2", "r3", "      (1 row below)"}},
      // None selected (or a selection past the rows): from the top.
      {10, -1, 3, {"r0", "r1", "      (8 rows below)"}},
      {10, 99, 3, {"r0", "r1", "      (8 rows below)"}},
      // Below three lines there is no room to count: the selected row, and one beside it.
      {10, 9, 2, {"r8", "r9"}},
      {10, 7, 1, {"r7"}},
      {10, 7, 0, {"r7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, selected " << c.selected << ", height " << c.height);
    const std::vector<std::string> some(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.rows));
    EXPECT_EQ(e2::listWindow(some, c.selected, c.height), c.lines);
  }
}

// The window animation the next windows get: a number, or a text holding one.
TEST_F(ScreenTest, CurrentWindowAnimation) {
  e2::python::exec("from enigma import setAnimation_current\nsetAnimation_current(6)\n");
  EXPECT_EQ(e2::skin::windowAnimation(), 6);
  e2::python::exec("from enigma import setAnimation_current\nsetAnimation_current('2')\n");
  EXPECT_EQ(e2::skin::windowAnimation(), 2);
  EXPECT_THROW(e2::python::exec("from enigma import setAnimation_current\nsetAnimation_current('fast')\n"),
               std::exception);
  EXPECT_EQ(e2::skin::windowAnimation(), 2);
  e2::skin::setWindowAnimation(0);
}

// The front display: each dialog's summary screen, its skin screen of the front display (id="1"),
// the summaries following the dialog stack.
constexpr const char* kSummaries = R"PY(
from Screens.Screen import Screen
from probe_screens import Probe

class LcdProbe(Screen):
    skin = """<screen name="LcdProbe" position="0,0" size="100,20">
        <widget source="parent.caption" render="Label" position="0,0" size="100,20" />
    </screen>"""
    def __init__(self, session, parent):
        Screen.__init__(self, session, parent=parent)

class OwnSummary(Probe):
    def createSummary(self):
        return LcdProbe

class BrokenSummary(Probe):
    def createSummary(self):
        raise RuntimeError("no display today")
)PY";

TEST_F(ScreenTest, EachDialogShowsItsSummaryOnTheFrontDisplay) {
  writeBoxFile("/usr/share/enigma2/lcd.xml", R"(<skin>
      <screen name="Probe_summary" id="1" position="0,0" size="400,240">
        <widget source="parent.caption" render="Label" position="0,0" size="400,40" />
        <widget source="parent.Title" render="Label" position="0,40" size="400,40" />
      </screen>
      <screen name="Probe_summary" id="2" position="0,0" size="10,10" />
    </skin>)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/lcd.xml").string()));
  writeBoxFile("/usr/lib/enigma2/python/probe_summaries.py", kSummaries);
  py::module_ summaries = e2::python::importModule("probe_summaries");
  const std::string nothing = "front display:\n(nothing shown)\n";
  EXPECT_EQ(e2::renderFrontDisplay(*session), nothing);

  // The skin's front-display screen for the probe, laid out on the front display.
  py::object a = sessionObject().attr("open")(probe, "A");
  const std::string summaryA =
      "front display:\n"
      "== Screens.SimpleSummary.SimpleSummary [Probe_summary] \"\"\n"
      "   parent.caption eLabel @0,0 400x40: \"caption A\"\n"
      "   parent.Title eLabel @0,40 400x40: \"Probe\"\n";
  EXPECT_EQ(e2::renderFrontDisplay(*session), summaryA);
  py::object summary = sessionObject().attr("summary");
  EXPECT_TRUE(py::object(summary.attr("parent")).is(a));
  EXPECT_EQ(py::repr(summary.attr("skinName")).cast<std::string>(), "['Probe_summary', 'SimpleSummary']");
  // The front display's screens are no screens of the television.
  EXPECT_FALSE(e2::skin::findScreen({"Probe_summary"}));

  // A dialog's own summary class, with the dialog as its parent; the one below comes back when
  // it closes.
  py::object own = sessionObject().attr("open")(summaries.attr("OwnSummary"), "B");
  EXPECT_EQ(e2::renderFrontDisplay(*session),
            "front display:\n"
            "== probe_summaries.LcdProbe [LcdProbe] \"\"\n"
            "   parent.caption eLabel @0,0 100x20: \"caption B\"\n");
  EXPECT_TRUE(py::object(sessionObject().attr("summary").attr("parent")).is(own));
  press("KEY_EXIT");
  EXPECT_EQ(e2::renderFrontDisplay(*session), summaryA);
  EXPECT_TRUE(py::object(sessionObject().attr("summary")).is(summary));

  // A summary that cannot be made leaves the front display empty for its dialog, which opens
  // all the same; the summaries below stay in their places.
  kelvo::test::LogCapture log;
  sessionObject().attr("open")(summaries.attr("BrokenSummary"), "C");
  EXPECT_EQ(e2::renderFrontDisplay(*session), nothing);
  EXPECT_TRUE(log.contains("no display today"));
  EXPECT_NE(e2::renderStack(*session).find("hello C"), std::string::npos);
  sessionObject().attr("open")(probe, "D");
  EXPECT_NE(e2::renderFrontDisplay(*session).find("caption D"), std::string::npos);
  press("KEY_EXIT");
  EXPECT_EQ(e2::renderFrontDisplay(*session), nothing);
  press("KEY_EXIT");
  EXPECT_EQ(e2::renderFrontDisplay(*session), summaryA);

  // The title follows the dialog's; the summaries close with the session.
  a.attr("setTitle")("Renamed");
  EXPECT_NE(e2::renderFrontDisplay(*session).find("\"Renamed\""), std::string::npos);
  session->clear();
  EXPECT_FALSE(summary.attr("shown").cast<bool>());
  EXPECT_TRUE(summary.attr("parent").is_none());
  EXPECT_EQ(e2::renderFrontDisplay(*session), nothing);
  takeLog();
}

}  // namespace
