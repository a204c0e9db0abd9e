// The host's own screens driven by keys through the sample box's key map and skin: message box,
// choice box, menus, standby and quitting, notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sessiontest.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/gui/component.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/parental.hpp"
#include "e2/screens/standby.hpp"

namespace {

namespace py = pybind11;

// What tests run in Python: the session, and `answers`, a list the callbacks append to.
constexpr const char* kPrelude = R"PY(
import builtins
from Screens.MessageBox import MessageBox
from Screens.ChoiceBox import ChoiceBox
answers = builtins.answers
session = builtins.session
def note(*values):
    answers.append(values[0] if len(values) == 1 else values)
)PY";

class Screens : public kelvo::test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    e2::resetQuitRequest();
    e2::dropMainMenu();
  }
  void TearDown() override {
    e2::dropMainMenu();
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
};

TEST_F(Screens, MessageBoxAnswersByKey) {
  struct Case {
    const char* args;
    const char* keys;
    const char* answer;
  };
  for (const Case& c : {Case{"", "KEY_OK", "True"},
                        Case{"", "KEY_DOWN KEY_OK", "False"},
                        Case{"", "KEY_EXIT", "False"},
                        Case{"default=False", "KEY_OK", "False"},
                        Case{"default=False", "KEY_UP KEY_OK", "True"},
                        Case{"list=[('A', 'a'), ('B', 'b')]", "KEY_DOWN KEY_OK", "'b'"},
                        Case{"MessageBox.TYPE_ERROR", "KEY_OK", "True"},
                        Case{"MessageBox.TYPE_INFO, close_on_any_key=True", "KEY_DOWN", "True"}}) {
    SCOPED_TRACE(std::string(c.args) + " / " + c.keys);
    run(std::string("answers.clear()\nsession.openWithCallback(note, MessageBox, 'Sure?', ") + c.args + ")\n");
    EXPECT_EQ(current(), "MessageBox");
    press(c.keys);
    EXPECT_EQ(answers(), std::string("[") + c.answer + "]");
    EXPECT_FALSE(session->currentDialog());
  }
}

TEST_F(Screens, MessageBoxShowsItsSkinAndCountsDown) {
  run("session.openWithCallback(note, MessageBox, 'Go on?', timeout=5)\n");
  const std::string shown = e2::renderStack(*session);
  EXPECT_NE(shown.find("[MessageBox] \"Question (5)\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("text eLabel @90,20 610x170: \"Go on?\""), std::string::npos) << shown;
  advance(4000);
  EXPECT_EQ(session->screens().back()->title(), "Question (1)");
  EXPECT_EQ(answers(), "[]");
  advance(1000);
  EXPECT_EQ(answers(), "[True]");

  struct Case {
    const char* args;
    const char* answer;
  };
  for (const Case& c : {Case{"default=False", "False"}, Case{"MessageBox.TYPE_INFO", "True"},
                        Case{"timeout_default='later'", "'later'"}}) {
    SCOPED_TRACE(c.args);
    run(std::string("answers.clear()\nsession.openWithCallback(note, MessageBox, 'Wait', ") + c.args +
        ", timeout=5, title='Box')\n");
    EXPECT_EQ(session->screens().back()->title(), "Box (5)");
    advance(5000);
    EXPECT_EQ(answers(), std::string("[") + c.answer + "]");
  }
  // A title set on the open box replaces its own and keeps the count-down.
  run("answers.clear()\nsession.openWithCallback(note, MessageBox, 'Wait', timeout=5).setTitle('Mine')\n");
  EXPECT_EQ(session->screens().back()->title(), "Mine (5)");
  advance(1000);
  EXPECT_EQ(session->screens().back()->title(), "Mine (4)");
  advance(4000);
  // Moving the selection stops the count-down: the box waits for an answer.
  run("answers.clear()\nsession.openWithCallback(note, MessageBox, 'Wait', timeout=2)\n");
  press("KEY_DOWN");
  advance(10000);
  EXPECT_EQ(answers(), "[]");
  EXPECT_EQ(session->screens().back()->title(), "Question");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[False]");
}

TEST_F(Screens, ChoiceBoxAnswersThePairOrNone) {
  const std::string open =
      "answers.clear()\nsession.openWithCallback(note, ChoiceBox, title='Pick', "
      "list=[('One', 1), ('Two', 2), ('Three', 3)], keys=['1', '2', 'red'])\n";
  struct Case {
    const char* keys;
    const char* answer;
  };
  for (const Case& c : {Case{"KEY_OK", "[('One', 1)]"}, Case{"KEY_DOWN KEY_DOWN KEY_OK", "[('Three', 3)]"},
                        Case{"KEY_RED", "[('Three', 3)]"}, Case{"KEY_2", "[('Two', 2)]"},
                        Case{"KEY_5 KEY_EXIT", "[None]"}}) {
    SCOPED_TRACE(c.keys);
    run(open);
    EXPECT_EQ(current(), "ChoiceBox");
    EXPECT_EQ(session->screens().back()->title(), "Pick");
    press(c.keys);
    EXPECT_EQ(answers(), c.answer);
    EXPECT_FALSE(session->currentDialog());
  }
}

