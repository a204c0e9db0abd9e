// The plug-in's shell: what the host gets from Plugins(), the start and stop hooks reaching the
// sibling plug-ins, session start, standby and wake-up, the home-menu file kept in step with
// the plug-in manager, the entry points, the file scanner, the logo adjustment and the menu hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/scanner.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/shell.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/startup.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/suite.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/menu.hpp"
#include "e2/text/str.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace fs = std::filesystem;
namespace plugin = kelvo::plugin;
using kelvo::test::readFile;

constexpr const char* kPy = "/usr/lib/enigma2/python/";
constexpr const char* kSiblings = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/";

// A sibling plug-in that notes what its hooks receive.
std::string recorder(const std::string& name, const std::string& more = "") {
  return "import builtins\n"
         "def _note(*what):\n"
         "    builtins.answers.append(what)\n"
         "def autostart(reason, **kwargs):\n"
         "    _note('" + name + "', reason, sorted(kwargs.items()))\n" + more;
}

class ShellTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::config().misc().emplace<e2::ConfigInteger>("standbyCounter", 0, e2::ConfigInteger::Limits{0, 1000});
    // The host classes the start routine changes are the process's: keep them as they are.
    run(R"PY(
from Screens.InfoBar import InfoBar
from Screens.EventView import EventViewBase
builtins.saved = (dict(InfoBar.__dict__), dict(EventViewBase.__dict__))
)PY");
  }
  void TearDown() override {
    run(R"PY(
from Screens.InfoBar import InfoBar
from Screens.EventView import EventViewBase
for cls, saved in ((InfoBar, builtins.saved[0]), (EventViewBase, builtins.saved[1])):
    for name in ('showMainMenu', '__init__', 'layoutFinished', 'getSimilarEvents', 'openSimilarList', 'nextEvent', 'prevEvent'):
        if name in saved:
            setattr(cls, name, saved[name])
        elif name in cls.__dict__:
            delattr(cls, name)
del builtins.saved
)PY");
    ns_.reset();
    SessionTest::TearDown();
  }
  // Python code in the test's own namespace, which keeps the names a test defines.
  void run(const std::string& code) {
    try {
      if (!ns_) {
        ns_ = py::dict();
        (*ns_)["__builtins__"] = py::module_::import("builtins");
        // Imported by its full name: a fresh load of the module for the test.
        py::exec("import builtins\n"
                 "import Plugins.Extensions.kelvoMenu.plugin as plugin\n"
                 "def note(*what):\n"
                 "    builtins.answers.append(what)\n",
                 *ns_);
      }
      py::exec(code, *ns_);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // A Python expression's repr.
  std::string eval(const std::string& expr) {
    run("builtins.result = repr(" + expr + ")\n");
    return py::str(py::module_::import("builtins").attr("result")).cast<std::string>();
  }
  // A plug-in installed while the box runs; the import system forgets the folders it found missing.
  void fake(const std::string& boxPath, const std::string& code) {
    writeBoxFile(boxPath, code);
    e2::python::exec("import importlib\nimportlib.invalidate_caches()\n");
  }
  // An actions file whose actions note what they run with.
  void notingActions(std::initializer_list<const char*> ids) {
    std::string xml = "<actions>";
    for (const char* id : ids) {
      xml += std::string("<menu id=\"") + id +
             "\"><accion><code>__import__('builtins').answers.append((self, valormenu, selfvyx, session))"
             "</code></accion></menu>";
    }
    writeBoxFile(kActionsFile, xml + "</actions>");
  }
  // The record the last RAM clean left ("" when none is there).
  std::string cleaned() {
    return fs::exists(box(kAutoclean)) ? boxText(kAutoclean).substr(boxText(kAutoclean).find('\n') + 1) : "";
  }
  static constexpr const char* kActionsFile = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/actions.xml";
  static constexpr const char* kAutoclean = "/tmp/autoclean.log";
  std::string boxText(const std::string& boxPath) { return readFile(box(boxPath)); }
  void clearAnswers() { run("builtins.answers.clear()\n"); }

 private:
  std::optional<py::dict> ns_;
};

// Python code listing descriptors: name, description, places, function (with a bound one's
// keyword arguments).
constexpr const char* kShown = R"PY(
def shown(lista):
    out = []
    for d in lista:
        f = d.fnc
        if hasattr(f, 'kwargs'):
            f = (f.fnc.__name__, sorted(f.kwargs.items()))
        else:
            f = f.__name__
        out.append((d.name, d.description, list(d.where), f))
    return out
)PY";

constexpr const char* kFixedDescriptors =
    "[('velmora Menu', 'velmora Home Menu', [0], 'mainHome'), "
    "('Plugin', '', [7, 6], 'autostart'), "
    "('Plugin', '', [7], 'sessionautostart'), "
    "('Information', '', [4], 'info_menu'), "
    "('Programs Guide - velmora', '', [0], 'main_guia'), "
    "('Programs Guide - velmora', '', [14], 'main_guia'), "
    "('Single EPG - velmora', '', [0], 'main_epg'), "
    "('Single EPG - velmora', '', [14], 'main_epg'), "
    "('Open files/folders Explorer', '', [10], 'filescan'), "
    "('Plugin', '', [11], 'networkstart')";

constexpr const char* kHomeMenu = R"PY(
plugin.guardaxml([
    ['Radio', 'Listen', 7, '', 1],
    ['Tools', 'Tools help', -1, 'A;B;C#x#ha;hb;hc#x#5;NA', 1],
    ['Rows', 'Rows help', -4, 'X; ;Y;Z;W#x#h#x#42;7;8;9; 42', 1],
    ['Plugin', 'p', 0, 'SomePlugin', 1],
    ['Two', 't', -5, 'P;Q#x#hp;hq', 1],
    ['Hidden', 'h', 8, '', 0],
])
)PY";

