// The recording converter recbadge: its texts and value as functions of plain recordings, and
// over the box's record timers as recordings start and end on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/render/recbadge.hpp"
#include "sessiontest.hpp"

namespace {

namespace py = pybind11;
using e2::render::RecordingFields;
using R = e2::render::RecordingInfo;

// 2026-01-01 21:05:00 in Central European time (the tests' zone).
constexpr double kEvening = 1767225600 + 20 * 3600 + 5 * 60;
constexpr long long kBegin = static_cast<long long>(kEvening) - 30 * 60;  // 20:35

constexpr const char* kOne = "1:0:19:1001:401:1:C00000:0:0:0:";
constexpr const char* kTwo = "1:0:19:1002:401:1:C00000:0:0:0:";

RecordingFields recording(std::string name, std::string channel, std::string service, long long begin,
                          long long end, std::optional<std::string> file = std::nullopt) {
  return {std::move(name), std::move(file), begin, end, std::move(service), std::move(channel)};
}

std::string show(const std::optional<std::string>& t) { return t ? "\"" + *t + "\"" : "none"; }

TEST(RecordingTexts, EachModeOfOneRecording) {
  // A recording from 20:35, at 21:05, with 45.3 minutes left.
  const auto film = recording("Film", "Kelvo One", kOne, kBegin, static_cast<long long>(kEvening + 45.3 * 60),
                              "/media/hdd/movie/20260101 2035 - Kelvo One - Film");
  struct Case {
    R::Mode mode;
    RecordingFields r;
    double now;
    const char* text;
  } cases[] = {
      {R::DURACION, recording("Film", "Kelvo One", kOne, kBegin, kBegin + 5400), kEvening, "\"90.0 mins\""},
      {R::DURACION, recording("Film", "Kelvo One", kOne, kBegin, kBegin + 5000), kEvening, "\"83.33333333333333 mins\""},
      {R::INICIO, film, kEvening, "\"20:35\""},
      {R::FIN, film, kEvening, "\"21:50\""},
      {R::NOMBRE, film, kEvening, "\"Film\""},
      {R::CANAL, film, kEvening, "\"Kelvo One\""},
      {R::RESTAN, film, kEvening, "\"45 mins\""},
      {R::RESTAN, film, kEvening + 45.3 * 60 - 42.5, "\"42 secs\""},
      {R::RESTAN, film, kEvening + 45.3 * 60 + 5.5, "\"-5 secs\""},
      {R::HORAYINFO, film, kEvening, "\"21:05 R +45\""},
      {R::HORAYINFO, film, kEvening + 45.3 * 60 - 42.5, "\"21:49 R +42s\""},
      {R::HORAYINFOYCANAL, film, kEvening, "\"21:05 R +45 Kelvo One\""},
      {R::NOMBREYCANAL, film, kEvening, "\"Kelvo One (+45 mins) \""},
      {R::NOMBREYCANAL, recording("F", "Twenty characters ab", kOne, kBegin, kBegin + 3600), kEvening,
       "\"Twenty characters ab (+30 mins) \""},
      {R::NOMBREYCANAL, recording("F", "Twenty-one characters", kOne, kBegin, kBegin + 3600), kEvening,
       "\"Twenty-one charac... (+30 mins) \""},
      {R::INFO, film, kEvening, "\"20:35 - 21:50 (+45 mins)  Kelvo One :: Film\""},
      // The times part at 40 characters stays whole, at 41 it is cut to 37 and "...".
      {R::INFO, recording("Film", "Kelvo Chan One", kOne, kBegin, kBegin + 3600), kEvening,
       "\"20:35 - 21:35 (+30 mins)  Kelvo Chan One :: Film\""},
      {R::INFO, recording("Film", "Kelvo Channel 3", kOne, kBegin, kBegin + 3600), kEvening,
       "\"20:35 - 21:35 (+30 mins)  Kelvo Chann... :: Film\""},
      // The whole at 69 characters stays whole, at 70 it is cut to 66 and "...".
      {R::INFO, recording(std::string(30, 'n'), "Kelvo One", kOne, kBegin, kBegin + 3600), kEvening,
       "\"20:35 - 21:35 (+30 mins)  Kelvo One :: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\""},
      {R::INFO, recording(std::string(31, 'n'), "Kelvo One", kOne, kBegin, kBegin + 3600), kEvening,
       "\"20:35 - 21:35 (+30 mins)  Kelvo One :: nnnnnnnnnnnnnnnnnnnnnnnnnnn...\""},
      {R::PROGRESO, film, kEvening, "\"39 %\""},
      // One recording is no count.
      {R::NUMERO, film, kEvening, "none"},
      // A name of fewer than two characters: the file's name, else "(Record)".
      {R::NOMBRE, recording("x", "Kelvo One", kOne, kBegin, kBegin + 60, "/media/hdd/movie/rec 1"), kEvening,
       "\"rec 1\""},
      {R::NOMBRE, recording("", "Kelvo One", kOne, kBegin, kBegin + 60), kEvening, "\"(Record)\""},
      {R::NOMBRE, recording("", "Kelvo One", kOne, kBegin, kBegin + 60, ""), kEvening, "\"(Record)\""},
      // A recording of no length is whole, not a division by zero.
      {R::PROGRESO, recording("Film", "Kelvo One", kOne, kBegin, kBegin), kEvening, "\"100 %\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(R::textOf(c.mode, {c.r}, "err", c.now).text), c.text) << c.mode << " " << c.text;
  }
  // Less than a minute left polls quickly, whatever the mode shows.
  EXPECT_FALSE(R::textOf(R::CANAL, {film}, "err", kEvening).quick);
  EXPECT_TRUE(R::textOf(R::CANAL, {film}, "err", kEvening + 45.3 * 60 - 42.5).quick);
}

TEST(RecordingTexts, TheWatchedRecordingOfSeveral) {
  const auto one = recording("Film", "Kelvo One", kOne, kBegin, kBegin + 3600, "/media/hdd/movie/one");
  const auto two = recording("News", "Kelvo Two", kTwo, kBegin, kBegin + 5400, "/media/hdd/movie/two");
  const std::string playingOne = kOne;
  const std::string playback = "1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/one.ts";
  struct Case {
    R::Mode mode;
    std::vector<RecordingFields> running;
    std::string playing;
    const char* text;
  } cases[] = {
      // Neither watched: the last one; the count still counts both.
      {R::CANAL, {one, two}, "err", "\"Kelvo Two\""},
      {R::NUMERO, {one, two}, "err", "\"2\""},
      {R::INFO, {one, two}, "err", "\"20:35 - 22:05 (+60 mins)  Kelvo Two :: News(2 RECs)\""},
      // The first one's channel plays, or its file plays back: the first one, counted with the other.
      {R::CANAL, {one, two}, playingOne, "\"Kelvo One\""},
      {R::CANAL, {one, two}, playback, "\"Kelvo One\""},
      {R::INFO, {one, two}, playingOne, "\"20:35 - 21:35 (+30 mins)  Kelvo One :: Film(2 RECs)\""},
      // An empty file path is in every reference, yet watches nothing.
      {R::CANAL, {recording("A", "Kelvo One", kOne, kBegin, kBegin + 60, ""), two}, "err", "\"Kelvo Two\""},
      {R::CANAL, {two, recording("A", "Kelvo One", kOne, kBegin, kBegin + 60, "")}, "err", "\"Kelvo One\""},
      // Nothing running.
      {R::HORAYINFO, {}, "err", "none"},
      {R::NUMERO, {}, "err", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(R::textOf(c.mode, c.running, c.playing, kEvening).text), c.text) << c.mode << " " << c.text;
  }
  // The count: 2 to 9, then "+".
  for (auto [n, text] : {std::pair{9, "\"9\""}, {10, "\"+\""}}) {
    EXPECT_EQ(show(R::textOf(R::NUMERO, std::vector<RecordingFields>(n, one), "err", kEvening).text), text);
  }
  // Nothing recording: only HoraYinfo shows, the clock and the date.
  EXPECT_EQ(show(R::idleText(R::HORAYINFO, kEvening)), "\"21:05 01-Jan\"");
  EXPECT_EQ(show(R::idleText(R::HORAYINFOYCANAL, kEvening)), "none");
}

TEST(RecordingTexts, ProgressValue) {
  const long long now = static_cast<long long>(kEvening);
  // 45.9 % gone: the percent is whole before it is scaled.
  const auto one = recording("Film", "Kelvo One", kOne, now - 459, now + 541, "/media/hdd/movie/one");
  const auto two = recording("News", "Kelvo Two", kTwo, now - 100, now + 900, "/media/hdd/movie/two");
  EXPECT_EQ(R::valueOf(R::PROGRESO, {one}, "err", now), 4500.0);
  // Neither watched: the last one's share, not an empty bar.
  EXPECT_EQ(R::valueOf(R::PROGRESO, {one, two}, "err", now), 1000.0);
  EXPECT_EQ(R::valueOf(R::PROGRESO, {one, two}, kOne, now), 4500.0);
  EXPECT_EQ(R::valueOf(R::PROGRESO, {recording("Z", "Kelvo One", kOne, now, now)}, "err", now), 10000.0);
  EXPECT_EQ(R::valueOf(R::PROGRESO, {}, "err", now), std::nullopt);
  EXPECT_EQ(R::valueOf(R::CANAL, {one}, "err", now), std::nullopt);
}

// ---- over the box's record timers ----------------------------------------------------------

constexpr const char* kLamedb = R"(eDVB services /4/
transponders
00c00000:0401:0001
	s 11778000:27500000:1:3:192:2:0
/
end
services
1001:00c00000:0401:0001:25:0:0
Kelvo One
p:Kelvo
1002:00c00000:0401:0001:25:0:0
Kelvo Two
p:Kelvo
1003:00c00000:0401:0001:25:0:0
Kelvo Three
p:Kelvo
end
)";

constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen
from Components.Sources.RecordState import RecordState

class RecProbe(Screen):
    skin = """<screen name="RecProbe" position="0,0" size="600,300" title="R">
        <widget source="rec" render="Label" name="canal" position="0,0" size="600,20"><convert type="recbadge">Canal</convert></widget>
        <widget source="rec" render="Progress" name="bar" position="0,20" size="600,2"><convert type="recbadge">Progress</convert></widget>
        <widget source="rec" render="Label" name="left" position="0,30" size="600,20"><convert type="recbadge">Restan</convert></widget>
        <widget source="rec" render="Label" name="count" position="0,50" size="600,20"><convert type="recbadge">Numero</convert></widget>
        <widget source="rec" render="Label" name="name" position="0,70" size="600,20"><convert type="recbadge">Programa</convert></widget>
        <widget source="rec" render="Label" name="clock" position="0,90" size="600,20"><convert type="recbadge">HoraYinfo</convert></widget>
        <widget source="rec" render="Label" name="lower" position="0,110" size="600,20"><convert type="recbadge">canal</convert></widget>
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["rec"] = RecordState(session)

builtins.probe = session.open(RecProbe)
builtins.converters = list(probe["rec"].downstream_elements)
)PY";

class RecordingConverter : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    e2::RecordTimer::instance().reset();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    startInfoBar();
    now = clock().seconds();
  }
  void TearDown() override {
    run("import builtins\nfor n in ('probe', 'converters', 'RecProbe'):\n    builtins.__dict__.pop(n, None)\n");
    session->clear();
    e2::RecordTimer::instance().reset();
    e2::Navigation::instance().reset();
    SessionTest::TearDown();
  }
  void record(const char* service, const std::string& name, long long begin, long long end) {
    auto entry = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference(service), now + begin, now + end, name,
                                                        "", std::nullopt);
    ASSERT_FALSE(e2::RecordTimer::instance().record(entry, true));
  }
  void play(const std::string& ref) { e2::Navigation::instance().playService(e2::eServiceReference(ref)); }
  // The probe's widget lines.
  std::string probe() const {
    const std::string all = shown();
    const auto at = all.find("RecProbe");
    if (at == std::string::npos) return "no probe:\n" + all;
    return all.substr(all.find('\n', at) + 1);
  }
  long pollInterval(int index) {
    return py::module_::import("builtins").attr("converters")[py::int_(index)].attr("poll_interval").cast<long>();
  }

  std::time_t now = 0;
};

TEST_F(RecordingConverter, FollowsRecordingsAsTheyStartAndEnd) {
  kelvo::test::LogCapture log;
  play(kTwo);
  record(kOne, "Film", 60, 60 + 5400);  // 01:01 to 02:31
  record(kTwo, "x", 120, 120 + 1800);   // 01:02 to 01:32
  run(kProbe);
  // Nothing records: only the clock line shows; the unknown mode shows nothing and never polls.
  EXPECT_EQ(probe(),
            "   canal eLabel @0,0 600x20: \"\"\n   bar eSlider @0,20 600x2: 0 of 0..10000\n"
            "   left eLabel @0,30 600x20: \"\"\n   count eLabel @0,50 600x20: \"\"\n   name eLabel @0,70 600x20: \"\"\n"
            "   clock eLabel @0,90 600x20: \"01:00 01-Jan\"\n   lower eLabel @0,110 600x20: \"\"\n");
  EXPECT_TRUE(log.contains("recbadge 'canal'")) << testing::PrintToString(log.lines);
  EXPECT_EQ(eval("[c.type for c in converters]"), "[6, 5, 4, 11, 3, 9, None]");
  EXPECT_EQ(eval("[(c.poll_enabled, c.poll_interval) for c in converters]"),
            "[(True, 10000), (True, 300), (True, 10000), (True, 10000), (False, 1000), (True, 10000), (False, 1000)]");

  EXPECT_EQ(eval("[c.recordings for c in converters]"), "[False, False, False, False, False, False, False]");
  // Both record at 01:03; Kelvo Two plays, so its recording is described, counted with the other.
  advance(180 * 1000);
  EXPECT_EQ(eval("(converters[0].recordings, converters[2].recordings)"), "(True, True)");
  EXPECT_EQ(probe(),
            "   canal eLabel @0,0 600x20: \"Kelvo Two\"\n   bar eSlider @0,20 600x2: 300 of 0..10000\n"
            "   left eLabel @0,30 600x20: \"29 mins\"\n   count eLabel @0,50 600x20: \"2\"\n"
            "   name eLabel @0,70 600x20: \"20260101 0102 - Kelvo Two - x\"\n"
            "   clock eLabel @0,90 600x20: \"01:03 R +29\"\n   lower eLabel @0,110 600x20: \"\"\n");
  // Kelvo One plays: its recording, at the next poll.
  play(kOne);
  advance(10 * 1000);
  EXPECT_NE(probe().find("canal eLabel @0,0 600x20: \"Kelvo One\"\n   bar eSlider @0,20 600x2: 200 of 0..10000\n"),
            std::string::npos)
      << probe();
  // Neither plays: the later one in the timer list, and its share still fills the bar.
  play("1:0:19:1003:401:1:C00000:0:0:0:");
  advance(10 * 1000);
  EXPECT_NE(probe().find("canal eLabel @0,0 600x20: \"Kelvo Two\"\n   bar eSlider @0,20 600x2: 400 of 0..10000\n"),
            std::string::npos)
      << probe();

  // 42.5 s before Kelvo Two's end the seconds show and are counted every 300 ms.
  advance((now + 1920 - clock().seconds()) * 1000 - 42500);
  EXPECT_NE(probe().find("left eLabel @0,30 600x20: \"42 secs\""), std::string::npos) << probe();
  EXPECT_EQ(pollInterval(2), 300);
  advance(1200);
  EXPECT_NE(probe().find("left eLabel @0,30 600x20: \"41 secs\""), std::string::npos) << probe();
  // It ends: Kelvo One's recording alone, its minutes counted every 300 ms too. Every converter
  // whose text was computed in the last minute (the others' modes too) keeps the 300 ms from then
  // on; "Programa", which does not poll, computed none then, and the unknown mode none at all.
  advance(42 * 1000);
  EXPECT_NE(probe().find("left eLabel @0,30 600x20: \"58 mins\"\n   count eLabel @0,50 600x20: \"\""),
            std::string::npos)
      << probe();
  const char* quick = "[(True, 300), (True, 300), (True, 300), (True, 300), (False, 1000), (True, 300), (False, 1000)]";
  EXPECT_EQ(eval("[(c.poll_enabled, c.poll_interval) for c in converters]"), quick);
  // All ended: nothing but the clock and date, still counted every 300 ms.
  advance(3600 * 1000);
  EXPECT_NE(probe().find("canal eLabel @0,0 600x20: \"\"\n   bar eSlider @0,20 600x2: 0 of 0..10000\n"),
            std::string::npos)
      << probe();
  EXPECT_NE(probe().find("clock eLabel @0,90 600x20: \"02:32 01-Jan\""), std::string::npos) << probe();
  EXPECT_EQ(eval("[(c.poll_enabled, c.poll_interval) for c in converters]"), quick);
}

// Another party's timer service, read by the framework's names: a zap timer records nothing, and a
// recording whose file path is None is no playback of anything.
TEST_F(RecordingConverter, ReadsAnotherPartysTimerServiceByName) {
  play(kOne);
  run("builtins.now = " + std::to_string(now) + "\n");
  run(R"PY(
import NavigationInstance
from ServiceReference import ServiceReference
from Components.Sources.Boolean import Boolean
from Components.Converter.recbadge import recbadge

class Entry:
    StateRunning = 2
    def __init__(self, name, ref, state=2, justplay=False, Filename=None):
        self.name, self.service_ref, self.state, self.justplay = name, ServiceReference(ref), state, justplay
        self.Filename = Filename
        self.begin, self.end = now - 600, now + 3000

class Timers:
    timer_list = [Entry('Zap', '1:0:19:1001:401:1:C00000:0:0:0:', justplay=True),
                  Entry('Waiting', '1:0:19:1001:401:1:C00000:0:0:0:', state=0),
                  Entry('Other', '1:0:19:1002:401:1:C00000:0:0:0:'),
                  Entry('Last', '1:0:19:1003:401:1:C00000:0:0:0:', Filename='/media/hdd/movie/last')]

class Nav:
    RecordTimer = Timers()

real = NavigationInstance.instance
NavigationInstance.instance = Nav()
try:
    flag = Boolean(True)
    texts = []
    for mode in ('Canal', 'Numero', 'Info', 'Progress'):
        c = recbadge(mode)
        c.connect(flag)
        texts.append((c.text, c.value))
finally:
    NavigationInstance.instance = real
builtins.texts = texts
)PY");
  EXPECT_EQ(eval("texts"),
            "[('Kelvo Three', None), ('2', None), ('00:50 - 01:50 (+50 mins)  Kelvo Three :: Last(2 RECs)', None), "
            "('16 %', 1600.0)]");
  run("del builtins.texts, builtins.now\n");
}

}  // namespace