// A test plug-in: a Python screen, and a WHERE_MENU entry for the main menu.
constexpr const char* kMenuPlugin = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen

class Hello(Screen):
    def __init__(self, session, *args):
        Screen.__init__(self, session)
        builtins.answers.append(('Hello',) + args)

def menu(menuid):
    if menuid == 'mainmenu':
        return [('From plug-in', lambda session, **kw: builtins.answers.append('plug-in called'), 'fromplugin', 15)]
    return []

def Plugins(**kwargs):
    return [PluginDescriptor(name='MenuTest', where=PluginDescriptor.WHERE_MENU, fnc=menu)]
)PY";

constexpr const char* kMenuXml = R"XML(<menu text="Main menu">
  <id val="mainmenu"/>
  <item text="Last"><code>
    answers.append('code ran')
  </code></item>
  <item text="Hello" weight="10"><screen module="Plugins.Extensions.MenuTest.plugin" screen="Hello, x, y"/></item>
  <menu text="Sub" weight="20"><id val="sub"/>
    <item text="Inner"><code>answers.append('inner')</code></item>
  </menu>
</menu>)XML";

TEST_F(Screens, MainMenuFromTheFileWithPluginEntries) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/MenuTest/plugin.py", kMenuPlugin);
  writeBoxFile("/usr/share/enigma2/menu.xml", kMenuXml);
  e2::python::PluginComponent::instance().readPluginList();
  startInfoBar();
  press("KEY_MENU");
  ASSERT_EQ(current(), "MainMenu");
  EXPECT_EQ(session->screens().back()->title(), "Main menu");
  run(R"PY(
menu = session.current_dialog
assert menu.menuID == 'mainmenu'
rows = menu['menu'].list
assert [row[0] for row in rows] == ['Hello', 'From plug-in', 'Sub', 'Last'], rows
assert rows[1][2:] == ('fromplugin', 15), rows
assert menu['menu'].current == rows[0], menu['menu'].current
)PY");
  press("KEY_OK");  // Hello, with the arguments of its screen attribute
  EXPECT_EQ(current(), "Hello");
  EXPECT_EQ(answers(), "[('Hello', 'x', 'y')]");
  session->close(*session->screens().back(), e2::python::Ref::steal(PyTuple_New(0)));
  advance(0);
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "[('Hello', 'x', 'y'), 'plug-in called']");
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(session->screens().back()->title(), "Sub");
  press("KEY_OK");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "MainMenu");
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "[('Hello', 'x', 'y'), 'plug-in called', 'inner', 'code ran']");
  // MENU in a submenu closes the whole menu.
  press("KEY_UP KEY_OK KEY_MENU");
  EXPECT_EQ(current(), "InfoBar");
}

// A plug-in whose main-menu entries have the ids of rows of the file.
constexpr const char* kReplacingMenuPlugin = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor

def menu(menuid):
    if menuid == 'mainmenu':
        return [('Information', lambda session, **kw: builtins.answers.append('plug-in information'), 'information', 3),
                ('Tools', lambda session, **kw: builtins.answers.append('plug-in tools'), 'tools', 70)]
    return []

def Plugins(**kwargs):
    return [PluginDescriptor(name='Replacing', where=PluginDescriptor.WHERE_MENU, fnc=menu)]
)PY";

// A plug-in's entry takes the place of the file's row of its id (an item's entryID, a submenu's
// key): the menu shows each once, and OK runs the plug-in's.
TEST_F(Screens, APluginsMenuEntryTakesThePlaceOfTheRowOfItsId) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Replacing/plugin.py", kReplacingMenuPlugin);
  writeBoxFile("/usr/share/enigma2/menu.xml", R"XML(<menu text="Main menu"><id val="mainmenu"/>
  <item entryID="information" text="Information" weight="20"><code>answers.append('file information')</code></item>
  <menu key="tools" text="Tools" weight="30"><item text="Inner"><code>pass</code></item></menu>
  <item entryID="other" text="Other" weight="40"><code>answers.append('other')</code></item>
</menu>)XML");
  e2::python::PluginComponent::instance().readPluginList();
  startInfoBar();
  press("KEY_MENU");
  ASSERT_EQ(current(), "MainMenu");
  EXPECT_EQ(eval("[row[:1] + row[2:] for row in session.current_dialog['menu'].list]"),
            "[('Information', 'information', 3), ('Other', 'other', 40), ('Tools', 'tools', 70)]");
  press("KEY_OK KEY_DOWN KEY_OK KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "['plug-in information', 'other', 'plug-in tools']");
}

TEST_F(Screens, AMalformedMenuFileGivesAnEmptyMenu) {
  writeBoxFile("/usr/share/enigma2/menu.xml", "<menu><item");
  startInfoBar();
  press("KEY_MENU");
  ASSERT_EQ(current(), "MainMenu");
  press("KEY_OK KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");
}

// A plug-in with the rows of the submenu "plugged".
constexpr const char* kPluggedMenuPlugin = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor

