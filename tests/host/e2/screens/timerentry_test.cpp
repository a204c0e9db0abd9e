// The timer entry driven by keys: each row's keys, the on-screen keyboard for its texts, GREEN
// saving what the rows show and refusing a timer that does not end after it begins; and the
// on-screen keyboard itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sessiontest.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/timerscreens.hpp"
#include "e2/screens/virtualkeyboard.hpp"

namespace {

namespace py = pybind11;

constexpr const char* kLamedb =
    "eDVB services /4/\nservices\n"
    "283d:00c00000:03fb:0001:25:0\nDas Erste HD\np:ARD\n"
    "end\n";

constexpr const char* kPrelude = R"PY(
import builtins
from RecordTimer import RecordTimerEntry, AFTEREVENT
from ServiceReference import ServiceReference
from Screens.TimerEntry import TimerEntry
from Screens.VirtualKeyBoard import VirtualKeyBoard
session = builtins.session
answers = builtins.answers
def answered(*values):
    answers.append(values[0] if len(values) == 1 else values)
)PY";

// Thursday 2026-01-01, 20:15 to 21:45 in the tests' time zone (CET).
const std::vector<std::string> kShown = {"Name: Film",
                                         "Description: About it",
                                         "Channel: Das Erste HD",
                                         "Begin: Thu 01.01.2026 20:15",
                                         "End: Thu 01.01.2026 21:45",
                                         "Timer type: Record",
                                         "After event: Auto"};

class TimerEntryKeys : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
  }
  void TearDown() override {
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('timer', None)\n");
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
  // Opens the entry for a new timer (its answer noted in `answers`).
  void open() {
    run("answers.clear()\n"
        "builtins.timer = RecordTimerEntry(ServiceReference('1:0:19:283D:3FB:1:C00000:0:0:0:'), 1767294900, 1767300300,"
        " 'Film', 'About it', 42)\n"
        "session.openWithCallback(answered, TimerEntry, builtins.timer)\n");
    ASSERT_EQ(current(), "TimerEntry") << shown();
  }
  e2::TimerEntryScreen& entry() {
    return e2::python::object(session->currentDialog()).cast<e2::TimerEntryScreen&>();
  }
  // The rows of `config` as they show: "text: value".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (auto row : e2::python::object(entry().configList().list())) {
      auto r = py::reinterpret_borrow<py::sequence>(row);
      out.push_back(py::str(r[0]).cast<std::string>() + ": " + py::str(r[1].attr("getText")()).cast<std::string>());
    }
    return out;
  }
};

