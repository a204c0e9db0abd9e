#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "boxtest.hpp"

namespace {

using kelvo::test::readFile;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

struct Run {
  int status = -1;
  std::string output;
};

// Runs kelvobox with the arguments; standard output and error together.
Run kelvobox(const std::string& args) {
  Run run;
  const std::string cmd = std::string(KELVOBOX_BIN) + " " + args + " 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
  int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// A copy of the sample box with the home menu not replacing the host's main menu.
void layHostMenuBox(const std::filesystem::path& root) {
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root, std::filesystem::copy_options::recursive);
  const auto settings = root / "etc/enigma2/settings";
  writeFile(root, "etc/enigma2/settings", readFile(settings) + "config.misc.kelvoMenuVelmora=false\n");
}

// A plug-in of another party: it writes what its hooks receive to a file on the box.
constexpr const char* kRecorder = R"PY(
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import resolveFilename, SCOPE_SYSETC
from enigma import eTimer

def note(text):
    with open(resolveFilename(SCOPE_SYSETC, 'recorder.log'), 'a') as f:
        f.write(text + '\n')

ticks = eTimer()
ticks.callback.append(lambda: note('tick'))

def autostart(reason, **kwargs):
    note('autostart %d%s' % (reason, ' session' if 'session' in kwargs else ''))
    if reason == 0 and 'session' in kwargs:
        ticks.start(200, True)

def Plugins(**kwargs):
    return [PluginDescriptor(name='Recorder', description='notes its hooks', where=[PluginDescriptor.WHERE_AUTOSTART, PluginDescriptor.WHERE_SESSIONSTART], fnc=autostart),
            PluginDescriptor(name='Recorder menu', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=lambda session: None)]
)PY";

TEST(Kelvobox, RunsAPluginOfTheRootThroughItsHooks) {
  TempDir root;
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Recorder/plugin.py", kRecorder);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Faulty/plugin.py", "raise RuntimeError('broken on purpose')\n");
  writeFile(root.path(), "etc/enigma2/settings", "config.osd.language=es_ES\nconfig.unknown.section=kept\n");
  auto run = kelvobox("--root " + root.path().string() + " --list-plugins --run-for 0.5");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Recorder - notes its hooks  [autostart, sessionstart]  Extensions/Recorder"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Recorder menu  [extensionsmenu]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("not loaded: Extensions/Faulty: broken on purpose"), std::string::npos) << run.output;
  EXPECT_EQ(readFile(root.path() / "etc/recorder.log"), "autostart 0\nautostart 0 session\ntick\nautostart 1\n");
  // The settings survive the run, the unknown section included.
  const std::string settings = readFile(root.path() / "etc/enigma2/settings");
  EXPECT_NE(settings.find("config.osd.language=es_ES\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("config.unknown.section=kept\n"), std::string::npos) << settings;
  // The suite's files were installed into the root as a package install would.
  EXPECT_TRUE(std::filesystem::exists(root.path() / "usr/share/enigma2/po/es/LC_MESSAGES/enigma2.mo"));
}

TEST(Kelvobox, SampleBoxAndBadArguments) {
  auto run = kelvobox("--run-for 0");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("shut down"), std::string::npos) << run.output;

  for (const char* args : {"--run-for", "--run-for soon", "--bogus"}) {
    auto bad = kelvobox(args);
    EXPECT_EQ(bad.status, 2) << args;
    EXPECT_NE(bad.output.find("usage: kelvobox"), std::string::npos) << bad.output;
  }
}

TEST(Kelvobox, MenuKeyOpensTheMainMenuOverTheInfoBar) {
  TempDir root;
  layHostMenuBox(root.path());
  auto run = kelvobox("--root " + root.path().string() + " --keys KEY_MENU");
  EXPECT_EQ(run.status, 0) << run.output;
  const auto after = run.output.find("-- KEY_MENU\n");
  ASSERT_NE(after, std::string::npos) << run.output;
  const std::string shown = run.output.substr(after);
  EXPECT_NE(shown.find("[Menu] \"Main menu\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no skin for InfoBar"), std::string::npos) << run.output;
}

