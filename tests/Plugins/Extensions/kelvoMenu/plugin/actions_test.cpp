// The actions engine: the actions file and the program texts made from it, running them in the
// interpreter (plug-ins, host screens, host menus, failures), and the dialogs for missing and
// deactivated plug-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/dialogs.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/suite.hpp"
#include "boxtest.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/parental.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;
using kelvo::test::readFile;

constexpr const char* kActions = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/actions.xml";
constexpr const char* kLog = "/tmp/kelvoMenuActions.log";

std::string pluginCode(const std::string& module, const std::string& fn) {
  return "if not desactivadoPlugin(self,'" + module + "'):\n\tfrom " + module + " import " + fn +
         "\n\tfrom Screens.InfoBar import InfoBar\n\t" + fn + "(InfoBar.instance.session)";
}

std::string screenTail(const std::string& cls) {
  return "\n\tfrom Screens.InfoBar import InfoBar\n\tif InfoBar and InfoBar.instance: InfoBar.instance.session.open(" +
         cls + ")";
}

// ---------------------------------------------------------------------------------------------
// The reader, on files of the test's own, with a translation that brings an apostrophe in and
// conditions that hold when they say so.

class ActionsFileTest : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    host = plugin::hostActions();
    host.translate = [](const std::string& t) { return t == "Setup" ? std::string("L'installation") : t; };
    host.conditionHolds = [this](const std::string& condicion, const std::string& label) {
      conditions.push_back(condicion + label);
      return condicion == "holds";
    };
    host.log = [this](const std::string& entry) { entries.push_back(entry); };
  }
  std::optional<std::string> lookup(const std::string& accion, const std::string& id = "7") {
    writeBoxFile(kActions, "<actions><menu id=\"7\"><accion>" + accion + "</accion></menu></actions>");
    return plugin::actionCode(id, host);
  }

  plugin::ActionsHost host;
  std::vector<std::string> conditions, entries;
};