def menu(menuid):
    if menuid == 'plugged':
        return [('From plug-in', lambda session, **kw: builtins.answers.append('plug-in called'), 'fromplugin', 50)]
    return []

def Plugins(**kwargs):
    return [PluginDescriptor(name='Plugged', where=PluginDescriptor.WHERE_MENU, fnc=menu)]
)PY";

// A row for each reason a receiver leaves one out, and rows it keeps.
constexpr const char* kFilteredMenuXml = R"XML(<menu key="mainmenu" text="Main menu">
  <item text="Plain"><code>pass</code></item>
  <item level="1" text="Intermediate"><code>pass</code></item>
  <item level="2" text="Expert"><code>pass</code></item>
  <item level="3" text="Above every level"><code>pass</code></item>
  <item level="x" text="Level not a number"><code>pass</code></item>
  <item requires="DeepstandbySupport" text="Held"><code>pass</code></item>
  <item requires="ScartSwitch" text="Not held"><code>pass</code></item>
  <item requires="!ScartSwitch" text="Negated"><code>pass</code></item>
  <item requires="!DeepstandbySupport" text="Negated not held"><code>pass</code></item>
  <item requires="DeepstandbySupport, !FrontpanelDisplay" text="Both held"><code>pass</code></item>
  <item requires="DeepstandbySupport,RfModulator" text="One not held"><code>pass</code></item>
  <item requires="NoSuchCapability" text="Unknown capability"><code>pass</code></item>
  <item requires="config.usage.menu_on" text="Setting on"><code>pass</code></item>
  <item requires="config.usage.menu_off" text="Setting off"><code>pass</code></item>
  <item requires="config.usage.menu_on()" text="Setting not a name"><code>pass</code></item>
  <item conditional="nimmanager.somethingConnected() and len(nimmanager.nim_slots) == SystemInfo['NumTuners'] == 2" text="True condition"><code>pass</code></item>
  <item conditional="config.usage.menu_off.value" text="False condition"><code>pass</code></item>
  <item conditional="config.usage.no_such_setting.value" text="Failing condition"><code>pass</code></item>
  <item conditional="nimmanager.nim_slots[" text="Condition not Python"><code>pass</code></item>
  <item text="Screen" weight="60"><screen module="Standby" screen="TryQuitMainloop">1 + 2</screen></item>
  <item text="Missing module"><screen module="NoSuchScreens" screen="Nothing"/></item>
  <item text="Missing class"><screen module="TimerEdit" screen="TimerEditList"/></item>
  <item text="Setup"><setup id="usage"/></item>
  <menu text="Empty submenu"><item text="Inner missing"><screen module="NoSuchScreens"/></item></menu>
  <menu text="Expert submenu"><item level="2" text="Inner expert"><code>pass</code></item></menu>
  <menu key="plugged" text="Plug-in submenu"/>
  <menu key="unplugged" text="Submenu without rows"/>
</menu>)XML";

