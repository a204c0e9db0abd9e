// The programme guide as plug-ins use it: Components.EpgList.EPGList over a fixture EPG and the
// record timers' clocks, Screens.EpgSelection.EPGSelection driven by keys (info, timers, sort),
// subclasses that replace its slots; the picture loader and the multi-colour label.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "sessiontest.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/component.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/database.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/epglist.hpp"
#include "e2/service/reference.hpp"

namespace {

namespace py = pybind11;

// The same reference as ONE in the prelude below. Scripts and C++ code must name the same service,
// or the guide would find no events.
const e2::eServiceReference kOne("1:0:19:1001:401:1:C00000:0:0:0:");
// Monday 2026-01-05 10:00 in Central European time.
constexpr std::time_t kNow = 1767603600;

// Helpers for the scripts below. note records a single value as it is and several as a tuple.
// titles reads field 4 of the guide's rows, which hold service, event id, begin, duration and name
// in this order.
constexpr const char* kPrelude = R"PY(
import builtins
from Screens.EpgSelection import EPGSelection
from Components.EpgList import EPGList, EPG_TYPE_SINGLE, EPG_TYPE_MULTI, EPG_TYPE_SIMILAR
from RecordTimer import RecordTimerEntry, AFTEREVENT, parseEvent
from ServiceReference import ServiceReference
from enigma import eServiceReference
answers = builtins.answers
timers = builtins.timers
session = builtins.session
ONE = '1:0:19:1001:401:1:C00000:0:0:0:'
def note(*values):
    answers.append(values[0] if len(values) == 1 else values)
def guide():
    return session.current_dialog
def titles():
    return [row[4] for row in guide()['list'].list]
)PY";

// Sets up a guide with five known events, a fixed time and an empty set of record timers, so that
// dates, sort orders and clock pictures can be compared exactly. The cache and the timer service
// are shared by the whole process, which is why they are emptied here and not just filled.
class Guide : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The time is fixed before timers and events are made, because both are placed relative to it
    // and the expected date texts depend on it.
    clock().setWall(kNow);
    e2::RecordTimer::instance().reset();
    // Puts the record timer object into builtins, where the prelude picks it up as timers.
    py::module_::import("builtins").attr("timers") = e2::python::object(e2::python::recordTimerObject());
    // The clock icons of the box's skins folder.
    for (int i = 0; i < e2::EPGList::kClockCount; ++i) {
      writeBoxFile("/usr/share/enigma2/" + e2::EPGList::clockIconName(i), "png");
    }
    // Builds an event from a length in minutes. The description is made from e.name, since the
    // name argument has been moved from by then.
    auto event = [](int id, std::time_t begin, int minutes, std::string name) {
      e2::EpgEvent e;
      e.id = id;
      e.begin = begin;
      e.duration = minutes * 60;
      e.name = std::move(name);
      e.shortDescription = "About " + e.name;
      return e;
    };
    e2::EpgCache::instance().flush();
    // From 10:00 on Monday this gives Morning News at 09:30, film at 10:30 and Comedy at 13:00,
    // then Drama at 20:00 and Alpha at 21:00 on Tuesday. The lower-case "film" is there for the
    // sort test, and the two days are there for the day keys.
    e2::EpgCache::instance().add(kOne, {event(1, kNow - 1800, 60, "Morning News"), event(2, kNow + 1800, 90, "film"),
                                        event(3, kNow + 3 * 3600, 60, "Comedy"),
                                        event(4, kNow + 34 * 3600, 60, "Drama"),
                                        event(5, kNow + 35 * 3600, 30, "Alpha")});
  }
  void TearDown() override {
    // The Python name goes before the timers are reset, so no script can reach them through it
    // afterwards.
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('timers', None)\n");
    e2::RecordTimer::instance().reset();
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
  // Opens a guide for the fixture's service. The assertion prints the rendered screens when it
  // fails, but leaves just this helper and not the test.
  void openGuide(const std::string& cls = "EPGSelection") {
    run("session.open(" + cls + ", ServiceReference(ONE))\n");
    ASSERT_EQ(current(), "EPGSelection") << shown();
  }
  // A record timer of Kelvo One from `begin` to `end` seconds after now.
  void addTimer(long begin, long end, const std::string& extra = "") {
    // The extra text runs between building the timer and recording it, so it can change attributes
    // such as justplay. record answers None when there is no conflict, and the script's assertion
    // fails otherwise.
    run(fmt::format("t = RecordTimerEntry(ServiceReference(ONE), {}, {}, 'rec', '', None)\n{}\n"
                    "assert timers.record(t) is None\n",
                    kNow + begin, kNow + end, extra));
  }
};