TEST_F(ActionsFileTest, ProgramTextOfEachKind) {
  const std::string foo = pluginCode("Plugins.Extensions.Foo.plugin", "main");
  struct Case {
    std::string accion;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases{
      {"<plugin>Foo</plugin>", foo},
      {"<plugin>Foo,start,ignored</plugin>", pluginCode("Plugins.Extensions.Foo.plugin", "start")},
      {"<systemplugin>Bar,run</systemplugin>", pluginCode("Plugins.SystemPlugins.Bar.plugin", "run")},
      {"<velmoraplugin>Baz</velmoraplugin>", pluginCode("Plugins.Extensions.kelvoMenu.kvoPlugins.Baz.plugin", "main")},
      {"<plugin>Pkg.Sub</plugin>", pluginCode("Plugins.Extensions.Pkg.Sub.plugin", "main")},
      {"<screen>Screens.About,About</screen>", "if True:\n\tfrom Screens.About import About" + screenTail("About")},
      {"<screen> Screens.About, About </screen>", "if True:\n\tfrom Screens.About import About" + screenTail("About")},
      {"<screen>Tools</screen>",
       "if not desactivadoPlugin(self,'Plugins.Extensions.Tools'):\n\tfrom Plugins.Extensions.Tools import Tools" +
           screenTail("Tools")},
      {"<screen>screens.Tools,Tool</screen>",
       "if not desactivadoPlugin(self,'Plugins.Extensions.screens.Tools'):\n"
       "\tfrom Plugins.Extensions.screens.Tools import Tool" +
           screenTail("Tool")},
      {"<menu>setup</menu>", "ejecutaMenu('setup',selfvyx)"},
      // Texts are literals: the translated title's apostrophe, a quote or a backslash in a key.
      {"<menu>setup,Setup</menu>", "ejecutaMenu('setup',selfvyx,\"L'installation\")"},
      {"<menu>it's,x,y</menu>", "ejecutaMenu(\"it's\",selfvyx,'x')"},
      {"<menu>a\\b\"'c</menu>", "ejecutaMenu('a\\\\b\"\\'c',selfvyx)"},
      {"<menu> spaced , title </menu>", "ejecutaMenu(' spaced ',selfvyx,' title ')"},
      {"<code>\n  x = 1\n</code>", "\n  x = 1\n"},
      // Flags: once per child from the options on, exit before noerror, words found inside others.
      {"<plugin>Foo</plugin><options>EXIT</options><texto>t</texto>", foo + "\nautoSalir=True\nautoSalir=True"},
      {"<options>noerror salir</options><plugin>Foo</plugin>", foo + "\nautoSalir=True\nmostrarerror=False"},
      {"<plugin>Foo</plugin><options>closed</options>", foo + "\nautoSalir=True"},
      {"<plugin>Foo</plugin><options>other</options>", foo},
      // Withdrawn: the result freezes at the cancel and follows again after a "no".
      {"<cancel>yes</cancel><plugin>Foo</plugin>", std::nullopt},
      {"<plugin>Foo</plugin><cancel>yes</cancel>", foo},
      {"<cancel>yes</cancel><plugin>Foo</plugin><cancel>no</cancel>", foo},
      {"<cancel>Sí</cancel><plugin>Foo</plugin>", std::nullopt},
      {"<cancel>NONE</cancel><plugin>Foo</plugin>", foo},
      {"<cancel>holds</cancel><plugin>Foo</plugin>", std::nullopt},
      {"<cancel>does not hold</cancel><plugin>Foo</plugin>", foo},
      // Code children only fill an empty code; a kind replaces the code.
      {"<code>a = 1</code><plugin>Foo</plugin>", foo},
      {"<plugin>Foo</plugin><code>a = 1</code>", foo},
      {"<code>first</code><codigo>second</codigo>", "first"},
      {"<code><b>inner</b>tail</code>", std::nullopt},
      {"", std::nullopt},
      {"<texto>Only a text</texto>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accion);
    EXPECT_EQ(lookup(c.accion), c.code);
  }
  EXPECT_EQ(conditions, (std::vector<std::string>{"holds [7]", "does not hold [7]"}));
  EXPECT_TRUE(entries.empty());
}

// A name that is not a (dotted) identifier goes into the program as it is, a program Python
// cannot compile; one that would compile anyway (the name brings statements of its own) gets a
// last line that closes nothing. What is checked is the whole program, flags included; proper
// names are never checked. Nothing is logged.
TEST_F(ActionsFileTest, NamesThatAreNotIdentifiersMakeProgramsThatNeverCompile) {
  bool compiling = false;
  std::vector<std::string> checked;
  host.compiles = [&](const std::string& program) {
    checked.push_back(program);
    return compiling;
  };
  const std::string dashed = pluginCode("Plugins.Extensions.Foo-Bar.plugin", "main");
  struct Case {
    std::string accion;
    bool compiles;
    std::string code;
    bool checked = true;
  };
  const std::vector<Case> cases{
      {"<plugin>Foo-Bar</plugin>", false, dashed},
      {"<plugin>Foo-Bar</plugin>", true, dashed + "\n)"},
      {"<plugin>Foo-Bar</plugin><options>exit</options>", true, dashed + "\nautoSalir=True\n)"},
      {"<plugin>Foo, ma in</plugin>", false, pluginCode("Plugins.Extensions.Foo.plugin", "ma in")},
      {"<plugin>Foo..Bar</plugin>", false, pluginCode("Plugins.Extensions.Foo..Bar.plugin", "main")},
      {"<systemplugin>import</systemplugin>", false, pluginCode("Plugins.SystemPlugins.import.plugin", "main")},
      {"<velmoraplugin></velmoraplugin>", false, pluginCode("Plugins.Extensions.kelvoMenu.kvoPlugins..plugin", "main")},
      {"<screen>Screens.About</screen>", false,
       "if True:\n\tfrom Screens.About import Screens.About" + screenTail("Screens.About")},
      {"<code>x = 1</code><plugin>1Foo</plugin>", false, pluginCode("Plugins.Extensions.1Foo.plugin", "main")},
      // The program is the later kind's, whose names are proper.
      {"<plugin>Foo-Bar</plugin><plugin>Foo</plugin>", true, pluginCode("Plugins.Extensions.Foo.plugin", "main"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accion);
    compiling = c.compiles;
    checked.clear();
    EXPECT_EQ(lookup(c.accion), c.code);
    EXPECT_EQ(checked.size(), c.checked ? 1u : 0u);
  }
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(plugin::isDottedName("Plugins.Extensions.Año"));
  EXPECT_FALSE(plugin::isDottedName("a.b."));
  EXPECT_FALSE(plugin::isPlainName("a.b"));
}

TEST_F(ActionsFileTest, LookingTheIdUp) {
  const std::string foo = pluginCode("Plugins.Extensions.Foo.plugin", "main");
  const std::string bar = pluginCode("Plugins.Extensions.Bar.plugin", "main");
  writeBoxFile(kActions,
               "<?xml version=\"1.0\"?>\n<root>\n"
               "  <menu><accion><plugin>NoId</plugin></accion></menu>\n"
               "  <menu id=\"\"><accion><plugin>EmptyId</plugin></accion></menu>\n"
               "  <menu id=\" 5\"><accion><plugin>Blank</plugin></accion></menu>\n"
               "  <menu id=\"5\"><accion><plugin>Foo</plugin></accion><accion><plugin>Bar</plugin></accion></menu>\n"
               "  <menu id=\"6\"><texto>no action</texto></menu>\n"
               "  <menu id=\"6\"><accion><plugin>Bar</plugin></accion></menu>\n"
               "  <group><menu id=\"8\"><accion><plugin>Deep</plugin></accion></menu></group>\n"
               "  <menu id=\"NA\"><accion><plugin>Bar</plugin></accion></menu>\n"
               "</root>\n");
  EXPECT_EQ(plugin::actionCode("5", host), foo);
  EXPECT_EQ(plugin::actionCode("6", host), std::nullopt);
  EXPECT_EQ(plugin::actionCode("8", host), std::nullopt);
  EXPECT_EQ(plugin::actionCode("", host), std::nullopt);
  EXPECT_EQ(plugin::actionCode("NA", host), bar);
  EXPECT_TRUE(entries.empty());

  // A file in another encoding, or with entities of its own, is looked up alike.
  writeBoxFile(kActions,
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root><menu id=\"\xe9\"><accion><plugin>Foo</plugin>"
               "</accion></menu></root>");
  EXPECT_EQ(plugin::actionCode("\xc3\xa9", host), foo);
  writeBoxFile(kActions,
               "<!DOCTYPE root [<!ENTITY five \"5\">]><root><menu id=\"4\"/><menu id=\"&five;\"><accion>"
               "<plugin>Bar</plugin></accion></menu></root>");
  EXPECT_EQ(plugin::actionCode("5", host), bar);
  EXPECT_TRUE(entries.empty());

  // The file lies beside the home-menu file, whatever folder that is in.
  EXPECT_EQ(plugin::actionsFile("/a/homemenu.xml/homemenu.xml"), "/a/actions.xml/actions.xml");
  host.homeMenuFile = [] { return std::string("/etc/homemenu.xml"); };
  EXPECT_EQ(plugin::actionCode("5", host), std::nullopt);
  writeBoxFile("/etc/actions.xml", "<a><menu id=\"5\"><accion><plugin>Bar</plugin></accion></menu></a>");
  EXPECT_EQ(plugin::actionCode("5", host), bar);
  EXPECT_TRUE(entries.empty());  // a missing file is not logged
}

// The entry says what ElementTree says of the file.
TEST_F(ActionsFileTest, UnreadableFileIsLogged) {
  const std::pair<const char*, const char*> files[] = {
      {"<actions><menu id=\"5\"></actions>", "mismatched tag: line 1, column 24"},
      {"", "no element found: line 1, column 0"},
      {"not xml", "syntax error: line 1, column 0"},
  };
  for (const auto& [text, message] : files) {
    SCOPED_TRACE(text);
    entries.clear();
    writeBoxFile(kActions, text);
    EXPECT_EQ(plugin::actionCode("5", host), std::nullopt);
    ASSERT_EQ(entries.size(), 1u);
    const std::string head = std::string("\nERROR xml tree menu[5]  [") + kActions + "]:\n";
    EXPECT_EQ(entries[0], head + message + "\n---------------- x -----------------");
  }
  // The default host appends to the actions log under the box root.
  plugin::hostActions().log("\nfirst");
  plugin::hostActions().log("\nsecond");
  EXPECT_EQ(readFile(box(kLog)), "\nfirst\nsecond");
}

// What a box must survive: a FIFO (or a link someone else may have placed) where a file the host
// or the plug-in reads is expected. Each reader returns at once, as for a file that cannot be
// read, and one log line names the file and the reason; a link into a folder anyone may write is
// never followed, even to a good file.
TEST_F(ActionsFileTest, BoxFilesThatAreNoPlainFilesAreRefusedAtOnce) {
  writeBoxFile("/etc/good/settings", "config.misc.fromLink=1\n");
  writeBoxFile("/etc/good/actions.xml", "<actions><menu id=\"7\"><accion><code>x = 1</code></accion></menu></actions>");
  writeBoxFile("/etc/good/keymap.xml",
               "<keymap><map context=\"OkCancelActions\"><key id=\"KEY_OK\" mapto=\"ok\"/></map></keymap>");
  std::filesystem::permissions(box("/etc/good"), std::filesystem::perms::all);
  struct Case {
    const char* file;
    const char* linkTo;  // a link to this file, else a FIFO
    std::function<void()> read;
  };
  const std::vector<Case> cases{
      {"/etc/enigma2/settings", nullptr, [] { e2::config().load(); }},
      {"/etc/enigma2/settings", "/etc/good/settings",
       [] {
         e2::config().load();
         EXPECT_EQ(e2::config().store().find("config.misc.fromLink"), std::nullopt);
       }},
      {"/usr/share/enigma2/keymap.xml", nullptr,
       [this] { EXPECT_FALSE(e2::readKeymap(box("/usr/share/enigma2/keymap.xml")).ok); }},
      {"/usr/share/enigma2/keymap.xml", "/etc/good/keymap.xml",
       [this] { EXPECT_FALSE(e2::readKeymap(box("/usr/share/enigma2/keymap.xml")).ok); }},
      {kActions, nullptr, [this] { EXPECT_EQ(plugin::actionCode("7", host), std::nullopt); }},
      {kActions, "/etc/good/actions.xml", [this] { EXPECT_EQ(plugin::actionCode("7", host), std::nullopt); }},
      {"/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml", nullptr,
       [] { EXPECT_TRUE(plugin::loadHomeMenu(true).empty()); }},
      {"/usr/share/enigma2/menu.xml", nullptr,
       [] {
         e2::dropMainMenu();
         EXPECT_FALSE(e2::mainMenuNode().node);
       }},
      {"/usr/share/enigma2/skin_test.xml", nullptr,
       [this] { EXPECT_FALSE(e2::skin::loadSkin(box("/usr/share/enigma2/skin_test.xml").string())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.linkTo ? " (link)" : " (FIFO)"));
    const auto path = box(c.file);
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    if (c.linkTo) {
      std::filesystem::create_symlink(box(c.linkTo), path);
    } else {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    e2::log::forgetRepeats();
    kelvo::test::LogCapture log;
    c.read();
    const std::string line = "cannot read " + e2::log::quotePath(path) + ": " +
                             (c.linkTo ? "a symbolic link into " + box(c.linkTo).parent_path().string() +
                                            ", a folder others may write (anyone may write it), not followed"
                                      : std::string("a FIFO, not a regular file"));
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), line), 1) << fmt::format("{}", fmt::join(log.lines, "\n"));
    std::filesystem::remove(path);
  }
  e2::dropMainMenu();
  e2::keymaps().clear();
}

TEST_F(ActionsFileTest, PluginListValues) {
  struct Case {
    const char* value;
    std::optional<long long> n;
  };
  for (const Case& c : {Case{"99_3", 3}, Case{"x99_1", 1}, Case{"99_ 2 ", 2}, Case{"99_-1", -1}, Case{"99_", {}},
                        Case{"99_a", {}}, Case{"99", {}}}) {
    EXPECT_EQ(plugin::pluginListIndex(c.value), c.n) << c.value;
  }
}

// ---------------------------------------------------------------------------------------------
// The module's functions in the interpreter, on a session with the sample key map and skin.

constexpr const char* kPrelude = R"PY(
import builtins
import Plugins.Extensions.kelvoMenu.plugin as plugin
answers = builtins.answers
session = builtins.session

class Home:
    # What the engine and the shipped actions use of the home menu screen: its session, plug-in
    # list and editor.
    def __init__(self, session=None, entries=()):
        self.session = session
        self.listapluginsmenu = list(entries)

    def edita_menu(self):
        from Screens.MessageBox import MessageBox
        self.session.open(MessageBox, 'editor')

def entry(name):
    return (name, lambda: answers.append(name), 'id_' + name, 50)
)PY";

// A plug-in whose entry function notes the session it gets.
constexpr const char* kFakePlugin = R"PY(
import builtins
def main(session):
    builtins.answers.append(('main', session is builtins.session))
def other(session):
    builtins.answers.append(('other', session is builtins.session))
)PY";