TEST_F(Screens, TheMenuLeavesOutRowsAsAReceiverDoes) {
  e2::defineInfoBarSettings();
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Plugged/plugin.py", kPluggedMenuPlugin);
  writeBoxFile("/usr/share/enigma2/menu.xml", kFilteredMenuXml);
  e2::python::PluginComponent::instance().readPluginList();
  run(R"PY(
from Components.config import config, ConfigYesNo
config.usage.menu_on = ConfigYesNo(default=True)
config.usage.menu_off = ConfigYesNo(default=False)
)PY");
  startInfoBar();
  kelvo::test::LogCapture log;
  auto rows = [&] {
    press("KEY_MENU");
    std::string out;
    if (auto* menu = dynamic_cast<e2::Menu*>(session->screens().back())) {
      for (const auto& e : menu->entries()) out += (out.empty() ? "" : ", ") + e.text;
    }
    press("KEY_EXIT");
    return out;
  };
  const std::string expert =
      "Plain, Intermediate, Expert, Held, Negated, Both held, Setting on, True condition, Expert submenu, "
      "Plug-in submenu, Screen";
  EXPECT_EQ(rows(), expert);
  // Opening the menu again logs no failing condition a second time.
  EXPECT_EQ(rows(), expert);
  auto linesAbout = [&](const std::string& part) {
    return std::count_if(log.lines.begin(), log.lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(linesAbout("'Failing condition'"), 1);
  EXPECT_EQ(linesAbout("'Condition not Python'"), 1);
  EXPECT_EQ(linesAbout("'Level not a number'"), 1);
  EXPECT_NE(log.contains("no_such_setting"), false);

  run("from Components.config import config\nconfig.usage.setup_level.value = 'intermediate'\n");
  EXPECT_EQ(rows(), "Plain, Intermediate, Held, Negated, Both held, Setting on, True condition, Plug-in submenu, Screen");
  run("from Components.config import config\nconfig.usage.setup_level.value = 'simple'\n");
  EXPECT_EQ(rows(), "Plain, Held, Negated, Both held, Setting on, True condition, Plug-in submenu, Screen");

  // A setup row shows once the box has a setup screen.
  writeBoxFile("/usr/lib/enigma2/python/Screens/Setup.py",
               "from Screens.Screen import Screen\nclass Setup(Screen):\n    pass\n");
  run("import importlib\nimportlib.invalidate_caches()\n");
  EXPECT_EQ(rows(), "Plain, Held, Negated, Both held, Setting on, True condition, Setup, Plug-in submenu, Screen");

  // The submenu shows its plug-in's row; a screen's arguments are Python of its module.
  press("KEY_MENU KEY_UP KEY_UP KEY_OK");
  ASSERT_EQ(session->screens().back()->title(), "Plug-in submenu");
  press("KEY_OK KEY_EXIT KEY_DOWN KEY_OK");
  EXPECT_EQ(answers(), "['plug-in called']");
  EXPECT_EQ(e2::quitRequest(), 3);
}

// The receiver's own menu file: rows whose screens the host lacks and rows this box cannot do
// are not shown, and every row shown opens without an error.
TEST_F(Screens, TheMainMenuOfAReceiversMenuFileShowsOnlyWhatWorks) {
  KELVO_REAL_DATA_OR_SKIP(menuFile, "enigma2-core/menu.xml");
  writeBoxFile("/usr/share/enigma2/menu.xml", kelvo::test::readFile(menuFile));
  e2::defineInfoBarSettings();  // as the host's boot defines them
  e2::defineParentalControlSettings();
  startInfoBar();
  kelvo::test::LogCapture log;
  press("KEY_MENU");
  ASSERT_EQ(current(), "MainMenu");
  std::vector<std::string> shown;
  // Chooses every row of the menu on top (submenus walked into), closing what each opened.
  std::function<void(int)> walk = [&](int depth) {
    auto* menu = dynamic_cast<e2::Menu*>(session->screens().back());
    ASSERT_NE(menu, nullptr);
    const std::size_t n = menu->entries().size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) press("KEY_DOWN");
      const auto& entry = menu->entries()[i];
      shown.push_back(std::string(depth * 2, ' ') + entry.text);
      const bool submenu = entry.kind == e2::Menu::Entry::Kind::Submenu;
      press("KEY_OK");
      if (e2::MainLoop::instance().quitting()) {  // a restart row: the loop would end here
        e2::MainLoop::instance().reset();
        e2::resetQuitRequest();
      }
      if (submenu) {
        walk(depth + 1);
        press("KEY_EXIT");
      }
      while (session->screens().back() != menu) {
        session->close(*session->screens().back(), e2::python::Ref::steal(PyTuple_New(0)));
        advance(0);
      }
    }
  };
  walk(0);
  std::string rows;
  for (const auto& r : shown) rows += r + "\n";
  EXPECT_EQ(rows.find("Timer"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("VCR scart"), std::string::npos) << rows;
  EXPECT_NE(rows.find("Parental control"), std::string::npos) << rows;
  EXPECT_NE(rows.find("Standby"), std::string::npos) << rows;
  for (const auto& line : log.lines) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
}

TEST_F(Screens, StandbyAndQuit) {
  startInfoBar();
  e2::standbyCounter();  // as the host's boot defines it
  run(R"PY(
import Screens.Standby as S
from Components.config import config
assert S.inStandby is None
config.misc.standbyCounter.addNotifier(lambda e: note(e.value), initial_call=False)
session.openWithCallback(note, S.Standby)
assert S.inStandby is session.current_dialog
)PY");
  press("KEY_POWER");
  run("import Screens.Standby as S\nassert S.inStandby is None\n");
  EXPECT_EQ(answers(), "[1, True]");  // the standby counter went up, then the box woke
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_FALSE(e2::quitRequest());
  run("from Screens.Standby import TryQuitMainloop\nsession.open(TryQuitMainloop, 3)\n");
  EXPECT_EQ(e2::quitRequest(), 3);
  EXPECT_TRUE(e2::MainLoop::instance().quitting());
  EXPECT_EQ(e2::MainLoop::instance().exitCode(), 3);
}

// POWER as on a receiver: a short press puts the box in standby over the info bar or a menu and
// the next wakes it; a long press opens the main menu's Standby / restart; over a screen that does
// not allow it (a message box) it does nothing, over a plug-in's screen that allows it, standby.
TEST_F(Screens, PowerGoesToStandbyAndBack) {
  writeBoxFile("/usr/share/enigma2/menu.xml", R"XML(<menu key="mainmenu" text="Main menu">
  <menu key="setup" text="Setup"><menu key="shutdown" text="Not this one"><item text="x"><code>pass</code></item></menu></menu>
  <menu key="shutdown" text="Standby / restart"><item text="Deep standby"><code>pass</code></item></menu>
</menu>)XML");
  startInfoBar();
  e2::standbyCounter();  // as the host's boot defines it
  // The global map was bound when its module was first imported; an earlier test's end unbound it.
  run("from GlobalActions import globalActionMap\nglobalActionMap.execEnd()\nglobalActionMap.execBegin()\n");
  auto pressLong = [](const char* key) {
    const int code = *e2::keyCode(key);
    for (const int flag : {0, 3, 1}) {  // held: the press, the long hold, the release
      e2::ActionDispatcher::instance().keyPressed(code, flag);
      e2::MainLoop::instance().runFor(0);
    }
  };
  press("KEY_POWER");
  EXPECT_EQ(current(), "Standby");
  EXPECT_EQ(eval("__import__('Screens.Standby').Standby.inStandby is session.current_dialog"), "True");
  EXPECT_EQ(eval("__import__('Components.config').config.config.misc.standbyCounter.value"), "1");
  press("KEY_POWER");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(eval("__import__('Screens.Standby').Standby.inStandby"), "None");
  press("KEY_POWER KEY_POWER");  // again, and back
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(eval("__import__('Components.config').config.config.misc.standbyCounter.value"), "2");

  pressLong("KEY_POWER");
  ASSERT_EQ(current(), "MainMenu");
  EXPECT_EQ(session->screens().back()->title(), "Standby / restart");
  EXPECT_EQ(eval("[row[0] for row in session.current_dialog['menu'].list]"), "['Deep standby']");
  press("KEY_POWER");  // over a menu too, and back to it
  EXPECT_EQ(current(), "Standby");
  press("KEY_POWER");
  EXPECT_EQ(current(), "MainMenu");
  press("KEY_EXIT");

  run("session.open(MessageBox, 'Go on?')\n");
  press("KEY_POWER");
  pressLong("KEY_POWER");
  EXPECT_EQ(current(), "MessageBox");
  press("KEY_EXIT");
  run(R"PY(
from Screens.Screen import Screen
class Player(Screen):
    ALLOW_SUSPEND = True
session.open(Player)
)PY");
  press("KEY_POWER");
  EXPECT_EQ(current(), "Standby");
  press("KEY_POWER");
  EXPECT_EQ(current(), "Player");
}

// The main menu's rows that leave the GUI, as the sample box has them.
constexpr const char* kShutdownMenuXml = R"XML(<menu key="mainmenu" text="Main menu">
  <menu key="shutdown" text="Standby / restart">
    <item text="Restart GUI"><code>
from Screens.Standby import TryQuitMainloop
session.open(TryQuitMainloop, 3)
    </code></item>
    <item text="Deep standby"><code>
from Screens.Standby import TryQuitMainloop
session.open(TryQuitMainloop, 1)
    </code></item>
  </menu>
</menu>)XML";

