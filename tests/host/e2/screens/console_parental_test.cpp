// The console running real programs, the parental-control PIN in front of protected screens,
// the info bar's extensions menu and service list, and the on-screen display setting.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sessiontest.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/console.hpp"
#include "e2/screens/osd.hpp"
#include "e2/screens/parental.hpp"

namespace {

namespace py = pybind11;

// Goes in front of the fixture's scripts, so they can use these names without importing them. The
// closed callback keeps the values a screen closed with: a bare close is recorded as ('closed',),
// while a close with None gives ('closed', None). The tests tell the two apart.
constexpr const char* kPrelude = R"PY(
import builtins
from Components.config import config
from Screens.Console import Console
from Screens.Screen import Screen
answers = builtins.answers
session = builtins.session
def closed(*values):
    answers.append(('closed',) + values)
)PY";

// Shared by the four groups of tests below, which are aliases of this class so that each group
// reports under its own name. It adds the parental-control settings to the session, a Python
// condition check and helpers that follow the console at the top of the screen stack.
class ScreensBase : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The scripts read config.ParentalControl directly, so its settings have to exist before a
    // test runs any of them.
    e2::defineParentalControlSettings();
  }
  std::string prelude() const override { return kPrelude; }
  // Evaluates a Python condition after the prelude and brings its truth value back through
  // builtins.result. An exception in the expression is recorded as a test failure and answered
  // with false, so the test goes on to its own expectation instead of being torn down by the
  // throw.
  bool check(const std::string& expression) {
    try {
      e2::python::exec(std::string(kPrelude) + "builtins.result = bool(" + expression + ")\n");
      return py::module_::import("builtins").attr("result").cast<bool>();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return false;
    }
  }
  // Looks at the topmost screen only. The result is null when no screen is open or when something
  // else, such as a message box, lies over the console.
  e2::Console* console() {
    auto screens = session->screens();
    return screens.empty() ? nullptr : dynamic_cast<e2::Console*>(screens.back());
  }
  // Runs the main loop in poll-sized steps until the console's programs (real processes) are done
  // (a console that never finishes is ended by CTest's --timeout).
  void waitForConsole() {
    auto* c = console();
    // A failed assertion leaves just this helper, not the test that called it.
    ASSERT_NE(c, nullptr);
    // Kept alive here: a console that closes itself goes from the session meanwhile.
    py::object keep = py::reinterpret_borrow<py::object>(session->currentDialog().get());
    // The pointer c is read on each pass, also after the console has closed itself, which is why
    // the reference taken above must outlive the loop.
    while (!c->finished()) {
      advance(100);
      // The programs are separate processes and need real time to get on. Without the pause the
      // loop would spin through its steps while they had hardly started.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

};

using ConsoleScreens = ScreensBase;
using ProtectedScreens = ScreensBase;
using InfoBarScreens = ScreensBase;
using SettingsScreens = ScreensBase;

// The five commands cover both accepted forms, a list of arguments and a plain string, together
// with a failing program, one that does not exist, and a file read relative to the box's root.
TEST_F(ConsoleScreens, RunsEveryCommandInTurnWithoutAShell) {
  writeBoxFile("/etc/kelvo-note.txt", "from the box root\n");
  run(R"PY(
session.openWithCallback(closed, Console, title='Run', cmdlist=[
    ['echo', 'one'],
    'false',
    ['kelvo-no-such-program', 'x'],
    'echo two; echo three | cat',
    ['cat', '/etc/kelvo-note.txt'],
], finishedCallback=lambda: answers.append('finished'))
)PY");
  ASSERT_EQ(current(), "Console");
  waitForConsole();
  auto* c = console();
  // One code for each command, in the order given. false ends with 1, and the program that cannot
  // be found is reported as 127, the code a shell would use. Neither stops the commands after it.
  EXPECT_EQ(c->exitCodes(), (std::vector<int>{0, 1, 127, 0, 0}));
  const std::string text = c->text();
  const auto one = text.find("one\n");
  const auto missing = text.find("kelvo-no-such-program");
  const auto literal = text.find("two; echo three | cat\n");
  const auto note = text.find("from the box root\n");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(missing, std::string::npos) << text;
  ASSERT_NE(literal, std::string::npos) << text;  // echo got ";" "|" as arguments
  ASSERT_NE(note, std::string::npos) << text;
  // The offsets rise in the order of the commands, which shows that the output of one program is
  // complete in the text before that of the next begins.
  EXPECT_LT(one, missing);
  EXPECT_LT(missing, literal);
  EXPECT_LT(literal, note);
  // A shell would have run the second echo and printed a line ending in "three". Here the word is
  // followed by " | cat", so the search must find nothing.
  EXPECT_EQ(text.find("three\n"), std::string::npos) << text;
  EXPECT_EQ(c->title(), "Execution finished!!");
  EXPECT_NE(text.rfind("Execution finished!!"), std::string::npos);
  EXPECT_NE(e2::renderStack(*session).find("Execution finished!!"), std::string::npos);
  // The callback runs once; a failed program keeps the console open until OK.
  advance(1000);
  // Just 'finished' is recorded at this point. The missing 'closed' entry shows that the console
  // is still open after the failures, although a second has passed.
  EXPECT_EQ(answers(), "['finished']");
  press("KEY_OK");
  EXPECT_EQ(answers(), "['finished', ('closed',)]");
  EXPECT_EQ(current(), "none");
  // Looks for temporary files of the console. rfind with position 0 tests for a prefix: it gives 0
  // exactly when the name starts with "console.".
  for (const auto& entry : std::filesystem::directory_iterator(box("/tmp"))) {
    EXPECT_NE(entry.path().filename().string().rfind("console.", 0), 0u) << "left behind: " << entry.path();
  }
}

// The console closes by itself when all exit codes are zero. One failing or missing program is
// enough to keep it open, and an empty command list counts as success.
TEST_F(ConsoleScreens, ClosesOnSuccessOnlyWhenEveryProgramSucceeded) {
  struct Case {
    const char* cmdlist;
    bool closes;
  };
  for (const Case& c : {Case{"[['true'], 'echo fine']", true}, Case{"[['true'], ['false']]", false},
                        Case{"[['kelvo-no-such-program']]", false}, Case{"[]", true}}) {
    SCOPED_TRACE(c.cmdlist);
    // The answers are cleared for each case because the cases share one session and would
    // otherwise add to each other's record.
    run(std::string("answers.clear()\nsession.openWithCallback(closed, Console, cmdlist=") + c.cmdlist +
        ", closeOnSuccess=True, showStartStopText=False, finishedCallback=lambda: answers.append('finished'))\n");
    waitForConsole();
    // Lets the main loop carry out a close that was requested as the last program ended, before
    // the stack is looked at.
    advance(0);
    EXPECT_EQ(current(), c.closes ? "none" : "Console");
    // The order matters as well: the finished callback runs first and the screen's own close
    // callback after it. A console left open has reported 'finished' but not 'closed'.
    EXPECT_EQ(answers(), c.closes ? "['finished', ('closed',)]" : "['finished']");
    // Removes the console that stayed open, so that the next case starts from an empty stack.
    if (!c.closes) press("KEY_EXIT");
    EXPECT_EQ(current(), "none");
  }
}

// The first program would run for five seconds, long enough to be caught in the middle. The second
// must not start once the console has been left.
TEST_F(ConsoleScreens, BackEndsTheRunningProgram) {
  run("session.openWithCallback(closed, Console, cmdlist=[['sleep', '5'], ['echo', 'never']], "
      "finishedCallback=lambda: answers.append('finished'))\n");
  // Gives the main loop one turn to start the first program; running() and the process id are read
  // after it.
  advance(0);
  auto* c = console();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->running());
  // The id is taken while the console exists. After the key press the screen is gone and c must
  // not be used any more.
  const pid_t pid = c->runningPid();
  press("KEY_EXIT");
  EXPECT_EQ(current(), "none");
  // Ended and reaped: the id names no process of ours any more.
  EXPECT_EQ(::kill(pid, 0), -1);
  // Signal 0 delivers nothing and only asks whether the process exists. A child that had ended but
  // not been waited for would still be found, so ESRCH shows that it was reaped too.
  EXPECT_EQ(errno, ESRCH);
  // Time in which a late finished callback or a start of the second program would show up in the
  // answers.
  advance(1000);
  EXPECT_EQ(answers(), "[('closed',)]");  // the rest never ran, so nothing finished
}