// A screen of another plug-in that notes how it was opened.
constexpr const char* kFakeScreen = R"PY(
import builtins
from Screens.Screen import Screen
class {0}(Screen):
    skin = '<screen name="{0}" position="0,0" size="200,100" title="{0}"></screen>'
    def __init__(self, session, **kwargs):
        Screen.__init__(self, session)
        builtins.answers.append(('{0}', kwargs))
)PY";

std::string fakeScreen(const std::string& cls) {
  std::string text = kFakeScreen;
  for (auto pos = text.find("{0}"); pos != std::string::npos; pos = text.find("{0}")) text.replace(pos, 3, cls);
  return text;
}

class ActionsRunTest : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    writeBoxFile(kActions, R"(<actions>
  <menu id="1"><accion><plugin>Fake</plugin></accion></menu>
  <menu id="44"><accion><plugin>Fake,other</plugin></accion></menu>
  <menu id="2"><accion><screen>Screens.Standby,Standby</screen></accion></menu>
  <menu id="3"><accion><menu>shutdown,Rock'n'roll</menu></accion></menu>
  <menu id="4"><accion><code>raise ValueError('boom')</code></accion></menu>
  <menu id="5"><accion><plugin>Missing</plugin></accion></menu>
  <menu id="6"><accion><menu>x'),__import__('builtins').answers.append('injected'),('</menu></accion></menu>
  <menu id="ns"><accion><code>import builtins
builtins.answers.append((valormenu, lacc[:6], kwargs, sierror, selfvyx, autosalir, mostrarerror, infoerror,
                         InfoBar.__name__, cargaAccion is _module.cargaAccion))</code><options>exit</options></accion></menu>
  <menu id="cond"><accion><cancel>config.misc.kelvoMenuVelmora.value</cancel><code>__import__('builtins').answers.append('ran')</code></accion></menu>
  <menu id="bad"><accion><cancel>nope(</cancel><code>__import__('builtins').answers.append('ran')</code></accion></menu>
</actions>)");
    writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Fake/plugin.py", kFakePlugin);
    writeBoxFile("/usr/share/enigma2/kelvoHD/menuvyx.xml", R"(<menu text="Main menu" title="Main menu">
  <id val="mainmenu"/>
  <item key="direct" text="Direct item"><code>pass</code></item>
  <menu text="Keyed menus">
    <id val="keyed"/>
    <item key="firstlevel" text="First level item"><code>pass</code></item>
    <menu key="shutdown" text="Standby / restart" title="Standby / restart">
      <id val="shutdown"/>
      <item key="standby" text="Standby"><screen module="Standby" screen="Standby"/></item>
      <menu key="deeper" text="Deeper"><item text="x"><code>pass</code></item></menu>
    </menu>
    <menu text="No key"><id val="nokey"/><item text="y"><code>pass</code></item></menu>
  </menu>
  <menu key="second" text="Not searched"/>
</menu>
)");
  }
  void TearDown() override {
    e2::setCurrentSkin("");
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
  // A Python expression's value as Python prints it.
  std::string eval(const std::string& expr) {
    run("home = Home(session)\nbuiltins.result = repr(" + expr + ")\n");
    return py::module_::import("builtins").attr("result").cast<std::string>();
  }
  std::string title() const { return session->screens().back()->title(); }
  std::string log() const { return readFile(box(kLog)); }
  bool logExists() const { return std::filesystem::exists(box(kLog)); }
  e2::MessageBox* messageBox() const { return dynamic_cast<e2::MessageBox*>(session->screens().back()); }
};

