// The record timers as plug-ins use them from Python: RecordTimerEntry, AFTEREVENT, parseEvent,
// the box's RecordTimer (record and its answer, state callbacks, isInTimer, the next recording)
// and the timer screens.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "sessiontest.hpp"
#include "e2/config/config.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_file.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/database.hpp"

namespace {

namespace py = pybind11;

// Gives the scripts their common names. entry() takes its times in seconds from now, so entry(60,
// 120) begins in a minute and lasts one. The value of now is taken at set-up and does not move
// with advance(). note() keeps a single value as it is and several as a tuple.
constexpr const char* kPrelude = R"PY(
import builtins
from RecordTimer import RecordTimerEntry, AFTEREVENT, parseEvent
from timer import TimerEntry
from ServiceReference import ServiceReference
from enigma import eServiceReference, eServiceEvent
answers = builtins.answers
session = builtins.session
timers = builtins.recordTimer
now = builtins.now
ONE = '1:0:19:1001:401:1:C00000:0:0:0:'
def note(*values):
    answers.append(values[0] if len(values) == 1 else values)
def entry(begin, end, name='T', ref=ONE, **kwargs):
    return RecordTimerEntry(ServiceReference(ref), now + begin, now + end, name, '', None, **kwargs)
)PY";

class TimersInPython : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The record timer outlives a single test, so timers left by an earlier one are dropped first.
    e2::RecordTimer::instance().reset();
    auto builtins = py::module_::import("builtins");
    // The prelude reads recordTimer and now from builtins, so both have to be set before a script
    // runs.
    builtins.attr("recordTimer") = e2::python::object(e2::python::recordTimerObject());
    builtins.attr("now") = static_cast<long long>(clock().seconds());
  }
  void TearDown() override {
    // The callbacks belong to the scripts. The list is emptied in place, and before the reset, so
    // that no callback of this test hears what the reset or a later test does.
    run("del timers.on_state_change[:]\n");
    e2::RecordTimer::instance().reset();
    // The default given to pop() keeps the tear-down from failing if a name is already gone.
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('recordTimer', None)\nbuiltins.__dict__.pop('now', None)\n");
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
};

TEST_F(TimersInPython, EntriesCarryTheFieldsPluginsSet) {
  // The end is given with a fraction, which is cut off to 1800003600. Both margins are 0 here, so
  // the event's times equal the timer's. In the last check 7 lies past AUTO, which is 3, and has
  // to raise ValueError; the AssertionError is of another kind and would get through the except
  // clause.
  run(R"PY(
e = RecordTimerEntry(ServiceReference(ONE), 1800000000, 1800003600.7, 'Film', 'About it', 42,
                     afterEvent=AFTEREVENT.STANDBY, dirname='/media/usb/', tags=['a', 'b'])
assert (AFTEREVENT.NONE, AFTEREVENT.STANDBY, AFTEREVENT.DEEPSTANDBY, AFTEREVENT.AUTO) == (0, 1, 2, 3)
assert (TimerEntry.StateWaiting, TimerEntry.StatePrepared, TimerEntry.StateRunning, TimerEntry.StateEnded) == (0, 1, 2, 3)
assert isinstance(e, TimerEntry) and e.StateRunning == 2
assert e.service_ref.ref.toString() == ONE and e.service_ref.getServiceName() is not None
assert (e.begin, e.end, e.name, e.description, e.eit) == (1800000000, 1800003600, 'Film', 'About it', 42)
assert (e.afterEvent, e.dirname, e.tags, e.justplay, e.always_zap, e.descramble, e.record_ecm) == (1, '/media/usb/', ['a', 'b'], False, False, True, False)
assert (e.zap_wakeup, e.rename_repeat, e.conflict_detection, e.repeated, e.disabled) == ('always', True, True, 0, False)
assert (e.state, e.isRunning(), e.log_entries) == (0, False, [])
assert (e.marginBefore, e.marginAfter, e.eventBegin, e.eventEnd, e.hasEndTime) == (0, 0, 1800000000, 1800003600, True)
e.justplay, e.always_zap, e.afterEvent, e.descramble, e.record_ecm, e.dirname = True, True, AFTEREVENT.DEEPSTANDBY, False, True, None
assert (e.justplay, e.always_zap, e.afterEvent, e.descramble, e.record_ecm, e.dirname) == (True, True, 2, False, True, None)
e.eit = None
e.service_ref = ServiceReference('1:0:1:1003:401:1:C00000:0:0:0:')
assert e.eit is None and e.service_ref.ref.toString() == '1:0:1:1003:401:1:C00000:0:0:0:'
try:
    e.afterEvent = 7
    raise AssertionError('7 taken')
except ValueError:
    pass
)PY");
}

