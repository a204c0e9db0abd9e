// Converters and renderers in screens: the printed stack as the clock moves, visibility and
// blinking, template lists following their source, the renderers' pictures and texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "convertertest.hpp"
#include "e2/base/clock.hpp"
#include "e2/python/python.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/renderers.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::ConverterTest;
using kelvo::test::LogCapture;

using ScreenTest = ConverterTest;

TEST_F(ScreenTest, EventTimesFollowTheClock) {
  // The clock stands at 01:00 CET; the event began ten minutes ago and lasts an hour.
  run("now = " + std::to_string(e2::clock().seconds()) + R"PY(
ev = Stand(event=eServiceEvent(name="Film", begin=now - 600, duration=3600))
)PY");
  py::dict items;
  items["ev"] = standin("ev");
  open(R"(<widget source="ev" render="Progress" name="bar" position="0,0" size="100,10"><convert type="EventTime">Progress</convert></widget>
          <widget source="ev" render="Label" name="left" position="0,10" size="100,20"><convert type="EventTime">Remaining</convert><convert type="RemainingToText">InMinutes</convert></widget>
          <widget source="ev" render="Label" name="start" position="0,30" size="100,20"><convert type="EventTime">StartTime</convert><convert type="ClockToText">Default</convert></widget>
          <widget source="ev" render="Label" name="end" position="0,50" size="100,20"><convert type="EventTime">EndTime</convert><convert type="ClockToText">Format:%-H:%M</convert></widget>)",
       items);
  const std::string times = "   start eLabel @0,30 100x20: \"00:50\"\n   end eLabel @0,50 100x20: \"1:50\"\n";
  EXPECT_EQ(shown(), "   bar eSlider @0,0 100x10: 166 of 0..1000\n   left eLabel @0,10 100x20: \"+50 min\"\n" + times);
  // The progress is polled every 30 s, the remaining time every minute.
  advance(30000);
  EXPECT_EQ(shown(), "   bar eSlider @0,0 100x10: 175 of 0..1000\n   left eLabel @0,10 100x20: \"+50 min\"\n" + times);
  advance(30000);
  EXPECT_EQ(shown(), "   bar eSlider @0,0 100x10: 183 of 0..1000\n   left eLabel @0,10 100x20: \"+49 min\"\n" + times);
  // Past its end: the full bar, and the duration instead of what remains.
  advance(3000 * 1000);
  EXPECT_EQ(shown(), "   bar eSlider @0,0 100x10: 1000 of 0..1000\n   left eLabel @0,10 100x20: \"60 min\"\n" + times);
  // No event: the bar goes, the texts are empty.
  run("ev.event = None\nev.changed((ev.CHANGED_ALL,))");
  EXPECT_EQ(shown(),
            "   left eLabel @0,10 100x20: \"\"\n   start eLabel @0,30 100x20: \"\"\n   end eLabel @0,50 100x20: \"\"\n");
  run("ev.event = eServiceEvent(name='Next', begin=now + 7200, duration=600)\nev.changed((ev.CHANGED_ALL,))");
  EXPECT_EQ(shown(),
            "   bar eSlider @0,0 100x10: 0 of 0..1000\n   left eLabel @0,10 100x20: \"10 min\"\n"
            "   start eLabel @0,30 100x20: \"03:00\"\n   end eLabel @0,50 100x20: \"3:10\"\n");
}

TEST_F(ScreenTest, ConditionalShowHideShowsInvertsAndBlinks) {
  run(R"PY(
from Components.Sources.Boolean import Boolean
flag = Boolean(True)
snr = Stand(snr_db=1234)
)PY");
  py::dict items;
  items["flag"] = standin("flag");
  items["snr"] = standin("snr");
  open(R"(<widget source="flag" render="FixedLabel" text="ON" name="on" position="0,0" size="50,20"><convert type="ConditionalShowHide"/></widget>
          <widget source="flag" render="FixedLabel" text="OFF" name="off" position="0,20" size="50,20"><convert type="ConditionalShowHide">Invert</convert></widget>
          <widget source="flag" render="FixedLabel" text="REC" name="rec" position="0,40" size="50,20"><convert type="ConditionalShowHide">Blink</convert></widget>
          <widget source="snr" render="Label" name="snr" position="0,60" size="80,20"><convert type="FrontendInfo">SNRdB</convert><convert type="ConditionalShowHide"/></widget>)",
       items);
  const std::string on = "   on eLabel @0,0 50x20: \"ON\"\n";
  const std::string off = "   off eLabel @0,20 50x20: \"OFF\"\n";
  const std::string rec = "   rec eLabel @0,40 50x20: \"REC\"\n";
  // A source without a boolean keeps its widgets shown; the label below shows what it says.
  const std::string snr = "   snr eLabel @0,60 80x20: \"12.3 dB\"\n";
  EXPECT_EQ(shown(), on + rec + snr);
  advance(500);
  EXPECT_EQ(shown(), on + snr);
  advance(500);
  EXPECT_EQ(shown(), on + rec + snr);
  // A change of the source that comes while it blinks does not hold the blink still.
  advance(300);
  run("flag.setBoolean(True)");
  advance(200);
  EXPECT_EQ(shown(), on + snr);

  run("flag.setBoolean(False)");
  EXPECT_EQ(shown(), off + snr);
  advance(2000);
  EXPECT_EQ(shown(), off + snr);
  run("flag.setBoolean(True)");
  EXPECT_EQ(shown(), on + snr);
  advance(500);
  EXPECT_EQ(shown(), on + rec + snr);
}