// LEFT, RIGHT and the digits on each row: only the timer type, the after-event action, begin and
// end change; the labels of the host's own skin follow.
TEST_F(TimerEntryKeys, EachRowTakesTheKeysOfItsSetting) {
  const struct {
    int row;
    const char* keys;
    const char* shows;  // the row afterwards ("" when it stays as it was)
  } cases[] = {
      {0, "KEY_LEFT KEY_RIGHT KEY_5", ""},
      {1, "KEY_RIGHT KEY_1", ""},
      {2, "KEY_RIGHT KEY_LEFT KEY_3", ""},
      {3, "KEY_RIGHT KEY_RIGHT KEY_LEFT", "Begin: Thu 01.01.2026 20:16"},
      {3, "KEY_1 KEY_9 KEY_0 KEY_5", "Begin: Thu 01.01.2026 19:05"},
      {3, "KEY_9", "Begin: Thu 01.01.2026 23:15"},      // the hours kept within the day
      {3, "KEY_2 KEY_RIGHT KEY_0", "Begin: Thu 01.01.2026 00:16"},  // another key: the hours again
      {4, "KEY_LEFT", "End: Thu 01.01.2026 21:44"},
      {4, "KEY_2 KEY_3 KEY_5 KEY_9 KEY_0", "End: Thu 01.01.2026 03:59"},  // the fifth digit: the hours again
      {4, "KEY_2 KEY_3 KEY_5 KEY_9 KEY_RIGHT", "End: Fri 02.01.2026 00:00"},
      {5, "KEY_RIGHT", "Timer type: Zap"},
      {5, "KEY_RIGHT KEY_RIGHT", "Timer type: Zap and record"},
      {5, "KEY_LEFT", "Timer type: Zap and record"},
      {5, "KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_7", "Timer type: Record"},
      {6, "KEY_RIGHT", "After event: Do nothing"},
      {6, "KEY_LEFT", "After event: Go to deep standby"},
      {6, "KEY_LEFT KEY_LEFT KEY_0", "After event: Go to standby"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    open();
    for (int i = 0; i < c.row; ++i) press("KEY_DOWN");
    press(c.keys);
    ASSERT_EQ(current(), "TimerEntry");
    EXPECT_EQ(entry().currentRow(), c.row);
    std::vector<std::string> expected = kShown;
    if (*c.shows) expected[c.row] = c.shows;
    EXPECT_EQ(rows(), expected);
    const std::string screen = shown();
    EXPECT_NE(screen.find("      > " + expected[c.row] + "\n"), std::string::npos) << screen;
    press("KEY_EXIT");
    EXPECT_EQ(answers(), "[(False,)]");
  }
  open();
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_DOWN KEY_LEFT KEY_UP KEY_UP KEY_RIGHT");
  EXPECT_EQ(eval("[session.current_dialog[n].getText() for n in ('time', 'type', 'afterevent')]"),
            "['Thu 01.01.2026 20:15 - 21:46', 'Zap', 'Go to deep standby']");
  press("KEY_EXIT");
  EXPECT_EQ(answers(), "[(False,)]");
}

// OK on the name or the description opens the on-screen keyboard with the row's text: the text
// it answers replaces the row's, a cancelled keyboard keeps it. OK on another row saves.
TEST_F(TimerEntryKeys, OkEditsTheTextsWithTheKeyboardAndSavesElsewhere) {
  open();
  press("KEY_OK");
  ASSERT_EQ(current(), "VirtualKeyBoard") << shown();
  EXPECT_EQ(eval("(session.current_dialog['prompt'].getText(), session.current_dialog.text)"), "('Name', 'Film')");
  // The backspace key (left of the first key), then "-" (two rows down, the column kept where it can be).
  press("KEY_LEFT KEY_OK KEY_DOWN KEY_DOWN KEY_OK KEY_GREEN");
  ASSERT_EQ(current(), "TimerEntry") << shown();
  EXPECT_EQ(rows()[0], "Name: Fil-");
  EXPECT_EQ(eval("session.current_dialog['name'].getText()"), "'Fil-'");
  press("KEY_DOWN KEY_OK");
  ASSERT_EQ(current(), "VirtualKeyBoard") << shown();
  EXPECT_EQ(eval("(session.current_dialog['prompt'].getText(), session.current_dialog.text)"),
            "('Description', 'About it')");
  press("KEY_OK KEY_EXIT");  // typed "1", then cancelled
  ASSERT_EQ(current(), "TimerEntry") << shown();
  EXPECT_EQ(rows()[1], "Description: About it");
  EXPECT_EQ(answers(), "[]");
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(eval("(answers == [(True, builtins.timer)], builtins.timer.name, builtins.timer.description)"),
            "(True, 'Fil-', 'About it')");
}

// GREEN: the timer holds what the rows show (its event's times moved with it, its margins kept);
// BACK after changes leaves it as it was.
TEST_F(TimerEntryKeys, GreenSavesWhatTheRowsShowAndBackNothing) {
  open();
  const std::string before = eval("(t.name, t.begin, t.end, t.justplay, t.always_zap, t.afterEvent, t.eventBegin - t.begin, "
                                  "t.end - t.eventEnd) if (t := builtins.timer) else None");
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_DOWN KEY_2 KEY_2 KEY_0 KEY_0 KEY_DOWN KEY_RIGHT KEY_RIGHT KEY_DOWN "
        "KEY_RIGHT KEY_RIGHT");
  press("KEY_EXIT");
  EXPECT_EQ(answers(), "[(False,)]");
  EXPECT_EQ(eval("(t.name, t.begin, t.end, t.justplay, t.always_zap, t.afterEvent, t.eventBegin - t.begin, "
                 "t.end - t.eventEnd) if (t := builtins.timer) else None"),
            before);

  open();
  run("builtins.timer.marginBefore, builtins.timer.marginAfter = 300, 600\n"
      "builtins.timer.eventBegin, builtins.timer.eventEnd = 1767294900 + 300, 1767300300 - 600\n");
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_DOWN KEY_2 KEY_2 KEY_0 KEY_0 KEY_DOWN KEY_RIGHT KEY_RIGHT KEY_DOWN "
        "KEY_RIGHT KEY_RIGHT KEY_GREEN");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(eval("answers == [(True, builtins.timer)]"), "True") << answers();
  EXPECT_EQ(eval("(t.name, t.description, t.begin - 1767294900, t.end - 1767294900, t.justplay, t.always_zap, "
                 "t.afterEvent == AFTEREVENT.STANDBY, t.eventBegin - t.begin, t.end - t.eventEnd) if (t := builtins.timer) else None"),
            "('Film', 'About it', 60, 6300, False, True, True, 300, 600)");
  // The zap timer as shown.
  open();
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_GREEN");
  EXPECT_EQ(eval("(builtins.timer.justplay, builtins.timer.always_zap)"), "(True, False)");
}

