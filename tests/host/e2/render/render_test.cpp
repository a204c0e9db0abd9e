#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boxtest.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

// Another party's converter: its source's text upper-cased, the argument appended. Every
// instance is noted (weakly) so that a test sees when it is freed.
constexpr const char* kUpper = R"PY(
import builtins, weakref
from Components.Converter.Converter import Converter
from Components.Element import cached

made = builtins.__dict__.setdefault('render_made', [])

class Upper(Converter):
    def __init__(self, arg):
        Converter.__init__(self, arg)
        self.computed = 0
        made.append(weakref.ref(self))

    @cached
    def getText(self):
        self.computed += 1
        return self.source.text.upper() + self.converter_arguments

    text = property(getText)
)PY";

// Polling converters: the Python mix-in, and a Python subclass of the C++ one. Each shows its
// source's text and how many polls it saw.
constexpr const char* kTicks = R"PY(
import builtins, weakref
from Components.Converter.Converter import Converter
from Components.Converter.Poll import Poll

made = builtins.__dict__.setdefault('render_made', [])

class Ticks(Poll, Converter):
    def __init__(self, arg):
        Converter.__init__(self, arg)
        Poll.__init__(self)
        self.polls = 0
        self.poll_interval = int(arg)
        self.poll_enabled = True
        made.append(weakref.ref(self))

    def changed(self, what):
        if what[0] == self.CHANGED_POLL:
            self.polls += 1
        Converter.changed(self, what)

    text = property(lambda self: "%s %d" % (self.source.text, self.polls))
)PY";

constexpr const char* kCppTicks = R"PY(
import builtins, weakref
from Components.Converter.Poll import PollConverter

made = builtins.__dict__.setdefault('render_made', [])

class CppTicks(PollConverter):
    def __init__(self, arg):
        PollConverter.__init__(self, arg)
        self.polls = 0
        self.poll_interval = int(arg)
        self.poll_enabled = True
        made.append(weakref.ref(self))

    def poll(self):
        self.polls += 1
        PollConverter.poll(self)

    text = property(lambda self: "%s %d" % (self.source.text, self.polls))
)PY";

// Another party's renderer: a label prefixed with its skin attribute "tag", which it takes out
// of the attributes before the base applies the rest.
constexpr const char* kTagged = R"PY(
from Components.Renderer.Renderer import Renderer
from enigma import eLabel

class Tagged(Renderer):
    GUI_WIDGET = eLabel

    def __init__(self):
        Renderer.__init__(self)
        self.tag = "?"
        self.created = 0

    def applySkin(self, desktop, parent):
        rest = []
        for (name, value) in self.skinAttributes:
            if name == "tag":
                self.tag = value
            else:
                rest.append((name, value))
        self.skinAttributes = rest
        return Renderer.applySkin(self, desktop, parent)

    def postWidgetCreate(self, instance):
        self.created += 1
        Renderer.postWidgetCreate(self, instance)

    def changed(self, what):
        if self.instance:
            self.instance.setText(self.tag + self.source.text)
)PY";

// A screen whose skin a test gives; its sources are made by the test.
constexpr const char* kScreens = R"PY(
from Screens.Screen import Screen

class Probe(Screen):
    def __init__(self, session, skin, items):
        Screen.__init__(self, session)
        self.skin = skin
        for name, item in items.items():
            self[name] = item
)PY";

class RenderTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    writeBoxFile("/usr/lib/enigma2/python/Components/Converter/Upper.py", kUpper);
    writeBoxFile("/usr/lib/enigma2/python/Components/Converter/Ticks.py", kTicks);
    writeBoxFile("/usr/lib/enigma2/python/Components/Converter/CppTicks.py", kCppTicks);
    writeBoxFile("/usr/lib/enigma2/python/Components/Converter/Empty.py", "x = 1\n");
    writeBoxFile("/usr/lib/enigma2/python/Components/Renderer/Tagged.py", kTagged);
    writeBoxFile("/usr/lib/enigma2/python/render_screens.py", kScreens);
    // A published package imported again keeps the folder of the root it was first imported
    // under: import them now and let the root change move them to this test's root.
    e2::python::importModule("Components.Converter");
    e2::python::importModule("Components.Renderer");
    e2::python::boxRootChanged();
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
  }
  void TearDown() override {
    session->clear();
    session.reset();
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('render_made', None)\n");
    BoxTest::TearDown();
  }

  py::object sessionObject() { return py::reinterpret_borrow<py::object>(session->pythonObject().get()); }
  // Opens a Probe screen with the given widgets in its skin and the given items.
  py::object open(const std::string& widgets, py::dict items) {
    std::string skin = "<screen name=\"Probe\" position=\"0,0\" size=\"400,300\" title=\"P\">" + widgets + "</screen>";
    py::object probe = e2::python::importModule("render_screens").attr("Probe");
    return sessionObject().attr("open")(probe, skin, items);
  }
  static py::object staticText(const char* text) {
    return py::module_::import("Components.Sources.StaticText").attr("StaticText")(text);
  }
  // The lines of the rendered stack after the screen's header.
  std::string shown() {
    std::string out = e2::renderStack(*session);
    return out.substr(out.find('\n') + 1);
  }
  // How many converters noted in render_made are still alive.
  int aliveConverters() {
    int alive = 0;
    for (auto r : py::list(py::module_::import("builtins").attr("render_made"))) alive += !r().is_none();
    return alive;
  }

  std::unique_ptr<e2::Session> session;
};

TEST_F(RenderTest, PythonConvertersAndRendererFollowTheSource) {
  py::object title = staticText("hello");
  py::object holder = py::module_::import("types").attr("SimpleNamespace")();
  holder.attr("inner") = staticText("deep");
  py::dict items;
  items["title"] = title;
  items["holder"] = holder;
  py::object dlg = open(
      R"(<widget source="title" render="Tagged" tag="&gt; " position="0,0" size="400,30" font="Regular;20">
           <convert type="Upper">!</convert></widget>
         <widget source="title" render="Label" name="twice" position="0,30" size="400,30">
           <convert type="Upper">a</convert><convert type="Upper">b</convert></widget>
         <widget source="holder.inner" render="Label" position="0,60" size="400,30"/>
         <widget source="title" render="FixedLabel" text="fixed" position="0,90" size="400,30"/>)",
      items);
  EXPECT_EQ(shown(),
            "   title eLabel @0,0 400x30: \"> HELLO!\"\n"
            "   twice eLabel @0,30 400x30: \"HELLOAb\"\n"
            "   holder.inner eLabel @0,60 400x30: \"deep\"\n"
            "   title eLabel @0,90 400x30: \"fixed\"\n");

  title.attr("setText")("bye");
  holder.attr("inner").attr("text") = "deeper";
  EXPECT_EQ(shown(),
            "   title eLabel @0,0 400x30: \"> BYE!\"\n"
            "   twice eLabel @0,30 400x30: \"BYEAb\"\n"
            "   holder.inner eLabel @0,60 400x30: \"deeper\"\n"
            "   title eLabel @0,90 400x30: \"fixed\"\n");

  // The Tagged renderer's widget was made once, took its tag out of the attributes and got the
  // font of the rest.
  py::list downstream = title.attr("downstream_elements");
  ASSERT_EQ(downstream.size(), 3u);  // the first Upper of each chain, the FixedLabel
  py::object tagged = downstream[0].attr("master");
  EXPECT_EQ(tagged.attr("created").cast<int>(), 1);
  EXPECT_EQ(py::repr(tagged.attr("skinAttributes")).cast<std::string>(),
            "[('position', '0,0'), ('size', '400,30'), ('font', 'Regular;20')]");
  (void)dlg;
}