constexpr const char* kTemplatedList = R"(
<widget source="menu" render="Listbox" name="menu" position="0,0" size="400,90" scrollbarMode="showOnDemand">
  <convert type="TemplatedMultiContent">
    {"templates": {
        "default": (30, [
            MultiContentEntryText(pos = (0, 0), size = (200, 30), font = 0, flags = RT_HALIGN_LEFT, text = 1), # name
            MultiContentEntryText(pos = (200, 0), size = (200, 30), font = 1, text = 2, color = MultiContentTemplateColor(3)),
            MultiContentEntryPixmapAlphaTest(pos = (0, 0), size = (30, 30), png = 4),
            MultiContentEntryProgress(pos = (0, 28), size = (400, 2), percent = -5),
        ]),
        "compact": (20, [MultiContentEntryText(pos = (0, 0), size = (400, 20), font = 1, text = 2)], False)
     },
     "fonts": [gFont("Regular", 20), gFont("Regular", 16)],
     "itemHeight": 30
    }
  </convert>
</widget>
<widget source="names" render="Listbox" name="names" position="0,100" size="400,60"><convert type="StringList"/></widget>
<widget source="plain" render="Listbox" name="plain" position="0,160" size="400,60"/>
<widget source="menu" render="Pixmap" pixmap="/usr/share/enigma2/third.png" name="third" position="0,220" size="20,20">
  <convert type="MenuEntryCompare">third</convert><convert type="ConditionalShowHide"/></widget>)";

TEST_F(ScreenTest, TemplatedListsFollowTheirSource) {
  run(R"PY(
from Components.Sources.List import List
menu = List([("k1", "One", "first", 0xff0000, "/usr/share/enigma2/icons/one.png", 40),
             ("k2", "Two", "second", None, None, 60),
             ("k3", "Three", "third", None, None, 80)])
names = List(["a", "b"])
plain = List(["x", "y"])
picked = []
menu.onSelectionChanged.append(lambda: picked.append(menu.index))
)PY");
  py::dict items;
  for (const char* name : {"menu", "names", "plain"}) items[name] = standin(name);
  open(kTemplatedList, items);
  // The list told its source of the first selection as it was built.
  run("assert picked == [0], picked\ndel picked[:]");
  const std::string lists =
      "   names eListbox @0,100 400x60: 2 rows, selected 0\n      > a\n        b\n"
      "   plain eListbox @0,160 400x60: 2 rows, selected 0\n      > x\n        y\n";
  EXPECT_EQ(shown(),
            "   menu eListbox @0,0 400x90: 3 rows, selected 0\n"
            "      > One | first | [one.png]\n        Two | second\n        Three | third\n" + lists);

  // The source's index moves the list; the list tells the source, which tells its callables
  // (and the picture of the third entry, which shows only while that entry is the current one).
  run("menu.index = 2\nassert menu.current[0] == 'k3', menu.current\nassert menu.getIndex() == 2");
  EXPECT_NE(shown().find("      > Three | third\n"), std::string::npos);
  EXPECT_NE(shown().find("   third ePixmap @0,220 20x20: picture third.png\n"), std::string::npos) << shown();
  run("menu.selectNext()");  // no wrap-around: it stays
  run("menu.selectPrevious()\nassert picked == [2, 1], picked");
  EXPECT_EQ(shown().find("third ePixmap"), std::string::npos);

  // Another style: its own template and item height, the selection off as the template says.
  run("menu.style = 'compact'");
  EXPECT_EQ(shown(),
            "   menu eListbox @0,0 400x90: 3 rows, selected 1\n        first\n        second\n        third\n" + lists);

  // Back to the default style: the selection shows again.
  run("menu.style = 'default'");
  EXPECT_NE(shown().find("      > Two | second\n"), std::string::npos) << shown();
  run("menu.style = 'compact'");

  // A new list: the rows again, the index kept within it.
  run("menu.list = [('k9', 'Nine', 'ninth', None, None, 0)]\nassert menu.index == 0");
  run("names.selectNext()\nplain.list = ['z']");
  EXPECT_EQ(shown(),
            "   menu eListbox @0,0 400x90: 1 rows, selected 0\n        ninth\n"
            "   names eListbox @0,100 400x60: 2 rows, selected 1\n        a\n      > b\n"
            "   plain eListbox @0,160 400x60: 1 rows, selected 0\n      > z\n");
}