TEST_F(ShellTest, DescriptorsWithTheHomeMenuReplacingTheMainMenuOrNot) {
  run(kShown);
  run(kHomeMenu);
  // The home menu replaces the host's main menu: the fixed rows only, the file is not read.
  EXPECT_EQ(eval("shown(plugin.Plugins(path='x'))"), std::string(kFixedDescriptors) + "]");
  EXPECT_FALSE(fs::exists(box("/tmp/txplugin.log")));

  // With the series-timer plug-in its two rows follow.
  fake(std::string(kSiblings) + "vyxTimerEntry/plugin.py",
       "def startsearch(session, **kwargs): pass\ndef mainmenu(menuid, **kwargs): return []\n");
  run("plugin.config.misc.kelvoMenuVelmora.value = False\n");
  EXPECT_EQ(eval("shown(plugin.Plugins())"),
            std::string(kFixedDescriptors) +
                ", ('TV Series Timers', '', [4], 'mainmenu'), ('Search Timers', '', [0], 'startsearch'), "
                "('Radio', 'Listen', [4], ('gesVyxAction', [('idaccion', 7), ('menumain', 'velmora'), "
                "('nombresubmenu', 'Radio'), ('prioridad', 99)])), "
                "('A', 'Tools help', [4], ('gesVyxAction', [('idaccion', '5'), ('menumain', -1), "
                "('nombresubmenu', 'A'), ('prioridad', 0)])), "
                "('Y', 'Rows help', [4], ('gesVyxAction', [('idaccion', '8'), ('menumain', -4), "
                "('nombresubmenu', 'Y'), ('prioridad', 2)])), "
                "('W', 'Rows help', [4], ('gesVyxAction', [('idaccion', ' 42'), ('menumain', -4), "
                "('nombresubmenu', 'W'), ('prioridad', 4)]))]");
  EXPECT_EQ(boxText("/tmp/txplugin.log"),
            "Radio :: 7 :: \n"
            "Tools :: -1 :: A;B;C#x#ha;hb;hc#x#5;NA\n"
            "Rows :: -4 :: X; ;Y;Z;W#x#h#x#42;7;8;9; 42\n"
            "Plugin :: 0 :: SomePlugin\n"
            "Two :: -5 :: P;Q#x#hp;hq\n");

  // A row's descriptor answers only its own host menu, and its entry runs the row's action
  // with no calling screen and no session.
  notingActions({"5"});
  run("d = [d for d in plugin.Plugins() if d.name == 'A'][0]\n"
      "builtins.menus = (d('mainmenu'), d('velmora'), [e[2:] for e in d('velmora_-1')])\n"
      "d('velmora_-1')[0][1](session)\n");
  EXPECT_EQ(eval("builtins.menus"), "([], [], [('velmora5', 0)])");
  EXPECT_EQ(answers(), "[(None, '5', None, None)]");
}

TEST_F(ShellTest, HomeMenuEntriesRunFromTheHostMenu) {
  writeBoxFile("/usr/share/enigma2/menu.xml", R"(<menu entryID="main_menu" text="Main menu">
  <id val="mainmenu" />
  <menu entryID="velmora_menu" text="velmora" weight="5"><id val="velmora" /></menu>
  <item entryID="other" text="Other" weight="60"><code>pass</code></item>
</menu>
)");
  e2::dropMainMenu();
  run(kHomeMenu);
  notingActions({"7"});
  run("plugin.config.misc.kelvoMenuVelmora.value = False\n"
      "from Components.PluginComponent import plugins\n"
      "for d in plugin.Plugins():\n"
      "    if 4 in d.where:\n"
      "        plugins.addPlugin(d)\n"
      "from Screens.Menu import openMainMenu\n"
      "openMainMenu(session)\n");
  advance(0);
  EXPECT_EQ(eval("[e[2:] for e in plugins.getPluginsForMenu('mainmenu')]"), "[('information', 3)]");
  press("KEY_DOWN KEY_OK");  // the "velmora" submenu (weight 5) comes after "Information" (3)
  EXPECT_EQ(eval("session.current_dialog.menuID"), "'velmora'");
  press("KEY_OK");  // Radio
  EXPECT_EQ(answers(), "[(None, '7', None, None)]");
  e2::dropMainMenu();
}