// Leaving the GUI from the main menu while a timer records: the user is asked first, the
// recording named, No chosen; No goes back to the menu with the recording going on, only Yes
// shows "Please wait" and quits.
TEST_F(Screens, LeavingTheGuiWhileRecordingAsksFirst) {
  writeBoxFile("/usr/share/enigma2/menu.xml", kShutdownMenuXml);
  startInfoBar();
  auto& timers = e2::RecordTimer::instance();
  timers.reset();
  const std::time_t now = clock().seconds();
  // It ends in two minutes: a quit would still cut its end.
  auto film = std::make_shared<e2::RecordTimerEntry>(e2::eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:"), now - 60,
                                                     now + 120, "Evening Film", "", std::nullopt);
  ASSERT_FALSE(timers.record(film));
  advance(0);
  ASSERT_TRUE(film->isRunning());

  for (const char* keys : {"KEY_MENU KEY_OK KEY_DOWN KEY_OK", "KEY_OK"}) {  // deep standby, then once more
    SCOPED_TRACE(keys);
    press(keys);
    ASSERT_EQ(current(), "MessageBox");
    const std::string question = shown();
    EXPECT_NE(question.find("A recording is running or about to start:\nEvening Film\n\nReally shut down now?"),
              std::string::npos) << question;
    EXPECT_NE(question.find("        Yes\n      > No\n"), std::string::npos) << question;  // No by default
    EXPECT_EQ(question.find("Please wait"), std::string::npos) << question;
    EXPECT_FALSE(e2::quitRequest());
    EXPECT_FALSE(e2::MainLoop::instance().quitting());
    if (std::string(keys) == "KEY_OK") break;
    press("KEY_OK");  // No
    EXPECT_EQ(current(), "Menu");
    EXPECT_FALSE(e2::quitRequest());
    EXPECT_TRUE(film->isRunning());
  }
  press("KEY_UP KEY_OK");  // Yes
  EXPECT_EQ(current(), "TryQuitMainloop");
  const std::string quitting = shown();
  EXPECT_NE(quitting.find("[TryQuitMainloop] \"Please wait\""), std::string::npos) << quitting;
  EXPECT_NE(quitting.find(": \"Shutting down...\""), std::string::npos) << quitting;
  EXPECT_EQ(e2::quitRequest(), 1);
  EXPECT_EQ(e2::MainLoop::instance().exitCode(), 1);
  e2::MainLoop::instance().reset();
  e2::resetQuitRequest();
  timers.reset();
}

