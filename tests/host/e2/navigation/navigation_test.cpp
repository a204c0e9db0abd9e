/*
 * Plays and records services, changes the volume and moves through a channel list on the sample
 * channels, checking the results from C++ and from Python against the same shared objects. The
 * fixture resets navigation, the channel lister and the volume before a test, notes the events it
 * hears in order, and keeps one Python namespace, so that a name set by one script is there for
 * later ones. Tests act, then drain the noted events and compare them exactly, so events left
 * undrained would turn up in the next comparison. The channel list tests use the same fixture and
 * follow the effects of a zap into navigation and the settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/config/config.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/navigation_channels.hpp"
#include "e2/navigation/navigation_volume.hpp"
#include "e2/python/python.hpp"
#include "e2/service/database.hpp"
#include "sample_channels.hpp"

namespace {

namespace py = pybind11;
using e2::eServiceReference;
using e2::Navigation;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;
using kelvo::test::sampleBouquet;
using kelvo::test::sampleService;
namespace ev = e2::playable;

// A guide of a test's own: events by service, looked up as the EPG cache looks them up.
struct Guide {
  // Kept in the order of adding and with all services mixed; lookup() filters and sorts, so a test
  // may add events in any order.
  std::vector<std::pair<eServiceReference, e2::EpgEvent>> events;

  void add(const eServiceReference& ref, int id, std::time_t begin, int duration, std::string name) {
    e2::EpgEvent e;
    e.id = id;
    e.begin = begin;
    e.duration = duration;
    e.name = std::move(name);
    events.emplace_back(ref, e);
  }

  // Finds the service's event that covers the given time, then steps from it: 0 gives that event,
  // a positive direction the next one, a negative one the event before. The step starts from a
  // covering event, so a time in a gap gives nothing even if a later event exists. With events
  // over 0 to 1200 and 1200 to 4800, time 100 with direction 1 gives the second event, and so does
  // time 1200 with direction 0.
  std::optional<e2::EpgEvent> lookup(const eServiceReference& ref, std::time_t when, int direction) const {
    std::vector<e2::EpgEvent> mine;
    for (const auto& [r, e] : events) {
      if (r == ref) mine.push_back(e);
    }
    // Sorted by begin, so that neighbours in the vector are neighbours in time and i + 1 and i - 1
    // are the next and the previous event.
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < mine.size(); ++i) {
      // The end is excluded: at the second where one event ends and another begins, just the later
      // one matches.
      if (mine[i].begin <= when && when < mine[i].end()) {
        if (direction == 0) return mine[i];
        if (direction > 0) return i + 1 < mine.size() ? std::optional(mine[i + 1]) : std::nullopt;
        return i > 0 ? std::optional(mine[i - 1]) : std::nullopt;
      }
    }
    return std::nullopt;
  }
};

class NavigationTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
    // Navigation, the lister and the volume control outlive a single test, so what an earlier one
    // left is cleared before the settings and sample channels are set up.
    nav().reset();
    e2::ChannelList::setLister(nullptr);
    e2::VolumeControl::instance().reset();
    Navigation::defineSettings();
    kelvo::test::useSampleChannels(root());
    // The listener holds this fixture's address, so TearDown() has to disconnect it before the
    // fixture goes away.
    events_ = nav().connect([this](int event) { events.push_back(event); });
    // A fresh namespace for each test. The imports below put nav and the enigma classes in it for
    // run(), eval() and repr().
    ns_ = py::dict();
    py::exec(R"(
import builtins
from enigma import eServiceReference, iPlayableService, iServiceInformation, iRecordableService
from NavigationInstance import instance as nav
)",
             ns_);
  }
  void TearDown() override {
    // Disconnected first, so that nothing told during the reset reaches the vector.
    events_.disconnect();
    nav().reset();
    e2::ChannelList::setLister(nullptr);
    // Lets go of the namespace, and with it the services and recordings the scripts kept, while
    // the base fixture is still up.
    ns_ = py::object();
    BoxTest::TearDown();
  }

  static Navigation& nav() { return Navigation::instance(); }
  py::object eval(const std::string& expr) { return py::eval(expr, ns_); }
  void run(const std::string& code) { py::exec(code, ns_); }
  // Gives Python's own notation as text, so that tuples, None and dictionaries can be compared in
  // one go without casts. It also tells True from 1.
  std::string repr(const std::string& expr) { return py::repr(eval(expr)).cast<std::string>(); }
  // The events heard since the last call.
  std::vector<int> take() { return std::exchange(events, {}); }
  // Plays through Python, as plug-ins do.
  int play(const std::string& ref, bool force = false) {
    // The reference stands in single quotes in the Python code, so it may hold double quotes, as a
    // bouquet reference does, but no single ones.
    return eval("nav.playService(eServiceReference('" + ref + "'), forceRestart=" + (force ? "True" : "False") + ")")
        .cast<int>();
  }

  std::vector<int> events;
  py::object ns_;

 private:
  e2::Connection events_;
};

// What one successful zap tells when no guide is set, in this order. Python hears the same three
// as 0, 2 and 5.
const std::vector<int> kZapEvents{ev::evStart, ev::evTunedIn, ev::evUpdatedInfo};

TEST_F(NavigationTest, ZapAndStopTellTheirEvents) {
  // Python's nav.event hears what C++ listeners hear, in the same order; a callable that fails
  // is logged and the others still hear the event.
  run("heard = []\nnav.event.append(lambda ev: 1 / 0)\nnav.event.append(heard.append)\n");
  // Set up before the first zap, since the failing callable raises as soon as the first event is
  // told.
  LogCapture log;
  const std::string one = sampleService("One").toString();
  EXPECT_EQ(play(one), 0);
  EXPECT_EQ(take(), kZapEvents);
  EXPECT_EQ(repr("heard"), "[0, 2, 5]");
  EXPECT_TRUE(log.contains("ZeroDivisionError"));
  EXPECT_EQ(repr("nav.getCurrentlyPlayingServiceReference().toString()"), "'" + one + "'");
  EXPECT_EQ(repr("nav.getCurrentService().info().getName()"), "'Kelvo One'");

  // The same service again is refused unless a restart is asked for.
  EXPECT_EQ(play(one), 1);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(play(one, true), 0);
  // A forced restart ends the running service and starts it anew: evEnd, evStart, evTunedIn,
  // evUpdatedInfo. There is no evStopped, because something plays again at once.
  std::vector<int> restart{ev::evEnd};
  restart.insert(restart.end(), kZapEvents.begin(), kZapEvents.end());
  EXPECT_EQ(take(), restart);

  // What cannot play is refused and changes nothing.
  for (const char* bad : {"not a reference", "1:64:1:0:0:0:0:0:0:0::Sport and family",
                          "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.movies.tv\" ORDER BY bouquet",
                          "1:0:1:0:0:0:0:0:0:0:"}) {
    // The four are text that is no reference, a marker, a bouquet, and a reference whose ids are
    // all zero. Service One has to go on playing after each.
    EXPECT_EQ(play(bad), 1) << bad;
    EXPECT_EQ(nav().currentlyPlaying(), sampleService("One")) << bad;
  }
  // The events were not drained inside the loop, so this one check covers all four refusals.
  EXPECT_TRUE(take().empty());

  // Stopping: evEnd, then evStopped; nothing plays; a second stop tells nothing.
  run("nav.stopService()");
  EXPECT_EQ(take(), (std::vector<int>{ev::evEnd, ev::evStopped}));
  EXPECT_EQ(repr("(nav.getCurrentlyPlayingServiceReference(), nav.getCurrentService())"), "(None, None)");
  run("nav.stopService()");
  EXPECT_TRUE(take().empty());

  // None plays nothing: it stops what plays.
  play(sampleService("Two").toString());
  // Drops the events of the zap to Two, so that the next check sees just what None causes.
  take();
  EXPECT_EQ(eval("nav.playService(None)").cast<int>(), 0);
  EXPECT_EQ(take(), (std::vector<int>{ev::evEnd, ev::evStopped}));
}

// A listener that zaps on while the first start is told leaves the second service playing and
// the first one's remaining events untold.
TEST_F(NavigationTest, AListenerThatZapsOnWins) {
  // The nested zap tells its own evStart to this listener as well; the flag keeps it from zapping
  // a second time.
  bool zapped = false;
  auto c = nav().connect([&](int event) {
    if (event == ev::evStart && !zapped) {
      zapped = true;
      nav().playService(sampleService("Two"));
    }
  });
  nav().playService(sampleService("One"));
  // One's evStart is noted first. The zap inside the callback then ends One and tells Two's three
  // events, and when control returns to One's start, its evTunedIn and evUpdatedInfo are left out.
  // That makes five events, not seven.
  std::vector<int> expected{ev::evStart, ev::evEnd};
  expected.insert(expected.end(), kZapEvents.begin(), kZapEvents.end());
  EXPECT_EQ(take(), expected);
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("Two"));
}

TEST_F(NavigationTest, TheServicesInformation) {
  // The radio service has no picture, so width, height and aspect are all expected as -1, the
  // answer for a value that is not there.
  struct Case {
    const char* service;
    int width, height, aspect;
  } cases[] = {{"One", 1920, 1080, 3}, {"News", 720, 576, 3}, {"Radio", -1, -1, -1}};
  for (const auto& c : cases) {
    const auto ref = sampleService(c.service);
    ASSERT_EQ(nav().playService(ref), 0) << c.service;
    // Fetched again in each round, because the names still hold the information of the service
    // played before.
    run("info = nav.getCurrentService().info()\nI = iServiceInformation\n");
    EXPECT_EQ(repr("info.getName()"), "'Kelvo " + std::string(c.service) + "'");
    EXPECT_EQ(repr("(info.getInfo(I.sVideoWidth), info.getInfo(I.sVideoHeight), info.getInfo(I.sAspect))"),
              "(" + std::to_string(c.width) + ", " + std::to_string(c.height) + ", " + std::to_string(c.aspect) + ")")
        << c.service;
    EXPECT_EQ(eval("info.getInfo(I.sSID)").cast<int>(), ref.getData(eServiceReference::dSid));
    EXPECT_EQ(eval("info.getInfo(I.sTSID)").cast<int>(), ref.getData(eServiceReference::dTsid));
    EXPECT_EQ(eval("info.getInfo(I.sONID)").cast<int>(), 1);
    EXPECT_EQ(eval("info.getInfo(I.sNamespace)").cast<int>(), 0xC00000);
    // An answer of -2 means that the value is text: the two checks below get it through
    // getInfoString(). An answer of -1, as for the teletext PID further down, means that there is
    // none.
    EXPECT_EQ(repr("(info.getInfo(I.sServiceref), info.getInfo(I.sProvider))"), "(-2, -2)");
    EXPECT_EQ(eval("info.getInfoString(I.sServiceref)").cast<std::string>(), ref.toString());
    EXPECT_EQ(eval("info.getInfoString(I.sProvider)").cast<std::string>(), e2::ServiceDatabase::instance().provider(ref));
    EXPECT_EQ(repr("info.getInfo(I.sTXTPID)"), "-1");
    // What a tuner of the box reports for it.
    EXPECT_EQ(repr("nav.getCurrentService().frontendInfo().getFrontendData()"),
              "{'tuner_number': 0, 'tuner_type': 'DVB-S'}");
    // The entries are picked by key, so other keys may exist. The lock has to be the number 1, as
    // a Python bool would read True here.
    EXPECT_EQ(repr("[nav.getCurrentService().frontendInfo().getFrontendStatus()[k] for k in "
                   "('tuner_locked', 'tuner_signal_quality', 'tuner_signal_quality_db', 'tuner_bit_error_rate')]"),
              "[1, 52428, 1250, 0]");
  }
  // Live TV: no seeking, no extra tracks.
  EXPECT_EQ(repr("[getattr(nav.getCurrentService(), m)() for m in ('seek', 'audioTracks', 'subtitle', 'timeshift', "
                 "'cueSheet', 'stream', 'rdsDecoder')]"),
            "[None, None, None, None, None, None, None]");
  // A recording plays without a tuner.
  ASSERT_EQ(play("1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/kelvo one.ts"), 0);
  // A file has no tuner, so frontendInfo() is None, and the name is the last part of the path in
  // the reference.
  EXPECT_EQ(repr("(nav.getCurrentService().frontendInfo(), nav.getCurrentService().info().getName())"),
            "(None, 'kelvo one.ts')");
}

// The transponder of the playing service, as the service database keeps it (the sample list's
// first transponder).
TEST_F(NavigationTest, TransponderDataOfThePlayingService) {
  const auto ref = sampleService("One");
  nav().playService(ref);
  // Without a transponder in the database the playing service has to answer None, and the
  // comparison below has nothing to work on.
  if (!e2::ServiceDatabase::instance().transponder(ref)) {
    EXPECT_EQ(repr("nav.getCurrentService().info().getInfoObject(iServiceInformation.sTransponderData)"), "None");
    GTEST_SKIP() << "the service database knows no transponders";
  }
  // Sorted, so that the order in the dictionary doesn't matter. All items are compared, so an
  // extra key fails the test as much as a missing one.
  EXPECT_EQ(repr("sorted(nav.getCurrentService().info().getInfoObject(iServiceInformation.sTransponderData).items())"),
            "[('fec_inner', 3), ('frequency', 11778000), ('inversion', 2), ('modulation', 2), "
            "('orbital_position', 192), ('pilot', 2), ('polarization', 1), ('rolloff', 0), "
            "('symbol_rate', 27500000), ('system', 1), ('tuner_type', 'DVB-S')]");
}

// The playing service, its tuner and the service database give the same transponder data for
// every delivery system (a multistream satellite transponder's stream and PLS, a terrestrial
// one's code rates, modes and PLP), and the same CA systems.
TEST_F(NavigationTest, ThePlayingServicesTransponderAndCaSystemsAreTheDatabases) {
  writeBoxFile("/etc/enigma2/lamedb", R"(eDVB services /4/
transponders
00c00000:0401:0001
	s 11778000:27500000:1:3:192:2:0:1:2:0:2:5:8:1
/
eeee0000:0402:0001
	t 522000000:0:1:5:2:1:4:4:2:0:1:3
/
ffff0000:0403:0001
	c 346000:6900000:2:3:0
/
end
services
1001:00c00000:0401:0001:1:0:0
Multistream
p:Kelvo
2001:eeee0000:0402:0001:1:0:0
Aerial
p:Kelvo
3001:ffff0000:0403:0001:1:0:0
Wired
p:Kelvo,C:0d95,C:1830
end
)");
  // The file was written behind the database's back, so it has to be read again before the new
  // services can be found.
  e2::ServiceDatabase::instance().reloadServicelist();
  // data() plays a service and compares three sources: the playing service's information, its
  // tuner and the stored entry. It returns the stored items sorted, for the exact checks below.
  run(R"(
from enigma import eServiceCenter
def data(text):
    ref = eServiceReference(text)
    nav.playService(ref)
    playing = nav.getCurrentService()
    stored = eServiceCenter.getInstance().info(ref).getInfoObject(ref, iServiceInformation.sTransponderData)
    assert playing.info().getInfoObject(iServiceInformation.sTransponderData) == stored, text
    assert playing.frontendInfo().getTransponderData(True) == stored, text
    info = eServiceCenter.getInstance().info(ref)
    for key in (iServiceInformation.sCAIDs,):
        assert playing.info().getInfoObject(key) == info.getInfoObject(ref, key), (text, key)
    assert playing.info().getInfo(iServiceInformation.sIsCrypted) == info.getInfo(ref, iServiceInformation.sIsCrypted), text
    return sorted(stored.items())
)");
  // The last three fields of the satellite line, 5:8:1, come back as is_id 5, pls_code 8 and
  // pls_mode 1. The plain transponder in the test before has none of these keys.
  EXPECT_EQ(repr("data('1:0:1:1001:401:1:C00000:0:0:0:')"),
            "[('fec_inner', 3), ('frequency', 11778000), ('inversion', 2), ('is_id', 5), ('modulation', 2), "
            "('orbital_position', 192), ('pilot', 2), ('pls_code', 8), ('pls_mode', 1), ('polarization', 1), "
            "('rolloff', 0), ('symbol_rate', 27500000), ('system', 1), ('tuner_type', 'DVB-S')]");
  // The terrestrial line reads in order: frequency 522000000, bandwidth 0, code rates 1 and 5,
  // constellation 2, transmission mode 1, guard interval 4, hierarchy 4, inversion 2, then a field
  // that is not told, system 1 and PLP 3.
  EXPECT_EQ(repr("data('1:0:1:2001:402:1:EEEE0000:0:0:0:')"),
            "[('bandwidth', 0), ('code_rate_hp', 1), ('code_rate_lp', 5), ('constellation', 2), ('frequency', 522000000), "
            "('guard_interval', 4), ('hierarchy_information', 4), ('inversion', 2), ('plp_id', 3), ('system', 1), "
            "('transmission_mode', 1), ('tuner_type', 'DVB-T')]");
  EXPECT_EQ(repr("data('1:0:1:3001:403:1:FFFF0000:0:0:0:')"),
            "[('fec_inner', 0), ('frequency', 346000), ('inversion', 2), ('modulation', 3), ('symbol_rate', 6900000), "
            "('system', 0), ('tuner_type', 'DVB-C')]");
  // The last call of data() left the cable service playing. Its CA systems are written in
  // hexadecimal in the file: 0d95 is 3477 and 1830 is 6192.
  EXPECT_EQ(repr("nav.getCurrentService().info().getInfoObject(iServiceInformation.sCAIDs)"), "[3477, 6192]");
}

TEST_F(NavigationTest, NowAndNextFromTheGuideAndAnUpdateWhenTheNowEventEnds) {
  Guide guide;
  const auto one = sampleService("One");
  const std::time_t now = clock().seconds();
  // This event began 600 seconds ago and lasts 1800, so it ends at now + 1200, exactly where the
  // film begins.
  guide.add(one, 1, now - 600, 1800, "Early news");
  guide.add(one, 2, now + 1200, 3600, "Film");
  nav().setEventLookup([&guide](const eServiceReference& r, std::time_t t, int d) { return guide.lookup(r, t, d); });
  nav().playService(one);
  // With a guide that knows the service, a zap tells a fourth event for the now and next
  // information.
  std::vector<int> start = kZapEvents;
  start.push_back(ev::evUpdatedEventInfo);
  EXPECT_EQ(take(), start);
  EXPECT_EQ(repr("[e and e.getEventName() for e in (nav.getCurrentService().info().getEvent(0), "
                 "nav.getCurrentService().info().getEvent(1))]"),
            "['Early news', 'Film']");

  // advance() counts in milliseconds. One short of the event's end nothing may be told; the next
  // one brings the update.
  advance(1200 * 1000 - 1);
  EXPECT_TRUE(take().empty());
  advance(1);
  EXPECT_EQ(take(), std::vector<int>{ev::evUpdatedEventInfo});
  EXPECT_EQ(repr("nav.getCurrentService().info().getEvent(0).getEventName()"), "'Film'");

  // After the last event the guide is asked each minute, and a new event is told once.
  advance(3600 * 1000);
  // The film ends at now + 4800, which is the time reached here. Its end is told although no event
  // follows it.
  EXPECT_EQ(take(), std::vector<int>{ev::evUpdatedEventInfo});
  EXPECT_EQ(repr("nav.getCurrentService().info().getEvent(0)"), "None");
  // Begins 30 seconds from here, between two looks at the guide, so it is already running when the
  // next look finds it.
  guide.add(one, 3, clock().seconds() + 30, 600, "Late news");
  advance(60 * 1000);
  EXPECT_EQ(take(), std::vector<int>{ev::evUpdatedEventInfo});
  EXPECT_EQ(repr("nav.getCurrentService().info().getEvent(0).getEventName()"), "'Late news'");

  // Stopped, nothing is watched.
  nav().stopService();
  take();
  advance(3600 * 1000);
  EXPECT_TRUE(take().empty());
}

TEST_F(NavigationTest, RecordingsAndTheirEvents) {
  // The C++ string is spliced into the middle of the script. Each event is noted with its
  // recording, so that later checks can tell whose event it was.
  run(R"(
told = []
nav.record_event.append(lambda service, event: told.append((service, event)))
rec = nav.recordService(eServiceReference(')" + sampleService("Sport").toString() + R"('))
)");
  // A prepared recording is not yet among the running ones and has told nothing.
  EXPECT_EQ(repr("(rec.prepare('/media/hdd/movie/sport.ts'), nav.getRecordings(), told)"), "(0, [], [])");
  // Python evaluates a tuple from left to right, so start() has run before the list and the events
  // are looked at. The other tuples in this test rely on the same order.
  EXPECT_EQ(repr("(rec.start(), nav.getRecordings() == [rec], told == [(rec, iRecordableService.evStart)])"),
            "(0, True, True)");
  EXPECT_EQ(repr("(rec.start(), len(told))"), "(-1, 1)");  // it runs already
  EXPECT_EQ(repr("(nav.stopRecordService(rec), nav.getRecordings(), told[-1] == (rec, iRecordableService.evEnd))"),
            "(0, [], True)");
  // A recording that was already stopped is answered with 1 instead of 0.
  EXPECT_EQ(repr("nav.stopRecordService(rec)"), "1");
  // Simulated recordings are asked for apart; a marker records nothing.
  run("sim = nav.recordService(eServiceReference('" + sampleService("Kids").toString() + "'), True)\nsim.start()\n");
  // The simulated one shows up just in the list asked for with True, although it was started like
  // any other.
  EXPECT_EQ(repr("(nav.getRecordings(), nav.getRecordings(True) == [sim])"), "([], True)");
  EXPECT_EQ(repr("nav.recordService(eServiceReference('1:64:1:0:0:0:0:0:0:0::Sport and family'))"), "None");
}

TEST_F(NavigationTest, WakeUpStateFromTheFrontPanel) {
  // Both files may be absent, hold a number or hold other text. A wake-up time of 0, a missing
  // file and text that is no number all answer -1; the line break after a number does no harm.
  struct Case {
    const char* wasTimerWakeup;  // nullptr: no file
    const char* wakeupTime;
    bool timer;
    long long time;
  } cases[] = {{nullptr, nullptr, false, -1},
               {"1\n", "1767225900\n", true, 1767225900},
               {"0\n", "0\n", false, -1},
               {"yes\n", "soon\n", false, -1}};
  for (const auto& c : cases) {
    // Each case starts from a reset navigation and an empty /proc, so that no answer of the case
    // before is left over.
    nav().reset();
    std::filesystem::remove_all(box("/proc"));
    if (c.wasTimerWakeup) writeBoxFile("/proc/stb/fp/was_timer_wakeup", c.wasTimerWakeup);
    if (c.wakeupTime) writeBoxFile("/proc/stb/fp/wakeup_time", c.wakeupTime);
    LogCapture log;
    EXPECT_EQ(eval("nav.wasTimerWakeup()").cast<bool>(), c.timer) << c.wasTimerWakeup;
    EXPECT_EQ(eval("nav.getWakeupTime()").cast<long long>(), c.time) << c.wakeupTime;
    EXPECT_EQ(log.contains("not a number: 'yes'"), c.wasTimerWakeup && std::string(c.wasTimerWakeup) == "yes\n");
  }
}

TEST_F(NavigationTest, VolumeControlKeepsItsSetting) {
  run("from enigma import eDVBVolumecontrol\nvol = eDVBVolumecontrol.getInstance()\n");
  auto& setting = e2::configAt<e2::ConfigInteger>("config.audio.volume");
  // The steps build on each other, so their order matters: 30, then up by 5 to 35, then down by 10
  // to 25. 120 is held at 100 and -5 at 0, and a further step at either end changes nothing.
  const struct {
    const char* call;
    int volume;
  } steps[] = {{"vol.setVolume(30, 30)", 30}, {"vol.volumeUp()", 35},         {"vol.volumeDown(10, 10)", 25},
               {"vol.setVolume(120, 120)", 100}, {"vol.volumeUp()", 100},     {"vol.setVolume(-5, 0)", 0},
               {"vol.volumeDown()", 0}};
  for (const auto& s : steps) {
    run(s.call);
    EXPECT_EQ(eval("vol.getVolume()").cast<int>(), s.volume) << s.call;
    EXPECT_EQ(setting.value(), s.volume) << s.call;
  }
  // Evaluated from left to right, so each isMuted() shows the effect of the call before it. The
  // None values are the answers of the mute calls themselves.
  EXPECT_EQ(repr("(vol.isMuted(), vol.volumeToggleMute(), vol.isMuted(), vol.volumeUnMute(), vol.isMuted())"),
            "(False, None, True, None, False)");
  // The volume starts from the settings.
  setting.setValue(70);
  // The setting was changed past the volume control; loading takes the 70 over.
  e2::VolumeControl::instance().loadFromSettings();
  EXPECT_EQ(eval("vol.getVolume()").cast<int>(), 70);
}

// ---- the channel list -----------------------------------------------------------------------

class ChannelListTest : public NavigationTest {};

// Writes a row as its number and name. A marker's number is 0, so it shows up as its bare name.
std::vector<std::string> rowTexts(const e2::ChannelList& list) {
  std::vector<std::string> out;
  for (const auto& r : list.rows()) out.push_back(r.number ? std::to_string(r.number) + " " + r.name : r.name);
  return out;
}

TEST_F(ChannelListTest, BouquetsNumbersAndTheCursor) {
  e2::ChannelList list;
  ASSERT_EQ(list.bouquets().size(), 2u);
  EXPECT_TRUE(list.atBouquetList());
  list.setRoot(sampleBouquet("userbouquet.favourites.tv"));
  // Numbers run on over the bouquets: the marker takes none, favourites use 1 to 5 and movies go
  // on with 6. Kelvo One is in both and so has two numbers, 1 and 7.
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"1 Kelvo One", "2 Kelvo Two", "3 Kelvo News", "Sport and family",
                                                      "4 Kelvo Sport", "5 Kelvo Kids"}));
  list.setRoot(sampleBouquet("userbouquet.movies.tv"));
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"6 Kelvo Movies", "7 Kelvo One"}));

  const struct {
    int number;
    const char* service;  // nullptr: none
    const char* bouquet;
  } numbers[] = {{1, "One", "userbouquet.favourites.tv"}, {4, "Sport", "userbouquet.favourites.tv"},
                 {6, "Movies", "userbouquet.movies.tv"},  {7, "One", "userbouquet.movies.tv"},
                 {8, nullptr, nullptr},                   {0, nullptr, nullptr}};
  // Past the last number, 8, and for 0 there is no service. For 7 the bouquet matters as much as
  // the service, since One is also number 1.
  for (const auto& n : numbers) {
    auto found = list.serviceByNumber(n.number);
    ASSERT_EQ(found.has_value(), n.service != nullptr) << n.number;
    if (!found) continue;
    EXPECT_EQ(found->first, sampleService(n.service)) << n.number;
    EXPECT_EQ(found->second, sampleBouquet(n.bouquet)) << n.number;
  }

  // The cursor wraps; the zap steps pass the marker by.
  list.setRoot(sampleBouquet("userbouquet.favourites.tv"));
  // Setting the root leaves the cursor on the first row, so one step up wraps to the last.
  list.moveUp();
  EXPECT_EQ(list.current(), sampleService("Kids"));
  ASSERT_TRUE(list.stepPlayable(+1));
  EXPECT_EQ(list.current(), sampleService("One"));
  ASSERT_TRUE(list.setCurrent(sampleService("Sport")));
  // The marker lies between News and Sport, so one playable step back from Sport crosses two rows.
  ASSERT_TRUE(list.stepPlayable(-1));
  EXPECT_EQ(list.current(), sampleService("News"));
  // Movies is not in this bouquet: the call fails and the cursor stays where it was.
  EXPECT_FALSE(list.setCurrent(sampleService("Movies")));
  EXPECT_EQ(list.current(), sampleService("News"));
}

TEST_F(ChannelListTest, ZapKeepsTheServiceInTheSettingsAndTheHistory) {
  e2::ChannelList list;
  list.setRoot(sampleBouquet("userbouquet.movies.tv"));
  list.setCurrent(sampleService("Movies"));
  ASSERT_EQ(list.zap(), 0);
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("Movies"));
  EXPECT_EQ(e2::configAt<e2::ConfigText>("config.tv.lastservice").value(), sampleService("Movies").toString());
  // The root is kept as a path, from the list of bouquets down to the bouquet, with a semicolon
  // after each part, the last one too.
  EXPECT_EQ(e2::configAt<e2::ConfigText>("config.tv.lastroot").value(),
            e2::ChannelList::bouquetsRoot().toString() + ";" + sampleBouquet("userbouquet.movies.tv").toString() + ";");
  EXPECT_FALSE(e2::configAt<e2::ConfigText>("config.tv.lastservice").isChanged());  // saved with the settings
  EXPECT_EQ(list.zap(), 1);  // it plays already

  // History: Movies, One (in movies), Two (in favourites).
  list.moveDown();
  list.zap();
  list.setRoot(sampleBouquet("userbouquet.favourites.tv"));
  list.setCurrent(sampleService("Two"));
  list.zap();
  // A history entry holds the bouquet as well as the service. One is in both bouquets, so just the
  // root shows that the list went back to movies.
  ASSERT_TRUE(list.historyBack());
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("One"));
  EXPECT_EQ(list.root(), sampleBouquet("userbouquet.movies.tv"));
  ASSERT_TRUE(list.historyBack());
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("Movies"));
  EXPECT_FALSE(list.historyBack());
  ASSERT_TRUE(list.historyNext());
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("One"));
  // A zap from the middle of the history drops what came after it.
  list.setRoot(sampleBouquet("userbouquet.favourites.tv"));
  list.setCurrent(sampleService("Kids"));
  list.zap();
  // The list stood at One, with Two after it. Zapping to Kids replaces Two, which leaves Movies,
  // One and Kids, and nothing to go forward to.
  EXPECT_EQ(list.historySize(), 3u);
  EXPECT_FALSE(list.historyNext());
  // Recall goes back and forth between the last two.
  ASSERT_TRUE(list.recallPrevious());
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("One"));
  ASSERT_TRUE(list.recallPrevious());
  EXPECT_EQ(nav().currentlyPlaying(), sampleService("Kids"));
}

// The mode is kept where receivers keep it, read by plug-ins that offer a switch back.
TEST_F(ChannelListTest, ASwitchToRadioAndBackIsKeptInTheSettings) {
  auto& mode = e2::configAt<e2::ConfigText>("config.servicelist.lastmode");
  EXPECT_EQ(mode.value(), "tv");
  e2::ChannelList list;
  list.setMode(true);
  // A switch of mode also takes the list to the other mode's own list of bouquets.
  EXPECT_EQ(list.root(), e2::ChannelList::bouquetsRoot(true));
  EXPECT_EQ(mode.value(), "radio");
  EXPECT_FALSE(mode.isChanged());  // saved with the settings
  run("from Components.config import config");
  EXPECT_EQ(repr("config.servicelist.lastmode.value"), "'radio'");
  list.setMode(false);
  EXPECT_EQ(mode.value(), "tv");
}

TEST_F(ChannelListTest, TheServiceToStartWith) {
  const std::string movies = e2::ChannelList::bouquetsRoot().toString() + ";" +
                             sampleBouquet("userbouquet.movies.tv").toString() + ";";
  // The kept bouquet wins if it holds the kept service, which is why One can start in movies. If
  // it doesn't, the bouquet that has the service is used. An empty, unreadable or marker entry
  // falls back to One, the first service of favourites.
  const struct {
    std::string lastservice, lastroot;
    const char* service;
    const char* bouquet;
  } cases[] = {
      {"", "", "One", "userbouquet.favourites.tv"},
      {sampleService("Movies").toString(), movies, "Movies", "userbouquet.movies.tv"},
      {sampleService("One").toString(), movies, "One", "userbouquet.movies.tv"},
      {sampleService("Kids").toString(), movies, "Kids", "userbouquet.favourites.tv"},  // not in movies
      {"1:64:1:0:0:0:0:0:0:0::Sport and family", "", "One", "userbouquet.favourites.tv"},
      {"rubbish", "rubbish", "One", "userbouquet.favourites.tv"},
  };
  for (const auto& c : cases) {
    e2::configAt<e2::ConfigText>("config.tv.lastservice").setValue(c.lastservice);
    e2::configAt<e2::ConfigText>("config.tv.lastroot").setValue(c.lastroot);
    // A new list for each case, so that the two settings alone decide where it starts.
    e2::ChannelList list;
    auto start = list.restoreLastService();
    ASSERT_TRUE(start.has_value()) << c.lastservice;
    EXPECT_EQ(*start, sampleService(c.service)) << c.lastservice;
    EXPECT_EQ(list.root(), sampleBouquet(c.bouquet)) << c.lastservice;
    EXPECT_EQ(list.current(), sampleService(c.service)) << c.lastservice;
  }
}

}  // namespace