TEST_F(TimersInPython, ParseEventWidensTheEventByTheMargins) {
  e2::defineRecordingSettings();
  // The margins are set in minutes and come back in seconds: 2 becomes 120 before the event and 5
  // becomes 300 after it.
  e2::configAt<e2::ConfigInteger>("config.recording.margin_before").setValue(2);
  e2::configAt<e2::ConfigInteger>("config.recording.margin_after").setValue(5);
  // The description is the short text if there is one, otherwise the extended text; passing False
  // leaves that second choice out. The last event is a plain Python object, so having the right
  // methods is enough.
  run(R"PY(
ev = eServiceEvent(eventId=5, begin=1800000000, duration=3600, name='N', shortDescription='', extendedDescription='long')
assert parseEvent(ev) == (1800000000 - 120, 1800003600 + 300, 'N', 'long', 5), parseEvent(ev)
assert parseEvent(ev, False)[3] == ''
class Event:  # another party's event object
    def getBeginTime(self): return 100000
    def getDuration(self): return 60
    def getEventId(self): return 9
    def getEventName(self): return 'Mine'
    def getShortDescription(self): return 'short'
    def getExtendedDescription(self): return 'ext'
assert parseEvent(Event()) == (100000 - 120, 100060 + 300, 'Mine', 'short', 9)
)PY");
}

// A recording made of an event with the margins parseEvent adds holds them: timers.xml records
// them as the box's file format does, begin holding the margin before and marginBefore its
// length. A zap timer takes no margins; margins longer than the timer are cut to it.
TEST_F(TimersInPython, ATimerOfAnEventRecordsTheMarginsItHolds) {
  e2::defineRecordingSettings();
  e2::configAt<e2::ConfigInteger>("config.recording.margin_before").setValue(2);
  e2::configAt<e2::ConfigInteger>("config.recording.margin_after").setValue(5);
  // The event lasts from b to b + 1800, so the timer runs from b - 120 to b + 2100. The short
  // timer has 150 seconds in all: the margin before takes its full 120, the margin after gets the
  // remaining 30 instead of 300, and an event of no length is left at b + 120.
  run(R"PY(
b = now + 3600
ev = eServiceEvent(eventId=5, begin=b, duration=1800, name='N', shortDescription='s', extendedDescription='')
e = RecordTimerEntry(ServiceReference(ONE), *parseEvent(ev))
got = (e.begin, e.end, e.marginBefore, e.eventBegin, e.eventEnd, e.marginAfter)
assert got == (b - 120, b + 2100, 120, b, b + 1800, 300), got
assert timers.record(e) is None
z = RecordTimerEntry(ServiceReference(ONE), b, b + 60, 'zap', '', None, justplay=True)
assert (z.marginBefore, z.eventBegin, z.eventEnd, z.marginAfter) == (0, b, b + 60, 0), z.marginBefore
short = RecordTimerEntry(ServiceReference(ONE), b, b + 150, 'short', '', None)
got = (short.marginBefore, short.eventBegin, short.eventEnd, short.marginAfter)
assert got == (120, b + 120, b + 120, 30), got
)PY");
  // The clock has not been moved, so this is the same b as in the script.
  const long long b = static_cast<long long>(clock().seconds()) + 3600;
  // Read straight after the script, so record() must already have written the file.
  const std::string file = kelvo::test::readFile(box("/etc/enigma2/timers.xml"));
  // One piece of text holds all the attributes up to marginAfter, so their order and spacing are
  // checked along with the values.
  EXPECT_NE(file.find("<timer begin=\"" + std::to_string(b - 120) + "\" end=\"" + std::to_string(b + 2100) +
                      "\" marginBefore=\"120\" eventBegin=\"" + std::to_string(b) + "\" eventEnd=\"" +
                      std::to_string(b + 1800) + "\" marginAfter=\"300\""),
            std::string::npos)
      << file;
}