// Checks the list first without timers and then with four of them, which between them cover events
// in whole and in part.
TEST_F(Guide, FillsFromTheCacheShowsClocksAndFindsEvents) {
  openGuide();
  EXPECT_EQ(eval("titles()"), "['Morning News', 'film', 'Comedy', 'Drama', 'Alpha']");
  EXPECT_EQ(eval("guide().instance.getTitle()"), "'EPG Selection - '");
  // Asking for None or for the unknown id 999 must leave the cursor where it was, on Drama. The
  // date shown follows the cursor, hence Tuesday the 6th. The entry from 0 to 60 lies far from any
  // timer and has no picture.
  run(R"PY(
l = guide()['list']
event, service = l.getCurrent()
assert event.getEventName() == 'Morning News' and service.ref.toString() == ONE, (event, service)
l.moveToEventId(4)
assert l.getSelectedEventId() == 4 and l.getCurrentIndex() == 3 and l.instance.getCurrentIndex() == 3
assert l.getCurrent()[0].getShortDescription() == 'About Drama'
l.moveToEventId(None)
l.moveToEventId(999)
assert l.getSelectedEventId() == 4
assert guide()['date'].getText() == 'Tue 06.01.2026', guide()['date'].getText()
assert guide()['key_green'].getText() == 'Add timer'
assert l.getPixmapForEntry(ONE, 2, 0, 60) is None
)PY");
  // A timer over a whole event (and the last part of the one before), two over the first and
  // the last part of one event, a zap timer over the last and the first part of two events.
  addTimer(1800 - 60, 1800 + 5400 + 60);
  // Comedy runs from 10800 to 14400 seconds after now. This timer ends 600 seconds into it, and
  // the next one runs from 13800 to 14800. Together they cover its beginning and its end but not
  // the middle.
  addTimer(3 * 3600 - 600, 3 * 3600 + 600);
  addTimer(3 * 3600 + 3000, 3 * 3600 + 4000);
  // Drama ends and Alpha begins at 126000 seconds after now. The timer runs from 123000 to 126400,
  // so it takes the last 3000 seconds of Drama and the first 400 of Alpha.
  addTimer(34 * 3600 + 600, 34 * 3600 + 4000, "t.justplay = True");
  // The numbers are indexes into the list's clock pictures. In row order they stand for the last
  // part covered, the whole event, both ends, the last part of a zap timer and the first part of a
  // zap timer. The file names checked below show the same five cases.
  run(R"PY(
l = guide()['list']
got = [l.getPixmapForEntry(ONE, r[1], r[2], r[3]) for r in l.list]
assert got == [1, 2, 3, 6, 9], got
assert l.clocks[2].path.endswith('skin_default/icons/epgclock.png') and len(l.clocks) == 30
)PY");
  // The rows show the clocks once the selection moves (the timers changed since they were built).
  EXPECT_EQ(shown().find("[epgclock.png]"), std::string::npos);
  // Moving the cursor makes the list build its rows again, which is when the new timers show.
  press("KEY_DOWN");
  EXPECT_NE(shown().find("film"), std::string::npos);
  const std::string stack = shown();
  EXPECT_NE(stack.find("[epgclock.png] | film"), std::string::npos) << stack;
  EXPECT_NE(stack.find("[epgclock_prepost.png] | Comedy"), std::string::npos) << stack;
  EXPECT_NE(stack.find("[epgclock_pre.png] | Morning News"), std::string::npos) << stack;
  EXPECT_NE(stack.find("[zapclock_pre.png] | Drama"), std::string::npos) << stack;
  EXPECT_NE(stack.find("[zapclock_post.png] | Alpha"), std::string::npos) << stack;
}