// A Python screen behind the PIN, and a plain one protected through the helper of C++ screens.
constexpr const char* kSecretScreens = R"PY(
from Screens.ProtectedScreen import ProtectedScreen, protectScreen
from Components.config import config

class Secret(Screen, ProtectedScreen):
    def __init__(self, session):
        Screen.__init__(self, session)
        ProtectedScreen.__init__(self)

class MenuArea(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        protectScreen(self, 'main_menu')

pc = config.ParentalControl
pc.setuppin.value = 1234
)PY";

// Each case sets some settings, opens a screen, presses keys and checks what is left. Both
// configured and setuppinactive must be on before a PIN is asked for; either one alone opens the
// screen directly.
TEST_F(ProtectedScreens, AsksForThePinWhenProtectionIsOn) {
  struct Case {
    const char* settings;
    const char* screen;
    bool asks;
    const char* keys;
    const char* shown;     // what is current after the keys
    const char* answered;  // what the screen's callback got
  };
  const char* on = "pc.configured.value = True; pc.setuppinactive.value = True";
  // Adds the section that MenuArea names to the two general switches. With the switches alone,
  // MenuArea opens without a question while Secret asks.
  const char* menuOn = "pc.configured.value = True; pc.setuppinactive.value = True; pc.config_sections.main_menu.value = True";
  const Case cases[] = {
      {"", "Secret", false, "", "Secret", "[]"},
      {"pc.configured.value = True", "Secret", false, "", "Secret", "[]"},
      {"pc.setuppinactive.value = True", "Secret", false, "", "Secret", "[]"},
      {on, "Secret", true, "KEY_1 KEY_2 KEY_3 KEY_4", "Secret", "[]"},
      {on, "Secret", true, "KEY_EXIT", "none", "[('closed', None)]"},
      {on, "Secret", true, "KEY_1 KEY_1 KEY_1 KEY_1 KEY_2 KEY_2 KEY_2 KEY_2 KEY_9 KEY_9 KEY_9 KEY_9 KEY_OK", "none",
       "[('closed', None)]"},
      // A mistake corrected within the tries still opens the screen.
      {on, "Secret", true, "KEY_5 KEY_5 KEY_5 KEY_5 KEY_1 KEY_2 KEY_3 KEY_4", "Secret", "[]"},
      // The helper of C++ screens: the screen's own section decides too.
      {on, "MenuArea", false, "", "MenuArea", "[]"},
      {menuOn, "MenuArea", true, "KEY_EXIT", "none", "[('closed', None)]"},
      {menuOn, "MenuArea", true, "KEY_1 KEY_2 KEY_3 KEY_4", "MenuArea", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " / " + c.screen + " / " + c.keys);
    e2::configAt("config.ParentalControl").load();  // every setting back to its default
    // The settings go in after kSecretScreens, which sets the PIN to 1234, and before the screen
    // opens, because they decide whether it starts behind the PIN.
    run(std::string(kSecretScreens) + c.settings + "\nanswers.clear()\nsession.openWithCallback(closed, " + c.screen +
        ")\n");
    EXPECT_EQ(current(), c.asks ? "PinInput" : c.screen);
    // With no keys this leaves the stack as it is, so the next check confirms that an unprotected
    // screen stays open.
    press(c.keys);
    EXPECT_EQ(current(), c.shown);
    // A screen that was let through must also be visible, not just be on top of the stack. It is
    // closed here with no values, because the cases share one session.
    if (current() == c.screen) {
      EXPECT_TRUE(session->screens().back()->shown());
      session->close(*session->screens().back(), e2::python::Ref::steal(PyTuple_New(0)));
      advance(0);
    } else {
      // A refused screen closes with None, both when the PIN entry is left with EXIT and when the
      // three tries are used up.
      EXPECT_EQ(answers(), c.answered);
    }
    // Holds for both outcomes, and makes sure that no screen of this case lies under the next one.
    EXPECT_EQ(current(), "none");
  }
}