TEST_F(RenderTest, ElementLinksAndCachedValues) {
  e2::python::exec(R"PY(
from Components.Sources.StaticText import StaticText
from Components.Converter.Upper import Upper
from Components.Element import Element

s = StaticText("a")
u = Upper("!")
u.connect(s)
assert u.source is s and s.downstream_elements == [u] and s.master is u and u.master is None

# A cached getter runs once per change.
assert (u.text, u.text, u.computed) == ("A!", "A!", 1)
s.setText("b")
assert (u.text, u.computed) == ("B!", 2)
s.changed((Element.CHANGED_SPECIFIC,))
assert (u.text, u.computed) == ("B!", 3)

# Change notices reach every downstream element with what they say.
seen = []
class Probe(Element):
    def changed(self, what):
        seen.append(what)
p = Probe()
p.connect(u)
s.setText("c")
s.changed((Element.CHANGED_CLEAR,))
assert seen == [(Element.CHANGED_ALL,), (Element.CHANGED_CLEAR,)], seen
assert [Element.CHANGED_DEFAULT, Element.CHANGED_ALL, Element.CHANGED_CLEAR, Element.CHANGED_SPECIFIC,
        Element.CHANGED_POLL] == [0, 1, 2, 3, 4]

# exec is passed downstream once, however often it is asked for.
log = []
class Exec(Element):
    def execBegin(self):
        log.append("begin")
        Element.execBegin(self)
e = Exec()
e.connect(s)
assert s.suspended
s.execBegin(); s.execBegin()
assert not s.suspended and not e.suspended and log == ["begin"], log

# disconnectAll unlinks both ways.
u.disconnectAll()
assert u.source is None, 1
assert s.downstream_elements == [e], s.downstream_elements
assert p.source is None, 3
assert u.downstream_elements == [], 4
)PY");
}

TEST_F(RenderTest, MissingPiecesAreLoggedAndTheRestIsBuilt) {
  LogCapture log;
  py::dict items;
  items["title"] = staticText("hello");
  open(R"(<widget source="title" render="Label" name="a" position="0,0" size="10,10"><convert type="Nowhere"/></widget>
          <widget source="title" render="Label" name="b" position="0,0" size="10,10"><convert type="Empty"/></widget>
          <widget source="title" render="Sparkle" name="c" position="0,0" size="10,10"/>
          <widget source="nothing" render="Label" name="d" position="0,0" size="10,10"/>
          <widget source="title" render="Label" name="ok" position="0,10" size="100,10"><convert type="Upper"/></widget>)",
       items);
  EXPECT_EQ(shown(), "   ok eLabel @0,10 100x10: \"HELLO\"\n");
  EXPECT_TRUE(log.contains("converter 'Nowhere' not found")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("converter 'Empty' not found"));
  EXPECT_TRUE(log.contains("renderer 'Sparkle' not found"));
  EXPECT_TRUE(log.contains("no source named 'nothing'"));
  // Nothing half built stays attached to the source.
  EXPECT_EQ(py::len(items["title"].attr("downstream_elements")), 1u);
}

// One skin for screens whose item is a source in some and a component in others: objectTypes
// says which widget is meant for which, and the other is left out without a word.
TEST_F(RenderTest, ObjectTypesPickTheWidgetMeantForTheItem) {
  LogCapture log;
  py::dict items;
  items["key_red"] = staticText("Red");
  items["title"] = staticText("hello");
  open(R"(<widget source="key_red" render="Label" name="asSource" position="0,0" size="50,10" objectTypes="key_red,StaticText"/>
          <widget name="key_red" position="0,10" size="50,10" objectTypes="key_red,Label,Button"/>
          <widget source="title" render="Label" name="forAnother" position="0,20" size="50,10" objectTypes="key_green,StaticText"/>
          <widget source="title" render="Label" name="plain" position="0,30" size="50,10"/>)",
       items);
  EXPECT_EQ(shown(), "   asSource eLabel @0,0 50x10: \"Red\"\n   plain eLabel @0,30 50x10: \"hello\"\n");
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
}