// A guide opens on its first event, also when its list begins with a row of its own (a day's
// separator, without an event id); asked for an event, on that one.
TEST_F(Guide, OpensOnTheFirstEventOrTheOneAskedFor) {
  // DayList puts a row without an event id in front of the events, so Morning News moves to index
  // 1. The list is exchanged after the base constructor has run and takes over the timer object of
  // the list it replaces.
  run(R"PY(
class DayList(EPGList):
    def fillSingleEPG(self, service):
        rows = self.queryEPG(['RIBDT', (service.ref.toString(), 0, -1, -1)])
        self.list = [(None, None, 'Today', None, None)] + list(rows)
        self.l.setList(self.list)
        self.selectionChanged()

class DayGuide(EPGSelection):
    def __init__(self, session, service, eventid=None):
        EPGSelection.__init__(self, session, service, None, eventid)
        self.skinName = 'EPGSelection'
        self['list'] = DayList(EPG_TYPE_SINGLE, self.onSelectionChanged, self['list'].timer)
builtins.DayGuide = DayGuide
)PY");
  // Without an event the guide opens on index 1, past the separator. Event 3 is the third event
  // and so has index 3, and the unknown id 999 falls back to the first event.
  for (const auto& [eventid, index] : {std::pair{"None", 1}, std::pair{"3", 3}, std::pair{"999", 1}}) {
    SCOPED_TRACE(eventid);
    run(std::string("session.open(DayGuide, ServiceReference(ONE), ") + eventid + ")\n");
    EXPECT_EQ(eval("guide()['list'].getCurrentIndex()"), std::to_string(index)) << shown();
    EXPECT_EQ(eval("guide()['list'].list[0][2]"), "'Today'");
    run("guide().close()\n");
    // Lets the close finish before the next guide opens.
    advance(0);
  }
}

TEST_F(Guide, RowsOfTheThreeListKinds) {
  // A timer over the whole film: its rows carry the list's own clock picture. Without an
  // instance a list is 600 pixels wide and its rows 30 high.
  addTimer(1800 - 60, 1800 + 5400 + 60);
  // The expected rows fix the layout for a width of 600 with a margin of 4. After a clock at 180
  // that is 21 wide, the text starts at 209 and is 600 - 209 - 4 = 387 wide; in the multi list the
  // clock is at 280 and the text at 309, which leaves 287. A row without an event id uses the full
  // width, with its text passed as the begin time. The script goes through fmt, so a literal brace
  // in it would have to be doubled.
  run(fmt::format(R"PY(
begin = {}
single, similar, multi = (EPGList(type=t, timer=timers) for t in (EPG_TYPE_SINGLE, EPG_TYPE_SIMILAR, EPG_TYPE_MULTI))
row = single.buildSingleEntry(ONE, 2, begin, 5400, 'film')
assert row == [None, (0, 4, 0, 170, 30, 0, 8, 'Mon 05.01 10:30'), (4, 180, 4, 21, 21, single.clocks[2]),
               (0, 209, 0, 387, 30, 1, 8, 'film')], row
assert row[2][5] is single.clocks[2]
row = single.buildSingleEntry(None, None, 'Tomorrow', None, None)
assert row == [None, (0, 4, 0, 592, 30, 0, 8, 'Tomorrow')], row
row = similar.buildSimilarEntry(ONE, 2, begin, 'Kelvo One', 5400)
assert row == [None, (0, 4, 0, 170, 30, 0, 8, 'Mon 05.01 10:30'), (4, 180, 4, 21, 21, similar.clocks[2]),
               (0, 209, 0, 387, 30, 1, 8, 'Kelvo One')], row
row = multi.buildMultiEntry(0, ONE, 2, begin, 5400, 'film', 'Kelvo One')
assert row == [None, (0, 4, 0, 200, 30, 0, 8, 'Kelvo One'), (0, 210, 0, 60, 30, 1, 8, '10:30'),
               (4, 280, 4, 21, 21, multi.clocks[2]), (0, 309, 0, 287, 30, 1, 8, 'film')], row
row = multi.buildMultiEntry(0, ONE, None, None, None, None, None)
assert row == [None, (0, 4, 0, 200, 30, 0, 8, ''), (0, 210, 0, 386, 30, 1, 8, '')], row
)PY",
                  kNow + 1800));
}

TEST_F(Guide, ABuilderSetOnTheInstanceIsUsed) {
  // The list's own builder draws without Python in between; the same rows when it is called
  // through Python, and another one set on the instance draws its rows.
  addTimer(1800 - 60, 1800 + 5400 + 60);
  // The guide opens after the timer was added, so its first rows already carry the clock.
  openGuide();
  const std::string straight = shown();
  EXPECT_NE(straight.find("[epgclock.png] | film"), std::string::npos) << straight;
  // This lambda forwards to the class's own builder, so the result must not change although each
  // row now passes through Python. The rows have to be invalidated, or the ones already built
  // would be shown again.
  run("l = guide()['list']\nl.buildSingleEntry = lambda *args: EPGList.buildSingleEntry(l, *args)\nl.l.invalidate()\n");
  EXPECT_EQ(shown(), straight);
  run("l = guide()['list']\nl.buildSingleEntry = lambda *args: [None, (0, 0, 0, 100, 20, 0, 0, 'mine ' + args[4])]\n"
      "l.l.invalidate()\n");
  // The replacement draws its text from args[4], the event's name, which shows that the arguments
  // arrive in the usual order.
  EXPECT_NE(shown().find("mine film"), std::string::npos) << shown();
  // Deleting the attribute from the instance uncovers the builder of the class again.
  run("l = guide()['list']\ndel l.buildSingleEntry\nl.l.invalidate()\n");
  EXPECT_EQ(shown(), straight);
}