// Follows the three tries to their end. The first four digits are handed in without OK and leave
// two tries.
TEST_F(ProtectedScreens, AWrongPinCostsATryAndSaysSo) {
  run(std::string(kSecretScreens) +
      "pc.configured.value = True\npc.setuppinactive.value = True\nsession.openWithCallback(closed, Secret)\n");
  press("KEY_9 KEY_9 KEY_9 KEY_9");
  ASSERT_EQ(current(), "PinInput");
  EXPECT_NE(e2::renderStack(*session).find("Tries left: 2"), std::string::npos) << e2::renderStack(*session);
  // Uses up the two remaining tries. The entry ended by OK is one of them and the last four digits
  // are the other, so the notice appears.
  press("KEY_9 KEY_9 KEY_LEFT KEY_9 KEY_OK KEY_9 KEY_9 KEY_9 KEY_9");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(answers(), "[]");  // the screen is still there, under the notice
  advance(3000);               // the notice goes by itself
  advance(0);
  EXPECT_EQ(current(), "none");
  // The protected screen closes once the notice is gone, and its callback hears of it exactly
  // once.
  EXPECT_EQ(answers(), "[('closed', None)]");
}

// The setup screen is itself protected, so the PIN comes first. The import also checks that the
// setup module offers the same ProtectedScreen class and not a second one, which would break
// isinstance checks between plug-ins.
TEST_F(ProtectedScreens, ParentalControlSetupListsTheSectionBehindThePin) {
  run(std::string(kSecretScreens) + "pc.configured.value = True\npc.setuppinactive.value = True\n"
      "from Screens.ParentalControlSetup import ParentalControlSetup, ProtectedScreen as Again\n"
      "assert Again is ProtectedScreen\n"
      "session.openWithCallback(closed, ParentalControlSetup)\n");
  ASSERT_EQ(current(), "PinInput");
  press("KEY_1 KEY_2 KEY_3 KEY_4");
  ASSERT_EQ(current(), "ParentalControlSetup");
  // The second field of a row is the setting it edits. The first three rows must be the two
  // switches and the PIN, in this order.
  EXPECT_TRUE(check("[e[1] for e in session.current_dialog['config'].list][:3] == "
                    "[config.ParentalControl.configured, config.ParentalControl.setuppinactive, "
                    "config.ParentalControl.setuppin]"));
  // The rest of the list is one row for each known section, so the expected length follows the
  // settings and not a fixed number.
  EXPECT_TRUE(check("len(session.current_dialog['config'].list) == 3 + len(config.ParentalControl.config_sections.dict())"));
  // The list moves its cursor itself while the screen is in exec.
  press("KEY_DOWN KEY_DOWN KEY_UP");
  // From row 0, two steps down and one up end on row 1.
  EXPECT_TRUE(check("session.current_dialog['config'].getCurrentIndex() == 1"));
  run("session.current_dialog['config'].setCurrentIndex(2)");
  EXPECT_TRUE(check("session.current_dialog['config'].getCurrentIndex() == 2"));
}