TEST(Kelvobox, ListsTheSuitesPlugin) {
  auto run = kelvobox("--list-plugins --run-for 1");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* line : {"  velmora Menu - velmora Home Menu  [extensionsmenu]  Extensions/kelvoMenu\n",
                           "  Plugin  [sessionstart, autostart]  Extensions/kelvoMenu\n",
                           "  Information  [menu]  Extensions/kelvoMenu\n",
                           "  Single EPG - velmora  [eventinfo]  Extensions/kelvoMenu\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  EXPECT_EQ(run.output.find("not loaded: Extensions/kelvoMenu"), std::string::npos) << run.output;
}

// With the home menu not replacing the host's main menu, its entries are rows of the host's
// menus and run their actions there: "Parental control" opens the host's parental-control setup.
TEST(Kelvobox, RunsAHomeMenuEntryFromTheHostMainMenu) {
  TempDir root;
  layHostMenuBox(root.path());
  auto run = kelvobox("--root " + root.path().string() +
                      " --keys \"KEY_MENU KEY_DOWN KEY_DOWN KEY_OK KEY_DOWN KEY_DOWN KEY_OK\" --run-for 1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("velmora Menu: more"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("== Screens.ParentalControlSetup.ParentalControlSetup"), std::string::npos) << run.output;
}

// On the sample box MENU opens the home menu; two moves reach "Plugins", OK pops its submenu up
// with its last row selected, and OK runs that row through the actions engine, which shows the
// menu's about box over the home menu.
TEST(Kelvobox, MenuKeyOpensTheHomeMenuAndRunsASubmenuRow) {
  auto run = kelvobox("--keys \"KEY_MENU KEY_RIGHT KEY_RIGHT KEY_OK KEY_OK\" --run-for 1");
  EXPECT_EQ(run.status, 0) << run.output;
  auto after = [&](const std::string& step) {
    const auto at = run.output.find("-- " + step + "\n");
    const auto end = run.output.find("\n-- ", at + 1);
    return at == std::string::npos ? std::string() : run.output.substr(at, end - at);
  };
  // The first RIGHT and the second are both "-- KEY_RIGHT": take the screens after the second.
  const auto second = run.output.find("-- KEY_RIGHT\n", run.output.find("-- KEY_RIGHT\n") + 1);
  ASSERT_NE(second, std::string::npos) << run.output;
  const std::string menu = after("KEY_MENU");
  EXPECT_NE(menu.find("== Plugins.Extensions.kelvoMenu.plugin.kelvoTeamMenu [kelvoTeamMenu] \"Setup - Menu\""),
            std::string::npos) << run.output;
  EXPECT_NE(menu.find("estado2 eLabel @1100,660 120x30: \"1/4\""), std::string::npos) << menu;
  EXPECT_NE(menu.find("imagen2 ePixmap @235,470 130x130: picture nm_1-fs8.png"), std::string::npos) << menu;
  EXPECT_EQ(run.output.find("not loaded: Extensions/kelvoMenu"), std::string::npos) << run.output;

  // The rest of the road goes through the submenu's handlers and its window kvoSubMenu.
  EXPECT_NE(run.output.find("== Plugins.Extensions.kelvoMenu.plugin.kvoSubMenu [kvoSubMenu] \"Plugins\""),
            std::string::npos) << run.output;
  const std::string moved = run.output.substr(second, run.output.find("\n-- KEY_OK", second) - second);
  EXPECT_NE(moved.find("estado2 eLabel @1100,660 120x30: \"3/4\""), std::string::npos) << moved;
  EXPECT_NE(moved.find("estado eLabel @60,660 1000x30: \"Manage and install plugins\""), std::string::npos) << moved;
  EXPECT_NE(moved.find("\"Plugins - Menu\""), std::string::npos) << moved;
  const std::string end = run.output.substr(run.output.rfind("-- after 1 s"));
  EXPECT_NE(end.find("== Screens.MessageBox.MessageBox"), std::string::npos) << end;
  EXPECT_NE(end.find("About velmora Menu"), std::string::npos) << end;
}

// The keyboard from the home menu: the "Keyboard" row of the Setup submenu opens it, the digit
// keys type by multi-tap, OK takes the pending letter and GREEN hands the text back.
TEST(Kelvobox, TypesOnTheKeyboardFromTheHomeMenu) {
  auto run = kelvobox(
      "--keys \"KEY_MENU KEY_OK KEY_OK KEY_4 KEY_4 KEY_4 KEY_6 KEY_6 KEY_6 KEY_OK KEY_GREEN\" --run-for 1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("== Plugins.Extensions.kelvoMenu.keyquill.keyquill [keyquill]"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("text eLabel @90,20 610x170: \"You typed: hn\""), std::string::npos) << run.output;
}

// The menu editor from the home menu: the Setup submenu's "Edit menu" row (above "Keyboard")
// runs the home menu's edita_menu through the actions engine, which opens the editor on its rows.
TEST(Kelvobox, OpensTheMenuEditorFromTheHomeMenu) {
  auto run = kelvobox("--keys \"KEY_MENU KEY_OK KEY_UP KEY_OK\"");
  EXPECT_EQ(run.status, 0) << run.output;
  const auto up = run.output.find("-- KEY_UP\n");
  ASSERT_NE(up, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("> Edit menu | Add, change and order the rows of this menu", up), std::string::npos)
      << run.output;
  const std::string last = run.output.substr(run.output.rfind("-- KEY_OK\n"));
  EXPECT_NE(last.find("== Plugins.Extensions.kelvoMenu.plugin.editaLista [editaLista]"), std::string::npos) << last;
  EXPECT_NE(last.find("> Setup: Show"), std::string::npos) << last;
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
}

}  // namespace