TEST_F(Guide, TheYellowKeySortsAndKeepsTheCursorOnItsEvent) {
  openGuide();
  // Puts the cursor on Comedy. Its row changes from 2 to 1 when sorted by name, so a cursor that
  // merely kept its index would end on another event.
  run("guide()['list'].moveToEventId(3)\n");
  press("KEY_YELLOW");
  // Upper and lower case count as equal here. A plain byte order would put "film" after "Morning
  // News".
  EXPECT_EQ(eval("titles()"), "['Alpha', 'Comedy', 'Drama', 'film', 'Morning News']");
  // The yellow key names the order the next press will give, not the one in use, so it reads 'Sort
  // time' while the list is sorted by name.
  EXPECT_EQ(eval("(guide().sort_type, guide()['list'].getSelectedEventId(), guide()['key_yellow'].getText())"),
            "(1, 3, 'Sort time')");
  press("KEY_YELLOW");
  EXPECT_EQ(eval("titles()"), "['Morning News', 'film', 'Comedy', 'Drama', 'Alpha']");
  EXPECT_EQ(eval("(guide().sort_type, guide()['list'].getSelectedEventId(), guide()['key_yellow'].getText())"),
            "(0, 3, 'Sort A-Z')");
  // The day keys: to the first event of the next day and back.
  run("guide().nextPressed()\n");
  // From Comedy on Monday the next day's first event is Drama.
  EXPECT_EQ(eval("guide()['list'].getSelectedEventId()"), "4");
  // Starting from Alpha, the second event of Tuesday, the step back must reach the first event of
  // Monday and not stop at Drama.
  run("guide()['list'].moveToEventId(5)\nguide().prevPressed()\n");
  EXPECT_EQ(eval("guide()['list'].getSelectedEventId()"), "1");
}

// The event view steps through the guide's list, which may hold rows without an event. Those rows
// must be passed over in both directions, and the steps must stop at the first and last real
// event.
TEST_F(Guide, InfoOpensTheEventViewWhoseStepsNeverMeetANullEvent) {
  openGuide();
  // A separator row of a subclass's kind between the events, and one at the end.
  run(R"PY(
l = guide()['list']
rows = list(l.list)
rows.insert(2, (None, None, 'Tomorrow', None, None))
rows.append((None, None, '-- (No more) --', None, None))
l.list = rows
l.l.setList(rows)
l.moveToEventId(2)
)PY");
  // The cursor is on film at row 1, directly before the inserted separator at row 2.
  press("KEY_INFO");
  ASSERT_EQ(current(), "EventViewSimple");
  EXPECT_EQ(eval("session.current_dialog.event.getEventName()"), "'film'");
  // Row 2 has no event, so this step must land on Comedy in row 3.
  press("KEY_RIGHT");
  EXPECT_EQ(eval("session.current_dialog.event.getEventName()"), "'Comedy'");
  // Two of the four steps reach Drama and Alpha. The other two find just the closing separator and
  // leave the view on Alpha.
  press("KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_RIGHT");
  EXPECT_EQ(eval("session.current_dialog.event.getEventName()"), "'Alpha'");
  // The guide's cursor stays on the last event, not on the separator after it.
  EXPECT_EQ(eval("[d for d, shown in session.dialog_stack][-1]['list'].getSelectedEventId()"), "5");
  // Four steps lead back from Alpha to Morning News, and the two extra ones have nowhere to go.
  press("KEY_LEFT KEY_LEFT KEY_LEFT KEY_LEFT KEY_LEFT KEY_LEFT");
  EXPECT_EQ(eval("session.current_dialog.event.getEventName()"), "'Morning News'");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "EPGSelection");
  // On a separator row nothing opens, and the row reports the guide's service without an event.
  run("guide()['list'].instance.moveSelectionTo(2)\n");
  EXPECT_EQ(eval("(guide()['list'].getCurrent()[0], guide()['list'].getCurrent()[1].ref.toString() == ONE)"),
            "(None, True)");
  // INFO on a row without an event must leave the guide on top.
  press("KEY_INFO");
  EXPECT_EQ(current(), "EPGSelection");
  press("KEY_EXIT");
  advance(0);
  EXPECT_EQ(current(), "none");
}