// A timer that ends before it begins, or as it begins, is refused with a message box; the entry
// stays as it was, and saves once the end is after the begin.
TEST_F(TimerEntryKeys, ATimerThatDoesNotEndAfterItBeginsIsRefused) {
  open();
  press("KEY_DOWN KEY_DOWN KEY_DOWN KEY_2 KEY_2 KEY_GREEN");  // begins 22:15, ends 21:45
  ASSERT_EQ(current(), "MessageBox") << shown();
  EXPECT_NE(shown().find("\"The timer must end after it begins.\""), std::string::npos) << shown();
  press("KEY_OK");
  ASSERT_EQ(current(), "TimerEntry");
  EXPECT_EQ(rows()[3], "Begin: Thu 01.01.2026 22:15");
  EXPECT_EQ(eval("(builtins.timer.begin, answers)"), "(1767294900, [])");
  press("KEY_LEFT KEY_2 KEY_1 KEY_4 KEY_5 KEY_GREEN");  // begins as it ends
  ASSERT_EQ(current(), "MessageBox") << shown();
  press("KEY_OK KEY_LEFT KEY_GREEN");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(eval("(builtins.timer.end - builtins.timer.begin, answers == [(True, builtins.timer)])"), "(60, True)");
}

// The keyboard: the arrows move round the keys, OK presses one; Shift, Backspace (a whole
// character), Clear, Space; its OK key and GREEN answer the text, RED and BACK None.
TEST_F(TimerEntryKeys, TheOnScreenKeyboardTypesAndAnswers) {
  run("answers.clear()\n"
      "session.openWithCallback(answered, VirtualKeyBoard, title='Name', text='Ñandú')\n");
  ASSERT_EQ(current(), "VirtualKeyBoard");
  auto& keyboard = e2::python::object(session->currentDialog()).cast<e2::VirtualKeyBoard&>();
  EXPECT_NE(shown().find("      > [1]  2  3"), std::string::npos) << shown();
  press("KEY_LEFT KEY_OK");  // Backspace (round to the row's last key): the last character, two bytes
  EXPECT_EQ(keyboard.text(), "Ñand");
  press("KEY_DOWN KEY_RIGHT KEY_RIGHT KEY_OK KEY_YELLOW KEY_OK");  // "p", round to "q", "w"; Shift
  EXPECT_EQ(keyboard.text(), "ÑandwW");
  EXPECT_NE(shown().find("mode eLabel @680,370 60x36: \"ABC\""), std::string::npos) << shown();
  EXPECT_NE(shown().find("      > Q  [W]  E"), std::string::npos) << shown();
  // Down to "Z", the Shift key (off again), "z"; Clear, then Space; the OK key.
  press("KEY_DOWN KEY_DOWN KEY_LEFT KEY_OK KEY_RIGHT KEY_OK");
  EXPECT_EQ(keyboard.text(), "ÑandwWz");
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(keyboard.text(), "");
  press("KEY_LEFT KEY_OK KEY_OK KEY_UP KEY_RIGHT KEY_OK");  // Space twice, then "z"
  EXPECT_EQ(keyboard.text(), "  z");
  press("KEY_DOWN KEY_RIGHT KEY_OK");
  EXPECT_EQ(current(), "none");
  run("session.openWithCallback(answered, VirtualKeyBoard, 'Name', 'x')\n");
  press("KEY_RED");
  run("session.openWithCallback(answered, VirtualKeyBoard, text='y')\n");
  press("KEY_GREEN");
  run("session.openWithCallback(answered, VirtualKeyBoard)\n");
  press("KEY_EXIT");
  EXPECT_EQ(answers(), "['  z', None, 'y', None]");
}

}  // namespace