TEST_F(ShellTest, StartAndShutdownReachTheSiblings) {
  for (const char* name : {"vyxMovieList", "zapRoster", "descargasKVO", "kvoCAMD", "kvoSimpleRSS", "velmoraTVGuide",
                           "vyxTimerEntry", "kvoPiPMenu"}) {
    fake(std::string(kSiblings) + name + "/plugin.py", recorder(name));
  }
  fake(std::string(kSiblings) + "epgHarvest/plugin.py", "def autostart(reason, **kwargs):\n    raise RuntimeError('x')\n");
  // Present: the movie list (its screen file) and the picture-in-picture menu (its plugin.py);
  // not the channel selection, whose screen file is missing.
  fake(std::string(kPy) + "Screens/vyxMovieList.so", "");
  run(R"PY(
class Switch:
    def __init__(self):
        note('switch')
    def enable(self):
        note('enable')
    def disable(self):
        note('disable')
        plugin.home_menu_sw = None
plugin.HomeMenuSw = Switch
)PY");
  kelvo::test::LogCapture logs;
  kelvo::skinshift::conversion().skinFolder = "none yet";
  run("plugin.autostart(0, session='S')\nplugin.autostart(reason=0, session='S')\n");
  const std::string started =
      "('vyxMovieList', 0, [('session', 'S')]), ('descargasKVO', 0, [('session', 'S')]), "
      "('kvoCAMD', 0, [('session', 'S')]), ('velmoraTVGuide', 0, [('session', 'S')]), "
      "('vyxTimerEntry', 0, [('session', 'S')]), ('kvoPiPMenu', 0, [('session', 'S')])";
  EXPECT_EQ(answers(), "[('switch',), ('enable',), " + started + ", " + started + "]");
  // The skin conversion, the suite's own, has started: it knows the active skin's folder.
  EXPECT_EQ(kelvo::skinshift::conversion().skinFolder, e2::resolveFilename(e2::Scope::Skin) + "kelvoHD/");
  EXPECT_EQ(cleaned(), "restart - free ram\n*******************************\n");
  // The failing sibling is logged with its traceback, and the start goes on past it.
  EXPECT_TRUE(logs.contains("epgHarvest.plugin.autostart failed")) << logs.lines.size();
  EXPECT_TRUE(logs.contains("RuntimeError: x"));
  EXPECT_TRUE(logs.contains("Traceback"));
  // The MENU key of the info bar opens the home menu; the missing keyboard replacement and
  // the missing event view functions change nothing else.
  EXPECT_EQ(eval("InfoBar.showMainMenu.__name__"), "'keyMenuHome'");
  EXPECT_EQ(boxText("/tmp/debug_logo.log"), "modelo[vuplus]\nmodelo[vuplus]\n");

  // The stop: the switch goes, the siblings hear of it (the conversion does nothing), and no RAM
  // clean.
  clearAnswers();
  kelvo::skinshift::conversion().skinFolder = "as it was";
  fs::remove(box(kAutoclean));
  run("plugin.config.plugins.kvosimpleRSS = plugin.ConfigSubsection()\n"
      "plugin.config.plugins.kvosimpleRSS.autostart = plugin.ConfigYesNo(default=True)\n"
      "for name in ('vyx_EventView_init', 'vyx_EventView_layoutFinished', 'vyx_EventView_getSimilarEvents',\n"
      "             'vyx_EventView_openSimilarList', 'vyx_nextEvent', 'vyx_prevEvent'):\n"
      "    setattr(plugin, name, (lambda n: lambda self, *a, **k: n)(name))\n"
      "plugin.autostart(1)\n");
  EXPECT_EQ(answers(),
            "[('disable',), ('vyxMovieList', 1, []), ('descargasKVO', 1, []), ('kvoCAMD', 1, []), "
            "('kvoSimpleRSS', 1, []), ('velmoraTVGuide', 1, []), ('vyxTimerEntry', 1, []), ('kvoPiPMenu', 1, [])]");
  EXPECT_EQ(kelvo::skinshift::conversion().skinFolder, "as it was");
  EXPECT_EQ(cleaned(), "");
  EXPECT_EQ(eval("[EventViewBase.__dict__[n](None) for n in ('__init__', 'nextEvent', 'prevEvent')]"),
            "['vyx_EventView_init', 'vyx_nextEvent', 'vyx_prevEvent']");

  // Without the home menu in place of the main menu: no switch, the info bar keeps its key;
  // any other reason reaches the siblings but cleans nothing.
  clearAnswers();
  run("InfoBar.showMainMenu = builtins.saved[0]['showMainMenu']\n"
      "plugin.config.misc.kelvoMenuVelmora.value = False\n"
      "plugin.autostart(0)\n");
  EXPECT_EQ(eval("[a for a in builtins.answers if a[0] in ('switch', 'descargasKVO')]"), "[('descargasKVO', 0, [])]");
  EXPECT_EQ(cleaned(), "restart - free ram\n*******************************\n");
  clearAnswers();
  fs::remove(box(kAutoclean));
  run("plugin.autostart(2)\n");
  EXPECT_EQ(eval("[a for a in builtins.answers if a[0] in ('switch', 'descargasKVO')]"), "[('descargasKVO', 2, [])]");
  EXPECT_EQ(cleaned(), "");
  EXPECT_EQ(eval("InfoBar.showMainMenu.__name__"), "'showMainMenu'");
}

// What writes of the suite's files killed before their rename left beside them goes at the start:
// the equivalences in /etc, the home menu, the logs in /tmp, the logo marker in the skin's folder.
// Another party's temporary files, and a link of that name, stay.
TEST_F(ShellTest, TheStartRemovesWhatKilledWritesOfTheSuitesFilesLeft) {
  const std::vector<std::string> leftovers = {
      "/etc/.mhw_Equiv.epg.e2save~0123456789abcdef", "/etc/.mhw_Equiv.bak.e2save~ffff0000ffff0000",
      "/etc/.standbyEPG.e2save~1234123412341234", "/tmp/.kelvoMenuActions.log.e2save~aaaaaaaaaaaaaaaa",
      "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/.homemenu.xml.e2save~0000000000000000",
      "/usr/share/enigma2/kelvoHD/.vyxmodel.nfo.e2save~9999999999999999"};
  for (const auto& file : leftovers) writeBoxFile(file, std::string(1 << 20, 'x'));
  writeBoxFile("/etc/.other.conf.e2save~0123456789abcdef", "another party's");
  writeBoxFile("/etc/.mhw_Equiv.epg.Ab12Cd", "the user's own copy");
  writeBoxFile("/etc/.mhw_Equiv.epg.halfway", "no temporary name of ours");
  fs::create_symlink(box("/etc/.other.conf.e2save~0123456789abcdef"), box("/etc/.mhw_Equiv.epg.e2save~1111111111111111"));
  run("plugin.autostart(0)\n");
  for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(box(file))) << file;
  EXPECT_TRUE(fs::exists(box("/etc/.other.conf.e2save~0123456789abcdef")));
  EXPECT_TRUE(fs::exists(box("/etc/.mhw_Equiv.epg.Ab12Cd")));
  EXPECT_TRUE(fs::exists(box("/etc/.mhw_Equiv.epg.halfway")));
  EXPECT_TRUE(fs::is_symlink(box("/etc/.mhw_Equiv.epg.e2save~1111111111111111")));
}

TEST_F(ShellTest, StartRoutineRejectsAWrongCallAndPassesUnguardedFailures) {
  run("try:\n    plugin.auto_start_Plugins()\nexcept TypeError:\n    note('no reason')\n"
      "try:\n    plugin.auto_start_Plugins(0, 1)\nexcept TypeError:\n    note('two reasons')\n");
  EXPECT_EQ(answers(), "[('no reason',), ('two reasons',)]");
  // A keyboard replacement that is there is called.
  fake("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/tweakE2.py",
       "import builtins\ndef tweakE2components():\n    builtins.answers.append('keyboard')\n");
  clearAnswers();
  run("plugin.auto_start_Plugins(0)\n");
  EXPECT_EQ(answers(), "['keyboard']");
}