TEST_F(ActionsRunTest, PluginActionCallsItsFunctionWithTheInfoBarsSession) {
  startInfoBar();
  run("plugin.newrunVyxActions(None, '1', None)\nplugin.newrunVyxActions(Home(session), 44, Home(session))\n");
  EXPECT_EQ(answers(), "[('main', True), ('other', True)]");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_FALSE(logExists());
}

TEST_F(ActionsRunTest, ScreenAndHostMenuActions) {
  startInfoBar();
  run("plugin.newrunVyxActions(None, '2', None)\n");
  EXPECT_EQ(current(), "Standby");
  run("session.current_dialog.close()\n");
  advance(0);

  // A menu action needs the calling screen; the title passes through `_` and keeps its quote.
  run("plugin.newrunVyxActions(None, '3', None)\n");
  EXPECT_EQ(current(), "InfoBar");
  run("home = Home(session)\nplugin.newrunVyxActions(home, '3', home)\n");
  ASSERT_EQ(current(), "Menu");
  EXPECT_EQ(eval("session.current_dialog.menuID"), "'shutdown'");
  EXPECT_EQ(title(), "Rock'n'roll");
  press("KEY_OK");  // the menu's first entry: Standby
  EXPECT_EQ(current(), "Standby");

  // A key with quotes stays a key: nothing of it runs.
  run("plugin.newrunVyxActions(Home(session), '6', Home(session))\n");
  EXPECT_EQ(answers(), "[]");
  EXPECT_FALSE(logExists());
}