// Which timers a quit would cut: those recording now, however soon they end, and those that
// start within five minutes; not a zap timer, a disabled one, or one that starts later. The
// question names each (a waiting one with when it starts) and asks what the quit code does.
TEST_F(Screens, AQuitAsksAboutRecordingsNowAndAboutToStart) {
  auto& timers = e2::RecordTimer::instance();
  timers.reset();
  const std::time_t now = clock().seconds();
  const e2::eServiceReference one("1:0:19:1001:401:1:C00000:0:0:0:");
  auto timer = [&](const char* name, std::time_t begin, std::time_t end) {
    auto t = std::make_shared<e2::RecordTimerEntry>(one, begin, end, name, "", std::nullopt);
    EXPECT_FALSE(timers.record(t, true));
    return t;
  };
  timer("Ends now", now - 3600, now + 1);
  timer("Starts soon", now + e2::kQuitWarningSeconds, now + 3600);
  timer("Starts later", now + e2::kQuitWarningSeconds + 1, now + 3600);
  timer("Zap", now - 60, now + 600)->justplay = true;
  timer("Disabled", now + 60, now + 600)->disabled = true;
  advance(0);
  std::vector<std::string> names;
  const auto cut = e2::recordingsAQuitCuts(clock().seconds());
  for (const auto* t : cut) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ends now", "Starts soon"}));
  EXPECT_EQ(e2::quitQuestion(3, cut, clock().seconds()),  // the tests' time zone: CET
            "Recordings are running or about to start:\nEnds now\nStarts soon, starts at 01:05\n\n"
            "Really restart the GUI now?");
  EXPECT_EQ(e2::quitQuestion(2, {cut[0]}, clock().seconds()),
            "A recording is running or about to start:\nEnds now\n\nReally reboot now?");
  // Once it has ended, a recording no longer counts; the later one now starts within the bound.
  advance(2000);
  names.clear();
  for (const auto* t : e2::recordingsAQuitCuts(clock().seconds())) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Starts soon", "Starts later"}));
  timers.reset();
}

TEST_F(Screens, NotificationsWaitForTheInfoBar) {
  run(R"PY(
import Tools.Notifications as N
N.AddNotificationWithCallback(note, MessageBox, 'First', MessageBox.TYPE_INFO)
N.AddPopup('Second', MessageBox.TYPE_INFO, 5, 'pop')
N.AddPopup('Gone', MessageBox.TYPE_INFO, 5, 'gone')
N.RemovePopup('gone')
assert len(N.notifications) == 2
)PY");
  advance(500);
  EXPECT_EQ(current(), "none");  // no info bar yet: they wait
  startInfoBar();
  run("session.open(ChoiceBox, title='Busy', list=[('x',)])\n");
  advance(500);
  EXPECT_EQ(current(), "ChoiceBox");
  press("KEY_EXIT");
  advance(100);
  EXPECT_EQ(current(), "MessageBox");
  EXPECT_EQ(session->screens().back()->title(), "Information");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[True]");
  advance(100);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(session->screens().back()->title(), "Information (5)");
  run("import Tools.Notifications as N\nN.RemovePopup('pop')\n");
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
  advance(1000);
  EXPECT_EQ(current(), "InfoBar");
}

// A plug-in whose screen says at its layout that it cannot read its file.
constexpr const char* kLayoutErrorPlugin = R"PY(
from Screens.Screen import Screen
from Screens.MessageBox import MessageBox
from Components.Label import Label

class Unreadable(Screen):
    skin = '<screen name="Unreadable" position="0,0" size="400,100"><widget name="info" position="0,0" size="400,40"/></screen>'
    def __init__(self, session):
        Screen.__init__(self, session)
        self["info"] = Label("entries")
        self.onLayoutFinish.append(self.check)
    def check(self):
        self.session.openWithCallback(self.close, MessageBox, "Error reading", MessageBox.TYPE_ERROR)
)PY";

// The same screen in C++, opening the message box typed.
class UnreadableScreen : public e2::Screen {
 public:
  explicit UnreadableScreen(e2::Session& session) : Screen(session) {
    add<e2::Label>("info", "entries");
    py::list(e2::python::object(onLayoutFinish)).append(py::cpp_function(whileAlive([this] {
      e2::MessageBox::Options options;
      options.type = e2::MessageBox::TYPE_ERROR;
      auto closeToo = whileAlive([this] { close(e2::python::ref(py::make_tuple(true))); });
      this->session().openWithCallback<e2::MessageBox>([closeToo](const e2::CloseValues&) { closeToo(); },
                                                       "Error reading", options);
    })));
  }
};

