// The playing service on screen, driven by keys through the sample box's key map and skin: the
// session's sources, service events for screens, the info bar's zapping keys, the channel lists,
// the event view of the now event and the volume keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../navigation/sample_channels.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/navigation_channels.hpp"
#include "e2/navigation/navigation_volume.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/infobar.hpp"
#include "sessiontest.hpp"

namespace {

namespace py = pybind11;
using e2::eServiceReference;
using e2::Navigation;
using kelvo::test::LogCapture;
using kelvo::test::sampleBouquet;
using kelvo::test::sampleService;

// A converter of another party's that says what its source offers and notes each change it is
// told, as (its argument, what).
constexpr const char* kSaid = R"PY(
import builtins
from Components.Converter.Converter import Converter

told = builtins.__dict__.setdefault('told', [])

class Said(Converter):
    def __init__(self, arg):
        Converter.__init__(self, arg)
        self.arg = arg

    def changed(self, what):
        told.append((self.arg, what))
        Converter.changed(self, what)

    @property
    def text(self):
        s = self.source
        if self.arg == 'service':
            return s.service.info().getName() if s.service else '-'
        if self.arg in ('now', 'next', 'event'):
            return s.event.getEventName() if s.event else '-'
        if self.arg == 'time':
            return '%d' % s.time
        if self.arg == 'record':
            return '%s %s' % (s.boolean, s.value)
        if self.arg == 'snr':
            return '%s %s' % (s.snr, s.snr_db)
        if self.arg == 'tuner':
            return '%s %s %s' % (s.slot_number, s.frontend_type, s.tuner_mask)
        return '?'
)PY";

// Screens of other parties' that listen to the playing service.
constexpr const char* kScreens = R"PY(
import builtins
from enigma import iPlayableService
from Screens.Screen import Screen
from Components.ServiceEventTracker import ServiceEventTracker, InfoBarBase

heard = builtins.__dict__.setdefault('heard', [])

def widget(source, arg, y):
    return ('<widget source="%s" render="Label" position="0,%d" size="400,20">'
            '<convert type="Said">%s</convert></widget>' % (source, y, arg))

class Watcher(Screen):
    skin = ('<screen name="Watcher" position="0,0" size="400,200">' +
            widget('session.CurrentService', 'service', 0) + widget('session.Event_Now', 'now', 20) +
            widget('session.Event_Next', 'next', 40) + widget('global.CurrentTime', 'time', 60) +
            widget('session.RecordState', 'record', 80) + widget('session.FrontendStatus', 'snr', 100) +
            widget('session.FrontendInfo', 'tuner', 120) + '</screen>')

    def __init__(self, session, name='watcher'):
        Screen.__init__(self, session)
        self.name = name
        # The handle is not kept: the handlers live as long as the screen.
        ServiceEventTracker(screen=self, eventmap={iPlayableService.evStart: self.started,
                                                   iPlayableService.evEnd: self.ended})

    def started(self):
        heard.append((self.name, 'start'))

    def ended(self):
        heard.append((self.name, 'end'))

class Player(Screen, InfoBarBase):
    skin = '<screen name="Player" position="0,0" size="100,100"></screen>'

    def __init__(self, session, name):
        Screen.__init__(self, session)
        InfoBarBase.__init__(self)
        self.name = name
        self.tracker = ServiceEventTracker(screen=self, eventmap={iPlayableService.evStart: self.started})

    def started(self):
        heard.append((self.name, 'start'))
)PY";

// What tests run in Python: `t` keeps what one run makes for the next.
constexpr const char* kPrelude = R"PY(
import builtins
from types import SimpleNamespace
from enigma import eServiceReference
from NavigationInstance import instance as nav
from Screens.ChannelSelection import SimpleChannelSelection
from nav_screens import Watcher, Player
answers = builtins.answers
session = builtins.session
t = builtins.__dict__.setdefault('navtest', SimpleNamespace())
def note(*values):
    answers.append(values)
)PY";