// conditional="a,b" names the items a widget is for: a screen with none of them leaves it out
// without a word, whatever the widget itself shows (a skin's widgets for items some screens lack).
TEST_F(RenderTest, ConditionalWidgetsAreForScreensWithOneOfTheirItems) {
  LogCapture log;
  py::dict items;
  items["title"] = staticText("hello");
  items["note"] = py::module_::import("Components.Label").attr("Label")("noted");
  open(R"(<widget name="nosuch" conditional="nosuch" position="0,0" size="50,10"/>
          <widget source="nosrc" render="Label" conditional="nosrc" position="0,10" size="50,10"/>
          <widget source="title" render="Label" name="forAnother" conditional="nosuch" position="0,20" size="50,10"/>
          <eLabel text="static" conditional="nosuch" position="0,30" size="50,10"/>
          <widget name="note" conditional="nosuch,note" position="0,40" size="50,10"/>
          <widget source="title" render="Label" name="titled" conditional="title" position="0,50" size="50,10"/>)",
       items);
  EXPECT_EQ(shown(), "   note eLabel @0,40 50x10: \"noted\"\n   titled eLabel @0,50 50x10: \"hello\"\n");
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
}

// Every screen offers its title as the source "Title", following setTitle, and an empty
// "ScreenPath".
TEST_F(RenderTest, TheScreensTitleIsASource) {
  LogCapture log;
  py::dict items;
  py::object dialog = open(R"(<widget source="Title" render="Label" name="t" position="0,0" size="100,10"/>
          <widget source="ScreenPath" render="Label" name="p" position="0,10" size="100,10"/>)",
                           items);
  dialog.attr("setTitle")("Channels");
  EXPECT_EQ(shown(), "   t eLabel @0,0 100x10: \"Channels\"\n   p eLabel @0,10 100x10: \"\"\n");
  EXPECT_TRUE(log.lines.empty()) << testing::PrintToString(log.lines);
}

TEST_F(RenderTest, PollingConverterRefreshesWhileInExecAndAtOnceWhenShownAgain) {
  for (const char* type : {"Ticks", "CppTicks"}) {
    SCOPED_TRACE(type);
    py::dict items;
    items["title"] = staticText("t");
    open(std::string("<widget source=\"title\" render=\"Label\" position=\"0,0\" size=\"10,10\"><convert type=\"") +
             type + "\">1000</convert></widget>",
         items);
    // Shown: a poll at once, then one every interval.
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 1\"\n");
    advance(999);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 1\"\n");
    advance(1);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 2\"\n");
    advance(2000);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 4\"\n");

    // Another screen over it: no polls until it comes back, and then one at once.
    py::object top = open("", py::dict());
    advance(5000);
    top.attr("close")();
    advance(0);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 5\"\n");
    advance(999);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 5\"\n");
    advance(1);
    EXPECT_EQ(shown(), "   title eLabel @0,0 10x10: \"t 6\"\n");

    // Closed, the converter is freed and polls no more.
    py::object(sessionObject().attr("current_dialog")).attr("close")();
    advance(0);
    EXPECT_EQ(aliveConverters(), 0);
    advance(5000);
  }
}