// A plug-in with extensions-menu entries of several weights, and one elsewhere.
constexpr const char* kExtensionsPlugin = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor

def called(name):
    def fnc(session, **kwargs):
        builtins.answers.append((name, session is builtins.session, sorted(kwargs)))
    return fnc

def Plugins(**kwargs):
    return [
        PluginDescriptor(name='Heavy', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=called('Heavy'), weight=50),
        PluginDescriptor(name='Elsewhere', where=PluginDescriptor.WHERE_PLUGINMENU, fnc=called('Elsewhere')),
        PluginDescriptor(name='Light', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=called('Light'), weight=10),
        PluginDescriptor(name='Middle', where=[PluginDescriptor.WHERE_EXTENSIONSMENU, PluginDescriptor.WHERE_PLUGINMENU],
                         fnc=called('Middle'), weight=30),
    ]
)PY";

// The plug-in returns its entries as Heavy, Light and Middle, but the menu must show them by
// rising weight: 10, 30, 50. Elsewhere belongs to another menu and must not appear, while Middle
// is registered for both.
TEST_F(InfoBarScreens, ExtensionSelectionListsThePluginsByWeight) {
  // The plug-in has to be on disk before the list is read, because reading the list is what finds
  // it.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/ExtTest/plugin.py", kExtensionsPlugin);
  e2::python::PluginComponent::instance().readPluginList();
  startInfoBar();
  // Calls the action by its name and not through a key, so the test does not depend on which key
  // is mapped to it.
  run("from Screens.InfoBar import InfoBar\nInfoBar.instance['actions'].action('InfobarExtensions', 'extensions')\n");
  ASSERT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(session->screens().back()->title(), "Please choose an extension...");
  EXPECT_TRUE(check("[row[0] for row in session.current_dialog['list'].getList()] == ['Light', 'Middle', 'Heavy']"));
  // The cursor starts on Light, so one step down chooses Middle.
  press("KEY_DOWN KEY_OK");
  // The recorded fields say that the plug-in was given this very session and no keyword arguments.
  EXPECT_EQ(answers(), "[('Middle', True, [])]");
  EXPECT_EQ(current(), "InfoBar");
  run("from Screens.InfoBar import InfoBar\nInfoBar.instance.showExtensionSelection()\n");
  press("KEY_EXIT");
  // Leaving the menu with EXIT calls no plug-in, so the record is unchanged.
  EXPECT_EQ(answers(), "[('Middle', True, [])]");
  EXPECT_EQ(current(), "InfoBar");

  // Replaced through the class, it is what the key runs.
  run(R"PY(
from Screens.InfoBar import InfoBar
original = InfoBar.showExtensionSelection
InfoBar.showExtensionSelection = lambda self: answers.append('replaced')
try:
    InfoBar.instance['actions'].action('InfobarExtensions', 'extensions')
finally:
    InfoBar.showExtensionSelection = original
)PY");
  // The action looks the method up when it runs, so a replacement made on the class after the info
  // bar was built takes effect. No choice box opened. The script restores the original in a
  // finally block, since the class outlives this call.
  EXPECT_EQ(answers(), "[('Middle', True, []), 'replaced']");
  EXPECT_EQ(current(), "InfoBar");
}