TEST_F(ShellTest, SessionStartStandbyWakeupAndNetwork) {
  // The skin conversion's session start: on this 1280x720 desktop it is not ready.
  run("plugin.sessionautostart('S', reason=0)\n"
      "plugin.sessionautostart(session='S')\n");
  EXPECT_EQ(eval("plugin.config.plugins.sdhdmaster.ready.value"), "False");
  // Standby cleans the RAM; the notifier is there once, however often the session started.
  EXPECT_EQ(cleaned(), "");
  run("plugin.config.misc.standbyCounter.value = 1\n");
  EXPECT_EQ(cleaned(), "enterStandby - free ram\n*******************************\n");
  // Taken out once, no registration is left.
  fs::remove(box(kAutoclean));
  run("plugin.config.misc.standbyCounter.removeNotifier(plugin.enterStandby)\n"
      "plugin.config.misc.standbyCounter.value = 3\n");
  EXPECT_EQ(cleaned(), "");
  clearAnswers();
  run("plugin.enterStandby()\nplugin.enterStandby(1, 2)\nplugin.leaveStandby()\n"
      "try:\n    plugin.enterStandby(1, 2, 3)\nexcept TypeError:\n    note('three')\n");
  EXPECT_EQ(answers(), "[('three',)]");
  EXPECT_EQ(cleaned(), "enterStandby - free ram\n*******************************\n");

  // With the RAM clean off: no notifier, the skin conversion still starts; a missing one is fine.
  clearAnswers();
  fs::remove(box(kAutoclean));
  run("plugin.config.misc.standbyCounter.removeNotifier(plugin.enterStandby)\n"
      "plugin.config.misc.kelvoclearram.value = False\n"
      "plugin.config.plugins.sdhdmaster.ready.value = True\n"
      "plugin.sessionautostart('S')\n"
      "plugin.config.misc.standbyCounter.value = 2\n");
  EXPECT_EQ(eval("plugin.config.plugins.sdhdmaster.ready.value"), "False");
  EXPECT_EQ(cleaned(), "");

  // Wake-up: -1 without the MHW2 timer plug-in, else its answer unchanged.
  EXPECT_EQ(eval("plugin.Wakeup()"), "-1");
  fake(std::string(kSiblings) + "epgHarvest/plugin.py",
       "def getNextWakeup():\n    return 1700000000\ndef autostart(reason, **kw): pass\n");
  EXPECT_EQ(eval("plugin.Wakeup()"), "1700000000");

  // The network hook: passed on to the downloads plug-in; nothing when it is missing.
  clearAnswers();
  run("plugin.networkstart(1, x=2)\n");
  fake(std::string(kSiblings) + "descargasKVO/plugin.py",
       "import builtins\ndef netStart(reason, **kwargs):\n    builtins.answers.append(('net', reason, kwargs))\n");
  run("plugin.networkstart(reason=1, x=2)\n");
  EXPECT_EQ(answers(), "[('net', 1, {'x': 2})]");
}

TEST_F(ShellTest, EntryPointsOpenTheHomeMenuAndTheGuides) {
  startInfoBar();
  run(R"PY(
from Screens.Screen import Screen
class Home(Screen):
    skin = '<screen name="Home" position="0,0" size="100,100" />'
    def __init__(self, session, *args):
        Screen.__init__(self, session)
        note('home', args)
plugin.kelvoTeamMenu = Home
)PY");
  // From the info bar: at once.
  run("plugin.mainHome(session)\n");
  advance(0);
  EXPECT_EQ(current(), "Home");
  run("session.current_dialog.close()\n");
  advance(0);

  // Over the host's main menu: the menu closes and the home menu opens a second later, one per
  // request, with the info bar's session.
  for (int round = 0; round < 2; ++round) {
    run("from Screens.Menu import openMainMenu\nopenMainMenu(session)\n");
    advance(0);
    EXPECT_EQ(current(), "MainMenu");
    run("plugin.mainHome(session)\n");
    advance(0);
    EXPECT_EQ(current(), "InfoBar");
    EXPECT_EQ(eval("plugin.TimerTempMN.isActive()"), "True");  // the module's published timer
    advance(999);
    EXPECT_EQ(current(), "InfoBar");
    advance(1);
    EXPECT_EQ(current(), "Home");
    run("session.current_dialog.close()\n");
    advance(60000);
  }
  EXPECT_EQ(answers(), "[('home', ()), ('home', ()), ('home', ())]");
  // The opener is the timer's own C++ callback: Python's callback list holds nothing of it.
  EXPECT_EQ(eval("(len(plugin.TimerTempMN.callback), plugin.TimerTempMN.isActive())"), "(0, False)");

  // The MENU key with the replacement installed; homeMenu passes fwd on.
  clearAnswers();
  run("plugin.config.misc.replacekvokeyboard.value = False\nplugin.auto_start_Plugins(0)\n");
  press("KEY_MENU");
  EXPECT_EQ(current(), "Home");
  run("session.current_dialog.close()\n");
  advance(0);
  run("plugin.homeMenu(None, False)\n");
  advance(0);
  EXPECT_EQ(answers(), "[('home', ()), ('home', (False,))]");

  // The guides: the TV guide gets the session and the service list; the single EPG opens on
  // the playing service, and with nothing playing opens nothing.
  clearAnswers();
  fake(std::string(kSiblings) + "velmoraTVGuide/plugin.py",
       "import builtins\ndef main(session, servicelist, **kw):\n    builtins.answers.append(('guide', type(session).__name__, servicelist))\n");
  // The suite's guide module loads with the sibling guide's search module beside it.
  fake(std::string(kSiblings) + "velmoraTVGuide/EPGSearch.py",
       "EPGSearch = rutapiconS = isInTimer = getgenero = geticonogenero = getBouquetServices = None\n");
  run(R"PY(
class Nav:
    playing = None
    def getCurrentlyPlayingServiceReference(self):
        return self.playing
class FakeSession:
    nav = Nav()
    def open(self, *args, **kwargs):
        note('open', args[0].__name__, args[1:], kwargs)
s = FakeSession()
plugin.main_guia(s, 'SL')
plugin.main_epg(s, None)
s.nav.playing = '1:0:1:2:3:4:0:0:0:0:'
plugin.main_epg(session=s, servicelist=None)
)PY");
  EXPECT_EQ(answers(),
            "[('guide', 'FakeSession', 'SL'), ('open', 'vyxEPGSelection', ('1:0:1:2:3:4:0:0:0:0:',), {})]");
  // Without the TV guide the failure reaches the host.
  fs::remove(box(std::string(kSiblings) + "velmoraTVGuide/plugin.py"));
  run("import sys\nsys.modules.pop('Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.plugin', None)\n"
      "try:\n    plugin.main_guia(s, 'SL')\nexcept ImportError:\n    note('no guide')\n");
  EXPECT_EQ(eval("builtins.answers[-1]"), "('no guide',)");
}

