// The EPG download's countdown screen driven in C++ on the manual clock: the steps and their
// texts for stays of several lengths, the exit question, a close that falls under another
// dialog, the picon, its skin screens; and the module as Python sees it.
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;
using kelvo::airguide::Countdown;

constexpr const char* kPackage = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/";
const std::string kService = "1:0:1:75C6:422:1:C00000:0:0:0";

class CountdownTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    // The MHW2 timer plug-in's package, whose `_` the screen's texts go through.
    writeBoxFile(std::string(kPackage) + "__init__.py",
                 "def _(txt):\n    return {'Download': 'Descarga', 'Wait...': 'Espere...'}.get(txt, txt)\n");
  }
  void TearDown() override {
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }

  // A fresh session on a desktop of this size (the screen is centred on the session's desktop).
  void useSession(e2::eSize desktop) {
    session->clear();
    session = std::make_unique<e2::Session>(desktop);
    py::module_::import("builtins").attr("session") = sessionObject();
  }

  // Opens the countdown over what is open; what it closes with goes to `closes`, with the step
  // it closed at, the bar and the monotonic time, read while the screen still exists.
  Countdown& open(long long seconds, const std::string& service = kService) {
    opened = clock().monotonicMillis();
    // The screen still exists while its callback runs.
    auto made = std::make_shared<Countdown*>(nullptr);
    Countdown& c = session->openWithCallback<Countdown>(
        [this, made](const e2::CloseValues& v) {
          closes.push_back(py::repr(e2::python::object(v.all())).cast<std::string>());
          closedAtStep = *made ? (*made)->sec : -1;
          closedBar = *made ? (*made)->progressBar().getValue() : -1;
          closedAfter = clock().monotonicMillis() - opened;
        },
        "Movistar+", seconds, service, "2/3");
    *made = &c;
    return c;
  }

  std::vector<std::string> closes;
  long long closedAtStep = 0;
  int closedBar = 0;
  std::int64_t opened = 0, closedAfter = 0;
};

