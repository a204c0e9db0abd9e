// The timer indicator timertally: its evaluation over plain timers, its options, and over the
// box's record timers on the manual clock: shown, blinking, hidden, and its timers once destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/render/timertally.hpp"
#include "sessiontest.hpp"

namespace {

namespace py = pybind11;
using T = e2::render::TimerTally;
using e2::render::PendingTimer;

TEST(TimerIndicator, Options) {
  for (auto [options, noBlink] : {std::pair{"", false}, {"noBlink", true}, {"x,noBlink", true}, {"noblink", false},
                                  {"NoBlink", false}, {"x, noBlink", false}, {"noBlink ", false}, {",", false}}) {
    EXPECT_EQ(T::noBlinkOption(options), noBlink) << options;
  }
}

TEST(TimerIndicator, Evaluation) {
  constexpr double now = 1000;
  const PendingTimer waiting{false, false, true, now + 3600};
  const PendingTimer prepared{false, true, false, now + 3600};
  struct Case {
    bool recording;
    std::vector<PendingTimer> timers;
    bool noBlink;
    T::Indicator out;
  } cases[] = {
      {false, {}, false, T::HIDDEN},
      {false, {waiting}, false, T::SHOWN},
      {false, {waiting}, true, T::SHOWN},
      // A recording hides it, whatever waits.
      {true, {waiting, prepared}, false, T::HIDDEN},
      // Begins within 50 s blinks; at 50 s, or already past while waiting, it only shows.
      {false, {{false, false, true, now + 49.9}}, false, T::BLINKING},
      {false, {{false, false, true, now + 50}}, false, T::SHOWN},
      {false, {{false, false, true, now - 0.1}}, false, T::SHOWN},
      {false, {{false, false, true, now + 49.9}}, true, T::SHOWN},
      // Prepared blinks whatever its begin; with noBlink it does not count at all.
      {false, {prepared}, false, T::BLINKING},
      {false, {prepared}, true, T::HIDDEN},
      // A later timer may still blink.
      {false, {waiting, prepared}, false, T::BLINKING},
      // Disabled timers never count.
      {false, {{true, true, true, now + 10}}, false, T::HIDDEN},
      {false, {{true, false, true, now + 3600}}, true, T::HIDDEN},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(T::indicator(c.recording, c.timers, now, c.noBlink), c.out) << "case " << i++;
}

constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen
from Components.Sources.Boolean import Boolean

class TallyProbe(Screen):
    skin = """<screen name="TallyProbe" position="0,0" size="600,300" title="T">
        <widget source="rec" render="FixedLabel" text="T" name="blink" position="0,0" size="60,20"><convert type="timertally"></convert></widget>
        <widget source="rec" render="FixedLabel" text="S" name="steady" position="0,20" size="60,20"><convert type="timertally">noBlink</convert></widget>
    </screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self["rec"] = Boolean(False)

builtins.probe = session.open(TallyProbe)
builtins.converters = list(probe["rec"].downstream_elements)
builtins.labels = [list(c.downstream_elements)[0] for c in converters]
)PY";

class TimerIndicatorOnTheBox : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    e2::RecordTimer::instance().reset();
    now = clock().seconds();
  }
  void TearDown() override {
    run("import builtins\nfor n in ('probe', 'converters', 'labels', 'TallyProbe'):\n    builtins.__dict__.pop(n, None)\n");
    session->clear();
    e2::RecordTimer::instance().reset();
    e2::Navigation::instance().reset();
    SessionTest::TearDown();
  }
  void timer(long long begin) {
    auto entry = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:"),
                                                        now + begin, now + begin + 600, "Film", "", std::nullopt);
    ASSERT_FALSE(e2::RecordTimer::instance().record(entry, true));
  }
  // Whether each label shows, and each converter's poll interval.
  std::string state() { return eval("[(l.visible, c.poll_interval) for c, l in zip(converters, labels)]"); }
  T& blinker() { return py::module_::import("builtins").attr("converters")[py::int_(0)].cast<T&>(); }

  std::time_t now = 0;
};

TEST_F(TimerIndicatorOnTheBox, ShowsBlinksAndHides) {
  run(kProbe);
  EXPECT_EQ(eval("[(c.type, c.noblink) for c in converters]"), "[(0, False), (0, True)]");
  // Connecting evaluates once: nothing pending, and the quick poll from then on.
  EXPECT_EQ(state(), "[(False, 5000), (False, 30000)]");
  // A timer in ten minutes: both show, at the next poll of each.
  timer(600);
  advance(5000);
  EXPECT_EQ(state(), "[(True, 5000), (False, 30000)]");
  advance(25000);
  EXPECT_EQ(state(), "[(True, 5000), (True, 30000)]");
  // 45 s before it begins (first poll past 50 s ahead): the first blinks every 500 ms, the other shows.
  advance(525 * 1000);
  EXPECT_TRUE(blinker().blinking());
  const std::string before = eval("labels[0].visible");
  advance(500);
  EXPECT_NE(eval("labels[0].visible"), before);
  advance(500);
  EXPECT_EQ(eval("labels[0].visible"), before);
  EXPECT_EQ(eval("labels[1].visible"), "True");
  // A recording hides both and stops the blinking; the polls slow down.
  run("probe['rec'].boolean = True\n");
  EXPECT_FALSE(blinker().blinking());
  EXPECT_EQ(state(), "[(False, 30000), (False, 30000)]");
  advance(1500);
  EXPECT_EQ(state(), "[(False, 30000), (False, 30000)]");
}

// Python reaches the indicator's evaluation, its blinking and its blink timer: one state with C++.
TEST_F(TimerIndicatorOnTheBox, PythonDrivesTheSameIndicator) {
  run(kProbe);
  run("c = converters[0]\n"
      "builtins.answers.append((c.simostrar(), c.blink, c.recordings, c.blinktime, c.timer.isActive()))\n");
  EXPECT_EQ(answers(), "[(0, False, False, 500, False)]");
  // startBlinking is C++'s: its timer runs, and Python's timer is that timer.
  run("converters[0].startBlinking()\n");
  EXPECT_TRUE(blinker().blinking());
  EXPECT_TRUE(blinker().blinkTimerActive());
  EXPECT_EQ(eval("converters[0].timer.isActive()"), "True");
  // A tick from Python flips the labels, as the timer's own does.
  const std::string before = eval("labels[0].visible");
  run("converters[0].blinkFunc()\n");
  EXPECT_NE(eval("labels[0].visible"), before);
  run("converters[0].timer.stop()\n");
  EXPECT_FALSE(blinker().blinkTimerActive());
  run("converters[0].stopBlinking()\n");
  EXPECT_FALSE(blinker().blinking());
  // A recording is read into `recordings`; simostrar leaves `blink`, calcVisibility sets it.
  run("probe['rec'].boolean = True\n"
      "converters[0].blink = True\n"
      "builtins.answers.append((converters[0].simostrar(), converters[0].recordings, converters[0].blink))\n"
      "builtins.answers.append((converters[0].calcVisibility(), converters[0].blink))\n");
  EXPECT_EQ(answers(), "[(0, False, False, 500, False), (0, True, True), (0, False)]");
  EXPECT_TRUE(blinker().recordings());
}

TEST_F(TimerIndicatorOnTheBox, DestroyedStopsItsTimers) {
  timer(20);
  run(kProbe);
  ASSERT_TRUE(blinker().blinking());
  ASSERT_TRUE(blinker().blinkTimerActive());
  run("converters[0].destroy()\n");
  EXPECT_FALSE(blinker().blinkTimerActive());
  EXPECT_FALSE(blinker().polling());
  // No tick reaches it later: it stays where it was left.
  advance(2000);
  EXPECT_FALSE(blinker().blinking());
}

}  // namespace