TEST_F(ShellTest, FileScannerOffersTheInstalledOpeners) {
  run(R"PY(
def names():
    found = plugin.filescan(x=1)
    return None if found is None else [(d.name, d.description, d.mimetypes, [(p.path, p.with_subdirs) for p in d.paths_to_scan], d.openfnc.__name__) for d in found]
)PY");
  EXPECT_EQ(eval("names()"), "None");
  fake(std::string(kSiblings) + "PathRover/plugin.so", "");
  EXPECT_EQ(eval("names()"), "[('Files/Folders', 'Open files/folders Explorer...', None, [('', False)], 'filescan_open')]");
  EXPECT_EQ(eval("[(d.name, d.checkFile(None), d.checkFile('x.mkv')) for d in plugin.filescan()]"),
            "[('Files/Folders', True, True)]");
  fake("/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_VideoPlayer.py", R"PY(
import builtins
from Screens.Screen import Screen
class RH_VideoPlayer(Screen):
    skin = '<screen name="RH_VideoPlayer" position="0,0" size="10,10" />'
    def __init__(self, session, ruta_inicio=None):
        Screen.__init__(self, session)
        builtins.answers.append(('video', ruta_inicio))
)PY");
  EXPECT_EQ(eval("[d.name for d in plugin.filescan()]"), "['Video Files', 'Files/Folders']");
  fake("/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/RH_AudioPlayer.pyc", "");
  EXPECT_EQ(eval("[(d.name, d.description) for d in plugin.filescan()]"),
            "[('Video Files', 'Explore with ReelHall - Videos...'), ('Music Files', 'Explore with ReelHall - Audio...'), "
            "('Files/Folders', 'Open files/folders Explorer...')]");

  // The opener starts in the first file's folder; only the last component goes.
  startInfoBar();
  run(R"PY(
from Components.Scanner import ScanFile
plugin.filescan_openv([ScanFile('/media/usb/films/films'), ScanFile('/media/usb/b.mkv')], session)
plugin.filescan_openv([], session)
plugin.filescan_open([ScanFile('/media/usb/a.mkv')], session)
plugin.filescan_opena([ScanFile('/media/usb/a.mp3')], session)
)PY");
  advance(0);
  EXPECT_EQ(answers(), "[('video', '/media/usb/films/')]");
  for (auto [path, folder] : std::vector<std::pair<std::string, std::string>>{
           {"/media/usb/films/a.mkv", "/media/usb/films/"}, {"/media/a/a", "/media/a/"}, {"/media/usb/", "/media/usb/"},
           {"a.mkv", ""}}) {
    EXPECT_EQ(plugin::startFolder(path), folder) << path;
  }
}

TEST_F(ShellTest, MenuHooks) {
  // The entry functions: a missing information plug-in is ignored; the scaling modes plug-in
  // runs before the host's video setup (missing here, and ignored); no info bar, no audio menu.
  run("plugin.set_info(session)\n");
  fake(std::string(kSiblings) + "StatLens/plugin.py",
       "import builtins\ndef iniciainfo(session):\n    builtins.answers.append('info')\n");
  fake("/usr/lib/enigma2/python/Plugins/Extensions/ScalingModes/plugin.py",
       "import builtins\ndef main(session, **kw):\n    builtins.answers.append('scaling')\n");
  run("plugin.set_info(session)\nplugin.set_scaling(session)\nplugin.set_audio(session)\nplugin.set_record(session)\n");
  EXPECT_EQ(answers(), "['info', 'scaling']");
  clearAnswers();

  run("plugin.set_info = 'set_info'\nplugin.set_audio = 'set_audio'\nplugin.set_record = 'set_record'\n"
      "plugin.set_scaling = 'set_scaling'\nplugin.mainHome = 'mainHome'\n");
  EXPECT_EQ(eval("[(h('mainmenu'), h('setup', x=1)) for h in (plugin.info_menu, plugin.audio_menu, plugin.record_menu, "
                 "plugin.scaling_menu, plugin.start_from_mainmenu)]"),
            "[([('Information', 'set_info', 'information', 3)], []), "
            "([('Audio/Subtitles', 'set_audio', 'kelvoTeamAudio', 48)], []), "
            "([('Record', 'set_record', 'kelvoTeamRecord', 48)], []), "
            "([('Scaling modes', 'set_scaling', 'kelvoTeamScaling', 47)], []), "
            "([('Home Menu', 'mainHome', 'kelvoTeamMenu', 1)], [])]");
  notingActions({"12", "0"});
  run("g = plugin.gesVyxAction\n"
      "def entry(lst):\n"
      "    return [(t, f.kwargs, i, w) for t, f, i, w in lst]\n");
  EXPECT_EQ(eval("(entry(g('velmora', menumain='velmora', nombresubmenu=' Timers ', idaccion=3, prioridad=99)), "
                 "g('mainmenu', menumain='velmora', nombresubmenu='Timers', idaccion=3))"),
            "([('Timers', {'idactionMenu': '3'}, 'velmora3', 99)], [])");
  EXPECT_EQ(eval("([e[2:] for e in g('velmora_-22', menumain=-22, nombresubmenu='x', idaccion='7')], "
                 "g('velmora', menumain=-22, nombresubmenu='x', idaccion='7'), g('velmora'), g())"),
            "([('velmora7', 99)], [], [], [])");
  run("g('velmora_-22', menumain=-22, nombresubmenu='x', idaccion='12')[0][1](session)\n"
      "plugin.testAction()\n");
  EXPECT_EQ(answers(), "[(None, '12', None, None), (None, '0', None, None)]");
}