// Takes the whole way through the keys: GREEN opens the timer entry, GREEN there records the
// timer, and GREEN on the same event then offers to remove it.
TEST_F(Guide, GreenAddsATimerThroughTheTimerEntryAndRemovesItAgain) {
  openGuide();
  run("guide()['list'].moveToEventId(3)\n");
  press("KEY_GREEN");
  ASSERT_EQ(current(), "TimerEntry");
  press("KEY_GREEN");
  ASSERT_EQ(current(), "EPGSelection");
  // The timer carries the event's id as eit and its name. This ties it to Comedy, and the green
  // key changes its label at once.
  run(R"PY(
tl = guide()['list'].timer.timer_list
assert len(tl) == 1 and tl[0].eit == 3 and tl[0].name == 'Comedy', tl
assert guide()['key_green'].getText() == 'Remove timer'
)PY");
  // The row shows the whole-event clock without a further key press, so coming back from the timer
  // entry refreshes the list.
  EXPECT_NE(shown().find("[epgclock.png] | Comedy"), std::string::npos) << shown();
  // Green on a recorded event asks, and yes removes it.
  press("KEY_GREEN");
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");
  EXPECT_EQ(current(), "EPGSelection");
  run(R"PY(
assert guide()['list'].timer.timer_list == []
assert guide()['key_green'].getText() == 'Add timer'
)PY");
  // The clock must go together with the timer and must not wait for the cursor to move.
  EXPECT_EQ(shown().find("[epgclock.png]"), std::string::npos) << shown();
  // BACK in the timer entry adds nothing.
  press("KEY_GREEN KEY_EXIT");
  // Leaving the entry with EXIT counts as a refusal: no timer is recorded and the key still offers
  // to add one.
  EXPECT_EQ(eval("(len(guide()['list'].timer.timer_list), guide()['key_green'].getText())"), "(0, 'Add timer')");
}

// The event view opened from the guide: its GREEN opens the timer entry for its event and the
// entry's GREEN adds the timer, as the guide's GREEN does; its green key then offers to remove
// it (and follows the event shown), and the guide shows the timer once it is back on top.
TEST_F(Guide, TheEventViewsGreenAddsATimerAsTheGuidesDoes) {
  openGuide();
  run("guide()['list'].moveToEventId(3)\n");
  press("KEY_INFO");
  ASSERT_EQ(current(), "EventViewSimple");
  // Reads the label of the green key together with the state that decides what it does, so the two
  // cannot drift apart unnoticed. 0 goes with adding and 1 with removing.
  auto green = [this] { return eval("(session.current_dialog['key_green'].getText(), session.current_dialog.key_green_choice)"); };
  EXPECT_EQ(green(), "('Add timer', 0)");
  press("KEY_GREEN");
  ASSERT_EQ(current(), "TimerEntry");
  // The timer entry must start out with the name of the event shown in the view.
  EXPECT_NE(shown().find("      > Name: Comedy\n"), std::string::npos) << shown();
  press("KEY_GREEN");
  ASSERT_EQ(current(), "EventViewSimple");
  // One timer with the right event, name and service, recorded although the guide itself is not on
  // top.
  EXPECT_EQ(eval("[(t.eit, t.name, t.service_ref.ref.toString() == ONE) for t in timers.timer_list]"), "[(3, 'Comedy', True)]");
  EXPECT_EQ(green(), "('Remove timer', 1)");
  // The neighbouring event has no timer, so the key returns to adding. The step back must find the
  // timer again.
  press("KEY_RIGHT");
  EXPECT_EQ(green(), "('Add timer', 0)");
  press("KEY_LEFT");
  EXPECT_EQ(green(), "('Remove timer', 1)");
  // BACK in the guide: the timer's clock and the green key.
  press("KEY_EXIT");
  ASSERT_EQ(current(), "EPGSelection");
  // The guide was covered while the timer was added, and has to catch up when it becomes the
  // current screen.
  EXPECT_NE(shown().find("[epgclock.png] | Comedy"), std::string::npos) << shown();
  EXPECT_EQ(eval("guide()['key_green'].getText()"), "'Remove timer'");
  // In the view again: GREEN on the recorded event asks, and yes removes it.
  press("KEY_INFO KEY_GREEN");
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");
  ASSERT_EQ(current(), "EventViewSimple");
  // The removal from the event view reaches the same timer list that the guide uses.
  EXPECT_EQ(eval("timers.timer_list"), "[]");
  EXPECT_EQ(green(), "('Add timer', 0)");
  // BACK in the timer entry adds nothing.
  press("KEY_GREEN KEY_EXIT");
  EXPECT_EQ(current(), "EventViewSimple");
  EXPECT_EQ(eval("(timers.timer_list, session.current_dialog['key_green'].getText())"), "([], 'Add timer')");
  press("KEY_EXIT");
  EXPECT_EQ(shown().find("[epgclock.png]"), std::string::npos) << shown();
  EXPECT_EQ(eval("guide()['key_green'].getText()"), "'Add timer'");
}