// The step that closes, the texts of the first step, the first step that reads "100 %", and
// the bar on the closing step, for stays around the 101 % limit and stays of no length.
TEST_F(CountdownTest, StaysOfEveryLengthCloseOnceWithTrue) {
  struct Case {
    long long seconds;
    long long closingStep;
    const char* firstLine;
    const char* firstTitle;
    long long fullFrom;  // the first step that reads "100 %"
  };
  const Case cases[] = {
      {1, 2, "100 %", "MediaHighway2 - Descarga [100%]", 1},
      {50, 51, "2 %", "MediaHighway2 - Descarga [2 %]", 50},
      {60, 62, "1 %", "MediaHighway2 - Descarga [1 %]", 60},
      {300, 306, "0 %", "MediaHighway2 - Descarga [0 %]", 300},
      {0, 1, "100 %", "MediaHighway2 - Descarga [100%]", 1},
      {-5, 1, "100 %", "MediaHighway2 - Descarga [100%]", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("stay " + std::to_string(k.seconds));
    closes.clear();
    // The screen is read only while it has not closed (it goes with its close).
    Countdown* c = &open(k.seconds);
    EXPECT_EQ(c->percentageLine().getText(), k.firstLine);
    EXPECT_EQ(c->title(), k.firstTitle);
    EXPECT_EQ(c->progressBar().getValue(), 0);
    long long fullFrom = c->percentageLine().getText() == "100 %" ? 1 : 0;
    for (int second = 0; second < 400 && closes.empty(); ++second) {
      EXPECT_LE(c->progressBar().getValue(), 100);
      advance(1000);
      if (!closes.empty()) break;
      if (fullFrom == 0 && c->percentageLine().getText() == "100 %") fullFrom = c->sec;
    }
    EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
    EXPECT_EQ(closedAtStep, k.closingStep);
    EXPECT_EQ(closedAfter, (k.closingStep - 1) * 1000);
    EXPECT_EQ(fullFrom, k.fullFrom);
    EXPECT_EQ(closedBar, k.seconds > 0 ? 100 : 0);
    advance(5000);
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_FALSE(session->currentDialog());
  }
}

TEST_F(CountdownTest, ConstructionShowsTheSourceAndAShowStepsAtOnce) {
  Countdown& c = open(300);
  EXPECT_EQ(c.actionLine().getText(), "EPG Download: 2/3 Movistar+");
  EXPECT_EQ(c.sec, 1);
  ASSERT_TRUE(c.stepPending());
  // Shown again half-way to the next step: a step at once, and the one pending goes.
  advance(500);
  c.hide();
  c.show();
  EXPECT_EQ(c.sec, 2);
  advance(999);
  EXPECT_EQ(c.sec, 2);
  advance(1);
  EXPECT_EQ(c.sec, 3);
}

// EXIT asks; the count goes on behind the question; no leaves the screen where the count has
// got to (it steps as it comes back); yes closes at once, once.
TEST_F(CountdownTest, TheExitQuestionLeavesTheCountRunning) {
  LogCapture log;
  Countdown& c = open(10);
  advance(3000);
  ASSERT_EQ(c.sec, 4);
  press("KEY_EXIT");
  ASSERT_TRUE(c.questionOpen());
  auto& question = e2::python::object(session->currentDialog()).cast<e2::MessageBox&>();
  EXPECT_EQ(question.type(), e2::MessageBox::TYPE_YESNO);
  EXPECT_TRUE(question.timerRunning());
  EXPECT_TRUE(c.stepPending());
  advance(2000);
  EXPECT_EQ(c.sec, 6);
  EXPECT_EQ(c.percentageLine().getText(), "60 %");
  EXPECT_TRUE(closes.empty());
  press("KEY_DOWN KEY_OK");  // no
  EXPECT_FALSE(c.questionOpen());
  EXPECT_EQ(c.sec, 7);
  advance(1000);
  EXPECT_EQ(c.sec, 8);
  advance(3000);
  EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  EXPECT_EQ(closedAtStep, 11);

  // Yes: the screen closes with True at once.
  closes.clear();
  Countdown& other = open(60);
  press("KEY_EXIT");
  advance(2000);
  EXPECT_EQ(other.sec, 3);
  press("KEY_OK");  // yes
  EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  EXPECT_FALSE(session->currentDialog());

  // The last step falls while the question is open: the screen closes as it comes back, once,
  // whatever the answer.
  closes.clear();
  Countdown& last = open(1);
  press("KEY_EXIT");
  advance(5000);
  EXPECT_EQ(last.sec, 2);
  EXPECT_TRUE(closes.empty());
  press("KEY_DOWN KEY_OK");  // no
  advance(5000);
  EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  EXPECT_FALSE(session->currentDialog());
  EXPECT_FALSE(log.contains("not the current dialog")) << log.lines.back();
}

// The question's time-out answers as the box's default (yes): the count closes with True.
TEST_F(CountdownTest, AnUnansweredQuestionEndsTheCount) {
  Countdown& c = open(120);
  press("KEY_EXIT");
  advance(29000);
  EXPECT_TRUE(closes.empty());
  EXPECT_EQ(c.sec, 30);
  advance(1000);
  advance(0);
  EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  EXPECT_FALSE(session->currentDialog());
}

// A dialog of another party over the screen when its last step falls: the session closes only
// the current dialog, so the close waits until the screen is back.
TEST_F(CountdownTest, ACloseUnderAnotherDialogWaitsForTheScreen) {
  LogCapture log;
  Countdown& c = open(2);
  e2::python::importModule("Screens.MessageBox");
  e2::MessageBox::Options notice;
  notice.type = e2::MessageBox::TYPE_INFO;
  session->open<e2::MessageBox>("Recording starts", std::move(notice));
  advance(10000);
  EXPECT_EQ(c.sec, 3);
  EXPECT_TRUE(closes.empty());
  press("KEY_OK");
  EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  EXPECT_FALSE(session->currentDialog());
  EXPECT_FALSE(log.contains("not the current dialog"));
}

TEST_F(CountdownTest, PiconOfTheServiceElseTheSkinsDefault) {
  const std::string own = "/usr/share/enigma2/picon/1_0_1_75C6_422_1_C00000_0_0_0.png";
  const std::string fallback = "/usr/share/enigma2/kelvoHD/picon_default.png";
  struct Case {
    bool ownPicon, skinDefault;
    std::string shown;
  };
  const Case cases[] = {
      {true, true, own},
      {false, true, fallback},
      {false, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    std::filesystem::remove(box(own));
    std::filesystem::remove(box(fallback));
    if (k.ownPicon) writeBoxFile(own, "png");
    if (k.skinDefault) writeBoxFile(fallback, "png");
    closes.clear();
    Countdown& c = open(2);
    EXPECT_EQ(c.picon().pixmapFile(), k.shown.empty() ? std::string() : box(k.shown).string());
    advance(3000);
    EXPECT_EQ(closes, std::vector<std::string>{"(True,)"});
  }
}

// The suite's skins place every widget of the screen within the desktop: skins.xml on SD and
// HD desktops, skinsHD.xml on full HD ones.
TEST_F(CountdownTest, TheSuitesSkinsPlaceTheScreen) {
  struct Case {
    e2::eSize desktop;
    const char* file;
  };
  const Case cases[] = {{{720, 576}, "skins.xml"}, {{1280, 720}, "skins.xml"}, {{1920, 1080}, "skinsHD.xml"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + std::string(" at ") + std::to_string(k.desktop.width()));
    e2::skin::setDesktopSize(k.desktop);
    useSession(k.desktop);
    ASSERT_TRUE(e2::skin::loadSkin(e2::resolveFilename(e2::Scope::Plugins) + "Extensions/kelvoMenu/skins/" + k.file));
    closes.clear();
    Countdown& c = open(1);
    const auto& window = c.instance();
    EXPECT_GE(window.position().x, 0);
    EXPECT_GE(window.position().y, 0);
    EXPECT_LE(window.position().x + window.size().width(), k.desktop.width());
    EXPECT_LE(window.position().y + window.size().height(), k.desktop.height());
    for (const char* name : {"action", "status", "channels", "titles", "summaries", "espera", "progress", "picon"}) {
      SCOPED_TRACE(name);
      const auto* widget = e2::python::object(c.item(name)).cast<e2::GUIComponent&>().instance();
      ASSERT_NE(widget, nullptr);
      EXPECT_LE(widget->position().x + widget->size().width(), window.size().width());
      EXPECT_LE(widget->position().y + widget->size().height(), window.size().height());
    }
    advance(2000);
    EXPECT_EQ(closes.size(), 1u);
    e2::skin::clearSkins();
  }
}

TEST_F(CountdownTest, TheModuleAsPythonSeesIt) {
  run(R"PY(
from enigma import eConsoleAppContainer, eTimer
from Screens.Screen import Screen
from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import airguide as module
from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide import airguide, mhwWrapper, _
assert _('Download') == 'Descarga' and issubclass(airguide, Screen)
w = mhwWrapper()
assert (w.EVENT_CHANNEL, w.EVENT_PROG, w.EVENT_SUMMARY, w.EVENT_EPGDAT, w.EVENT_CLOSE, w.EVENT_QUIT,
        w.EVENT_PROGRESS) == (0, 1, 2, 3, 4, 5, 6)
assert isinstance(w.cmd, eConsoleAppContainer) and w.cmd is not mhwWrapper().cmd
assert w.cache is None and w.callbackList == []
def done(*values):
    answers.append(values)
s = session.openWithCallback(done, airguide, "Movistar+", 3, "1:0:1:75C6:422:1:C00000:0:0:0", "1/2")
assert (s.tsec, s.sec, s.iprogress, s.ref, s.skinName) == (3, 1, 33, "1:0:1:75C6:422:1:C00000:0:0:0", "airguide")
assert isinstance(s.TimerTemp, eTimer) and s.TimerTemp.isActive()
assert s['action'].getText() == 'EPG Download: 1/2 Movistar+' and s['status'].getText() == 'Espere...'
builtins.s = s
)PY");
  advance(2000);
  EXPECT_EQ(answers(), "[]");
  advance(1000);
  EXPECT_EQ(answers(), "[(True,)]");
  advance(5000);
  EXPECT_EQ(answers(), "[(True,)]");
  EXPECT_EQ(eval("(s.sec, s.iprogress)"), "(4, 133)");
  // A stay that is no number ends at its first step.
  run("from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide import airguide\nanswers.clear()\n"
      "session.openWithCallback(lambda *v: answers.append(v), airguide, 'X', 'soon')\n");
  advance(0);
  EXPECT_EQ(answers(), "[(True,)]");
  run("del builtins.s\n");
}

}  // namespace
}  // namespace kelvo::test