TEST_F(RenderTest, PixmapFollowsBooleanAndProgressFollowsValue) {
  e2::python::exec(R"PY(
import builtins
from Components.Sources.Source import Source
class Level(Source):
    value = 30
    range = 60
builtins.level = Level()
)PY");
  py::dict items;
  py::object flag = py::module_::import("Components.Sources.Boolean").attr("Boolean")(true);
  items["flag"] = flag;
  items["level"] = py::module_::import("builtins").attr("level");
  open(R"(<widget source="flag" render="Pixmap" position="0,0" size="10,10"/>
          <widget source="level" render="Progress" position="0,10" size="100,10"/>)",
       items);
  EXPECT_EQ(shown(),
            "   flag ePixmap @0,0 10x10\n"
            "   level eSlider @0,10 100x10: 30 of 0..60\n");
  flag.attr("setBoolean")(false);
  items["level"].attr("value") = 45;
  items["level"].attr("changed")(py::make_tuple(1));
  EXPECT_EQ(shown(), "   level eSlider @0,10 100x10: 45 of 0..60\n");
  flag.attr("boolean") = true;
  EXPECT_EQ(shown(),
            "   flag ePixmap @0,0 10x10\n"
            "   level eSlider @0,10 100x10: 45 of 0..60\n");
  // What another plug-in's source gives, however far out of a slider's range: its whole part when
  // it has one a slider can show, else nothing (0, or the default range), never undefined.
  const struct {
    const char* value;
    const char* range;
    const char* shows;
  } cases[] = {
      {"12.9", "60", "12 of 0..60"},
      {"-7.5", "60", "-7 of 0..60"},
      {"1e300", "60", "0 of 0..60"},
      {"float('nan')", "60", "0 of 0..60"},
      {"-float('inf')", "60", "0 of 0..60"},
      {"2**70", "60", "0 of 0..60"},
      {"30", "1e300", "30 of 0..100"},
      {"2**62", "2**63-1", "1073741823 of 0..2147483647"},
      {"10**11", "60", "2147483647 of 0..60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    items["level"].attr("value") = py::eval(c.value);
    items["level"].attr("range") = py::eval(c.range);
    items["level"].attr("changed")(py::make_tuple(1));
    EXPECT_EQ(shown(), std::string("   flag ePixmap @0,0 10x10\n   level eSlider @0,10 100x10: ") + c.shows + "\n");
  }
  py::module_::import("builtins").attr("__dict__").attr("pop")("level");
}

// A front end of another plug-in that reports numbers no whole number of the host can hold: those
// read as missing, the others as their whole part.
TEST_F(RenderTest, FrontendFiguresOutOfRangeReadAsMissing) {
  py::dict names;
  names["__builtins__"] = py::module_::import("builtins");
  py::exec(R"PY(
class Frontend:
    def getFrontendStatus(self, d):
        d.update(tuner_signal_quality=1e300, tuner_signal_quality_db=1234.9, tuner_signal_power=float('nan'),
                 tuner_bit_error_rate=2**80, tuner_locked=True)
from Components.Sources.FrontendStatus import FrontendStatus
status = FrontendStatus(frontend_source=lambda: Frontend())
status.updateFrontendStatus()
read = (status.snr, status.snr_db, status.agc, status.ber, status.lock)
status.destroy()
)PY",
           names);
  EXPECT_EQ(py::repr(names["read"]).cast<std::string>(), "(None, 1234, None, None, 1)");
}

TEST_F(RenderTest, ClosingTheScreenReleasesTheChain) {
  py::object title = staticText("x");
  py::dict items;
  items["title"] = title;
  py::object dlg =
      open(R"(<widget source="title" render="Tagged" position="0,0" size="10,10"><convert type="Upper"/><convert type="Upper"/></widget>)",
           items);
  py::object renderer = py::module_::import("weakref").attr("ref")(title.attr("downstream_elements")[py::int_(0)].attr("master").attr("master"));
  ASSERT_FALSE(renderer().is_none());
  EXPECT_EQ(aliveConverters(), 2);
  dlg.attr("close")();
  dlg = py::object();
  items = py::dict();
  advance(0);
  EXPECT_EQ(aliveConverters(), 0);
  EXPECT_TRUE(renderer().is_none());
  EXPECT_EQ(py::len(title.attr("downstream_elements")), 0u);
  // The source lives on, unaffected.
  title.attr("setText")("y");
}

}  // namespace
