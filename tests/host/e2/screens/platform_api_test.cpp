// What other parties' plug-ins use of the framework, through the framework's own Python names:
// screens that keep their session, the navigation's record timers, the slider, the interpreter's
// output, and the two real plug-ins beside the checkout opening their menus and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2/config/config.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "sessiontest.hpp"

namespace {

using kelvo::test::readFile;

constexpr const char* kPrelude = R"PY(
import builtins, sys
session = builtins.session
)PY";

class PlatformApi : public kelvo::test::SessionTest {
 protected:
  std::string prelude() const override { return kPrelude; }
};

// A screen sets self.session as the framework's screens let it, before Screen.__init__ or after,
// and reads back what it set; a screen that sets nothing reads the session it was opened in.
TEST_F(PlatformApi, AScreenKeepsTheSessionItIsGiven) {
  run(R"PY(
from Screens.Screen import Screen

class Before(Screen):
    skin = '<screen name="Before" position="0,0" size="100,100" />'
    def __init__(self, session):
        self.session = session
        Screen.__init__(self, session)

class After(Screen):
    skin = '<screen name="After" position="0,0" size="100,100" />'
    def __init__(self, session):
        Screen.__init__(self, session)
        self.session = session
        self.mine = self.session

class Plain(Screen):
    skin = '<screen name="Plain" position="0,0" size="100,100" />'

builtins.t = [session.open(cls) for cls in (Before, After, Plain)]
)PY");
  EXPECT_EQ(eval("[s.session is session for s in builtins.t]"), "[True, True, True]");
  EXPECT_EQ(eval("builtins.t[1].mine is session"), "True");
  run("builtins.t[2].session = 'another'\n");
  EXPECT_EQ(eval("builtins.t[2].session"), "'another'");
  run("del builtins.t\n");
}

// session.nav.RecordTimer and NavigationInstance.instance.RecordTimer are the box's record timers.
TEST_F(PlatformApi, TheNavigationsRecordTimersAreTheBoxs) {
  e2::RecordTimer::instance().load();
  run(R"PY(
import NavigationInstance, RecordTimer
timers = session.nav.RecordTimer
builtins.t = (timers is NavigationInstance.instance.RecordTimer, isinstance(timers, RecordTimer.RecordTimer),
              timers.timer_list, timers.processed_timers)
)PY");
  EXPECT_EQ(eval("builtins.t"), "(True, True, [], [])");
  // What a plug-in does with them: records a timer, asks for the next recording and for the
  // timers of an event.
  const long long now = clock().seconds();
  run("from RecordTimer import RecordTimerEntry\nfrom ServiceReference import ServiceReference\n"
      "ref = '1:0:19:1001:401:1:C00000:0:0:0:'\n"
      "entry = RecordTimerEntry(ServiceReference(ref), " + std::to_string(now + 600) + ", " +
      std::to_string(now + 4200) + ", 'Film', '', 7)\n"
      "timers = session.nav.RecordTimer\n"
      "builtins.t = (timers.record(entry), len(timers.timer_list), timers.getNextRecordingTime() == entry.begin,\n"
      "              timers.isInTimer(7, " + std::to_string(now + 600) + ", 3600, ref) is not None)\n");
  EXPECT_EQ(eval("builtins.t"), "(None, 1, True, True)");
  run("del builtins.t\n");
  e2::RecordTimer::instance().reset();
}

// Components.Slider's Slider is a class: a progress bar over the range it is made with, which a
// plug-in may subclass.
TEST_F(PlatformApi, SliderIsAProgressBarOverItsRange) {
  run(R"PY(
from Components.Slider import Slider
from Components.ProgressBar import ProgressBar

class Volume(Slider):
    def __init__(self):
        Slider.__init__(self, 0, 10)
        self.setValue(7)

sliders = (Slider(0, 100), Volume(), Slider())
sliders[0].setValue(40)
builtins.t = ([isinstance(s, ProgressBar) for s in sliders], [s.getValue() for s in sliders], Slider.__doc__)
)PY");
  EXPECT_EQ(eval("builtins.t"), "([True, True, True], [40, 7, 0], 'A progress bar over the given range.')");
  run("del builtins.t\n");
}

// The receiver's Python writes UTF-8 whatever the locale: its output and the files it opens.
TEST_F(PlatformApi, TheInterpreterSpeaksUtf8WhateverTheLocale) {
  const auto file = box("/tmp/position.txt");
  run("import sys\n"
      "print('19.2\\u00b0E')\n"
      "with open(" + pybind11::repr(pybind11::str(file.string())).cast<std::string>() + ", 'w') as f:\n"
      "    f.write('19.2\\u00b0E')\n");
  EXPECT_EQ(readFile(file), "19.2\xC2\xB0" "E");
  EXPECT_EQ(eval("(sys.stdout.encoding, sys.getfilesystemencoding())"), "('utf-8', 'utf-8')");
}

// The two real plug-ins beside the checkout, unmodified: each opens its menu from its plug-in
// menu entry, takes a key and saves what it set.
TEST_F(PlatformApi, TheRealPluginsOpenTheirMenusAndSaveTheirSettings) {
  KELVO_REAL_DATA_OR_SKIP(real, "plugin");
  for (const char* name : {"BlackoutBlind", "PermanentVfdClock"}) {
    std::filesystem::copy(real / name, box("/usr/lib/enigma2/python/Plugins/Extensions") / name,
                          std::filesystem::copy_options::recursive);
  }
  startInfoBar();
  // At session start the blind's bar is made and kept hidden; its menu turns it on.
  run("from Plugins.Extensions.BlackoutBlind import plugin as blind\n"
      "blind.sessionstart(0, session=session)\n"
      "blind.main(session)\n");
  ASSERT_EQ(current(), "BlindMenu") << shown();
  EXPECT_NE(shown().find("> now OFF, press OK to activate it or Exit"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_NE(shown().find("> now ON, press OK to deactivate it or Exit"), std::string::npos) << shown();
  EXPECT_NE(shown().find("BlindScreen"), std::string::npos) << shown();
  press("KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");

  // The clock's settings screen: a ConfigListScreen with StaticText buttons, saved by OK.
  run("from Plugins.Extensions.PermanentVfdClock import plugin as clock\n"
      "clock.main(session)\n");
  ASSERT_EQ(current(), "PermanentVfdClockMenu") << shown();
  EXPECT_NE(shown().find("Activate permanent VFD clock"), std::string::npos) << shown();
  press("KEY_RIGHT KEY_DOWN KEY_DOWN KEY_RIGHT KEY_OK");
  EXPECT_EQ(current(), "InfoBar") << shown();

  run("from Components.config import configfile\nconfigfile.save()\n");
  const std::string settings = readFile(box("/etc/enigma2/settings"));
  for (const char* line : {"config.plugins.Blind.enabled=true\n", "config.plugins.PermanentVfdClock.enabled=true\n",
                           "config.plugins.PermanentVfdClock.refreshrate=16\n"}) {
    EXPECT_NE(settings.find(line), std::string::npos) << line << settings;
  }
}

}  // namespace
