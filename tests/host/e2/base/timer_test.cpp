/*
 * Drives the main loop's timers on the test's own clock, so firing times can be checked to the
 * millisecond. Each test arms timers, moves the clock with advance(), which runs what falls due on
 * the way, and compares the firings noted with those expected. Much of it concerns callbacks that
 * change timers while a pass is running: stopping, restarting or deleting them, or running the
 * loop again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"

namespace {

using kelvo::test::BoxTest;

class TimerTest : public BoxTest {
 protected:
  std::vector<std::string> events;
  std::int64_t now() { return clock().monotonicMillis(); }
  // Stamps the event with the clock at the moment of the call, so one comparison checks both order
  // and time.
  void note(const std::string& what) { events.push_back(what + "@" + std::to_string(now())); }
};

TEST_F(TimerTest, SingleShotAndRepeatingFireAtTheirTimes) {
  e2::eTimer once, every;
  once.callback().append([&] { note("once"); });
  every.callback().append([&] { note("every"); });
  once.start(250, true);
  every.start(100);
  // Stops 1 ms short of the repeating timer's fourth firing at 400.
  advance(349);
  EXPECT_EQ(events, (std::vector<std::string>{"every@100", "every@200", "once@250", "every@300"}));
  EXPECT_FALSE(once.isActive());
  EXPECT_TRUE(every.isActive());
  EXPECT_EQ(now(), 349);
}

TEST_F(TimerTest, StartingAnArmedTimerRearmsIt) {
  e2::eTimer t;
  t.callback().append([&] { note("t"); });
  t.start(100, true);
  advance(80);
  // At 80 the due time moves from 100 to 180; had the first arming survived, an event at 100 would
  // show.
  t.start(100, true);
  advance(100);
  EXPECT_EQ(events, (std::vector<std::string>{"t@180"}));
  // Takes seconds: from 180 it is due at 2180, so 1999 ms more must still give nothing.
  t.startLongTimer(2);
  advance(1999);
  EXPECT_EQ(events.size(), 1u);
  advance(1);
  EXPECT_EQ(events.back(), "t@2180");
}

TEST_F(TimerTest, CallbacksMayStopDeleteAndRestartTimers) {
  auto other = std::make_unique<e2::eTimer>();
  other->callback().append([&] { note("other"); });
  e2::eTimer repeating;
  repeating.callback().append([&] {
    note("repeating");
    repeating.stop();  // the repeat was re-armed before the call, so stopping it sticks
    other.reset();     // deleting a timer that is due in the same pass
  });
  repeating.start(100);
  other->start(100, true);
  advance(500);
  EXPECT_EQ(events, (std::vector<std::string>{"repeating@100"}));

  e2::eTimer self;
  int calls = 0;
  self.callback().append([&] {
    if (++calls < 3) self.start(0, true);  // due at once, but only in the next pass
  });
  self.start(10, true);
  // The timer is due in 10 ms and the clock has not moved, so this pass fires nothing.
  EXPECT_EQ(e2::MainLoop::instance().runOnce(), 0);
  // All three calls happen within this one advance: the two restarts with 0 ms are due without the
  // clock moving further.
  advance(10);
  EXPECT_EQ(calls, 3);
}

TEST_F(TimerTest, StoppingOrRestartingATimerDueInTheSamePassCancelsThatFiring) {
  struct Case {
    const char* name;
    bool repeating;
    std::function<void(e2::eTimer&)> fromA;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"stop", false, [](e2::eTimer& b) { b.stop(); }, {"a@100"}},
      {"stop repeating", true, [](e2::eTimer& b) { b.stop(); }, {"a@100"}},
      {"long timer", false, [](e2::eTimer& b) { b.startLongTimer(1); }, {"a@100", "b@1100"}},
      {"start", true, [](e2::eTimer& b) { b.start(300); }, {"a@100", "b@400", "b@700", "b@1000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    // The clock runs on from case to case, so times are taken relative to each case's start.
    const std::int64_t t0 = now();
    auto at = [&](const char* who) { events.push_back(std::string(who) + "@" + std::to_string(now() - t0)); };
    e2::eTimer a, b;
    a.callback().append([&] {
      at("a");
      c.fromA(b);
    });
    b.callback().append([&] { at("b"); });
    // Both are due at 100 and a is armed first, so its callback acts on b while b's own firing is
    // still to come.
    a.start(100, true);
    b.start(100, !c.repeating);
    // Long enough for the restarted repeats at 400, 700 and 1000, but not for the one at 1300.
    advance(1200);
    EXPECT_EQ(events, c.expected);
    b.stop();
  }

  // A nested pass (a callback that runs the loop) fires what it finds; the outer pass does
  // not fire it again.
  events.clear();
  e2::eTimer outer, inner;
  int innerCalls = 0;
  outer.callback().append([&] { e2::MainLoop::instance().runOnce(); });
  inner.callback().append([&] { ++innerCalls; });
  outer.start(10, true);
  inner.start(10, true);
  advance(10);
  EXPECT_EQ(innerCalls, 1);
}

TEST_F(TimerTest, TimerDeletedInsideItsOwnCallbackIsSafe) {
  auto t = std::make_unique<e2::eTimer>();
  int later = 0;
  // Destroys the timer while its own callback list is being run.
  t->callback().append([&] { t.reset(); });
  t->callback().append([&] { ++later; });  // dropped with the timer
  t->start(5, true);
  advance(5);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(later, 0);
}

TEST_F(TimerTest, CallbackListRemovalAndThrowingCallbacks) {
  std::vector<std::string> logged;
  // The sink writes to a local vector, so the previous one must be put back before the test ends.
  auto old = e2::log::setSink([&](e2::log::Level, std::string_view line) { logged.emplace_back(line); });
  e2::eTimer t;
  auto a = t.callback().append([&] { note("a"); });
  t.callback().append([&] { throw std::runtime_error("boom"); });
  t.callback().append([&] { note("c"); });
  {
    // The connection lasts only as long as conn: the second firing, outside this block, no longer
    // reaches it.
    auto conn = t.timeout.connect([&] { note("connected"); });
    t.start(1, true);
    advance(1);
  }
  EXPECT_TRUE(t.callback().remove(a));
  EXPECT_FALSE(t.callback().remove(a));
  t.start(1, true);
  advance(1);
  e2::log::setSink(std::move(old));
  EXPECT_EQ(events, (std::vector<std::string>{"a@1", "c@1", "connected@1", "c@2"}));
  // One line for each of the two firings: the exception is logged and the callbacks after it still
  // run.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("boom"), std::string::npos);
}

TEST_F(TimerTest, DestroyingATimerStopsIt) {
  {
    e2::eTimer t;
    t.callback().append([&] { note("never"); });
    t.start(10, true);
    EXPECT_EQ(e2::MainLoop::instance().armedTimers(), 1u);
  }
  EXPECT_EQ(e2::MainLoop::instance().armedTimers(), 0u);
  advance(100);
  EXPECT_TRUE(events.empty());
}

TEST_F(TimerTest, DelayedCallRunsOnceAndCanBeCancelled) {
  auto first = e2::delayedCall(60000, [&] { note("first"); });
  auto second = e2::delayedCall(1000, [&] { note("second"); });
  second->cancel();
  advance(59999);
  EXPECT_TRUE(events.empty());
  // Goes far past the first firing, so a call that repeated would show up.
  advance(120000);
  EXPECT_EQ(events, (std::vector<std::string>{"first@60000"}));
  EXPECT_FALSE(first->pending());
}

}  // namespace