TEST_F(ScreenTest, TemplatesThatAreNoTemplateAreLeftOut) {
  LogCapture log;
  run("from Components.Sources.List import List\nrows = List([('a',), ('b',)])");
  py::dict items;
  items["rows"] = standin("rows");
  open(R"(<widget source="rows" render="Listbox" name="broken" position="0,0" size="100,40"><convert type="TemplatedMultiContent">{"template": [</convert></widget>
          <widget source="rows" render="Listbox" name="escape" position="0,40" size="100,40"><convert type="TemplatedMultiContent">{"template": [], "fonts": [], "itemHeight": ().__class__}</convert></widget>
          <widget source="rows" render="Listbox" name="builtin" position="0,80" size="100,40"><convert type="TemplatedMultiContent">{"template": [open("/etc/passwd")], "fonts": [], "itemHeight": 20}</convert></widget>
          <widget source="rows" render="Listbox" name="good" position="0,120" size="100,40"><convert type="TemplatedMultiContent">{"template": [MultiContentEntryText(pos=(0,0), size=(100,20), text=0)], "fonts": [gFont("Regular", 20)], "itemHeight": 20}</convert></widget>)",
       items);
  EXPECT_TRUE(log.contains("left out: SyntaxError")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("left out: Attribute at line 1, column 44 is no part of a template"));
  EXPECT_TRUE(log.contains("left out: 'open' at line 1, column 14 is no template name")) << testing::PrintToString(log.lines);
  // The broken ones show rows without cells; the screen and its good list are built.
  const std::string out = shown();
  EXPECT_NE(out.find("   broken eListbox @0,0 100x40: 2 rows, selected 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   good eListbox @0,120 100x40: 2 rows, selected 0\n      > a\n        b\n"), std::string::npos)
      << out;
}