class NavScreens : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Navigation::instance().reset();
    e2::ChannelList::setLister(nullptr);
    e2::VolumeControl::instance().reset();
    Navigation::defineSettings();
    kelvo::test::useSampleChannels(root());
    writeBoxFile("/usr/lib/enigma2/python/Components/Converter/Said.py", kSaid);
    writeBoxFile("/usr/lib/enigma2/python/nav_screens.py", kScreens);
    py::exec("import builtins\nbuiltins.told = []\nbuiltins.heard = []\n");
  }
  void TearDown() override {
    SessionTest::TearDown();
    Navigation::instance().reset();
    e2::ChannelList::setLister(nullptr);
    py::exec("import builtins\nfor name in ('told', 'heard', 'navtest'):\n    builtins.__dict__.pop(name, None)\n");
  }
  std::string prelude() const override { return kPrelude; }

  // The line of a widget in the shown stack ("" when it is not shown).
  std::string line(const std::string& widget) {
    const std::string all = shown();
    const auto at = all.find("   " + widget + " ");
    if (at == std::string::npos) return {};
    return all.substr(at + 3, all.find('\n', at) - at - 3);
  }
  std::string said(const std::string& source) {
    const std::string l = line(source);
    const auto quote = l.find(": \"");
    return quote == std::string::npos ? std::string() : l.substr(quote + 3, l.size() - quote - 4);
  }
  // What the converters were told about an argument, since the last call.
  std::vector<std::string> told(const std::string& arg) {
    py::list all = py::module_::import("builtins").attr("told");
    std::vector<std::string> out;
    py::list kept;
    for (auto t : all) {
      if (py::str(t[py::int_(0)]).cast<std::string>() == arg) {
        out.push_back(py::repr(t[py::int_(1)]).cast<std::string>());
      } else {
        kept.append(t);
      }
    }
    all.attr("clear")();
    for (auto t : kept) all.append(t);
    return out;
  }
  std::string heard() { return eval("builtins.heard"); }
  void useGuide() {
    const std::time_t now = clock().seconds();
    guide_.clear();
    for (const char* s : {"One", "Two"}) {
      e2::EpgEvent a, b;
      a.id = 1;
      a.begin = now - 600;
      a.duration = 1800;
      a.name = std::string("News on ") + s;
      b.id = 2;
      b.begin = a.end();
      b.duration = 3600;
      b.name = std::string("Film on ") + s;
      guide_.emplace_back(sampleService(s), a);
      guide_.emplace_back(sampleService(s), b);
    }
    Navigation::instance().setEventLookup([this](const eServiceReference& ref, std::time_t when, int direction) {
      std::optional<e2::EpgEvent> at, after;
      for (const auto& [r, e] : guide_) {
        if (r != ref) continue;
        if (e.begin <= when && when < e.end()) at = e;
      }
      if (!at || direction == 0) return at;
      for (const auto& [r, e] : guide_) {
        if (r == ref && e.begin == at->end()) after = e;
      }
      return after;
    });
  }

  std::vector<std::pair<eServiceReference, e2::EpgEvent>> guide_;
};

TEST_F(NavScreens, TheSessionsSourcesFollowZapsTheGuideAndTheClock) {
  useGuide();
  run("t.w = session.open(Watcher)");
  EXPECT_EQ(said("session.CurrentService"), "-");
  EXPECT_EQ(said("session.RecordState"), "False 0");
  EXPECT_EQ(said("session.FrontendStatus"), "None None");
  told("service");

  Navigation::instance().playService(sampleService("One"));
  EXPECT_EQ(said("session.CurrentService"), "Kelvo One");
  EXPECT_EQ(said("session.Event_Now"), "News on One");
  EXPECT_EQ(said("session.Event_Next"), "Film on One");
  EXPECT_EQ(said("session.FrontendInfo"), "0 DVB-S 1");
  // CurrentService tells each event of the service as a specific change.
  EXPECT_EQ(told("service"), (std::vector<std::string>{"(3, 0)", "(3, 5)", "(3, 4)"}));
  EXPECT_EQ(told("now"), (std::vector<std::string>{"(1,)", "(1,)"}));  // evStart, evUpdatedEventInfo
  EXPECT_EQ(heard(), "[('watcher', 'start')]");

  // The clock ticks on each second; the tuner's status is read each second too.
  const std::string time = said("global.CurrentTime");
  told("time");
  advance(1000);
  EXPECT_EQ(std::stoll(said("global.CurrentTime")), std::stoll(time) + 1);
  EXPECT_EQ(told("time"), std::vector<std::string>{"(4,)"});
  EXPECT_EQ(said("session.FrontendStatus"), "52428 1250");

  // The now event ends: the next one is now.
  told("now");
  advance(1200 * 1000);
  EXPECT_EQ(said("session.Event_Now"), "Film on One");
  EXPECT_EQ(told("now"), std::vector<std::string>{"(1,)"});

  // A recording runs, then ends.
  run("t.rec = nav.recordService(eServiceReference('" + sampleService("Sport").toString() + "'))\nt.rec.start()\n");
  EXPECT_EQ(said("session.RecordState"), "True 1");
  run("nav.stopRecordService(t.rec)");
  EXPECT_EQ(said("session.RecordState"), "False 0");

  // Stopped: the events are cleared, the tuner is free.
  told("now");
  Navigation::instance().stopService();
  EXPECT_EQ(said("session.CurrentService"), "-");
  EXPECT_EQ(said("session.Event_Now"), "");  // cleared
  EXPECT_EQ(told("now"), std::vector<std::string>{"(2,)"});
  EXPECT_EQ(said("session.FrontendInfo"), "");
  EXPECT_EQ(heard(), "[('watcher', 'start'), ('watcher', 'end')]");
}