// The service list belongs to the info bar: reading the attribute twice must give the same object,
// and its selection is None while nothing is being navigated.
TEST_F(InfoBarScreens, ServiceListOfTheInfoBar) {
  startInfoBar();
  run(R"PY(
from Screens.InfoBar import InfoBar
services = InfoBar.instance.servicelist
assert services.session is session
assert services.getCurrentSelection() is None  # no navigation in this session
assert InfoBar.instance.servicelist is services
)PY");
}

TEST_F(SettingsScreens, OsdResolutionChoosesTheDesktopSize) {
  EXPECT_EQ(e2::osdDesktopSize().w, 1280);  // not defined yet
  writeBoxFile("/etc/enigma2/settings", "config.osd.resolution=1920x1080\n");
  // The stored value is loaded before the setting is defined, and the setting takes it up on
  // definition. That is why the width changes from 1280 to 1920 without an explicit assignment.
  e2::config().load();
  e2::defineOsdSettings();
  EXPECT_EQ(e2::osdDesktopSize().w, 1920);
  EXPECT_EQ(e2::osdDesktopSize().h, 1080);
  e2::configAt<e2::ConfigSelection>("config.osd.resolution").setValue("800x600");  // not a choice: the default
  EXPECT_EQ(e2::osdDesktopSize().w, 1280);
  EXPECT_EQ(e2::osdDesktopSize().h, 720);
}

}  // namespace