// A dialog opened while a screen is being laid out opens on top of it once it is shown, takes
// the keys and closes; the screen below comes back (or closes after it, as here).
TEST_F(Screens, ADialogOpenedAtLayoutOpensOnTopOnceTheScreenIsShown) {
  writeBoxFile("/usr/lib/enigma2/python/layouterror.py", kLayoutErrorPlugin);
  py::module_::import("Screens.Screen");
  py::module_ main = py::module_::import("__main__");
  e2::python::bindOnce<UnreadableScreen>(main, [](py::module_& m) {
    py::class_<UnreadableScreen, e2::Screen>(m, "UnreadableScreen");
  });
  startInfoBar();
  const std::vector<std::pair<const char*, std::function<void()>>> openers = {
      {"a plug-in's screen", [&] { run("from layouterror import Unreadable\nsession.openWithCallback(note, Unreadable)\n"); }},
      {"a C++ screen", [&] {
         session->openWithCallback<UnreadableScreen>([&](const e2::CloseValues& v) { run(v.truth() ? "note(True)\n" : "note(False)\n"); });
       }},
  };
  for (const auto& [what, open] : openers) {
    SCOPED_TRACE(what);
    kelvo::test::LogCapture log;
    run("answers.clear()\n");
    open();
    ASSERT_EQ(current(), "MessageBox");
    const std::string stack = shown();
    EXPECT_NE(stack.find("\"Error reading\""), std::string::npos) << stack;
    ASSERT_EQ(session->dialogStack().size(), 2u);
    EXPECT_TRUE(session->dialogStack().back().second);  // the screen was shown, and comes back shown
    press("KEY_OK");
    EXPECT_EQ(answers(), "[True]");
    EXPECT_EQ(current(), "InfoBar");
    EXPECT_FALSE(log.contains("not the current dialog")) << testing::PrintToString(log.lines);
  }
}

// A pop-up closes on any key, digits, MENU and POWER included; the key goes no further (no number
// zap, main menu or standby over the info bar), and its release neither. A box not made to close on
// any key lets such keys by.
TEST_F(Screens, APopUpClosesOnAnyKeyAndTheKeyGoesNoFurther) {
  namespace n = e2::notifications;
  startInfoBar();
  advance(0);
  for (const char* key : {"KEY_1", "KEY_MENU", "KEY_POWER", "KEY_VOLUMEUP", "KEY_OK"}) {
    SCOPED_TRACE(key);
    n::addPopup("Kept aside", e2::MessageBox::TYPE_WARNING, 15, "notice");
    advance(100);
    ASSERT_EQ(current(), "MessageBox");
    press(key);
    advance(0);
    EXPECT_EQ(current(), "InfoBar");
    EXPECT_EQ(session->screens().size(), 1u) << e2::renderStack(*session);
  }
  run("answers.clear()\nsession.openWithCallback(note, MessageBox, 'Sure?')\n");
  press("KEY_1 KEY_MENU");
  EXPECT_EQ(current(), "MessageBox");
  EXPECT_EQ(answers(), "[]");
  press("KEY_EXIT");
}

// C++ queues into the same list as Tools.Notifications: the entries open in order once the info
// bar is current, and a C++ close callback gets what its screen closed with.
TEST_F(Screens, NotificationsFromCppShareTheListAndHearTheClose) {
  namespace n = e2::notifications;
  using e2::python::ref;
  std::vector<std::string> heard;
  auto box = [] {
    py::module_::import("Screens.MessageBox");
    return ref(py::type::of<e2::MessageBox>());
  };
  n::add(box(), ref(py::make_tuple("Which?")),
         ref(py::dict(py::arg("list") = py::eval("[('A', 'a'), ('B', 'b')]"))),
         [&](const e2::CloseValues& v) { heard.push_back(std::to_string(v.size()) + ":" + v.text().value_or("-")); });
  run("import Tools.Notifications as N\n"
      "N.AddNotificationWithCallback(note, MessageBox, 'Python', MessageBox.TYPE_INFO)\n");
  n::addPopup("Third", e2::MessageBox::TYPE_INFO, 5, "pop");
  n::addPopup("Gone", e2::MessageBox::TYPE_INFO, 5, "gone");
  n::removePopup("gone");
  n::add(box(), ref(py::make_tuple("Taken")), {}, [&](const e2::CloseValues& v) {
    heard.push_back("taken " + std::to_string(v.truth()));
  });
  const std::string waiting = "__import__('Tools.Notifications', fromlist=['_']).notifications";
  EXPECT_EQ(eval("[(e[2][0], e[4]) for e in " + waiting + "]"),
            "[('Which?', None), ('Python', None), ('Third', 'pop'), ('Taken', None)]");
  // Code that opens an entry itself may call the C++ callback as Python's.
  run(waiting + ".pop()[0](True)\n");
  EXPECT_EQ(heard, std::vector<std::string>{"taken 1"});
  advance(500);
  EXPECT_EQ(current(), "none");  // no info bar yet: they wait

  startInfoBar();
  advance(100);
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(heard.back(), "1:b");
  advance(100);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"), "'Python'");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[True]");
  advance(100);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("(session.current_dialog['text'].getText(), session.current_dialog.msgBoxID)"), "('Third', 'pop')");
  n::removePopup("pop");
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
  advance(1000);
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace

// Two guides of other parties in the event-info list.
constexpr const char* kGuidePlugin = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor

def one(session, servicelist=None, **kw):
    builtins.answers.append(('one', servicelist is not None))

def two(session, servicelist=None, **kw):
    builtins.answers.append(('two', servicelist is not None))

def Plugins(**kwargs):
    return [PluginDescriptor(name='Guide one', where=PluginDescriptor.WHERE_EVENTINFO, fnc=one),
            PluginDescriptor(name='Guide two', where=PluginDescriptor.WHERE_EVENTINFO, fnc=two)]
)PY";