// Service events reach every screen, except that of the info bars only the active one (the last
// opened that is still open) hears them; a screen's handlers go with it.
TEST_F(NavScreens, ServiceEventsReachScreensAsTheFrameworkSendsThem) {
  startInfoBar();
  run("t.w = session.open(Watcher)\nt.a = session.open(Player, 'player a')\nt.b = session.open(Player, 'player b')\n");
  auto zapTo = [this](const char* service) {
    run("builtins.heard.clear()");
    Navigation::instance().playService(sampleService(service));
    return heard();
  };
  EXPECT_EQ(zapTo("Two"), "[('watcher', 'end'), ('watcher', 'start'), ('player b', 'start')]");
  run("t.b.close()");
  advance(0);
  EXPECT_EQ(zapTo("One"), "[('watcher', 'end'), ('watcher', 'start'), ('player a', 'start')]");
  run("t.a.close()");
  advance(0);
  run("t.w.close()");
  advance(0);
  EXPECT_EQ(zapTo("Two"), "[]");
  // With the others gone, the host's info bar is the active one again: a zap shows it.
  run("session.current_dialog.hide()");
  Navigation::instance().playService(sampleService("One"));
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_NE(shown().find("== Screens.InfoBar.InfoBar"), std::string::npos);
}

TEST_F(NavScreens, TheInfoBarZapsWithTheChannelKeysAndNumbers) {
  startInfoBar();
  auto playing = [] { return Navigation::instance().currentlyPlaying(); };
  EXPECT_EQ(playing(), sampleService("One"));  // the first service of the first bouquet
  const struct {
    const char* keys;
    const char* service;
  } steps[] = {{"KEY_CHANNELUP", "Two"},   {"KEY_CHANNELUP", "News"},  {"KEY_CHANNELUP", "Sport"},
               {"KEY_CHANNELDOWN", "News"}, {"KEY_RIGHT KEY_RIGHT", "Kids"}, {"KEY_CHANNELUP", "One"},
               {"KEY_CHANNELDOWN", "Kids"}, {"KEY_0", "One"},            {"KEY_0", "Kids"},
               {"KEY_PREVIOUS", "One"},     {"KEY_NEXT", "Kids"}};
  for (const auto& s : steps) {
    press(s.keys);
    EXPECT_EQ(playing(), sampleService(s.service)) << s.keys;
  }
  EXPECT_EQ(e2::configAt<e2::ConfigText>("config.tv.lastservice").value(), sampleService("Kids").toString());

  // Digits: the number zap shows the number and its service, and zaps when no key follows.
  press("KEY_7");
  EXPECT_EQ(current(), "NumberZap");
  EXPECT_NE(line("number").find("\"7\""), std::string::npos) << shown();
  EXPECT_NE(line("servicename").find("\"Kelvo One\""), std::string::npos) << shown();
  advance(2999);
  EXPECT_EQ(current(), "NumberZap");
  advance(1);
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(playing(), sampleService("One"));
  EXPECT_EQ(eval("session.current_dialog.servicelist.getRoot() == eServiceReference('" +
                 sampleBouquet("userbouquet.movies.tv").toString() + "')"),
            "True");
  // In the movies bouquet the channel keys go round Movies and One.
  press("KEY_CHANNELUP");
  EXPECT_EQ(playing(), sampleService("Movies"));
  // A number without a service, and EXIT, change nothing.
  press("KEY_1 KEY_2 KEY_OK");
  press("KEY_3 KEY_EXIT");
  EXPECT_EQ(playing(), sampleService("Movies"));
  press("KEY_4 KEY_OK");
  EXPECT_EQ(playing(), sampleService("Sport"));

  // OK hides and shows the bar; it hides by itself after five seconds, and shows on a zap.
  EXPECT_TRUE(e2::InfoBar::instance()->shown());
  press("KEY_OK");
  EXPECT_FALSE(e2::InfoBar::instance()->shown());
  press("KEY_OK");
  EXPECT_TRUE(e2::InfoBar::instance()->shown());
  advance(e2::InfoBar::kShownMs);
  EXPECT_FALSE(e2::InfoBar::instance()->shown());
  press("KEY_CHANNELUP");
  EXPECT_TRUE(e2::InfoBar::instance()->shown());
}