// Covers two answers of the timer service: a real conflict, which opens the conflict screen and
// records nothing, and an empty list, which counts as a recorded timer.
TEST_F(Guide, ConflictsOpenTheSanityScreenAndAnEmptyAnswerIsSuccess) {
  openGuide();
  const auto tuners = static_cast<int>(e2::ServiceDatabase::instance().tuners().size());
  // Occupies each tuner with a recording of its own. The references differ in one field, 600, 601
  // and so on, so the timers cannot share a tuner. They run for four hours from now and overlap
  // Comedy, which ends exactly then.
  for (int i = 0; i < tuners; ++i) {
    run(fmt::format("assert timers.record(RecordTimerEntry(ServiceReference('1:0:19:1:{:X}:1:C00000:0:0:0:'), {}, {}, "
                    "'busy', '', None)) is None\n",
                    0x600 + i, kNow, kNow + 4 * 3600));
  }
  // Calls finishedAdd directly with the answer a timer entry would give, a success flag and the
  // timer. The entry is kept in builtins because the script below uses the same object again.
  run(R"PY(
g = guide()
g['list'].moveToEventId(3)
event, service = g['list'].getCurrent()
builtins.entry = RecordTimerEntry(service, *parseEvent(event))
g.finishedAdd((True, builtins.entry))
)PY");
  ASSERT_EQ(current(), "TimerSanityConflict") << shown();
  // The new timer comes first in the conflict screen's list, and it is the very object that was
  // passed in, not a copy.
  EXPECT_EQ(eval("session.current_dialog.timer[0] is builtins.entry"), "True");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "EPGSelection");
  // Leaving the conflict screen unresolved must not add the entry.
  EXPECT_EQ(eval("builtins.entry in guide()['list'].timer.timer_list"), "False");
  // A timer service that answers an empty conflict list recorded the timer.
  run(R"PY(
rt = guide()['list'].timer
rt.record = lambda entry: note('recorded', entry.name) or []
try:
    guide().finishedAdd((True, builtins.entry))
finally:
    del rt.record
del builtins.entry
)PY");
  EXPECT_EQ(current(), "EPGSelection");
  // note returns None, so "or []" makes the replaced record method answer an empty list after
  // noting its call.
  EXPECT_EQ(answers(), "[('recorded', 'Comedy')]");
  // The guide goes by the answer it got, so the key offers to remove the timer although the
  // replaced method stored nothing.
  EXPECT_EQ(eval("guide()['key_green'].getText()"), "'Remove timer'");
}