TEST_F(ShellTest, ImageVersion) {
  run("try:\n    plugin.VersionImagen()\nexcept OSError:\n    note('no file')\n");
  EXPECT_EQ(answers(), "[('no file',)]");
  for (auto [content, version] : std::vector<std::pair<std::string, std::string>>{
           {"box=x\nversion=8.4\n", "8"}, {"version=8.4\nversion=9.0\n", "9"}, {"build=3\n", ""}, {"version=\n", ""}}) {
    writeBoxFile("/etc/image-version", content);
    EXPECT_EQ(plugin::imageVersion(), version) << content;
  }
  EXPECT_EQ(eval("plugin.VersionImagen()"), "''");
  // A file past the bound is not read.
  writeBoxFile("/etc/image-version", "version=8.4\n" + std::string(plugin::kImageVersionMax, '#'));
  EXPECT_EQ(plugin::imageVersion(), std::nullopt);
}

class LogoTest : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "BlackVYX/skin.xml");
    for (const char* name : {"logovu.png", "logovumed-fs8.png", "no_poster_vpvu.jpg", "logogigablue.png"}) {
      writeBoxFile(std::string("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/logos/") + name, name);
    }
    writeBoxFile(std::string(kSkin) + "menu/logo.png", "old");
    writeBoxFile(std::string(kSkin) + "logoazmed-fs8.png", "old");
    fs::create_directories(box("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/image"));
    fs::create_directories(box("/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/images"));
  }
  std::string text(const std::string& p) { return fs::exists(box(p)) ? readFile(box(p)) : "(none)"; }
  static constexpr const char* kSkin = "/usr/share/enigma2/BlackVYX/";
};

TEST_F(LogoTest, CopiesTheBrandsLogosOncePerBrandAndSkin) {
  plugin::adjustLogos("vuplus", "BlackVYX/skin.xml");
  EXPECT_EQ(text(std::string(kSkin) + "vyxmodel.nfo"), "vu-BlackVYX\n");
  EXPECT_EQ(text(std::string(kSkin) + "menu/logo.png"), "logovu.png");
  EXPECT_EQ(text(std::string(kSkin) + "logoazmed-fs8.png"), "logovumed-fs8.png");
  EXPECT_EQ(text("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/image/logoazmed-fs8.png"), "logovumed-fs8.png");
  EXPECT_EQ(text("/usr/lib/enigma2/python/Plugins/Extensions/ReelHall/images/no_poster_vp.jpg"), "no_poster_vpvu.jpg");

  // Again: only the debug line.
  writeBoxFile(std::string(kSkin) + "menu/logo.png", "changed");
  plugin::adjustLogos("vuplus", "BlackVYX/skin.xml");
  EXPECT_EQ(text(std::string(kSkin) + "menu/logo.png"), "changed");
  // Another brand: the marker is rewritten and what exists is copied, the rest left.
  plugin::adjustLogos("gigablue", "BlackVYX/skin.xml");
  EXPECT_EQ(text(std::string(kSkin) + "vyxmodel.nfo"), "gigablue-BlackVYX\n");
  EXPECT_EQ(text(std::string(kSkin) + "menu/logo.png"), "logogigablue.png");
  EXPECT_EQ(text(std::string(kSkin) + "logoazmed-fs8.png"), "logovumed-fs8.png");
  // A brand without logos, or a skin without the logo files: nothing but the debug line (and
  // the marker for the latter).
  plugin::adjustLogos("", "BlackVYX/skin.xml");
  plugin::adjustLogos("dreambox'; rm -rf /", "BlackVYX/skin.xml");
  writeBoxFile("/usr/share/enigma2/Other/skin.xml", "<skin/>");
  plugin::adjustLogos("vuplus", "Other/skin.xml");
  EXPECT_EQ(text("/usr/share/enigma2/Other/vyxmodel.nfo"), "vu-Other\n");
  EXPECT_FALSE(fs::exists(box("/usr/share/enigma2/Other/menu/logo.png")));
  EXPECT_EQ(text("/tmp/debug_logo.log"),
            "modelo[vuplus]\nmodelo[vuplus]\nmodelo[gigablue]\nmodelo[]\nmodelo[dreambox'; rm -rf /]\nmodelo[vuplus]\n");
  for (auto [brand, code] : std::vector<std::pair<std::string, std::string>>{
           {"vuplus", "vu"}, {"golden", "gm"}, {"azbox", "az"}, {"abcom", "abcom"}, {"ax", "ax"}, {"Vuplus", ""}}) {
    EXPECT_EQ(plugin::logoCode(brand).value_or(""), code) << brand;
  }
}

// A logo is copied as every save writes a file: the mode of the picture it replaces is kept, and a
// link in a folder others may write is replaced, never written through.
TEST_F(LogoTest, ALogoIsCopiedAsEverySaveWritesAFile) {
  const auto logo = box(std::string(kSkin) + "menu/logo.png");
  ASSERT_EQ(::chmod(logo.c_str(), 0600), 0);
  const auto medium = box(std::string(kSkin) + "logoazmed-fs8.png");
  const auto elsewhere = writeBoxFile("/media/usb/picture.png", "someone else's");
  fs::remove(medium);
  fs::create_symlink(elsewhere, medium);
  fs::permissions(medium.parent_path(), static_cast<fs::perms>(01777));  // others may write there, as in /tmp
  plugin::adjustLogos("vuplus", "BlackVYX/skin.xml");
  EXPECT_EQ(text(std::string(kSkin) + "menu/logo.png"), "logovu.png");
  EXPECT_EQ(fs::status(logo).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readFile(elsewhere), "someone else's");
  EXPECT_FALSE(fs::is_symlink(medium));
  EXPECT_EQ(readFile(medium), "logovumed-fs8.png");
}