// The two guides above, the setting naming the second, and the info bar.
class EpgKey : public Screens {
 protected:
  void startWithTwoGuides() {
    e2::defineInfoBarSettings();
    writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/GuideTest/plugin.py", kGuidePlugin);
    e2::python::PluginComponent::instance().readPluginList();
    startInfoBar();
    run("from Components.config import config\nconfig.usage.defaultEPGType.value = 'Guide two'\n");
  }
  // Receivers' key maps bind the EPG key to "showEventInfoSingleEPG" on its break and to
  // "showEventGuidePlugin" when held: the first opens the chosen guide, the second the choice.
  void checkTheEpgKey(const std::filesystem::path& keymap) {
    e2::keymaps().clear();
    ASSERT_TRUE(e2::readKeymap(keymap).ok);
    startWithTwoGuides();
    press("KEY_EPG");
    EXPECT_EQ(answers(), "[('two', True)]");
    EXPECT_EQ(current(), "InfoBar");
    const int epg = *e2::keyCode("KEY_EPG");
    e2::ActionDispatcher::instance().keyPressed(epg, 0);
    e2::ActionDispatcher::instance().keyPressed(epg, 3);  // held
    advance(0);
    EXPECT_EQ(current(), "ChoiceBox");
  }
};

TEST_F(EpgKey, TheEpgKeyOpensTheChosenGuide) {
  // The setting names one: that one, with the session's service list.
  startWithTwoGuides();
  press("KEY_EPG");
  EXPECT_EQ(answers(), "[('two', True)]");
  // None named: a choice of them.
  run("from Components.config import config\nconfig.usage.defaultEPGType.value = ''\n");
  press("KEY_EPG");
  ASSERT_EQ(current(), "ChoiceBox");
  press("KEY_OK");
  EXPECT_EQ(answers(), "[('two', True), ('one', True)]");
  EXPECT_EQ(current(), "InfoBar");
}

TEST_F(EpgKey, ReceiversKeyMapsOpenTheChosenGuide) {
  const auto keymap = writeBoxFile("/etc/receiver-keymap.xml", R"(<keymap>
  <map context="InfobarEPGActions">
    <key id="KEY_INFO" mapto="showEventInfo" flags="b" />
    <key id="KEY_INFO" mapto="showEventInfoPlugin" flags="l" />
    <key id="KEY_EPG" mapto="showEventInfoSingleEPG" flags="b" />
    <key id="KEY_EPG" mapto="showEventGuidePlugin" flags="l" />
  </map>
</keymap>)");
  checkTheEpgKey(keymap);
}

TEST_F(EpgKey, TheRealKeyMapOpensTheChosenGuide) {
  KELVO_REAL_DATA_OR_SKIP(keymap, "enigma2-core/keymap.xml");
  checkTheEpgKey(keymap);
}

// Guides whose names are built from the host's `_`, as plug-ins build them.
constexpr const char* kTranslatedGuidePlugin = R"PY(
import builtins
import Components.Language  # the host's _ among the builtins
from Plugins.Plugin import PluginDescriptor

def one(session, servicelist=None, **kw):
    builtins.answers.append('one')

def two(session, servicelist=None, **kw):
    builtins.answers.append('two')

def Plugins(**kwargs):
    return [PluginDescriptor(name=_('Guide one') + ' - test', where=PluginDescriptor.WHERE_EVENTINFO, fnc=one),
            PluginDescriptor(name=_('Guide two') + ' - test', where=PluginDescriptor.WHERE_EVENTINFO, fnc=two)]
)PY";

// The stored name keeps its meaning under another language: as the plug-in builds it from its
// message ids, or as it reads in the language of now.
TEST_F(Screens, TheEpgKeyFindsTheChosenGuideUnderAnotherLanguage) {
  e2::defineInfoBarSettings();
  writeBoxFile("/usr/share/enigma2/po/es/LC_MESSAGES/enigma2.mo",
               kelvo::test::moCatalogue({{"Guide one", "Guía uno"}, {"Guide two", "Guía dos"}}));
  struct LanguageBack {
    ~LanguageBack() { e2::i18n::setLanguage(e2::i18n::kDefaultLanguage); }
  } back;
  e2::i18n::setLanguage("es_ES");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/GuideTest/plugin.py", kTranslatedGuidePlugin);
  e2::python::PluginComponent::instance().readPluginList();
  startInfoBar();
  for (const char* stored : {"Guide two - test", "Guía dos - test"}) {
    SCOPED_TRACE(stored);
    run(std::string("from Components.config import config\nconfig.usage.defaultEPGType.value = '") + stored + "'\n");
    run("answers.clear()\n");
    press("KEY_EPG");
    EXPECT_EQ(answers(), "['two']");
    EXPECT_EQ(current(), "InfoBar");
  }
  // A name that is none of them in either form: the choice.
  run("from Components.config import config\nconfig.usage.defaultEPGType.value = 'Guide three - test'\n");
  press("KEY_EPG");
  EXPECT_EQ(current(), "ChoiceBox");
}