// A plug-in's guide exchanges the list and two key handlers by overriding methods. Its rows must
// be used, and an exception in one row must not spoil the others.
TEST_F(Guide, SubclassesReplaceTheSlotsAndAFailingRowIsDrawnEmpty) {
  // Opened before the script runs, so that the message from the failing row is caught.
  kelvo::test::LogCapture log;
  run(R"PY(
from enigma import gFont
class OwnList(EPGList):
    def fillSingleEPG(self, service):
        note('fill', service.getServiceName() == '')
        EPGList.fillSingleEPG(self, service)
    def buildSingleEntry(self, service, eventId, beginTime, duration, EventName):
        # Fonts set at the first row start the rows again, once.
        builtins.built = getattr(builtins, 'built', 0) + 1
        if not hasattr(self, 'fonts'):
            self.fonts = True
            self.l.setFont(0, gFont('Regular', 19))
            self.l.setFont(1, gFont('Regular', 20))
        if EventName == 'Comedy':
            raise ValueError('no row for comedies')
        return [None, (0, 0, 0, 300, 30, 0, 0, 'own ' + EventName)]

class OwnGuide(EPGSelection):
    def __init__(self, session, service):
        EPGSelection.__init__(self, session, service)
        self.skinName = 'EPGSelection'
        self['list'] = OwnList(EPG_TYPE_SINGLE, self.onSelectionChanged, self['list'].timer)
    def infoKeyPressed(self):
        note('info', self['list'].getCurrent()[0].getEventName())
    def redButtonPressed(self):
        note('red')
builtins.OwnGuide = OwnGuide
session.open(OwnGuide, ServiceReference(ONE))
)PY");
  ASSERT_EQ(current(), "OwnGuide") << shown();
  // The first call sets the fonts, which starts the rows again, and then the five rows are built:
  // 1 + 5 = 6. The call for Comedy counts as well, since the counter is raised before the
  // exception. More calls would mean that setting fonts restarts the rows again and again.
  EXPECT_EQ(eval("builtins.__dict__.pop('built')"), "6");
  press("KEY_INFO KEY_RED KEY_DOWN KEY_OK");
  // The overridden methods run in the order of the keys. OK has the same effect as INFO, and after
  // one step down it reports film.
  EXPECT_EQ(answers(), "[('fill', True), ('info', 'Morning News'), 'red', ('info', 'film')]");
  const std::string stack = shown();
  EXPECT_NE(stack.find("own film"), std::string::npos) << stack;
  // The failing row is drawn empty: the stack shows its neighbours but no trace of its name.
  EXPECT_EQ(stack.find("Comedy"), std::string::npos) << stack;
  EXPECT_TRUE(log.contains("no row for comedies"));
  // The class was put into builtins by the script and would otherwise outlive this test.
  run("del builtins.OwnGuide\n");
}

TEST_F(Guide, TheSimilarListAndAGuideWithoutServiceShowsThePlayingOne) {
  // A second broadcast of Comedy on another service, two days later. It has the same name and
  // description but an id of its own, which is what the similar list looks for.
  e2::EpgEvent again;
  again.id = 9;
  again.begin = kNow + 48 * 3600;
  again.duration = 3600;
  again.name = "Comedy";
  again.shortDescription = "About Comedy";
  e2::EpgCache::instance().add(e2::eServiceReference("1:0:19:1002:401:1:C00000:0:0:0:"), {again});
  // Passing an event id along with a plain reference string asks for the events similar to event 3
  // and not for the service's own list.
  run("session.open(EPGSelection, ONE, None, 3)\n");
  ASSERT_EQ(current(), "EPGSelection");
  // Type 2 is the similar list. It holds just the other broadcast, not the event that was asked
  // about.
  EXPECT_EQ(eval("(guide().type, [(r[0], r[1]) for r in guide()['list'].list])"),
            "(2, [('1:0:19:1002:401:1:C00000:0:0:0:', 9)])");
  EXPECT_EQ(eval("guide()['list'].getCurrent()[0].getEventName()"), "'Comedy'");
  press("KEY_EXIT");
  advance(0);
  // With no service passed, the guide takes the one playing at the moment it opens. Playback is
  // stopped right afterwards, so the check below shows that the guide has kept that service.
  e2::Navigation::instance().playService(kOne);
  run("session.open(EPGSelection)\n");
  e2::Navigation::instance().stopService();
  EXPECT_EQ(eval("(guide().type, guide().currentService.ref.toString() == ONE, len(guide()['list'].list))"),
            "(0, True, 5)");
}