// The submenu lines of a home-menu file as the store writes them.
std::string homeMenuFile(const std::string& texts, const std::string& helps, const std::string& actions) {
  return "<xml>\n\t<homemenu>\n\t\t<content>\n\t\t\t<texto>Radio</texto>\n\t\t\t<ayuda>Update firmware and 45</ayuda>\n"
         "\t\t\t<accion>45</accion>\n\t\t\t<codigo>Plugins;velmora</codigo>\n\t\t</content>\n"
         "\t\t<content>\n\t\t\t<texto>Setup</texto>\n\t\t\t<accion>-1</accion>\n"
         "\t\t\t<submenu>" + texts + "</submenu>\n\t\t\t<submenuyuda>" + helps + "</submenuyuda>\n"
         "\t\t\t<submenuacciones>" + actions + "</submenuacciones>\n\t\t\t<codigo></codigo>\n\t\t</content>\n"
         "\t</homemenu>\n</xml>\n";
}

TEST(HomeMenuRewrite, AddsAndRemovesTheManagersItemOnly) {
  const std::string without = homeMenuFile("Network;Plugins;velmora;Info", "Net;Ext;Update firmware;About",
                                           "145;37;45;12");
  const std::string with = homeMenuFile(
      "Network;Plugins;Activate/Deactivate Plugins;velmora;Info",
      "Net;Ext;Activate or deactivate installed Extensions and Plugins;Update firmware;About", "145;37;37;45;12");
  EXPECT_EQ(plugin::withManagerItem(without, true), with);
  EXPECT_EQ(plugin::withManagerItem(with, false), without);
  // Already so: nothing to do.
  EXPECT_EQ(plugin::withManagerItem(with, true), std::nullopt);
  EXPECT_EQ(plugin::withManagerItem(without, false), std::nullopt);
  // No place for the item: nothing, also at the next start.
  const std::string other = homeMenuFile("Network;Plugins", "Net;Update firmware", "45;45");
  EXPECT_EQ(plugin::withManagerItem(other, true), std::nullopt);
  // Lists without the help and action anchors take the item at its own position.
  EXPECT_EQ(plugin::withManagerItem(homeMenuFile("Plugins;velmora", "a;b", "1;2"), true),
            homeMenuFile("Plugins;Activate/Deactivate Plugins;velmora",
                         "a;Activate or deactivate installed Extensions and Plugins;b", "1;37;2"));
}

// The same menu in the layouts a user's editor may leave: the lists of the entry with the
// manager's submenu are put in by `lists`, the rest of the file as the layout has it. The first
// entry holds the anchors' texts but no place for the item.
struct MenuLayout {
  const char* name;
  const char* eol;
  std::string (*lists)(const std::string& texts, const std::string& helps, const std::string& actions);
};

std::string laidOut(const MenuLayout& layout, const std::string& texts, const std::string& helps,
                    const std::string& actions) {
  const std::string n = layout.eol;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + n + "<xml>" + n + "<homemenu>" + n +
         "<content><texto>Radio</texto><ayuda>Update firmware and 45</ayuda><visible>1</visible>" + n +
         "<accion>-1</accion><submenu>velmora;Plugins</submenu><submenuyuda>Update firmware</submenuyuda>" + n +
         "<submenuacciones>45;45</submenuacciones><codigo></codigo></content>" + n +
         "<content>" + n + "\t<texto>Setup</texto>" + n + "\t<ayuda>Setup</ayuda>" + n + "\t<visible>1</visible>" + n +
         "\t<accion>-1</accion>" + n + layout.lists(texts, helps, actions) + "\t<codigo></codigo>" + n + "</content>" +
         n + "</homemenu>" + n + "</xml>" + n;
}

const MenuLayout kMenuLayouts[] = {
    {"a list per line", "\n",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "\t<submenu>" + t + "</submenu>\n\t<submenuyuda>" + h + "</submenuyuda>\n\t<submenuacciones>" + a +
              "</submenuacciones>\n";
     }},
    {"a list per line, CRLF", "\r\n",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "\t<submenu>" + t + "</submenu>\r\n\t<submenuyuda>" + h + "</submenuyuda>\r\n\t<submenuacciones>" + a +
              "</submenuacciones>\r\n";
     }},
    {"the lists on one line", "\n",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "\t<submenu>" + t + "</submenu><submenuyuda>" + h + "</submenuyuda><submenuacciones>" + a +
              "</submenuacciones>\n";
     }},
    {"the lists on one line, in another order, CRLF", "\r\n",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "<submenuacciones>" + a + "</submenuacciones>  <submenu>" + t + "</submenu><submenuyuda>" + h +
              "</submenuyuda>\r\n";
     }},
    {"the whole file on one line", "",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "<submenu>" + t + "</submenu><submenuyuda>" + h + "</submenuyuda><submenuacciones>" + a +
              "</submenuacciones>";
     }},
    {"values on lines of their own", "\n",
     [](const std::string& t, const std::string& h, const std::string& a) {
       return "\t<submenu>\n\t\t" + t + "\n\t</submenu>\n\t<submenuyuda>\n\t\t" + h +
              "\n\t</submenuyuda>\n\t<submenuacciones>\n\t\t" + a + "\n\t</submenuacciones>\n";
     }},
};