// A template is data: its text is checked before any of it runs. A walk from a generator's frame
// up to a frame that has the real builtins (no "__" in it) opened a file; such texts, and what
// else reaches past literals, the template names, calls of them and + - | & ^, are left out.
TEST_F(ScreenTest, TemplatesRunNothingButTheirNames) {
  LogCapture log;
  const std::string escaped = (root() / "tmp" / "escaped").string();
  const std::string walk =
      "[(g := (g.gi_frame.f_back for _ in [0])), (fr := [*g][0]), [(fr := fr.f_back) for _ in [0]*30 if fr is not "
      "None and \"open\" not in fr.f_builtins], fr.f_builtins[\"open\"](\"" + escaped + "\", \"w\").write(\"x\")]";
  // A plug-in's function opens the screen: its frame, with the real builtins, is on the stack.
  run("from Components.Sources.List import List\nrows = List([('a',), ('b',)])\n"
      "def plugin(session, skin, items):\n"
      "    return session.open(Probe, skin, items)\n");
  py::dict items;
  items["rows"] = standin("rows");
  standin("plugin")(sessionObject(),
                    R"(<screen name="Probe" position="0,0" size="400,300" title="P"><widget source="rows" render="Listbox" name="walk" position="0,0" size="100,40"><convert type="TemplatedMultiContent">)" +
                        walk + "</convert></widget></screen>",
                    items);
  EXPECT_FALSE(std::filesystem::exists(escaped));
  EXPECT_TRUE(log.contains("left out: NamedExpr at line 1, column 2 is no part of a template"))
      << testing::PrintToString(log.lines);

  const std::string fonts = R"("fonts": [gFont("Regular", 20)], )";
  const struct {
    std::string text, why;
  } refused[] = {
      {"{\"template\": [], \"fonts\": [gFont(\"Regular\", 20)][0], \"itemHeight\": 20}", "left out: Subscript at line 1"},
      {"{\"template\": [e for e in ()], " + fonts + "\"itemHeight\": 20}", "left out: ListComp at line 1"},
      {"{\"template\": [(lambda: 1)()], " + fonts + "\"itemHeight\": 20}", "a call of anything but a name"},
      {"{\"template\": [], " + fonts + "\"itemHeight\": 9 ** 9}", "the operator Pow"},
      {"{\"template\": [], " + fonts + "\"itemHeight\": \"x\" * 20}", "the operator Mult"},
      {"{**{\"template\": []}, " + fonts + "\"itemHeight\": 20}", "an unpacking of a dict (**)"},
      {"{\"template\": [MultiContentEntryText(**{\"text\": 1})], " + fonts + "\"itemHeight\": 20}",
       "an unpacking of keywords (**)"},
      {"{\"template\": [MultiContentEntryText(*[(0, 0)])], " + fonts + "\"itemHeight\": 20}", "left out: Starred at line 1"},
      {"{\"template\": [], " + fonts + "\"itemHeight\": __builtins__}", "'__builtins__' at line 1, column 64 is no template name"},
      // A place is named by its line and its code points before it on that line, from 0.
      {"{\"template\": [], " + fonts + "\n  \"itemHeight\": \"\xc3\xa9\xe2\x82\xac\" + open}", "'open' at line 2, column 23 is no template name"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    e2::render::TemplatedMultiContent converter(r.text);
    EXPECT_FALSE(converter.valid());
    EXPECT_TRUE(log.contains(r.why)) << testing::PrintToString(log.lines);
  }
  // Signs, the flags' | and + - between numbers stay what a template may use.
  e2::render::TemplatedMultiContent kept(
      "{\"template\": [MultiContentEntryText(pos=(-1, +2), size=(10 + 5, 20 - 4), flags=RT_HALIGN_LEFT | RT_WRAP, "
      "text=0, color=MultiContentTemplateColor(1) & 0xffffff ^ 0)], " + fonts + "\"itemHeight\": 20}");
  EXPECT_TRUE(kept.valid()) << testing::PrintToString(log.lines);
}

// Other parties' converters: a subclass of a host converter, and one that passes changes on the
// way the framework's own converters write it (self.downstream_elements.changed(what)).
constexpr const char* kPrefixedName = R"PY(
from Components.Converter.ServiceName import ServiceName
from Components.Element import cached

class PrefixedName(ServiceName):
    @cached
    def getText(self):
        return "> " + ServiceName.getText(self)

    text = property(getText)
)PY";

constexpr const char* kRelay = R"PY(
from Components.Converter.Converter import Converter
from Tools.CList import CList

class Relay(Converter):
    def changed(self, what):
        assert isinstance(self.downstream_elements, CList)
        self.downstream_elements.changed(what)

    text = property(lambda self: self.source.text)
)PY";

TEST_F(ScreenTest, OtherPartiesSubclassAndChainTheHostsConverters) {
  writeBoxFile("/usr/lib/enigma2/python/Components/Converter/PrefixedName.py", kPrefixedName);
  writeBoxFile("/usr/lib/enigma2/python/Components/Converter/Relay.py", kRelay);
  run("svc = Stand(service=Playing(Info(name='One')))");
  py::dict items;
  items["svc"] = standin("svc");
  open(R"(<widget source="svc" render="Label" name="name" position="0,0" size="200,20"><convert type="PrefixedName">Name</convert><convert type="Relay"/></widget>)",
       items);
  EXPECT_EQ(shown(), "   name eLabel @0,0 200x20: \"> One\"\n");
  // A change of the picture size does not concern the name; a new service does.
  run("svc.service._info.name = 'Two'\nsvc.changed((svc.CHANGED_SPECIFIC, 15))");
  EXPECT_EQ(shown(), "   name eLabel @0,0 200x20: \"> One\"\n");
  run("svc.changed((svc.CHANGED_SPECIFIC, 0))");
  EXPECT_EQ(shown(), "   name eLabel @0,0 200x20: \"> Two\"\n");
}