TEST_F(ActionsRunTest, HostMenusOfTheSkin) {
  startInfoBar();
  struct Case {
    const char* call;
    const char* result;
    std::optional<std::string> opened;  // the id of the menu opened
  };
  for (const Case& c : {Case{"'mainmenu', home", "True", "mainmenu"}, Case{"'shutdown', home, ''", "True", "shutdown"},
                        Case{"'standby', home", "True", ""}, Case{"'undefined', home", "True", "nokey"},
                        Case{"'deeper', home", "False", {}}, Case{"'firstlevel', home", "False", {}},
                        Case{"'direct', home", "False", {}}, Case{"'second', home", "False", {}},
                        Case{"'mainmenu'", "False", {}}, Case{"'shutdown', None, 'T'", "False", {}}}) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(eval("plugin.ejecutaMenu(" + std::string(c.call) + ")"), c.result);
    if (!c.opened) {
      EXPECT_EQ(current(), "InfoBar");
      continue;
    }
    ASSERT_EQ(current(), "Menu");
    auto* menu = dynamic_cast<e2::Menu*>(session->screens().back());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuID(), *c.opened);
    if (menu->menuID() == "shutdown") {
      EXPECT_EQ(title(), "Standby / restart");
    }
    run("session.current_dialog.close(False)\n");
    advance(0);
  }
  // The item itself is what the menu shows: an item holds no entries.
  run("plugin.ejecutaMenu('standby', Home(session))\n");
  EXPECT_TRUE(dynamic_cast<e2::Menu*>(session->screens().back())->entries().empty());
  run("session.current_dialog.close(False)\n");
  advance(0);

  // Without an info bar "mainmenu" is answered, other keys are not; a missing or broken file
  // answers nothing.
  session->clear();
  EXPECT_EQ(eval("(plugin.ejecutaMenu('mainmenu', Home(session)), plugin.ejecutaMenu('shutdown', Home(session)))"),
            "(True, False)");
  startInfoBar();
  writeBoxFile("/usr/share/enigma2/kelvoHD/menuvyx.xml", "<menu><menu>");
  EXPECT_EQ(eval("plugin.ejecutaMenu('mainmenu', Home(session))"), "False");
  std::filesystem::remove(box("/usr/share/enigma2/kelvoHD/menuvyx.xml"));
  EXPECT_EQ(eval("plugin.ejecutaMenu('mainmenu', Home(session))"), "False");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(eval("plugin.MenuClosed(1, 2)"), "None");
}

TEST_F(ActionsRunTest, FailingActionReplacesTheLogAndShowsTheErrorBox) {
  startInfoBar();
  writeBoxFile(kLog, "an older entry\n");
  run("plugin.newrunVyxActions(None, '4', None)\n");
  EXPECT_EQ(log(),
            "\n*** TMP accion ERROR[4]\n--------------------\nraise ValueError('boom')\n"
            "----------------- x --------------------\n");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(messageBox()->type(), e2::MessageBox::TYPE_ERROR);
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'Program not found for menu item 4\\nIt is possible that the program has been deleted or is disabled.'");
  EXPECT_EQ(title(), "velmora Menu (10)");
  advance(9000);
  EXPECT_EQ(current(), "MessageBox");
  advance(1000);
  EXPECT_EQ(current(), "InfoBar");

  // Without an info bar the box opens on the caller's session; the texts are translated.
  session->clear();
  e2::i18n::setLanguage("es_ES");
  run("plugin.newrunVyxActions(Home(session), '4', Home(session))\n");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'Programa no encontrado para la opción del menú 4\\nEs posible que el programa se haya borrado o esté "
            "desactivado.'");
  EXPECT_EQ(title(), "Menú velmora (10)");
  e2::i18n::setLanguage("en_GB");
  // With no session anywhere only the log tells.
  session->clear();
  std::filesystem::remove(box(kLog));
  run("plugin.newrunVyxActions(None, '4', None)\n");
  EXPECT_TRUE(logExists());
  EXPECT_EQ(current(), "none");
}