TEST_F(Guide, PictureLoaderAndMultiColourLabel) {
  writeBoxFile("/usr/share/picon/one.png", "png");
  // A missing file is refused at once with 1 and no data. An existing one returns 0 before the
  // callback has run, and the callback is delivered by the main loop later.
  run(R"PY(
from enigma import ePicLoad
p = ePicLoad()
p.setPara((100, 60, 1, 1, False, 1, '#00000000'))
p.PictureData.get().append(lambda info: note('decoded', info.endswith('/usr/share/picon/one.png')))
assert p.startDecode('/usr/share/picon/missing.png') == 1 and p.getData() is None
assert p.startDecode('/usr/share/picon/one.png') == 0
assert answers == []
builtins.loader = p
)PY");
  // One turn of the main loop is enough for the pending callback.
  advance(0);
  EXPECT_EQ(answers(), "[('decoded', True)]");
  // The False argument makes decoding run within the call, so no turn of the loop is needed here.
  // The second callback is connected for the first of the two decodes only.
  run(R"PY(
p = builtins.loader
c = p.PictureData.connect(lambda info: note('sync'))
p.startDecode('/usr/share/picon/one.png', 0, 0, False)
c.disconnect()
p.startDecode('/usr/share/picon/one.png', 0, 0, False)
assert p.getData().path.endswith('one.png')
del builtins.loader
from Screens.Screen import Screen
from Components.MultiColorLabel import MultiColorLabel
class Strip(Screen):
    skin = '<screen name="Strip" position="0,0" size="200,100"><widget name="day" position="0,0" size="40,40" foregroundColors="#00ffffff,#00ff0000" backgroundColors="#00000000,#000000ff" /></screen>'
    def __init__(self, session):
        Screen.__init__(self, session)
        self['day'] = MultiColorLabel('M')
builtins.strip = session.open(Strip)
)PY");
  // After the earlier entry, the first direct decode reaches both callbacks in the order they were
  // added. Once the connection is cut, the second decode reaches just the first callback.
  EXPECT_EQ(answers(), "[('decoded', True), ('decoded', True), 'sync', ('decoded', True)]");
  auto& day = py::module_::import("builtins").attr("strip").attr("__getitem__")("day").cast<e2::MultiColorLabel&>();
  ASSERT_NE(day.instance(), nullptr);
  // Before a number is chosen, the label uses the first colour of the list in the skin.
  EXPECT_EQ(day.instance()->foregroundColor().argb, 0x00ffffffu);
  run("builtins.strip['day'].setForegroundColorNum(1)\nbuiltins.strip['day'].setBackgroundColorNum(1)\n");
  EXPECT_EQ(day.instance()->foregroundColor().argb, 0x00ff0000u);
  EXPECT_EQ(day.instance()->backgroundColor().argb, 0x000000ffu);
  run("builtins.strip['day'].setBackgroundColorNum(7)\ndel builtins.strip\n");
  // The skin lists two colours, so number 7 does not exist and the colour chosen before stays.
  EXPECT_EQ(day.instance()->backgroundColor().argb, 0x000000ffu);
}

// The sample box's stand-in of the sibling search module: the names the guide imports, and a
// search screen over the cache.
TEST_F(Guide, TheSampleBoxsSearchStandInAnswersTheGuidesCalls) {
  const std::string folder = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/";
  // Copies the module from the source tree into the test's box, so the file that is shipped with
  // the sample box is the one being tested.
  writeBoxFile(folder + "EPGSearch.py", kelvo::test::readFile(std::string(KELVO_SOURCE_DIR) + "/box" + folder + "EPGSearch.py"));
  for (const char* f : {"lamedb", "bouquets.tv", "userbouquet.favourites.tv", "userbouquet.movies.tv"}) {
    writeBoxFile(std::string("/etc/enigma2/") + f,
                 kelvo::test::readFile(std::string(KELVO_SOURCE_DIR) + "/box/etc/enigma2/" + f));
  }
  // The service files were written after the session had started, so the database has to read the
  // services and the bouquets again before the module asks for them.
  e2::ServiceDatabase::instance().reloadServicelist();
  e2::ServiceDatabase::instance().reloadBouquets();
  // Loads the module by its path under a name of its own, without the plug-in loader. After that
  // it checks the results of the helper functions and opens a search for 'o' limited to the
  // services of the bouquets.
  run(fmt::format(R"PY(
import importlib.util
spec = importlib.util.spec_from_file_location('EPGSearchStandIn', '{}')
search = importlib.util.module_from_spec(spec)
spec.loader.exec_module(search)
services = search.getBouquetServices()
assert services[:3] == [ONE, '1:0:19:1002:401:1:C00000:0:0:0:', '1:0:1:1003:401:1:C00000:0:0:0:'], services
assert len(services) == 6, services
assert search.rutapiconS(ONE) == '/usr/share/enigma2/picon/1_0_19_1001_401_1_C00000_0_0_0.png'
assert search.geticonogenero(1, 23) is None and search.isInTimer(1, 2, 3, ONE) is None
from enigma import eServiceEvent
assert search.getgenero(eServiceEvent(name='x'), 70) == ('', '', '')
session.open(search.EPGSearch, 'o', ServiceReference(ONE), False, services, True)
)PY", box(folder + "EPGSearch.py").string()));
  ASSERT_EQ(current(), "EPGSearch") << shown();
  // The title is what follows the last double space in a row's text. Of the five events just
  // Morning News and Comedy contain an "o".
  EXPECT_EQ(eval("[row[0].split('  ')[-1] for row in session.current_dialog['list'].list]"),
            "['Morning News', 'Comedy']");
  press("KEY_EXIT");
  advance(0);
  EXPECT_EQ(current(), "none");
}

}  // namespace