TEST_F(ScreenTest, RenderersShowPiconsSizesPositionsAndNumbers) {
  writeBoxFile("/usr/share/enigma2/picon/1_0_1_1001_401_1_C00000_0_0_0.png", "png");
  writeBoxFile("/media/hdd/picon/kelvoradio.png", "png");
  run(R"PY(
hd = eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:")
playing = Stand(service=Playing(Info(values={keys.sVideoWidth: 1920, keys.sVideoHeight: 1080},
                                     strings={keys.sServiceref: hd.toString()}),
                                seek=Seek(65 * 90000, 3600 * 90000)))
elsewhere = Stand(text="1:0:19:7777:401:1:C00000:0:0:0:")
nothing = Stand(service=None)
)PY");
  py::dict items;
  for (const char* name : {"playing", "elsewhere", "nothing"}) items[name] = standin(name);
  open(R"(<widget source="playing" render="Picon" name="picon" position="0,0" size="100,60"><convert type="ServiceName">Reference</convert></widget>
          <widget source="elsewhere" render="Picon" name="none" position="0,60" size="100,60"/>
          <widget source="playing" render="VideoSize" name="size" position="100,0" size="100,20"/>
          <widget source="nothing" render="VideoSize" name="nosize" position="100,20" size="100,20"/>
          <widget source="playing" render="PositionGauge" name="gauge" position="0,120" size="300,10" pointer="p.png:3,0"><convert type="ServicePosition">Gauge</convert></widget>
          <widget source="playing" render="ChannelNumber" name="number" position="200,0" size="50,20"/>
          <widget source="playing" render="NextEpgInfo" name="next" position="200,20" size="200,60" NumberOfItems="3" noLabel="1"/>
          <widget source="playing" render="Pig" name="video" position="0,140" size="160,90"/>)",
       items);
  // The HD service has no picture of its own: the one of its TV service shows. A service
  // without any picture hides the picon.
  EXPECT_EQ(shown(),
            "   picon ePixmap @0,0 100x60: picture 1_0_1_1001_401_1_C00000_0_0_0.png\n"
            "   size eLabel @100,0 100x20: \"1920x1080\"\n"
            "   nosize eLabel @100,20 100x20: \"\"\n"
            "   gauge eSlider @0,120 300x10: 65 of 0..3600\n"
            "   number eLabel @200,0 50x20: \"\"\n"
            "   next eLabel @200,20 200x60: \"\"\n"
            "   video eWidget @0,140 160x90\n");
  // By the service's name when there is no picture of its reference; the skin's own folder first.
  e2::render::PiconRenderer picon;
  EXPECT_EQ(picon.piconPath("1:0:2:3001:403:1:C00000:0:0:0:", "Kelvo Radio"), box("/media/hdd/picon/kelvoradio.png").string());
  EXPECT_EQ(picon.piconPath("1:0:2:3001:403:1:C00000:0:0:0:", "Kelvo Radio HD"), box("/media/hdd/picon/kelvoradio.png").string());
  EXPECT_EQ(picon.piconPath("1:0:2:3001:403:1:C00000:0:0:0:", "Other"), "");
  writeBoxFile("/usr/share/enigma2/picon/picon_default.png", "png");
  EXPECT_EQ(picon.piconPath("1:0:2:3001:403:1:C00000:0:0:0:", "Other"),
            box("/usr/share/enigma2/picon/picon_default.png").string());
}

// What other code asks of the picons without a renderer: the file of a reference text, by the
// box's picon folders and the service's name in the service database.
TEST_F(ScreenTest, PiconNameOfAReference) {
  writeBoxFile("/etc/enigma2/lamedb",
               "eDVB services /4/\ntransponders\n00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0\n/\nend\n"
               "services\n3001:00c00000:0401:0001:2:0:0\nKelvo Radio HD\np:Kelvo\nend\n");
  writeBoxFile("/usr/share/enigma2/picon/1_0_1_1001_401_1_C00000_0_0_0.png", "png");
  writeBoxFile("/media/hdd/picon/kelvoradio.png", "png");
  run(R"PY(
from Components.Renderer.Picon import getPiconName
found = [getPiconName(r) for r in (
    "1:0:1:1001:401:1:C00000:0:0:0:",
    "4097:0:1:1001:401:1:C00000:0:0:0:http%3a//host/stream:Stream",
    "1:0:2:3001:401:1:C00000:0:0:0:",
    "1:0:1:7777:401:1:C00000:0:0:0:",
    "",
    "../../etc/passwd")]
)PY");
  const std::string tv = box("/usr/share/enigma2/picon/1_0_1_1001_401_1_C00000_0_0_0.png").string();
  const std::string radio = box("/media/hdd/picon/kelvoradio.png").string();
  EXPECT_EQ(py::repr(standin("found")).cast<std::string>(), "['" + tv + "', '" + tv + "', '" + radio + "', '', '', '']");
}

}  // namespace