// A name that is not an identifier (a screen named by its module alone, so the class is
// "Screens.About") makes a program that fails to compile: the failure entry holds it and the
// user is told. A name that brings statements of its own runs none of them.
TEST_F(ActionsRunTest, ANameThatIsNotAnIdentifierFailsAsAWhole) {
  startInfoBar();
  writeBoxFile(kActions, "<actions><menu id=\"about\"><accion><screen>Screens.About</screen></accion></menu>"
                         "<menu id=\"smuggled\"><accion><screen>Screens.About import About\n"
                         "\t__import__('builtins').answers.append('injected')\n"
                         "\tfrom Screens.About,About</screen></accion></menu></actions>");
  const std::string about = "if True:\n\tfrom Screens.About import Screens.About" + screenTail("Screens.About");
  writeBoxFile(kLog, "an older entry\n");
  run("plugin.newrunVyxActions(None, 'about', None)\n");
  EXPECT_EQ(log(), plugin::failureEntry("about", about));
  EXPECT_EQ(eval("plugin.cargaAccion('about')"), py::repr(py::str(about)).cast<std::string>());
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(messageBox()->type(), e2::MessageBox::TYPE_ERROR);
  EXPECT_EQ(eval("session.current_dialog['text'].getText()"),
            "'Program not found for menu item about\\nIt is possible that the program has been deleted or is "
            "disabled.'");
  EXPECT_EQ(title(), "velmora Menu (10)");
  advance(10000);
  EXPECT_EQ(current(), "InfoBar");

  const std::string smuggled = "if True:\n\tfrom Screens.About import About\n"
                               "\t__import__('builtins').answers.append('injected')\n"
                               "\tfrom Screens.About import About" +
                               screenTail("About") + "\n)";
  run("plugin.newrunVyxActions(None, 'smuggled', None)\n"
      "try:\n    exec(plugin.cargaAccion('smuggled'), {})\n    raise AssertionError('it compiled')\n"
      "except SyntaxError:\n    pass\n");
  EXPECT_EQ(answers(), "[]");
  EXPECT_EQ(log(), plugin::failureEntry("smuggled", smuggled));
  EXPECT_EQ(current(), "MessageBox");
}

TEST_F(ActionsRunTest, NamespaceOfTheProgram) {
  startInfoBar();
  run("plugin._module = plugin\n");
  run("plugin.newrunVyxActions(None, 'ns', None)\n");
  EXPECT_EQ(answers(), "[('ns', 'import', {}, False, None, False, True, '', 'InfoBar', True)]");
  run("answers.clear()\nplugin.newrunVyxActions(valormenu='ns', extra=1)\n");
  EXPECT_EQ(answers(), "[('ns', 'import', {'extra': 1}, False, None, False, True, '', 'InfoBar', True)]");
  // Unknown ids, "NA" included, and withdrawn actions do nothing.
  run("answers.clear()\nfor v in ('NA', 'nothing', 'cond'):\n    plugin.newrunVyxActions(None, v, None)\n");
  EXPECT_EQ(answers(), "[]");
  EXPECT_FALSE(logExists());
  run("plugin.config.misc.kelvoMenuVelmora.value = False\nplugin.newrunVyxActions(None, 'cond', None)\n");
  EXPECT_EQ(answers(), "['ran']");
}

TEST_F(ActionsRunTest, ConditionsThatCannotBeEvaluated) {
  startInfoBar();
  run("plugin.newrunVyxActions(None, 'bad', None)\n");
  EXPECT_EQ(answers(), "['ran']");
  EXPECT_EQ(log(),
            "\n--------------\nERROR CONDITION:\nENTRY:  [bad]\nnope(\n'(' was never closed (<string>, line 1)\n"
            "------- x -------");
  // The value itself comes back; the module's names and the three local ones are there.
  EXPECT_EQ(eval("(plugin.evalua('cret or condicion + modulo', 'm'), plugin.evalua('fileExists', '') is plugin.fileExists)"),
            "('cret or condicion + modulo\\nENTRY: m', True)");
  EXPECT_EQ(eval("plugin.evalua('undefined_name', '')"), "False");
  // The module's globals made on first use (os, environ) are there for conditions and actions.
  EXPECT_EQ(eval("plugin.evalua('os.path.isdir(\"/\") and environ is os.environ', '')"), "True");
  EXPECT_TRUE(log().ends_with("\n--------------\nERROR CONDITION:\nundefined_name\nname 'undefined_name' is not "
                              "defined\n------- x -------"))
      << log();
}