TEST_F(TimersInPython, RecordKeepsTheObjectAndCallbacksSeeEveryState) {
  kelvo::test::LogCapture log;
  // The broken callback comes first in the list, so the second one hearing each state shows that a
  // failure doesn't stop the others. The entry is kept in builtins so that the later script can
  // check it is still the same object, with its own extra attribute.
  run(R"PY(
builtins.e = e = entry(60, 120, 'rec')
e.mark = 'mine'
builtins.seen = []
def broken(t):
    raise RuntimeError('callback broken on purpose')
timers.on_state_change.append(broken)
timers.on_state_change.append(lambda t: builtins.seen.append((t.name, t.state, t is e)))
assert timers.record(e) is None
assert timers.timer_list[0] is e and timers.timer_list[0].mark == 'mine'
assert timers.getNextRecordingTime() == now + 60 and timers.getNextZapTime() == -1
assert not timers.getStillRecording()
)PY");
  // Sixty seconds on, the timer's begin is reached; a further sixty brings its end.
  advance(60'000);
  run("assert timers.getStillRecording() and timers.timer_list[0].Filename.startswith('/media/hdd/movie/')\n");
  advance(60'000);
  // The states seen are 1, 2 and 3: prepared, running and ended. An ended timer moves from
  // timer_list to processed_timers and stays there until cleanup(). With no timer left, the next
  // recording time is -1.
  run(R"PY(
e = builtins.__dict__.pop('e')
assert builtins.seen == [('rec', 1, True), ('rec', 2, True), ('rec', 3, True)], builtins.seen
assert timers.timer_list == [] and timers.processed_timers[0] is e and e.mark == 'mine'
assert [code for _, code, _ in e.log_entries] == [10, 11, 13], e.log_entries
assert timers.getNextRecordingTime() == -1
timers.cleanup()
assert timers.processed_timers == []
del builtins.seen
)PY");
  EXPECT_TRUE(log.contains("callback broken on purpose"));
}

TEST_F(TimersInPython, ConflictsAnswerTheNewTimerFirstAsTheGuideExpects) {
  // The number of tuners is handed to the script, so that it can fill them all however many the
  // box has.
  py::module_::import("builtins").attr("tuners") = e2::ServiceDatabase::instance().tuners().size();
  // Each of the n timers uses another transponder, 0x600 and up, so none of them can share a tuner
  // and the new one on 0x700 finds none free. The answer is the new timer followed by the n it
  // collides with. Just the early one may be shortened: it then ends 30 seconds before the new one
  // begins, at now + 3570, which frees a tuner. A timer that ends before it begins is answered
  // with itself alone.
  run(R"PY(
n = builtins.tuners
early = entry(0, 7200, 'early', ref='1:0:19:1:600:1:C00000:0:0:0:')
early.autoincrease = True
assert timers.record(early) is None
for i in range(1, n):
    assert timers.record(entry(0, 7200, 'busy', ref='1:0:19:1:%X:1:C00000:0:0:0:' % (0x600 + i))) is None
new = entry(3600, 5400, 'new', ref='1:0:19:1:700:1:C00000:0:0:0:')
simul = timers.record(new)
assert simul is not None and simul[0] is new and len(simul) == n + 1, simul
assert new not in timers.timer_list
# As the guide does: shorten what may grow, then try again.
for x in simul:
    if x.setAutoincreaseEnd(new):
        timers.timeChanged(x)
assert early.end == new.begin - 30
assert timers.record(new) is None
backwards = entry(100, 50, 'backwards')
assert timers.record(backwards) == [backwards]
del builtins.tuners
)PY");
}

TEST_F(TimersInPython, IsInTimerAnswersNoneOrTheCoveringTimers) {
  // The timer runs from 600 to 4200. An event from 1200 to 3000 lies wholly inside it and gives 2;
  // one from 3600 to 7200 is covered at its beginning and gives 4; one from 0 to 1200 is covered
  // at its end and gives 1. An event that starts at 4200 merely touches the timer and gives None,
  // as does another service with the same event id. The service may be text or either kind of
  // reference.
  run(R"PY(
t = entry(600, 4200, 'film')
t.eit = 77
timers.record(t)
def check(answer, expected):
    assert answer == expected, (answer, expected)
check(timers.isInTimer(77, now + 1200, 1800, ONE), [(now + 600, now + 4200, 2)])
check(timers.isInTimer(0, now + 3600, 3600, eServiceReference(ONE)), [(now + 600, now + 4200, 4)])
check(timers.isInTimer(0, now, 1200, ServiceReference(ONE)), [(now + 600, now + 4200, 1)])
check(timers.isInTimer(0, now + 4200, 600, ONE), None)
check(timers.isInTimer(77, now + 1200, 1800, '1:0:19:1002:401:1:C00000:0:0:0:'), None)
)PY");
}

TEST_F(TimersInPython, TimerScreensAnswerAsTheGuideReadsThem) {
  // The screen is imported under another name, because the prelude already uses TimerEntry for the
  // timer class.
  run(R"PY(
from Screens.TimerEntry import TimerEntry as TimerEntryScreen
builtins.e = entry(600, 4200, 'Film')
session.openWithCallback(note, TimerEntryScreen, builtins.e)
)PY");
  EXPECT_EQ(current(), "TimerEntry");
  EXPECT_NE(shown().find("> Name: Film\n"), std::string::npos) << shown();
  EXPECT_NE(shown().find(" Timer type: Record\n"), std::string::npos) << shown();
  press("KEY_GREEN");
  // Saving answers with the very object that was passed in, not with an equal one.
  run("assert answers == [(True, builtins.e)] and answers[0][1] is builtins.e, answers\n");
  run("from Screens.TimerEntry import TimerEntry\nanswers.clear()\nsession.openWithCallback(note, TimerEntry, builtins.e)\n");
  press("KEY_EXIT");
  // Leaving the screen answers with one value, the tuple (False,), which note() keeps without
  // wrapping it again.
  EXPECT_EQ(answers(), "[(False,)]");

  // The timer in question goes first in the list, followed by the one it collides with, in the
  // order record() answers them.
  run(R"PY(
from Screens.TimerEdit import TimerSanityConflict
answers.clear()
other = entry(0, 3000, 'Other show')
session.openWithCallback(note, TimerSanityConflict, [builtins.e, other])
)PY");
  EXPECT_EQ(current(), "TimerSanityConflict");
  EXPECT_NE(shown().find("* Film"), std::string::npos) << shown();
  EXPECT_NE(shown().find("Other show"), std::string::npos) << shown();
  // After these keys the answer is False with the first timer of the list. Removing e afterwards
  // keeps it out of later tests.
  press("KEY_DOWN KEY_OK");
  run("assert answers == [(False, builtins.e)], answers\nbuiltins.__dict__.pop('e')\n");
}

// A timers file in each encoding it may declare is read as python3's ElementTree reads it: the
// same names, or the same refusal (a byte the encoding leaves undefined, an encoding that is not
// single-byte or is unknown).
TEST_F(TimersInPython, EveryEncodingIsReadAsElementTreeReadsIt) {
  for (const char* encoding : kelvo::test::kXmlEncodings) {
    for (const char* name : kelvo::test::kXmlEncodedTexts) {
      SCOPED_TRACE(fmt::format("{} {}", encoding, name));
      // The bytes of the name go in unchanged while the declared encoding varies, so the same
      // bytes may give different names, or a refusal.
      const std::string text = fmt::format(
          "<?xml version=\"1.0\" encoding=\"{}\"?>\n<timers>\n<timer begin=\"1800000000\" end=\"1800003600\" "
          "serviceref=\"1:0:19:1001:401:1:C00000:0:0:0:\" name=\"{}\"/>\n</timers>\n",
          encoding, name);
      // ElementTree reads the file by its path, while parseTimers() gets the same text directly.
      const auto path = writeBoxFile("/etc/enigma2/timers.xml", text);
      std::string error;
      const auto file = e2::parseTimers(text, "timers.xml", &error);
      // Brings the outcome down to one string: the first timer's name, "no timer" if the file was
      // read but holds none, or the error. The refusals are therefore compared by their wording
      // too.
      EXPECT_EQ(file ? (file->timers.empty() ? "no timer" : file->timers.front()->name) : error,
                kelvo::test::elementTreeReads(path, "name"));
    }
  }
}

}  // namespace