TEST_F(NavScreens, TheChannelListOverTheInfoBar) {
  startInfoBar();
  press("KEY_UP");  // the list opens a row above what plays (One), wrapping to the last row
  ASSERT_EQ(current(), "ChannelSelection");
  EXPECT_NE(shown().find("> 5 Kelvo Kids"), std::string::npos) << shown();
  press("KEY_UP KEY_UP");  // past the marker
  EXPECT_NE(shown().find("> Sport and family"), std::string::npos) << shown();
  press("KEY_OK");  // a marker does nothing
  EXPECT_EQ(current(), "ChannelSelection");
  press("KEY_UP KEY_OK");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(Navigation::instance().currentlyPlaying(), sampleService("News"));
  // EXIT leaves it with the cursor back on what plays; BLUE shows the bouquets, OK opens one.
  press("KEY_DOWN KEY_DOWN KEY_EXIT");
  EXPECT_EQ(Navigation::instance().currentlyPlaying(), sampleService("News"));
  EXPECT_EQ(eval("session.current_dialog.servicelist.getCurrentSelection().toString()"),
            "'" + sampleService("News").toString() + "'");
  press("KEY_DOWN KEY_BLUE");
  EXPECT_NE(shown().find("> Favourites (TV)"), std::string::npos) << shown();
  press("KEY_DOWN KEY_OK");
  EXPECT_NE(shown().find("> 6 Kelvo Movies"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_EQ(Navigation::instance().currentlyPlaying(), sampleService("Movies"));

  // What plug-ins use of it.
  run("t.sl = sl = session.current_dialog.servicelist\n"
      "sl.setRoot(eServiceReference('" + sampleBouquet("userbouquet.favourites.tv").toString() + "'))\n"
      "sl.setCurrentSelection(eServiceReference('" + sampleService("Two").toString() + "'))\n"
      "sl.servicelist.moveDown()\nsl.zap()\n");
  EXPECT_EQ(Navigation::instance().currentlyPlaying(), sampleService("News"));
  EXPECT_EQ(eval("[name for name, ref in t.sl.getBouquetList()]"), "['Favourites (TV)', 'Movies']");
  EXPECT_EQ(eval("(t.sl.servicelist.getCurrentIndex(), t.sl.dopipzap, len(t.sl.servicePath))"), "(2, False, 2)");
}

// TV and RADIO in the open channel list switch it as they do on the info bar: that mode's channels,
// the cursor on the mode's last service, which plays; the list stays open.
TEST_F(NavScreens, TheTvAndRadioKeysSwitchTheOpenChannelList) {
  startInfoBar();
  const auto playing = [] { return Navigation::instance().currentlyPlaying(); };
  press("KEY_UP");
  ASSERT_EQ(current(), "ChannelSelection");
  press("KEY_RADIO");
  EXPECT_EQ(current(), "ChannelSelection");
  EXPECT_NE(shown().find("> 1 Kelvo Radio\n"), std::string::npos) << shown();
  EXPECT_EQ(playing(), sampleService("Radio"));
  press("KEY_DOWN KEY_OK KEY_UP");
  EXPECT_EQ(playing(), sampleService("Jazz"));
  press("KEY_TV");
  EXPECT_EQ(current(), "ChannelSelection");
  EXPECT_NE(shown().find("> 1 Kelvo One\n"), std::string::npos) << shown();
  EXPECT_EQ(playing(), sampleService("One"));
  press("KEY_RADIO");
  EXPECT_NE(shown().find("> 2 Kelvo Jazz\n"), std::string::npos) << shown();
  EXPECT_EQ(playing(), sampleService("Jazz"));
  press("KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(playing(), sampleService("Jazz"));
}

// Names as broadcasts send them mark their short form with U+0086 and U+0087: the list's rows,
// the list's service name and the info bar show them without the marks.
TEST_F(NavScreens, TheChannelListShowsNamesWithoutTheBroadcastsEmphasisMarks) {
  std::string lamedb = kelvo::test::kSampleLamedb;
  for (const char* name : {"Kelvo Kids", "Kelvo One"}) {
    const std::string plain = name;
    lamedb.replace(lamedb.find(plain), plain.size(), "\xC2\x86" + plain.substr(0, 5) + "\xC2\x87" + plain.substr(5));
  }
  writeBoxFile("/etc/enigma2/lamedb", lamedb);
  e2::ServiceDatabase::instance().reset();
  startInfoBar();
  EXPECT_NE(shown().find("\"Kelvo One\""), std::string::npos) << shown();
  press("KEY_UP");
  ASSERT_EQ(current(), "ChannelSelection");
  EXPECT_NE(shown().find("> 5 Kelvo Kids"), std::string::npos) << shown();
  EXPECT_NE(shown().find("1 Kelvo One"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("\xC2\x86"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("\xC2\x87"), std::string::npos) << shown();
}

TEST_F(NavScreens, SimpleChannelSelectionAnswersTheChosenService) {
  run("session.openWithCallback(note, SimpleChannelSelection, 'Select target channel')");
  EXPECT_NE(shown().find("\"Select target channel\""), std::string::npos) << shown();
  EXPECT_NE(shown().find("> Favourites (TV)"), std::string::npos) << shown();
  press("KEY_OK KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "[(<eServiceReference " + sampleService("Two").toString() + ">,)]");
  run("session.openWithCallback(note, SimpleChannelSelection, 'Again', returnBouquet=True)");
  press("KEY_DOWN KEY_OK KEY_OK");
  EXPECT_EQ(eval("answers[-1] == (eServiceReference('" + sampleService("Movies").toString() + "'), eServiceReference('" +
                 sampleBouquet("userbouquet.movies.tv").toString() + "'))"),
            "True");
  run("session.openWithCallback(note, SimpleChannelSelection, 'Left')");
  press("KEY_EXIT");
  EXPECT_EQ(eval("answers[-1]"), "()");
}

TEST_F(NavScreens, InfoOpensTheEventViewOfTheNowEvent) {
  startInfoBar();
  press("KEY_INFO");  // no guide: nothing to show
  EXPECT_EQ(current(), "InfoBar");
  useGuide();
  press("KEY_INFO");
  ASSERT_EQ(current(), "EventViewSimple");
  EXPECT_NE(shown().find("News on One"), std::string::npos) << shown();
  press("KEY_RIGHT");
  EXPECT_NE(shown().find("Film on One"), std::string::npos) << shown();
  press("KEY_LEFT");
  EXPECT_NE(shown().find("News on One"), std::string::npos) << shown();
}

TEST_F(NavScreens, VolumeKeysShowTheBarAndTheMuteSign) {
  startInfoBar();
  // The global map was bound when its module was first imported; an earlier test's end unbound it.
  run("from GlobalActions import globalActionMap\nglobalActionMap.execEnd()\nglobalActionMap.execBegin()\n");
  press("KEY_VOLUMEUP KEY_VOLUMEUP");
  EXPECT_NE(shown().find("Volume eSlider @10,12 400x16: 60 of 0..100"), std::string::npos) << shown();
  EXPECT_EQ(e2::configAt<e2::ConfigInteger>("config.audio.volume").value(), 60);
  advance(3000);
  EXPECT_EQ(shown().find("Screens.Volume.Volume"), std::string::npos) << shown();
  press("KEY_MUTE");
  EXPECT_NE(shown().find("== Screens.Mute.Mute"), std::string::npos) << shown();
  EXPECT_TRUE(e2::VolumeControl::instance().muted());
  press("KEY_VOLUMEDOWN");  // a volume key brings the sound back
  EXPECT_FALSE(e2::VolumeControl::instance().muted());
  EXPECT_EQ(shown().find("== Screens.Mute.Mute"), std::string::npos) << shown();
  EXPECT_EQ(eval("__import__('Components.VolumeControl').VolumeControl.VolumeControl.instance.volUp()"), "None");
  EXPECT_EQ(e2::VolumeControl::instance().volume(), 60);
}

}  // namespace

namespace {

// The real skins beside the checkout (skipped without them): the info bar and its channel
// list find every source of the session they name, and every global one.
TEST_F(NavScreens, RealSkinsFindTheSessionsSources) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  for (const char* name : {"PLi-HD", "PLi-FullNightHD", "OpenPLi-default-SD"}) {
    e2::skin::clearSkins();
    ASSERT_TRUE(e2::skin::loadSkin((skins / name / "skin.xml").string())) << name;
    LogCapture log;
    startInfoBar();
    press("KEY_UP");  // the channel list
    ASSERT_EQ(current(), "ChannelSelection") << name;
    for (const auto& l : log.lines) {
      EXPECT_EQ(l.find("no source named 'session."), std::string::npos) << name << ": " << l;
      EXPECT_EQ(l.find("no source named 'global."), std::string::npos) << name << ": " << l;
      EXPECT_EQ(l.find("no source named 'ServiceEvent'"), std::string::npos) << name << ": " << l;
    }
    session->clear();
  }
}

}  // namespace