TEST_F(ActionsRunTest, PluginListValues) {
  kelvo::test::LogCapture logs;
  run("home = Home(session, [entry('a'), entry('b'), entry('c'), None])\n"
      "for v in ('99_2', 'x99_1', '99_3', '99_4', '99_-1', '99_a', '99_'):\n"
      "    plugin.newrunVyxActions(home, v, home)\n"
      "plugin.newrunVyxActions(None, '99_0', None)\n"
      "plugin.newrunVyxActions(Home(session), '99_0', object())\n");
  EXPECT_EQ(answers(), "['c', 'b']");
  for (const char* value : {"99_4", "99_-1", "99_a", "99_"}) {
    EXPECT_TRUE(logs.contains(std::string("menu value '") + value + "': no such entry")) << value;
  }
  EXPECT_FALSE(logExists());

  // A start callback that fails: the entry has no program text, and the box opens.
  startInfoBar();
  run("def broken():\n    raise RuntimeError('gone')\n"
      "home = Home(session, [('x', broken, 'x', 50)])\nplugin.newrunVyxActions(home, '99_0', home)\n");
  EXPECT_EQ(log(), "\n*** TMP accion ERROR[99_0]\n--------------------\n\n----------------- x --------------------\n");
  EXPECT_EQ(current(), "MessageBox");
}

// What the plug-in ships: every action value of the home menu it ships (and 3 and 44) has an
// action, and each runs on the sample box without a failure: host screens and the sample skin's
// host menus open, absent plug-ins are offered to the installer.
TEST_F(ActionsRunTest, ShippedActionsRunOnTheSampleBox) {
  e2::defineParentalControlSettings();  // as the host's boot does
  const std::string skinMenus = std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/kelvoHD/menuvyx.xml";
  writeBoxFile("/usr/share/enigma2/kelvoHD/menuvyx.xml", readFile(skinMenus));
  installStage();  // the shipped actions file in place of the fixture's
  run("values = ['3', '44']\n"
      "for e in plugin.cargaxml2(True):\n"
      "    if e[2] == -1:\n"
      "        values += e[3].split('#x#')[2].split(';')\n"
      "builtins.values = values\n");
  const auto values = py::module_::import("builtins").attr("values").cast<std::vector<std::string>>();
  EXPECT_GE(values.size(), 8u);
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    EXPECT_NE(eval("plugin.cargaAccion('" + value + "')"), "None");
    session->clear();
    startInfoBar();
    run("plugin.newrunVyxActions(Home(session), '" + value + "', Home(session))\n");
    EXPECT_NE(current(), "InfoBar");
    EXPECT_FALSE(logExists()) << log();
    std::filesystem::remove(box(kLog));
  }
}

// ---------------------------------------------------------------------------------------------
// Missing and deactivated plug-ins.

class PluginDialogsTest : public ActionsRunTest {
 protected:
  std::string text() { return eval("session.current_dialog['text'].getText()"); }
  void writePlugin(const std::string& folder, const std::string& file, const std::string& content = "") {
    writeBoxFile("/usr/lib/enigma2/python/Plugins/" + folder + "/" + file, content);
    run("import importlib\nimportlib.invalidate_caches()\n");
  }
};

TEST_F(PluginDialogsTest, DisplayNames) {
  auto en = [](const std::string& t) { return t; };
  auto es = [](const std::string& t) {
    return t == "Extensions" ? std::string("Extensiones") : t == "velmora Plugins/" ? std::string("Plugins velmora/") : t;
  };
  EXPECT_EQ(plugin::folderDisplayName("Extensions/X", en), "Extensions/X");
  EXPECT_EQ(plugin::folderDisplayName("Extensions/X", es), "Extensiones/X");
  EXPECT_EQ(plugin::folderDisplayName("Extensions/kelvoMenu/kvoPlugins/X", es), "Plugins velmora/X");
  EXPECT_EQ(plugin::folderDisplayName("SystemPlugins/Y.tar.gz.back", es), "SystemPlugins/Y");
  const auto f = plugin::moduleFiles("Plugins.Extensions.kelvoMenu.kvoPlugins.X.plugin");
  EXPECT_EQ(f.py, "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/X/plugin.py");
  EXPECT_EQ(f.marker, "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/X.tar.gz.back");
  EXPECT_EQ(f.relative, "Extensions/kelvoMenu/kvoPlugins/X");
  EXPECT_EQ(plugin::moduleFiles("Plugins.Extensions.Tools").folder, "/usr/lib/enigma2/python/Plugins/Extensions");
  e2::i18n::setLanguage("es_ES");
  EXPECT_EQ(eval("plugin.fnombredes('Extensions/kelvoMenu/kvoPlugins/X')"), "'Plugins velmora/X'");
  e2::i18n::setLanguage("en_GB");
}

TEST_F(PluginDialogsTest, PresentModulesShowNothing) {
  run("plugin.nombredes = 'before'\n");
  writePlugin("Extensions/So", "plugin.so");
  writePlugin("Extensions/Pyc", "plugin.pyc");
  writePlugin("Extensions/Both", "plugin.py");
  writePlugin("Extensions", "Both.tar.gz.back");
  EXPECT_EQ(eval("[plugin.desactivadoPlugin(None, 'Plugins.Extensions.%s.plugin' % n) for n in ('So', 'Pyc', 'Both')]"),
            "[False, False, False]");
  // The suite's own modules have no file on the box: the host publishes them.
  EXPECT_EQ(eval("[plugin.desactivadoPlugin(None, 'Plugins.Extensions.kelvoMenu.%s' % n) for n in "
                 "('plugin', 'kvoPlugins.epgHarvest.chanpairs')]"),
            "[False, False]");
  EXPECT_EQ(eval("plugin.nombredes"), "'before'");
  EXPECT_EQ(current(), "none");
}