TEST(HomeMenuRewrite, EditsTheListsWhateverTheLayoutOfTheLines) {
  const std::string texts = "Network;Plugins;velmora;Info", helps = "Net;Ext;Update firmware;About",
                    actions = "145;37;45;12";
  const std::string withTexts = "Network;Plugins;Activate/Deactivate Plugins;velmora;Info",
                    withHelps = "Net;Ext;Activate or deactivate installed Extensions and Plugins;Update firmware;About",
                    withActions = "145;37;37;45;12";
  for (const auto& layout : kMenuLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string without = laidOut(layout, texts, helps, actions);
    const std::string with = laidOut(layout, withTexts, withHelps, withActions);
    EXPECT_EQ(plugin::withManagerItem(without, true), with);
    EXPECT_EQ(plugin::withManagerItem(with, false), without);
    EXPECT_EQ(plugin::withManagerItem(with, true), std::nullopt);
    EXPECT_EQ(plugin::withManagerItem(without, false), std::nullopt);
    EXPECT_EQ(plugin::menuEditMismatch(without, with, true), std::nullopt);
    EXPECT_EQ(plugin::menuEditMismatch(with, without, false), std::nullopt);
    // The menu as the store reads it: the same but for the three lists.
    auto read = plugin::readMenuText(with);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(e2::text::strip(read[1].submenu), withTexts);
    EXPECT_EQ(e2::text::strip(read[1].submenuacciones), withActions);
    EXPECT_EQ(read[0], plugin::readMenuText(without)[0]);
  }
}

TEST(HomeMenuRewrite, ATextThatDoesNotReadBackAsTheChangedMenuIsNamed) {
  const MenuLayout& layout = kMenuLayouts[0];
  const std::string without = laidOut(layout, "Plugins;velmora", "Ext;Update firmware", "37;45");
  const std::string with =
      laidOut(layout, "Plugins;Activate/Deactivate Plugins;velmora",
              "Ext;Activate or deactivate installed Extensions and Plugins;Update firmware", "37;37;45");
  EXPECT_EQ(plugin::menuEditMismatch(without, with, true), std::nullopt);
  // A list edited wrongly, a tag lost, another entry touched, an entry lost, nothing changed.
  const auto wrong = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  EXPECT_NE(plugin::menuEditMismatch(without, wrong(with, "37;37;45", "37;45;37"), true), std::nullopt);
  EXPECT_NE(plugin::menuEditMismatch(without, wrong(with, "</submenuyuda>", ""), true), std::nullopt);
  EXPECT_NE(plugin::menuEditMismatch(without, wrong(with, "Update firmware and 45", "and 45"), true), std::nullopt);
  EXPECT_NE(plugin::menuEditMismatch(without, wrong(with, "<texto>Setup", "<text>Setup"), true), std::nullopt);
  EXPECT_NE(plugin::menuEditMismatch(without, without, true), std::nullopt);
  EXPECT_NE(plugin::menuEditMismatch(with, with, false), std::nullopt);
}

TEST_F(ShellTest, TheHomeMenuFileIsReplacedOnlyByAMenuThatReadsBack) {
  const std::string archivo = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml";
  for (const auto& layout : kMenuLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string without = laidOut(layout, "Plugins;velmora", "Ext;Update firmware", "37;45");
    writeBoxFile(archivo, without);
    EXPECT_EQ(plugin::syncManagerItem(archivo, true), plugin::MenuSync::Inserted);
    EXPECT_EQ(boxText(archivo), *plugin::withManagerItem(without, true));
    EXPECT_EQ(plugin::syncManagerItem(archivo, false), plugin::MenuSync::Removed);
    EXPECT_EQ(boxText(archivo), without);
  }
  // A list holding another list's tag: the edited text would not read back as the menu with the
  // item, so the file stays as it was and the log says why.
  const std::string nested = laidOut(kMenuLayouts[0], "Plugins;velmora;<submenuyuda>Update firmware</submenuyuda>",
                                     "x", "37;45");
  writeBoxFile(archivo, nested);
  {
    kelvo::test::LogCapture log;
    EXPECT_EQ(plugin::syncManagerItem(archivo, true), plugin::MenuSync::Unchanged);
    EXPECT_TRUE(log.contains("is left as it is: with the plug-in manager's item added entry 2 ('Setup') reads back"))
        << testing::PrintToString(log.lines);
  }
  EXPECT_EQ(boxText(archivo), nested);
  // A submenu tag left open: the loader reads the rest of the entry as its value; that list is
  // not edited and the file is kept.
  const std::string open = laidOut(kMenuLayouts[0], "Plugins;velmora", "Ext;Update firmware", "37;45");
  const std::string broken = open.substr(0, open.rfind("</submenu>")) + open.substr(open.rfind("</submenu>") + 10);
  writeBoxFile(archivo, broken);
  EXPECT_EQ(plugin::syncManagerItem(archivo, true), plugin::MenuSync::Unchanged);
  EXPECT_EQ(boxText(archivo), broken);
}

TEST_F(ShellTest, StartRoutineKeepsTheHomeMenuFileInStep) {
  const std::string archivo = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml";
  const std::string without = homeMenuFile("Plugins;velmora", "Ext;Update firmware", "37;45");
  writeBoxFile(archivo, without);
  run("plugin.auto_start_Plugins(0)\n");
  EXPECT_EQ(boxText(archivo), without);

  fake(std::string(kSiblings) + "gesPluginsVelmora/plugin.so", "");
  run("plugin.auto_start_Plugins(0)\n");
  const std::string with = boxText(archivo);
  EXPECT_NE(with.find("<submenu>Plugins;Activate/Deactivate Plugins;velmora</submenu>"), std::string::npos) << with;
  EXPECT_FALSE(fs::exists(box("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenuxml")));
  const auto stamp = fs::last_write_time(box(archivo));
  run("plugin.auto_start_Plugins(1)\n");
  EXPECT_EQ(fs::last_write_time(box(archivo)), stamp);

  // A manager with only its Python file counts as missing: the item goes again.
  fs::remove(box(std::string(kSiblings) + "gesPluginsVelmora/plugin.so"));
  fake(std::string(kSiblings) + "gesPluginsVelmora/plugin.py", "");
  run("plugin.auto_start_Plugins(0)\n");
  EXPECT_EQ(boxText(archivo), without);
  // Without a home-menu file nothing is written.
  fs::remove(box(archivo));
  run("plugin.auto_start_Plugins(0)\n");
  EXPECT_FALSE(fs::exists(box(archivo)));
}

}  // namespace