TEST_F(PluginDialogsTest, DeactivatedPluginGoesToTheManager) {
  startInfoBar();
  writePlugin("Extensions", "Gone.tar.gz.back");
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.Gone.plugin')"), "True");
  EXPECT_EQ(eval("plugin.nombredes"), "'Extensions/Gone'");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_EQ(messageBox()->type(), e2::MessageBox::TYPE_YESNO);
  EXPECT_EQ(text(),
            "'Plugin [Extensions/Gone]\\nThis plugin are deactivated.\\n Do you want go to Plugin Manager for active it?'");
  EXPECT_EQ(title(), "Deactivated Plugin");
  press("KEY_EXIT");  // no: nothing
  EXPECT_EQ(current(), "InfoBar");
  run("plugin.nombredes = 'kept'\nplugin.cbdes(False)\nplugin.cbdes()\n");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(eval("plugin.nombredes"), "'kept'");
  // Yes without a manager installed: nothing either.
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.Gone.plugin')"), "True");
  press("KEY_OK");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_EQ(answers(), "[]");
  writePlugin("Extensions/kelvoMenu/kvoPlugins/gesPluginsVelmora", "plugin.py", fakeScreen("gesPlugins"));

  // Through an action, from the home menu: yes opens the manager at the plug-in's folder.
  writeBoxFile(kActions, "<a><menu id=\"9\"><accion><plugin>Gone</plugin></accion></menu></a>");
  run("home = Home(session)\nplugin.newrunVyxActions(home, '9', home)\n");
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");
  EXPECT_EQ(current(), "gesPlugins");
  EXPECT_EQ(answers(), "[('gesPlugins', {'inicial': 'Extensions/Gone'})]");
  EXPECT_FALSE(logExists());

  // A deactivated IPToSAT is asked about too.
  writePlugin("Extensions/IPToSAT", "plugin.py", fakeScreen("IPToSATSetup"));
  writePlugin("Extensions/IPToSAT", "setup.tar.gz.back");
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.IPToSAT.setup.plugin')"), "True");
  EXPECT_EQ(title(), "Deactivated Plugin");
}

TEST_F(PluginDialogsTest, MissingPluginGoesToTheInstaller) {
  startInfoBar();
  e2::i18n::setLanguage("es_ES");
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.SystemPlugins.Lost.plugin')"), "True");
  EXPECT_EQ(text(),
            "'[Plugins de sistema/Lost] Este plugin no está instalado.\\n ¿Quiere entrar en el Gestor de plugins "
            "extra de Velmora para instalarlo?'");
  EXPECT_EQ(title(), "Descargar plugin[Plugins de sistema/Lost] ");
  e2::i18n::setLanguage("en_GB");
  press("KEY_OK");  // yes, with no installer there: nothing more
  EXPECT_EQ(current(), "InfoBar");

  writePlugin("Extensions/VelmoraPlug", "plugin.py", fakeScreen("VelmoraPlug"));
  run("plugin.newrunVyxActions(Home(session), '5', Home(session))\n");
  EXPECT_EQ(text(),
            "'[Extensions/Missing] This plugin is not installed.\\n You want to access the Velmora Extra Plugins "
            "Manager to install it?'");
  EXPECT_EQ(title(), "Download Plugin[Extensions/Missing] ");
  press("KEY_OK");
  EXPECT_EQ(current(), "VelmoraPlug");
  EXPECT_EQ(answers(), "[('VelmoraPlug', {})]");
  run("session.current_dialog.close('done')\n");
  advance(0);
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_FALSE(logExists());

  // A caller without a session: the check fails, and the runner reports the item.
  run("plugin.newrunVyxActions(None, '5', None)\n");
  EXPECT_TRUE(log().starts_with("\n*** TMP accion ERROR[5]\n")) << log();
}

TEST_F(PluginDialogsTest, IpToSatOpensItsOwnSetup) {
  startInfoBar();
  writePlugin("Extensions/IPToSAT", "plugin.py", fakeScreen("IPToSATSetup"));
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.IPToSAT.setup')"), "True");
  EXPECT_EQ(current(), "IPToSATSetup");
  EXPECT_EQ(answers(), "[('IPToSATSetup', {})]");
  run("session.current_dialog.close()\n");
  advance(0);

  // Named in another letter case, or not installed: the installer's question.
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.iptosat.setup')"), "True");
  EXPECT_EQ(title(), "Download Plugin[Extensions/iptosat] ");
  press("KEY_EXIT");
  std::filesystem::remove_all(box("/usr/lib/enigma2/python/Plugins/Extensions/IPToSAT"));
  EXPECT_EQ(eval("plugin.desactivadoPlugin(Home(session), 'Plugins.Extensions.IPToSAT.setup')"), "True");
  EXPECT_EQ(title(), "Download Plugin[Extensions/IPToSAT] ");
  press("KEY_EXIT");
  EXPECT_EQ(current(), "InfoBar");
}

}  // namespace
