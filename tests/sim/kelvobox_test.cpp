#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/process.hpp"

namespace {

using kelvo::test::readFile;
using kelvo::test::TempDir;
using kelvo::test::writeFile;
using kelvo::test::Kelvobox;
using kelvo::test::kelvobox;
using kelvo::test::layHostMenuBox;
using kelvo::test::Run;
using kelvo::test::Start;
using kelvo::test::startAt;

// A plug-in of another party: it writes what its hooks receive to a file on the box.
constexpr const char* kRecorder = R"PY(
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import resolveFilename, SCOPE_SYSETC
from Components.config import config, ConfigYesNo
from enigma import eTimer
import gc

def note(text):
    with open(resolveFilename(SCOPE_SYSETC, 'recorder.log'), 'a') as f:
        f.write(text + '\n')

ticks = eTimer()
ticks.callback.append(lambda: note('tick, collector %s' % ('on' if gc.isenabled() else 'off')))
config.misc.recorderRan = ConfigYesNo(default=False)

def autostart(reason, **kwargs):
    note('autostart %d%s%s' % (reason, ' session' if 'session' in kwargs else '',
                               ', collector %s' % ('on' if gc.isenabled() else 'off') if reason == 1 else ''))
    if reason == 0 and 'session' in kwargs:
        config.misc.recorderRan.value = True
        config.misc.recorderRan.save()
        ticks.start(200, True)

def broken(reason, **kwargs):
    raise RuntimeError('session start broken on purpose')

def Plugins(**kwargs):
    return [PluginDescriptor(name='Recorder', description='notes its hooks', where=[PluginDescriptor.WHERE_AUTOSTART, PluginDescriptor.WHERE_SESSIONSTART], fnc=autostart),
            PluginDescriptor(name='Recorder menu', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=lambda session: None),
            PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=broken)]
)PY";

TEST(Kelvobox, RunsAPluginOfTheRootThroughItsHooks) {
  TempDir root;
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Recorder/plugin.py", kRecorder);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Faulty/plugin.py", "raise RuntimeError('broken on purpose')\n");
  writeFile(root.path(), "etc/enigma2/settings", "config.osd.language=es_ES\nconfig.unknown.section=kept\n");
  auto run = kelvobox({"--root", root.path().string(), "--list-plugins", "--run-for", "0.5"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("  Recorder (Extensions/Recorder) - notes its hooks  [autostart, sessionstart]\n"),
            std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  Recorder menu (Extensions/Recorder)  [extensionsmenu]\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("not loaded: Extensions/Faulty: broken on purpose"), std::string::npos) << run.output;
  // An unnamed descriptor is named by its folder, in the list and when its hook fails.
  EXPECT_NE(run.output.find("  Plugin (Extensions/Recorder)  [sessionstart]\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("session start of Plugin (Extensions/Recorder) failed"), std::string::npos) << run.output;
  // (The interpreter's collector, paused while the box starts, runs again once it has, and is
  // paused again while it shuts down.)
  EXPECT_EQ(readFile(root.path() / "etc/recorder.log"),
            "autostart 0\nautostart 0 session\ntick, collector on\nautostart 1, collector off\n");
  // The settings survive the run, the unknown section included.
  const std::string settings = readFile(root.path() / "etc/enigma2/settings");
  EXPECT_NE(settings.find("config.osd.language=es_ES\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("config.unknown.section=kept\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("config.misc.recorderRan=true\n"), std::string::npos) << settings;
  // The suite's files were installed into the root as a package install would.
  EXPECT_TRUE(std::filesystem::exists(root.path() / "usr/share/enigma2/po/es/LC_MESSAGES/enigma2.mo"));
}

// An owner who keeps no settings and no timers links them to the null device: the box runs, ends
// well, and says so once in its log, not on the terminal.
TEST(Kelvobox, SettingsAndTimersLinkedToTheNullDeviceAreNoFault) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(root.path() / "etc/enigma2/settings");
  std::filesystem::remove(root.path() / "etc/enigma2/timers.xml");
  std::filesystem::create_symlink("/dev/null", root.path() / "etc/enigma2/settings");
  std::filesystem::create_symlink("/dev/null", root.path() / "etc/enigma2/timers.xml");
  auto run = kelvobox({"--root", root.path().string(), "--run-for", "0.5"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(root.path() / "etc/enigma2/settings"));
  EXPECT_TRUE(std::filesystem::is_symlink(root.path() / "etc/enigma2/timers.xml"));
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  EXPECT_NE(log.find("settings' leads to the null device"), std::string::npos) << log;
  EXPECT_NE(log.find("timers.xml' leads to the null device"), std::string::npos) << log;
}

// A box copied from a checkout made under umask 002 (folders 0775 and files 0664 of the owner's
// own group, which holds nobody else): its folders are the owner's, the box runs as on a box of
// folders 0755, its timers kept on a disk through the owner's link loaded and its files saved.
TEST(Kelvobox, ABoxOfFoldersItsOwnersGroupMayWriteRuns) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  struct stat top {};
  ASSERT_EQ(::stat(root.path().c_str(), &top), 0);
  const struct group* group = ::getgrgid(top.st_gid);
  bool ownersAlone = group && !group->gr_mem[0];
  ::setpwent();
  while (const struct passwd* user = ::getpwent()) ownersAlone = ownersAlone && (user->pw_gid != top.st_gid || user->pw_uid == ::geteuid());
  ::endpwent();
  if (!ownersAlone) GTEST_SKIP() << "the group of this user's files holds others";
  kelvo::test::keepOnDisk(root.path() / "etc/enigma2/timers.xml", root.path() / "media/hdd", "../../media/hdd/timers.xml");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::group_write, std::filesystem::perm_options::add);
  }
  std::filesystem::permissions(root.path(), std::filesystem::perms::group_write, std::filesystem::perm_options::add);
  auto run = kelvobox({"--root", root.path().string(), "--timers", "--run-for", "0.5"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Kelvo Sport kick-off"), std::string::npos) << run.output;
}

// A plug-in that asks the receiver to quit with a code at the start of the session: kelvobox
// names what the receiver does for each code.
TEST(Kelvobox, NamesWhatEachQuitCodeDoes) {
  const std::pair<int, const char*> cases[] = {
      {1, "goes into deep standby"}, {2, "reboots"}, {3, "restarts its GUI"}, {0, "shuts down"}};
  for (const auto& [code, meaning] : cases) {
    SCOPED_TRACE(code);
    TempDir root;
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Quitter/plugin.py",
              "from Plugins.Plugin import PluginDescriptor\n"
              "from Screens.Standby import TryQuitMainloop\n"
              "def start(reason, session=None, **kwargs):\n"
              "    if session is not None:\n"
              "        session.open(TryQuitMainloop, " + std::to_string(code) + ")\n"
              "def Plugins(**kwargs):\n"
              "    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]\n");
    auto run = kelvobox({"--root", root.path().string(), "--run-for", "30"});
    EXPECT_NE(run.output.find(std::string("kelvobox: the receiver ") + meaning + " (quit code " + std::to_string(code) + ")\n"),
              std::string::npos) << run.output;
  }
}

// What the start leaves for later: the modules only some plug-ins or later screens use are not
// imported by the time the session starts, on the sample box with the whole suite loaded.
TEST(Kelvobox, TheStartImportsNothingOnlyForLater) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Modules/plugin.py", R"PY(
import sys
from Plugins.Plugin import PluginDescriptor

def started(reason, **kwargs):
    later = ('site', 'os', 'signal', 'enum', 'collections', 'functools', 'importlib', 're', 'gettext',
             'xml.etree', 'pyexpat', 'textwrap', 'shutil', 'copy', 'weakref',
             # host modules that only screens opened later need
             'Screens.ChoiceBox', 'Components.MultiContent', 'Tools.LoadPixmap', 'keymapparser',
             # the sample box's grabber, while no service it grabs on plays
             'Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.grabber')
    sys.stdout.write('imported at the start: %s\n' % ' '.join(m for m in later if m in sys.modules))
    sys.stdout.write('exit is %s\n' % ('there' if callable(exit) and callable(quit) else 'missing'))
    sys.stdout.flush()

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=started)]
)PY");
  const auto run = kelvobox({"--root", root.path().string(), "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("imported at the start: \n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("exit is there\n"), std::string::npos) << run.output;
}

// A settings file with a 50 MB line, a long value and terminal control sequences: the start logs
// a few short lines, and neither the log file nor the terminal gets a raw control character.
TEST(Kelvobox, OutsideTextReachesTheLogCutAndEscaped) {
  TempDir root;
  std::string settings = "config.skin.primary_skin=\x1b[2J" + std::string(std::size_t{1} << 20, 'x') + "\n";
  settings += "\x1b]0;" + std::string(std::size_t{50} << 20, 'y') + "\n";
  for (int i = 0; i < 10000; ++i) settings += "\x1b]0;not a setting\x07\n";
  writeFile(root.path(), "etc/enigma2/settings", settings);
  settings.clear();
  const auto run = kelvobox({"--root", root.path().string(), "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 4096);
  EXPECT_LT(run.output.size(), 8u * 1024) << run.output.substr(0, 4096);
  for (const char* part : {"the primary skin '", "skipped a line that is not a setting: '\\x1b]0;yyyy",
                           "skipped a line that is not a setting: '\\x1b]0;not a setting\\x07'",
                           "9999 repeats of the lines above not logged"}) {
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  }
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  EXPECT_LT(log.size(), 8u * 1024);
  for (const std::string* text : {&run.output, &log}) {
    EXPECT_EQ(text->find_first_of("\x1b\x07"), std::string::npos);
  }
}

TEST(Kelvobox, SampleBoxAndBadArguments) {
  auto run = kelvobox({"--run-for", "0", "--phases"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("shut down"), std::string::npos) << run.output;
  // --phases: each step of the boot and the shut-down with its time.
  for (const char* step : {"fresh box root", "interpreter", "plug-ins", "info bar", "interpreter left"}) {
    EXPECT_NE(run.output.find(std::string("kelvobox: ") + step + " "), std::string::npos) << step << "\n" << run.output;
  }
  // The code compiled from the box's Python files is kept beside the fresh root, not in it.
  const auto said = run.output.find("kelvobox: box root ");
  ASSERT_NE(said, std::string::npos) << run.output;
  const std::filesystem::path root = run.output.substr(said + 19, run.output.find('\n', said) - said - 19);
  const std::filesystem::path compiled = root.string() + "-bytecode" + root.string() +
                                         "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest";
  // The folder's __init__.py, which runs as the body of the suite's package there, too.
  bool pluginCompiled = false, packageCompiled = false;
  if (std::filesystem::is_directory(compiled)) {
    for (const auto& entry : std::filesystem::directory_iterator(compiled)) {
      const std::string name = entry.path().filename().string();
      pluginCompiled |= name.starts_with("plugin.") && name.ends_with(".pyc");
      packageCompiled |= name.starts_with("__init__.") && name.ends_with(".pyc");
    }
  }
  EXPECT_TRUE(pluginCompiled) << compiled;
  EXPECT_TRUE(packageCompiled) << compiled;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_NE(entry.path().filename(), "__pycache__") << entry.path();
  }

  const std::string missing = (std::filesystem::temp_directory_path() / "kelvo-no-such-root").string();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--run-for"}, "--run-for needs a value"},
      {{"--run-for", "soon"}, "needs a number of seconds"},
      {{"--bogus"}, "unknown argument"},
      // Not a time: refused, never run for 0 s.
      {{"--run-for", "nan"}, "needs a number of seconds"},
      {{"--run-for", "-1"}, "needs a number of seconds"},
      // Beyond the main loop's milliseconds: refused, never run for 0 s after an overflow.
      {{"--run-for", "1e300"}, "at most 1e15 seconds"},
      {{"--run-for", "9.3e15"}, "at most 1e15 seconds"},
      // A start that names no time of a day is refused, never taken as now or as another day.
      {{"--start-at", "24:00"}, "--start-at needs a local time"},
      {{"--start-at", "3:30"}, "--start-at needs a local time"},
      {{"--start-at", "2027-02-30 01:00"}, "--start-at needs a local time"},
      {{"--start-at", "2027-13-01 01:00"}, "--start-at needs a local time"},
      // A root that does not exist is not made up as an empty box.
      {{"--root", missing, "--run-for", "0"}, "no such folder; make a box root from the sample box first, e.g. cp -r box"},
  };
  for (const auto& c : cases) {
    auto bad = kelvobox(c.args);
    EXPECT_EQ(bad.status, 2) << c.args.back() << "\n" << bad.output;
    EXPECT_NE(bad.output.find(c.says), std::string::npos) << bad.output;
    EXPECT_EQ(bad.output.find("kelvobox: box root"), std::string::npos) << bad.output;
    if (c.args[0] != "--root") {
      EXPECT_NE(bad.output.find("usage: kelvobox"), std::string::npos) << bad.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // -h and --help print the usage, whose first line names them, and end well.
  for (const char* help : {"-h", "--help"}) {
    auto asked = kelvobox({help});
    EXPECT_EQ(asked.status, 0) << asked.output;
    EXPECT_TRUE(asked.output.starts_with("usage: kelvobox [-h|--help] [--root DIR]")) << asked.output;
  }
}

// A timer of the box's file records on the real clock, and its end sends the box to standby; the
// file written at shut-down keeps what happened in the timer's log.
TEST(Kelvobox, ARecordTimerOfTheBoxRecordsAndItsEndSendsTheBoxToStandby) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const Start start = startAt(12, 0);
  writeFile(root.path(), "etc/enigma2/timers.xml",
            "<?xml version=\"1.0\" ?>\n<timers>\n\t<timer begin=\"" + std::to_string(start.moment + 2) + "\" end=\"" +
                std::to_string(start.moment + 3) +
                "\" serviceref=\"1:0:19:1001:401:1:C00000:0:0:0:\" name=\"Quick\" afterevent=\"standby\" />\n</timers>\n");
  // On the simulated clock: a slow start (a busy machine, a sanitizer build) cannot make it miss.
  auto run = kelvobox({"--root", root.path().string(), "--start-at", start.text, "--run-for", "4"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  for (const char* line : {"recording starts: 'Quick'", "recording ends: 'Quick'", "entering standby"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  const std::string timers = readFile(root.path() / "etc/enigma2/timers.xml");
  EXPECT_NE(timers.find("name=\"Quick\""), std::string::npos) << timers;
  EXPECT_NE(timers.find(">recording ended</log>"), std::string::npos) << timers;
}

// A night on the simulated clock, from before the download window: at the series time (right after
// the EPG download on the sample box) the series of the sample box gets its timers, and the
// definitions file an entry for each.
TEST(Kelvobox, TheSeriesTimeSetsTheSampleSeriesTimers) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(2, 50).text, "--timers", "--run-for", "10800"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("City Detectives  /media/hdd/movie/"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[Pingbell] \U0001F17E\uFE0F TV Series Timers\n"), std::string::npos) << run.output;
  const std::string series = readFile(root.path() / "etc/enigma2/vyx_autotimers.xml");
  EXPECT_NE(series.find("<entry><serviceref>1:0:19:1001:401:1:C00000:0:0:0:</serviceref><name>City Detectives</name>"),
            std::string::npos)
      << series;
  const std::string log = readFile(root.path() / "home/root/logs/vyxTimerEntry.log");
  EXPECT_NE(log.find("Init Start"), std::string::npos) << log;
  EXPECT_NE(log.find("Records Append"), std::string::npos) << log;
}

// The nightly EPG download of the sample box, its window at 03:00: the box is on, so it asks (the
// question's time-out says yes), the countdown shows while the box stays on each MHW2 channel,
// the grabber's channel lists refill the MHW2 bouquets, the series search runs, and the box goes
// into deep standby as the download's settings say.
TEST(Kelvobox, TheNightlyEpgDownloadRunsItsWholeChain) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(2, 50).text, "--screens", "--run-for", "10800"});
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* shown : {"EPG download MediaHighway launching, Continue?", "[airguide] \"MediaHighway2 - Download [",
                            "\"EPG Download: 1/2 Movistar+\"", "\"EPG Download: 2/2 Kelvo News\"",
                            "[TryQuitMainloop]", "kelvobox: the receiver goes into deep standby (quit code 1)\n",
                            "[vyxtimerentry] start search in EPG for City Detectives"}) {
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
  const std::string log = readFile(root.path() / "home/root/logs/airguidets.log");
  for (const char* line : {"LAUNCH AUTOMATIC SCRIPT", "Find series for recording", "Create bouquet: MHW2 SD",
                           "Update bouquet: MHW2 HD", "Force to DeepStandby"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(readFile(root.path() / "etc/enigma2/bouquets.tv").find("\"userbouquet.mhw2_sd.tv\""), std::string::npos);
  EXPECT_EQ(readFile(root.path() / "etc/enigma2/userbouquet.mhw2_sd.tv"),
            "#NAME MHW2 SD\n#SERVICE 1:0:1:7601:423:1:C00000:0:0:0:\n#SERVICE 1:0:1:7602:423:1:C00000:0:0:0:\n"
            "#SERVICE 1:0:1:7603:423:1:C00000:0:0:0:\n");
}

// Key 1 of the equivalence editor opens the suite's guide of the channel that plays.
TEST(Kelvobox, TheEquivalenceEditorsKey1OpensTheGuide) {
  auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK KEY_1",
                       "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("-- KEY_1\n== Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet.vyxEPGSelection "
                            "[vyxEPGSelection] \"EPG - Kelvo One\""),
            std::string::npos)
      << run.output;
}

// A download by hand, from the extensions the MHW2 timer plug-in adds: the countdown of the first
// MHW2 channel, and EXIT asks before leaving it.
TEST(Kelvobox, TheDownloadByHandShowsTheCountdownAndAsksBeforeLeavingIt) {
  // The entry is third from the end of the extensions (the MHW2 timer plug-in adds its three
  // last); up from the first row wraps to the end.
  auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_OK KEY_EXIT",
                       "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  // (The zap to the channel prints the picon renderer's lines under the key's line.)
  const auto ok = run.output.find("-- KEY_OK\n");
  ASSERT_NE(ok, std::string::npos) << run.output;
  const auto shown = run.output.find("\n== Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide.airguide [airguide]", ok);
  ASSERT_NE(shown, std::string::npos) << run.output;
  EXPECT_GT(run.output.find("\n-- ", ok), shown) << run.output;
  EXPECT_NE(run.output.find("\"EPG Download: 1/2 Movistar+\"", ok), std::string::npos) << run.output;
  const auto exit = run.output.find("-- KEY_EXIT\n", ok);
  ASSERT_NE(exit, std::string::npos);
  EXPECT_NE(run.output.find("The download is in progress. Exit now?", exit), std::string::npos) << run.output;
}

// The channel-equivalence editor from the extensions the MHW2 timer plug-in adds: a pair gets
// another source from the chooser, the edit comes back to the list, and leaving saves it.
TEST(Kelvobox, TheChannelEquivalencesAreEditedAndSavedByKeys) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  // The grabber's channel list as it writes it (ISO-8859-1).
  writeFile(root.path(), "etc/mhw_Chann.epg", "# MHW2\n(Kelvo Cine) 7601:423:1\n(Kelvo Series) 7602:423:1\n(Kelvo M\xfasica) 7603:423:1\n");
  auto run = kelvobox({"--root", root.path().string(), "--keys",
                       "KEY_BLUE KEY_UP KEY_UP KEY_UP KEY_UP KEY_OK KEY_OK KEY_OK KEY_DOWN KEY_OK KEY_GREEN KEY_OK "
                       "KEY_EXIT KEY_OK",
                       "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto opened = run.output.find(
      "-- KEY_OK\n== Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.chanpairs.IniciaSel [IniciaSel]");
  ASSERT_NE(opened, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"2 equivalences :: 3 source channels\"", opened), std::string::npos) << run.output;
  const auto chooser = run.output.find("[ElegirCanal] \"Source channel :: 7601:423:1 (KELVO CINE)\"", opened);
  ASSERT_NE(chooser, std::string::npos) << run.output;
  const std::string edited = "1:0:1:7603:423:1:C00000:0:0:0: (KELVO M\u00daSICA) - [User]";
  const auto notice = run.output.find("-- KEY_GREEN\n== Screens.MessageBox.MessageBox", chooser);
  ASSERT_NE(notice, std::string::npos) << run.output;
  const auto back = run.output.find("-- KEY_OK\n", notice);
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(run.output.find(edited + " | -->1:0:19:2003:402:1:C00000:0:0:0: (Kelvo Movies) | [user-fs8.png]", back),
            std::string::npos)
      << run.output;
  const auto exit = run.output.find("-- KEY_EXIT\n", back);
  ASSERT_NE(exit, std::string::npos);
  EXPECT_NE(run.output.find("Save changes to equiv file?", exit), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
  const std::string file = readFile(root.path() / "etc/mhw_Equiv.epg");
  EXPECT_NE(file.find("\n1:0:1:7603:423:1:C00000:0:0:0: 1:0:19:2003:402:1:C00000:0:0:0: (Kelvo Movies) - [User]\n"
                      "1:0:1:7603:423:1:C00000:0:0:0: 1:0:2:3002:403:1:C00000:0:0:0: (Kelvo Jazz) - [User]\n"),
            std::string::npos)
      << file;
}

// The sample box's stand-in of the channel-selection sub-plug-in opens the suite's choice box
// from the extensions: its heading and rows, the cursor wrapping both ways, and the value chosen.
TEST(Kelvobox, TheChoiceBoxDemoHandsBackTheValueChosen) {
  auto run = kelvobox({"--keys", "KEY_BLUE KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_OK KEY_UP KEY_DOWN KEY_DOWN KEY_OK",
                       "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto opened = run.output.find(
      "-- KEY_OK\n== Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox.pickbox [pickbox] \"velmora ChoiceBox\"");
  ASSERT_NE(opened, std::string::npos) << run.output;
  const auto heading = run.output.find("texto eLabel @3,3 244x26: \"Pick a channel\"", opened);
  EXPECT_NE(heading, std::string::npos) << run.output;
  const auto up = run.output.find("-- KEY_UP\n", opened);
  ASSERT_NE(up, std::string::npos);
  EXPECT_NE(run.output.find("3 rows, selected 2\n", up), std::string::npos) << run.output;
  const auto down = run.output.find("-- KEY_DOWN\n", up);
  ASSERT_NE(down, std::string::npos);
  EXPECT_NE(run.output.find("3 rows, selected 0\n", down), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[ZapRosterDemo] chosen: kelvo-two\n", down), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
}

// The sample box's stand-in of the sibling TV guide: "Programs Guide" (BLUE, the second row)
// opens the host's guide of the playing channel's bouquet, each channel with its event now.
TEST(Kelvobox, TheProgramsGuideRowOpensTheGuideOfTheBouquet) {
  auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", "KEY_BLUE KEY_DOWN KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("-- KEY_DOWN\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("selected 1\n        velmora Menu\n      > Programs Guide - velmora\n",
                            run.output.find("-- KEY_DOWN\n")),
            std::string::npos) << run.output;
  const auto opened = run.output.find("-- KEY_OK\n== Screens.EpgSelection.EPGSelection [EPGSelection]");
  ASSERT_NE(opened, std::string::npos) << run.output;
  EXPECT_NE(run.output.find(": 5 rows, selected 0\n      > Kelvo One | ", opened), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n        Kelvo Kids | ", opened), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("No module named"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
}

// The sample box's stand-in of the channel-selection sub-plug-in shows its channel list in the
// suite's layout: every picture the layout names is installed with the suite and drawn.
TEST(Kelvobox, TheChannelListLayoutShowsItsPictures) {
  auto run = kelvobox({"--keys", "KEY_BLUE KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_OK KEY_EXIT", "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto opened = run.output.find("-- KEY_OK\n== Plugins.Extensions.ZapRosterDemo.plugin.zapRoster [zapRoster]");
  ASSERT_NE(opened, std::string::npos) << run.output;
  const std::string screen = run.output.substr(opened, run.output.find("-- KEY_EXIT", opened) - opened);
  for (const char* picture : {"red", "green", "yellow", "blue", "info", "menu", "chmas", "chmenos", "kvoUp", "kvoDown",
                              "kvoRight", "progreso", "progresoav"}) {
    EXPECT_NE(screen.find(std::string("picture ") + picture + ".png"), std::string::npos) << picture << "\n" << screen;
  }
  EXPECT_EQ(run.output.find("is missing"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("-- KEY_EXIT\n== Screens.InfoBar.InfoBar"), std::string::npos) << run.output;
}

// The sample skin's info bar shows the age rating of the event now (the sample guide rates every
// programme) and the channel's picon; a channel without a picon shows no picture.
TEST(Kelvobox, TheInfoBarShowsTheRatingAndThePicon) {
  TempDir root;  // the sample guide of today's sample box
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::string badge = "   session.Event_Now ePixmap @1150,60 30x30: picture FSK_";
  const std::string picon = "   session.CurrentService ePixmap @1190,60 50x30: picture 1_0_19_1001_401_1_C00000_0_0_0.png\n";
  const std::string noon = startAt(12, 0).text;
  auto one = kelvobox({"--root", root.path().string(), "--start-at", noon, "--run-for", "1"});
  EXPECT_EQ(one.status, 0) << one.output;
  std::string after = one.output.substr(one.output.find("-- after 1 s\n"));
  EXPECT_NE(after.find(badge), std::string::npos) << after;
  EXPECT_NE(after.find(picon), std::string::npos) << after;
  auto two = kelvobox({"--root", root.path().string(), "--start-at", noon, "--keys", "KEY_CHANNELUP", "--run-for", "1"});
  EXPECT_EQ(two.status, 0) << two.output;
  after = two.output.substr(two.output.find("-- after 1 s\n"));
  after = after.substr(0, after.find("front display:"));
  EXPECT_NE(after.find(badge), std::string::npos) << after;
  EXPECT_EQ(after.find("@1190,60 50x30: picture"), std::string::npos) << after;
  EXPECT_EQ(one.output.find("is missing"), std::string::npos) << one.output;
}

// What a plug-in prints on its standard output while a key is handled (the picon renderer's
// folder and "pngname:" lines at each zap) stands under that key's "-- KEY" line, before the
// screens it led to: never inside the screens of a step.
TEST(Kelvobox, APluginsOutputStandsBetweenAKeyAndItsScreens) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--keys",
                       "KEY_CHANNELUP KEY_CHANNELUP", "--run-for", "1"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> steps;  // each step's header, then what came before its screens
  bool inScreens = false;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("-- ")) {
      steps.push_back(line);
      inScreens = false;
    } else if (line.starts_with("== ")) {
      inScreens = true;
    } else if (line.starts_with("pngname: ")) {
      EXPECT_FALSE(inScreens) << line << " in the screens of " << (steps.empty() ? "the start" : steps.back()) << "\n"
                              << run.output;
      if (!inScreens && !steps.empty()) steps.back() += "\n" + line;
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"-- KEY_CHANNELUP\npngname:  /usr/share/enigma2/picon/",
                                             "-- KEY_CHANNELUP\npngname:  /usr/share/enigma2/picon/", "-- after 1 s"}))
      << run.output;
}

// --timer-wakeup: the box starts as woken by its wake-up timer, set for the time of the start (on
// the simulated clock too); without it a box without front-panel files was not woken by a timer.
TEST(Kelvobox, TimerWakeupStartsTheBoxAsWokenByItsTimer) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--timer-wakeup"}, "timer wake-up True, wake-up time at the start\n"},
      {{"--fast", "--timer-wakeup"}, "timer wake-up True, wake-up time at the start\n"},
      {{}, "timer wake-up False, wake-up time -1\n"},
  };
  for (const auto& [options, says] : cases) {
    SCOPED_TRACE(options.empty() ? "no option" : options.front());
    TempDir root;
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Waker/plugin.py", R"PY(
import time
from Plugins.Plugin import PluginDescriptor

def start(reason, session=None, **kwargs):
    t = session.nav.getWakeupTime()
    print('timer wake-up %s, wake-up time %s' % (session.nav.wasTimerWakeup(), 'at the start' if abs(t - time.time()) < 60 else t))

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY");
    std::vector<std::string> args = {"--root", root.path().string(), "--run-for", "0"};
    args.insert(args.end(), options.begin(), options.end());
    auto run = kelvobox(args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
  }
}

// The sample box's MHW2 timer stand-in. Once its MHW2 service has played 8 s, the grabber writes
// the channel lists (ISO-8859-1, services of the sample lamedb) and its log, and puts the package's
// events into the guide, also for the channel the equivalences pair with one; at the session start
// the plug-in puts back what a download switched off before a restart, and drops the flags.
TEST(Kelvobox, TheSampleMhw2GrabberAndTheRestartFlags) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Tuner/plugin.py", R"PY(
from Plugins.Plugin import PluginDescriptor
from ServiceReference import ServiceReference
from enigma import eEPGCache, eServiceReference, eTimer

def show():
    for ref in ('1:0:1:7603:423:1:C00000:0:0:0:', '1:0:19:7611:423:1:C00000:0:0:0:', '1:0:19:2003:402:1:C00000:0:0:0:'):
        event = eEPGCache.getInstance().lookupEventTime(eServiceReference(ref), -1)
        print('now on %s: %s' % (ServiceReference(ref).getServiceName(), event.getEventName() if event else None))

later = eTimer()
later.callback.append(show)

def start(reason, session=None, **kwargs):
    session.nav.playService(eServiceReference('1:0:1:75C6:422:1:C00000:0:0:0:'))
    later.start(10000, True)

def Plugins(**kwargs):
    return [PluginDescriptor(where=PluginDescriptor.WHERE_SESSIONSTART, fnc=start)]
)PY");
  writeFile(root.path(), "etc/mhw_Equiv.epg", "1:0:1:7603:423:1:C00000:0:0:0: 1:0:19:2003:402:1:C00000:0:0:0: (Kelvo Movies)\n");
  writeFile(root.path(), "etc/standbyEPG", "HDMICEC ENIGMALIGHT_2");
  std::string settings = readFile(root.path() / "etc/enigma2/settings");
  const auto cec = settings.find("config.hdmicec.enabled=true\n");
  ASSERT_NE(cec, std::string::npos) << settings;
  settings.erase(cec, std::string("config.hdmicec.enabled=true\n").size());
  writeFile(root.path(), "etc/enigma2/settings", settings + "config.hdmicec.enabled=false\n");

  // The grabber stamps its events by the box's clock, the one the "now" is looked up by. (At noon
  // the daily download's window is far.)
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--run-for", "30"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string grabbed = "[epgHarvest] MHW2 grab on Kelvo Guide Data: 3 channels, 1 HD channels, 20 events\n";
  const auto grab = run.output.find(grabbed);
  ASSERT_NE(grab, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(grabbed, grab + 1), std::string::npos) << "grabbed twice\n" << run.output;
  for (const char* line : {"now on Kelvo M\u00fasica: Top Hits\n", "now on Kelvo Cine HD: Western Night\n",
                           "now on Kelvo Movies: Top Hits\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  const std::string channels = readFile(root.path() / "etc/mhw_Chann.epg");
  EXPECT_EQ(channels.substr(0, 2), "# ") << channels;
  EXPECT_NE(channels.find("\n(Kelvo M\xfasica) 7603:423:1\n"), std::string::npos) << channels;
  EXPECT_NE(readFile(root.path() / "etc/mhw_ChannHD.epg").find("\n(Kelvo Cine HD) 19:7611:423:1\n"), std::string::npos);
  EXPECT_NE(readFile(root.path() / "etc/mhw_Log.epg").find("MHW2 grab on Kelvo Guide Data"), std::string::npos);

  EXPECT_NE(run.output.find("[epgHarvest] restart flags: HDMI-CEC back on\n"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "etc/standbyEPG"));
  settings = readFile(root.path() / "etc/enigma2/settings");
  EXPECT_NE(settings.find("config.hdmicec.enabled=true\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("config.plugins.enigmalight.autostart=2\n"), std::string::npos) << settings;
}

// With the installer's first-run setting on, the box starts in the installer's wizard; keys walk
// it through its update (the sample box has no package tool), the installer's screen and its end,
// and the setting is off afterwards. On an HD desktop the suite's HD skin lays it out.
TEST(Kelvobox, TheFirstRunWizardShowsAtTheStartAndKeysWalkItToItsEnd) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const auto settings = root.path() / "etc/enigma2/settings";
  writeFile(root.path(), "etc/enigma2/settings", readFile(settings) + "config.plugins.velmoraplug.firstrun=true\n");
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_OK KEY_OK KEY_OK KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  const char* const wizard = "== Plugins.Extensions.VelmoraPlug.setupsteward.setupsteward [StartWizard] \"Welcome...\"";
  const auto first = run.output.find(wizard);
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_LT(first, run.output.find("-- KEY_OK")) << run.output;
  std::size_t at = first;
  for (const char* expected :
       {"step eLabel @20,15 300x30: \"Step 1/4\"", "Welcome to the plug-in installer.",
        "-- KEY_OK\n", "Update the list of plug-ins that can be installed?", "> Yes, update it now",
        "-- KEY_OK\nkelvobox: warning: package manager: /usr/bin/opkg is not on the box\n"
        "== Plugins.Extensions.VelmoraPlug.plugin.VelmoraPlug [VelmoraPlug] \"Plug-in installer\"",
        "-- KEY_OK\n", wizard, "\"Step 4/4\"", "The plug-in installer is ready.",
        "-- KEY_OK\n== Screens.InfoBar.InfoBar"}) {
    at = run.output.find(expected, at);
    ASSERT_NE(at, std::string::npos) << expected << "\n" << run.output;
  }
  EXPECT_EQ(readFile(settings).find("velmoraplug.firstrun=true"), std::string::npos) << readFile(settings);

  writeFile(root.path(), "etc/enigma2/settings", readFile(settings) + "config.plugins.velmoraplug.firstrun=true\n");
  auto hd = kelvobox({"--root", root.path().string(), "--hd", "--keys", "KEY_DOWN"});
  EXPECT_EQ(hd.status, 0) << hd.output;
  EXPECT_NE(hd.output.find("text eLabel @30,82 960x255: \"Welcome to the plug-in installer."), std::string::npos)
      << hd.output;
}

TEST(Kelvobox, MenuKeyOpensTheMainMenuOverTheInfoBar) {
  TempDir root;
  layHostMenuBox(root.path());
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto after = run.output.find("-- KEY_MENU\n");
  ASSERT_NE(after, std::string::npos) << run.output;
  const std::string shown = run.output.substr(after);
  EXPECT_NE(shown.find("[Menu] \"Main menu\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no skin for 'InfoBar'"), std::string::npos) << run.output;
}

// What the step of a scripted run shows: from its line ("-- KEY_OK") to the next step's, the
// n-th such step (counted from 0) when the same key is pressed more than once.
std::string stepShown(const std::string& output, const std::string& step, int n = 0) {
  std::size_t at = output.find("-- " + step + "\n");
  while (n-- > 0 && at != std::string::npos) at = output.find("-- " + step + "\n", at + 1);
  if (at == std::string::npos) return {};
  const auto end = output.find("\n-- ", at + 1);
  return output.substr(at, end == std::string::npos ? end : end - at);
}

// The main menu has one "Information" row, the suite's in the place of the host's own, and OK on
// it shows what the receiver is: on a box whose MENU opens the main menu, and through the home
// menu's "Main menu" on the sample box.
TEST(Kelvobox, TheMainMenusInformationShowsWhatTheReceiverIs) {
  TempDir root;
  layHostMenuBox(root.path());
  const struct {
    std::vector<std::string> args;
    const char* menuStep;  // the key after which the main menu shows, and which of its presses
    int menuPress;
    int okPress;  // which press of OK opens its selected row
  } runs[] = {
      {{"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK"}, "KEY_MENU", 0, 0},
      {{"--keys", "KEY_MENU KEY_RIGHT KEY_OK KEY_OK"}, "KEY_OK", 0, 1},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args.back());
    const auto run = kelvobox(r.args);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string menu = stepShown(run.output, r.menuStep, r.menuPress);
    ASSERT_NE(menu.find("== Screens.Menu."), std::string::npos) << run.output;
    std::size_t rows = 0;
    for (auto at = menu.find(" Information\n"); at != std::string::npos; at = menu.find(" Information\n", at + 1)) ++rows;
    EXPECT_EQ(rows, 1u) << menu;
    EXPECT_NE(menu.find("      > Information\n"), std::string::npos) << menu;
    const std::string shown = stepShown(run.output, "KEY_OK", r.okPress);
    EXPECT_NE(shown.find("== Screens.MessageBox.MessageBox [MessageBox] \"Information\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("text eLabel @90,20 610x170: \"Vu+ Duo4K\nkelvobox sample receiver\""), std::string::npos)
        << shown;
  }
}

// Every descriptor of the list names its folder: those of the suite, and those a plug-in the suite
// starts adds to the list itself (the MHW2 timer stand-in's, in its own folder of the suite's).
TEST(Kelvobox, ListsTheSuitesPlugin) {
  auto run = kelvobox({"--list-plugins", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* line : {"  velmora Menu (Extensions/kelvoMenu) - velmora Home Menu  [extensionsmenu]\n",
                           "  Plugin (Extensions/kelvoMenu)  [sessionstart, autostart]\n",
                           "  Information (Extensions/kelvoMenu)  [menu]\n",
                           "  Single EPG - velmora (Extensions/kelvoMenu)  [eventinfo]\n",
                           "  Channel equivalences (Extensions/kelvoMenu/kvoPlugins/epgHarvest)  [extensionsmenu]\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  EXPECT_EQ(run.output.find("not loaded: Extensions/kelvoMenu"), std::string::npos) << run.output;
  const auto list = run.output.find("Plug-ins (");
  ASSERT_NE(list, std::string::npos) << run.output;
  std::size_t lines = 0;
  for (auto at = run.output.find('\n', list) + 1; run.output.compare(at, 2, "  ") == 0; at = run.output.find('\n', at) + 1) {
    const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
    EXPECT_NE(line.find(" (Extensions/"), std::string::npos) << line;
    ++lines;
  }
  EXPECT_GT(lines, 20u) << run.output;
}

// With the home menu not replacing the host's main menu, its entries are rows of the host's
// menus and run their actions there: "Parental control" opens the host's parental-control setup.
TEST(Kelvobox, RunsAHomeMenuEntryFromTheHostMainMenu) {
  TempDir root;
  layHostMenuBox(root.path());
  auto run = kelvobox({"--root", root.path().string(), "--keys",
                       "KEY_MENU KEY_DOWN KEY_DOWN KEY_OK KEY_DOWN KEY_DOWN KEY_OK", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("velmora Menu: more"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("== Screens.ParentalControlSetup.ParentalControlSetup"), std::string::npos) << run.output;
}

// On the sample box MENU opens the home menu; two moves reach "Plugins", OK pops its submenu up
// with its last row selected, and OK runs that row through the actions engine, which shows the
// menu's about box over the home menu.
TEST(Kelvobox, MenuKeyOpensTheHomeMenuAndRunsASubmenuRow) {
  auto run = kelvobox({"--keys", "KEY_MENU KEY_RIGHT KEY_RIGHT KEY_OK KEY_OK", "--run-for", "1"});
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

// A home menu of one entry whose submenu holds the switch to radio ("7"), the browser ("24") and
// standby, on a copy of the sample box.
void layRadioMenuBox(const std::filesystem::path& root) {
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root, std::filesystem::copy_options::recursive);
  writeFile(root, "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml", R"(<?xml version="1.0" encoding="UTF-8" ?>
<xml>
	<homemenu>
		<content>
			<texto>Media</texto>
			<ayuda>Radio and web</ayuda>
			<visible>1</visible>
			<accion>-1</accion>
			<submenu>View Radio;Browser;Standby</submenu>
			<submenuyuda>Toggle to radio view;The web browser;Go to standby now</submenuyuda>
			<submenuacciones>7;24;13</submenuacciones>
			<codigo></codigo>
		</content>
	</homemenu>
</xml>
)");
}

// A submenu's rows on a box in TV mode: the switch to radio ("7") is offered as configured, and
// the browser's row ("24") is left out without a word on a box without the browser.
TEST(Kelvobox, ASubmenuOffersTheRadioSwitchAndLeavesTheBrowsersRowOutQuietly) {
  TempDir root;
  layRadioMenuBox(root.path());
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK", "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("lista eListbox @10,10 420x100: 2 rows, selected 1\n"
                            "        View Radio | Toggle to radio view | [icon.png]\n"
                            "      > Standby | Go to standby now | [ico13.png]\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Browser"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

// RADIO switches the channel list to the radio channels, kept in the settings: the home menu then
// offers the way back to TV in place of the switch to radio. TV switches back, and the mode the
// box was left in is the one it starts in.
TEST(Kelvobox, TheRadioAndTvKeysSwitchTheChannelListsMode) {
  TempDir root;
  layRadioMenuBox(root.path());
  const std::string settings = (root.path() / "etc/enigma2/settings").string();
  auto run =
      kelvobox({"--root", root.path().string(), "--keys", "KEY_RADIO KEY_EXIT KEY_MENU KEY_OK", "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto radio = run.output.find("-- KEY_RADIO\n");
  const auto exit = run.output.find("-- KEY_EXIT\n");
  ASSERT_NE(exit, std::string::npos) << run.output;
  const std::string list = run.output.substr(radio, exit - radio);
  EXPECT_NE(list.find("== Screens.ChannelSelection.ChannelSelection"), std::string::npos) << list;
  EXPECT_NE(list.find("      > 1 Kelvo Radio\n        2 Kelvo Jazz\n"), std::string::npos) << list;
  EXPECT_NE(run.output.find("        View Tv | Toggle to tv view | [icon.png]\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("View Radio"), std::string::npos) << run.output;
  EXPECT_NE(readFile(settings).find("config.servicelist.lastmode=radio\n"), std::string::npos) << readFile(settings);

  // Started in radio mode, it plays the radio and its list shows the radio channels; TV goes back,
  // and the menu offers radio again.
  run = kelvobox(
      {"--root", root.path().string(), "--keys", "KEY_UP KEY_EXIT KEY_TV KEY_EXIT KEY_MENU KEY_OK", "--run-for", "0"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string started = run.output.substr(0, run.output.find("-- KEY_EXIT\n"));
  EXPECT_NE(started.find("session.CurrentService eLabel @40,12 900x44: \"Kelvo Radio\""), std::string::npos) << started;
  EXPECT_NE(started.find(" 2 Kelvo Jazz\n"), std::string::npos) << started;
  EXPECT_NE(run.output.find("        View Radio | Toggle to radio view | [icon.png]\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(settings).find("config.servicelist.lastmode"), std::string::npos) << readFile(settings);
}

// The keyboard from the home menu: the "Keyboard" row of the Setup submenu opens it, the digit
// keys type by multi-tap, OK takes the pending letter and GREEN hands the text back.
TEST(Kelvobox, TypesOnTheKeyboardFromTheHomeMenu) {
  auto run = kelvobox(
      {"--keys", "KEY_MENU KEY_OK KEY_OK KEY_4 KEY_4 KEY_4 KEY_6 KEY_6 KEY_6 KEY_OK KEY_GREEN", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("== Plugins.Extensions.kelvoMenu.keyquill.keyquill [keyquill]"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("text eLabel @90,20 610x170: \"You typed: hn\""), std::string::npos) << run.output;
}

// Installing the suite on a box that ran it before is an upgrade: the home menu and the actions
// the box has (the menu editor's work, the user's own actions) stay as they are; program files
// come back as shipped.
TEST(Kelvobox, AnInstallKeepsTheBoxsMenuAndActions) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::string folder = "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/";
  const std::string shippedKeymap = readFile(std::filesystem::path(KELVO_STAGE_DIR) / folder / "keymap-home.xml");
  auto first = kelvobox({"--root", root.path().string(), "--run-for", "0"});
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string menu = readFile(root.path() / folder / "homemenu.xml") + "<!-- edited on the box -->\n";
  const std::string actions = "<acciones>\n<!-- the user's own -->\n</acciones>\n";
  writeFile(root.path(), folder + "homemenu.xml", menu);
  writeFile(root.path(), folder + "actions.xml", actions);
  writeFile(root.path(), folder + "keymap-home.xml", "damaged\n");

  auto again = kelvobox({"--root", root.path().string(), "--run-for", "0"});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(readFile(root.path() / folder / "homemenu.xml"), menu);
  EXPECT_EQ(readFile(root.path() / folder / "actions.xml"), actions);
  EXPECT_EQ(readFile(root.path() / folder / "keymap-home.xml"), shippedKeymap);
}

// A settings file that cannot be written at shut-down fails the run, as does one that could not be
// read at boot (it is left as it is).
TEST(Kelvobox, ASettingsFileThatCannotBeWrittenFailsTheRun) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> block;
    const char* says;
  } cases[] = {
      // A folder is no settings file the box could read: it is left as it is.
      {"a folder in its place", [](const fs::path& etc) { fs::create_directories(etc / "settings"); },
       "the settings are not saved"},
      {"a read-only folder",
       [](const fs::path& etc) {
         writeFile(etc, "settings", "config.osd.language=es_ES\n");
         fs::permissions(etc, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "cannot write the settings"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "a read-only folder" && ::geteuid() == 0) continue;  // root writes anyway
    TempDir root;
    const fs::path etc = root.path() / "etc/enigma2";
    fs::create_directories(etc);
    c.block(etc);
    auto run = kelvobox({"--root", root.path().string(), "--run-for", "0"});
    fs::permissions(etc, fs::perms::owner_all);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find("the settings were not saved"), std::string::npos) << c.name << "\n" << run.output;
  }
}

// A channel name and a guide title holding escape sequences reach every printed screen (after
// each key, each new screen, the end of the run) with their C0 controls left out as they were
// read and every other control character escaped: nothing of them acts on the terminal. (XML has
// no place for a C0 control: a guide's title can bring a C1 one only.)
TEST(Kelvobox, BoxTextReachesThePrintedScreensEscaped) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  std::string lamedb = readFile(root.path() / "etc/enigma2/lamedb");
  const auto name = lamedb.find("\nKelvo One\n");
  ASSERT_NE(name, std::string::npos);
  lamedb.replace(name, 11, "\n\x1b]0;owned\x07Kelvo \x1b[31mOne\n");
  writeFile(root.path(), "etc/enigma2/lamedb", lamedb);
  auto stamp = [](std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &tm);
    return std::string(text);
  };
  const Start start = startAt(12, 0);
  const std::time_t now = start.moment;
  writeFile(root.path(), "etc/epgimport/kelvo.channels.xml",
            "<channels><channel id=\"kelvo.one\">1:0:19:1001:401:1:C00000:0:0:0:</channel></channels>\n");
  writeFile(root.path(), "etc/epgimport/kelvo.xml",
            "<tv><programme start=\"" + stamp(now - 600) + "\" stop=\"" + stamp(now + 3000) +
                "\" channel=\"kelvo.one\"><title>The \xc2\x9b" "31mFilm</title></programme></tv>\n");
  auto run = kelvobox({"--root", root.path().string(), "--start-at", start.text, "--screens", "--keys", "KEY_EPG", "--run-for", "2"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find_first_of("\x1b\x07"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\xc2\x9b"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("session.CurrentService eLabel @40,12 900x44: \"]0;ownedKelvo [31mOne\""), std::string::npos)
      << run.output;
  const std::string title = "The \\x9b31mFilm";
  // The marks of the screens printed: after the key, a new screen on top (its time), the end.
  int marks = 0;
  for (const char* mark : {"-- KEY_EPG\n", "\n-- 0", "\n-- 1", "\n-- 2", "-- after 2 s\n"}) {
    const auto at = run.output.find(mark);
    if (at == std::string::npos) continue;  // a time of another hour
    ++marks;
    const auto end = run.output.find("\n-- ", at + 1);
    EXPECT_NE(run.output.substr(at, end - at).find(title), std::string::npos) << mark << "\n" << run.output;
  }
  EXPECT_EQ(marks, 3) << run.output;
}

// The sample box plays the first service of its first bouquet; the channel key zaps to the next
// one, which the info bar shows with its now and next events, and which the settings keep.
TEST(Kelvobox, ChannelUpShowsTheNextChannelInTheInfoBar) {
  const std::filesystem::path box = std::string(KELVO_SOURCE_DIR) + "/box";
  ASSERT_TRUE(std::filesystem::exists(box / "etc/enigma2/bouquets.tv"));
  TempDir root;
  std::filesystem::copy(box, root.path(), std::filesystem::copy_options::recursive);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--keys", "KEY_CHANNELUP KEY_INFO"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(readFile(root.path() / "etc/enigma2/settings").find("config.tv.lastservice=1:0:19:1002:401:1:C00000:0:0:0:\n"),
            std::string::npos);
  const auto at = run.output.find("-- KEY_CHANNELUP\n");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string zapped = run.output.substr(at, run.output.find("-- KEY_INFO\n") - at);
  EXPECT_NE(zapped.find("== Screens.InfoBar.InfoBar [InfoBar]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("not found"), std::string::npos) << run.output;  // every converter of the skin
  EXPECT_NE(run.output.find("session.CurrentService eLabel @40,12 900x44: \"Kelvo One\""), std::string::npos)
      << run.output;
  EXPECT_NE(zapped.find("session.CurrentService eLabel @40,12 900x44: \"Kelvo Two\""), std::string::npos) << run.output;
  EXPECT_NE(zapped.find("session.Event_Now eLabel"), std::string::npos) << run.output;
  EXPECT_NE(zapped.find("session.Event_Next eLabel"), std::string::npos) << run.output;
}

// A recording added to the sample timers runs on another channel than the one that plays: the
// info bar names the recorded channel and the time left.
TEST(Kelvobox, TheInfoBarShowsWhatTheBoxRecords) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const auto file = root.path() / "etc/enigma2/timers.xml";
  std::string timers = readFile(file);
  const Start start = startAt(12, 0);
  timers.insert(timers.rfind("</timers>"), "\t<timer begin=\"" + std::to_string(start.moment + 2) + "\" end=\"" +
                                               std::to_string(start.moment + 3600) +
                                               "\" serviceref=\"1:0:19:1002:401:1:C00000:0:0:0:\" name=\"Late Match\" "
                                               "afterevent=\"nothing\" />\n");
  writeFile(root.path(), "etc/enigma2/timers.xml", timers);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", start.text, "--keys", "KEY_OK KEY_OK", "--run-for", "4"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto at = run.output.find("-- after 4 s\n");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string last = run.output.substr(at);
  EXPECT_NE(last.find("session.CurrentService eLabel @40,12 900x44: \"Kelvo One\""), std::string::npos) << last;
  EXPECT_NE(last.find("session.RecordState eLabel @660,92 580x28: \"Kelvo Two (+59 mins) \""), std::string::npos)
      << last;
}

// The sample skin's channel list shows the selected channel's next event, the volume, and TIMER
// while a record timer waits.
TEST(Kelvobox, TheChannelListShowsTheNextEventTheVolumeAndAWaitingTimer) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const Start start = startAt(12, 0);
  auto before = kelvobox({"--root", root.path().string(), "--start-at", start.text, "--keys", "KEY_DOWN", "--run-for", "1"});
  EXPECT_EQ(before.status, 0) << before.output;
  // The line's form, not its times.
  const auto next = before.output.find("   ServiceEvent eLabel @20,484 780x24: \">> ");
  ASSERT_NE(next, std::string::npos) << before.output;
  const std::string line = before.output.substr(next, before.output.find('\n', next) - next);
  EXPECT_EQ(line.find(':', line.find(">> ")), line.find(">> ") + 5) << line;  // ">> 19:55 "
  EXPECT_TRUE(line.ends_with(" min.)\"")) << line;
  EXPECT_NE(before.output.find("   ServiceEvent eLabel @700,510 100x28: \"50%\"\n"), std::string::npos) << before.output;
  EXPECT_EQ(before.output.find("\"TIMER\""), std::string::npos) << before.output;

  const auto file = root.path() / "etc/enigma2/timers.xml";
  std::string timers = readFile(file);
  timers.insert(timers.rfind("</timers>"), "\t<timer begin=\"" + std::to_string(start.moment + 3600) + "\" end=\"" +
                                               std::to_string(start.moment + 7200) +
                                               "\" serviceref=\"1:0:19:1002:401:1:C00000:0:0:0:\" name=\"Late Match\" "
                                               "afterevent=\"nothing\" />\n");
  writeFile(root.path(), "etc/enigma2/timers.xml", timers);
  auto waiting =
      kelvobox({"--root", root.path().string(), "--start-at", start.text, "--keys", "KEY_DOWN", "--run-for", "1"});
  EXPECT_EQ(waiting.status, 0) << waiting.output;
  EXPECT_NE(waiting.output.find("   session.RecordState eLabel @600,510 90x28: \"TIMER\"\n"), std::string::npos)
      << waiting.output;
}

// The sample skin's info bar shows the extended service information of the playing channel:
// its number in the bouquets once the names are loaded (a main-loop pass at a time, so within
// the second after the zap), its satellite and transponder, and the CAM (none on the sample box).
TEST(Kelvobox, TheInfoBarShowsTheChannelsNumberSatelliteAndCam) {
  auto run = kelvobox({"--keys", "KEY_CHANNELUP", "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto at = run.output.find("-- after 1 s\n");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string after = run.output.substr(at);
  EXPECT_NE(after.find("session.CurrentService eLabel @40,12 900x44: \"Kelvo Two\""), std::string::npos) << after;
  EXPECT_NE(after.find("session.CurrentService eLabel @940,12 90x44: \"2\""), std::string::npos) << after;
  EXPECT_NE(after.find("session.CurrentService eLabel @660,126 420x28: \"19.2E Kelvosat 1 11778 MHz 27500 V 3/4\""),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("session.CurrentService eLabel @1090,126 150x28: \"No CAM\""), std::string::npos) << after;
}

// The info bar's line names keys; each of them opens what the line says over the info bar.
TEST(Kelvobox, TheInfoBarsKeysDoWhatItsLineSays) {
  const auto start = kelvobox({"--run-for", "0", "--keys", "KEY_EXIT"});
  const auto at = start.output.find("\"MENU: ");
  ASSERT_NE(at, std::string::npos) << start.output;
  const std::string line = start.output.substr(at + 1, start.output.find('"', at + 1) - at - 1);
  EXPECT_EQ(line, "MENU: menu   BLUE: extensions   POWER: standby");
  const struct {
    const char* key;
    const char* opens;
  } keys[] = {
      {"KEY_MENU", "== Plugins.Extensions.kelvoMenu.plugin.kelvoTeamMenu"},
      {"KEY_BLUE", "== Screens.ChoiceBox.ChoiceBox [ChoiceBox] \"Please choose an extension...\""},
      {"KEY_POWER", "== Screens.Standby.Standby [Standby] \"Standby\"\n   - eLabel @490,338 300x44: \"Standby\"\n"},
  };
  for (const auto& k : keys) {
    EXPECT_NE(line.find(std::string(k.key).substr(4) + ": "), std::string::npos) << k.key;
    auto run = kelvobox({"--keys", k.key});
    const std::string after = run.output.substr(run.output.find(std::string("-- ") + k.key));
    EXPECT_NE(after.find(k.opens), std::string::npos) << after;
  }
  // POWER in standby wakes the box: the info bar again, showing.
  auto run = kelvobox({"--keys", "KEY_POWER KEY_POWER"});
  const auto woken = run.output.rfind("-- KEY_POWER\n");
  ASSERT_NE(woken, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("== Screens.Standby.Standby", woken), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("== Screens.InfoBar.InfoBar [InfoBar]", woken), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"MENU: ", woken), std::string::npos) << run.output;
}

// A plug-in that loops at import: it writes a marker first, so the test knows it got there.
constexpr const char* kLooper = R"PY(
from Tools.Directories import resolveFilename, SCOPE_SYSETC
open(resolveFilename(SCOPE_SYSETC, 'looping'), 'w').close()
while True:
    pass
)PY";

// One that swallows the interrupt and goes on looping (the marker is written where an interrupt
// is swallowed too).
constexpr const char* kStubborn = R"PY(
from Tools.Directories import resolveFilename, SCOPE_SYSETC
while True:
    try:
        open(resolveFilename(SCOPE_SYSETC, 'looping'), 'w').close()
        while True:
            pass
    except KeyboardInterrupt:
        open(resolveFilename(SCOPE_SYSETC, 'interrupted'), 'w').close()
)PY";

constexpr const char* kSettings = "config.osd.language=es_ES\nconfig.unknown.section=kept\n";

// A plug-in's import that loops forever: SIGTERM interrupts its code, the boot ends, the receiver
// shuts down cleanly (the settings written whole) and kelvobox ends by SIGTERM. Code that does not
// stop when asked is ended at once by a second signal, or when the grace time has passed (here
// 1 s; the other cases wait for the stop however slow the machine), with a message and the same
// status; the settings file is then left as it was.
TEST(Kelvobox, StopSignalsEndAPluginLoopingAtImport) {
  const struct {
    const char* name;
    const char* plugin;
    bool secondSignal;
    unsigned grace;
    const char* says;
  } cases[] = {
      {"stops when asked", kLooper, false, kelvo::test::kPatientStopGrace, "kelvobox: shut down (stopped by SIGTERM)\n"},
      {"a second signal", kStubborn, true, kelvo::test::kPatientStopGrace,
       "kelvobox: a second stop signal: SIGTERM; ending at once\n"},
      {"the grace time", kStubborn, false, 1, "kelvobox: the receiver did not stop within 1 s of SIGTERM; ending at once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Looper/plugin.py", c.plugin);
    writeFile(root.path(), "etc/enigma2/settings", kSettings);
    Kelvobox run({"--root", root.path().string(), "--run-for", "0"}, c.grace);
    ASSERT_TRUE(run.waitFor([&] { return std::filesystem::exists(root.path() / "etc/looping"); })) << run.output();
    run.signal(SIGTERM);
    if (c.secondSignal) {
      ASSERT_TRUE(run.waitFor([&] { return std::filesystem::exists(root.path() / "etc/interrupted"); }))
          << run.output();
      // Later than a signal sent twice at once, which is one stop (kSameStopMillis).
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      run.signal(SIGTERM);
    }
    EXPECT_EQ(run.wait(), 128 + SIGTERM) << run.output();
    const std::string output = run.output();
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(readFile(root.path() / "etc/enigma2/settings"), kSettings);
    if (c.plugin == kLooper) {
      EXPECT_NE(output.find("loading plug-in 'Extensions/Looper' was interrupted"), std::string::npos) << output;
      EXPECT_EQ(output.find("ending at once"), std::string::npos) << output;
    }
  }
}

// Python code still running when the receiver is asked to stop (a session-start hook, or a
// timer's callback once the receiver runs): the stop interrupts it and the run ends by the signal
// as any other stop does, reported as no failure (no error, no traceback on the terminal; the log
// says what was interrupted).
TEST(Kelvobox, AStopWhilePythonCodeRunsIsNoFailure) {
  struct Case {
    const char* what;
    const char* hook;  // the body of the session-start hook
    const char* logged;
  };
  const Case cases[] = {
      {"a session-start hook", "spin()", "session start of Starter (Extensions/Starter) interrupted"},
      {"a timer's callback", "timer.start(300, True)", "timer callback interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(),
                          std::filesystem::copy_options::recursive);
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Starter/plugin.py", std::string(R"PY(
from Plugins.Plugin import PluginDescriptor
from Tools.Directories import resolveFilename, SCOPE_SYSETC
from enigma import eTimer

def spin():
    open(resolveFilename(SCOPE_SYSETC, 'starting'), 'w').close()
    while True:
        pass

timer = eTimer()
timer.callback.append(spin)

def started(reason, **kwargs):
    )PY") + c.hook + R"PY(

def Plugins(**kwargs):
    return [PluginDescriptor(name='Starter', where=PluginDescriptor.WHERE_SESSIONSTART, fnc=started)]
)PY");
    writeFile(root.path(), "etc/enigma2/settings",
              readFile(root.path() / "etc/enigma2/settings") + "config.unknown.section=kept\n");
    Kelvobox run({"--root", root.path().string(), "--run-for", "inf"});
    ASSERT_TRUE(run.waitFor([&] { return std::filesystem::exists(root.path() / "etc/starting"); })) << run.output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 128 + SIGTERM) << run.output();
    const std::string output = run.output();
    EXPECT_NE(output.find("kelvobox: shut down (stopped by SIGTERM)\n"), std::string::npos) << output;
    for (const char* failure : {"error:", "failed", "Traceback", "KeyboardInterrupt"}) {
      EXPECT_EQ(output.find(failure), std::string::npos) << failure << "\n" << output;
    }
    EXPECT_NE(readFile(root.path() / "tmp/enigma2.log").find(c.logged), std::string::npos)
        << readFile(root.path() / "tmp/enigma2.log");
    EXPECT_NE(readFile(root.path() / "etc/enigma2/settings").find("config.unknown.section=kept\n"), std::string::npos);
  }
}

// A stop while the receiver imports a large guide at its start (the import says it has begun): the
// import ends, the run ends by the signal with no failure reported, and the cache is not saved
// half-imported (the next start imports the guide again).
TEST(Kelvobox, AStopDuringTheGuidesImportEndsTheRunQuietly) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  writeFile(root.path(), "etc/epgimport/big.channels.xml",
            "<channels>\n<channel id=\"one\">1:0:19:1001:401:1:C00000:0:0:0:</channel>\n"
            "<channel id=\"two\">1:0:19:1002:401:1:C00000:0:0:0:</channel>\n</channels>\n");
  std::string guide = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tv>\n";
  const std::time_t start = e2::clock().seconds() / 86400 * 86400 - 86400;
  auto xmltvTime = [](std::time_t t) {
    std::tm u{};
    ::gmtime_r(&t, &u);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &u);
    return std::string(text);
  };
  for (const char* channel : {"one", "two"}) {
    for (int i = 0; i < 19000; ++i) {
      const std::time_t begin = start + i * 600;
      guide += "<programme start=\"" + xmltvTime(begin) + "\" stop=\"" + xmltvTime(begin + 600) + "\" channel=\"" +
               channel + "\"><title>Show " + std::to_string(i) +
               "</title><desc>A programme with a description long enough to make the guide large.</desc></programme>\n";
    }
  }
  writeFile(root.path(), "etc/epgimport/big.xml", guide + "</tv>\n");
  Kelvobox run({"--root", root.path().string(), "--run-for", "inf"});
  const auto log = root.path() / "tmp/enigma2.log";
  ASSERT_TRUE(run.waitFor([&] {
    return std::filesystem::exists(log) && readFile(log).find("info: EPG: importing the guides of ") != std::string::npos;
  })) << run.output();
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 128 + SIGTERM) << run.output();
  const std::string output = run.output();
  EXPECT_NE(output.find("kelvobox: shut down (stopped by SIGTERM)\n"), std::string::npos) << output;
  for (const char* failure : {"error:", "failed", "Traceback", "KeyboardInterrupt", "ending at once"}) {
    EXPECT_EQ(output.find(failure), std::string::npos) << failure << "\n" << output;
  }
  // Saved only when the import had ended before the stop came.
  const std::string logText = readFile(log);
  if (logText.find("events stored") == std::string::npos) {
    EXPECT_FALSE(std::filesystem::exists(root.path() / "etc/enigma2/epg.dat")) << logText;
  }
}

// A running receiver stopped by SIGTERM, or by SIGHUP (its terminal closed), shuts down as on
// any other end: shut-down hooks with reason 1, settings written; then kelvobox ends by the signal.
TEST(Kelvobox, StopSignalShutsARunningReceiverDownCleanly) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction inherited {};
    ::sigaction(signal, nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN) continue;  // kelvobox keeps an ignored SIGHUP ignored (nohup)
    TempDir root;
    writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/Recorder/plugin.py", kRecorder);
    writeFile(root.path(), "etc/enigma2/settings", kSettings);
    Kelvobox run({"--root", root.path().string(), "--run-for", "inf"});
    const auto log = root.path() / "etc/recorder.log";
    ASSERT_TRUE(run.waitFor([&] {
      return std::filesystem::exists(log) && readFile(log).find("session") != std::string::npos;
    })) << run.output();
    run.signal(signal);
    EXPECT_EQ(run.wait(), 128 + signal) << run.output();
    EXPECT_NE(readFile(log).find("autostart 1, collector off\n"), std::string::npos) << readFile(log);
    const std::string settings = readFile(root.path() / "etc/enigma2/settings");
    EXPECT_NE(settings.find("config.unknown.section=kept\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("config.misc.recorderRan=true\n"), std::string::npos) << settings;
    EXPECT_EQ(run.output().find("ending at once"), std::string::npos) << run.output();
  }
}

// The menu editor from the home menu: the Setup submenu's "Edit menu" row (above "Keyboard")
// runs the home menu's edita_menu through the actions engine, which opens the editor on its rows.
TEST(Kelvobox, OpensTheMenuEditorFromTheHomeMenu) {
  auto run = kelvobox({"--keys", "KEY_MENU KEY_OK KEY_UP KEY_OK"});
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

// An action that opens a screen of the suite's own modules (published by the host, no file on
// the box) opens it: the module counts as installed.
TEST(Kelvobox, AnActionOpensAScreenOfTheSuitesOwnModules) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  std::string actions = readFile(std::string(KELVO_SOURCE_DIR) + "/Plugins/Extensions/kelvoMenu/data/actions.xml");
  const std::string edit = "<code>selfvyx.edita_menu()</code>";
  const auto at = actions.find(edit);
  ASSERT_NE(at, std::string::npos);
  actions.replace(at, edit.size(), "<screen>kelvoMenu.plugin,editaLista</screen>");
  writeFile(root.path(), "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/actions.xml", actions);
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK KEY_UP KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string last = run.output.substr(run.output.rfind("-- KEY_OK\n"));
  EXPECT_NE(last.find("== Plugins.Extensions.kelvoMenu.plugin.editaLista [editaLista]"), std::string::npos) << last;
  EXPECT_EQ(run.output.find("This plugin is not installed"), std::string::npos) << run.output;
}

// The guide shown last in a run's output: its title and how many rows its list has.
struct ShownGuide {
  bool shown = false;
  std::string title;
  int rows = 0;
  int days = 0;  // day-separator rows
  bool today = false;
};

ShownGuide lastGuide(const std::string& output) {
  ShownGuide g;
  const auto at = output.rfind("== Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet.vyxEPGSelection");
  if (at == std::string::npos) return g;
  g.shown = true;
  const auto quote = output.find('"', at);
  g.title = output.substr(quote + 1, output.find('"', quote + 1) - quote - 1);
  const auto list = output.find("\n   list eListbox", at);
  if (list != std::string::npos) g.rows = std::stoi(output.substr(output.find(": ", list) + 2));
  const std::string screen = output.substr(at, output.find("\n== ", at + 1) - at);
  for (auto day = screen.find("[calendario.png] | "); day != std::string::npos;
       day = screen.find("[calendario.png] | ", day + 1)) {
    ++g.days;
  }
  g.today = screen.find("[calendario.png] | Today ") != std::string::npos;
  return g;
}

// The sample box names its guide in English; under Spanish the guide's name is translated, and
// the EPG key still opens that guide.
TEST(Kelvobox, TheEpgKeyOpensTheConfiguredGuideUnderAnotherLanguage) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  std::string settings = readFile(root.path() / "etc/enigma2/settings");
  const auto at = settings.find("config.osd.language=en_GB\n");
  ASSERT_NE(at, std::string::npos) << settings;
  settings.replace(at, std::string("config.osd.language=en_GB").size(), "config.osd.language=es_ES");
  ASSERT_NE(settings.find("config.usage.defaultEPGType=Single EPG - velmora\n"), std::string::npos) << settings;
  writeFile(root.path(), "etc/enigma2/settings", settings);
  auto run = kelvobox({"--root", root.path().string(), "--start-at", startAt(12, 0).text, "--keys", "KEY_EPG"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(lastGuide(run.output).shown) << run.output;
  EXPECT_EQ(run.output.find("ChoiceBox"), std::string::npos) << run.output;
}

TEST(Kelvobox, OpensTheGuideFromTheHomeMenuAndTheEpgKey) {
  for (const char* keys : {"KEY_MENU KEY_RIGHT KEY_RIGHT KEY_RIGHT KEY_OK", "KEY_EPG"}) {
    SCOPED_TRACE(keys);
    auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", keys});
    EXPECT_EQ(run.output.find("object has no attribute 'nav'"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const ShownGuide guide = lastGuide(run.output);
    ASSERT_TRUE(guide.shown) << run.output;
    EXPECT_EQ(guide.title, "EPG - Kelvo One");
    // A week of programmes of 30 to 90 minutes from today's midnight, with a separator a day.
    EXPECT_EQ(guide.days, 7) << run.output;
    EXPECT_TRUE(guide.today) << run.output;
    EXPECT_GT(guide.rows, 7 * 16) << run.output;
    EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  }
}

// Box files the receiver cannot use whole: each is named on the terminal with what is wrong, and
// the run goes on. A satellites list that does not parse; a service list cut short (no "end"
// after its services); a link, a FIFO and a folder where guides are looked for; recordings that
// want more tuners at once than the box has.
TEST(Kelvobox, WarnsOnTheTerminalOfBoxFilesItCannotUseWhole) {
  const Start start = startAt(12, 0);
  const long long soon = start.moment + 3600;
  auto recording = [&](const char* name, const char* ref, long long begin) {
    return "<timer begin=\"" + std::to_string(begin) + "\" end=\"" + std::to_string(soon + 3600) + "\" serviceref=\"" +
           ref + "\" repeated=\"0\" name=\"" + name + "\" description=\"\" afterevent=\"auto\" disabled=\"0\" justplay=\"0\" />\n";
  };
  // Three channels of three transponders; the sample box has two tuners.
  const std::string timers = "<?xml version=\"1.0\" ?>\n<timers>\n" +
                             recording("First", "1:0:19:1001:401:1:C00000:0:0:0:", soon) +
                             recording("Second", "1:0:19:2001:402:1:C00000:0:0:0:", soon + 300) +
                             recording("Third", "1:0:1:7601:423:1:C00000:0:0:0:", soon + 600) + "</timers>\n";
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> lay;
    std::vector<std::string> says;
  } cases[] = {
      {"a damaged satellites list",
       [](const std::filesystem::path& root) {
         writeFile(root, "etc/tuxbox/satellites.xml", "<satellites>\n<sat name=\"Kelvosat 1\" position=\"192\"");
       },
       {"etc/tuxbox/satellites.xml' does not read as XML"}},
      {"a service list cut short",
       [](const std::filesystem::path& root) {
         const std::string lamedb = readFile(root / "etc/enigma2/lamedb");
         writeFile(root, "etc/enigma2/lamedb", lamedb.substr(0, lamedb.rfind("end\n")));
       },
       {"etc/enigma2/lamedb' ends within its services without their \"end\" line: the file may be cut short"}},
      {"no regular files in place of guides",
       [](const std::filesystem::path& root) {
         std::filesystem::create_directories(root / "etc/epgimport/folder.xml");
         ASSERT_EQ(::mkfifo((root / "etc/epgimport/fifo.xml").c_str(), 0644), 0);
         // Links: to that FIFO, and into a folder anyone may write.
         std::filesystem::permissions(root / "etc/epgimport", static_cast<std::filesystem::perms>(0755));
         std::filesystem::create_symlink("fifo.xml", root / "etc/epgimport/tofifo.xml");
         writeFile(root, "tmp/guide.xml", "<tv/>\n");
         std::filesystem::permissions(root / "tmp", static_cast<std::filesystem::perms>(01777));
         std::filesystem::create_symlink(root / "tmp/guide.xml", root / "etc/epgimport/link.xml");
       },
       {"etc/epgimport/folder.xml' skipped: a folder, not a file", "etc/epgimport/fifo.xml' skipped: a FIFO, not a regular file",
        "etc/epgimport/tofifo.xml' skipped: a FIFO, not a regular file",
        "etc/epgimport/link.xml' skipped: a symbolic link into ",
        "/tmp, a folder others may write (anyone may write it), not followed"}},
      {"more recordings at once than tuners",
       [&](const std::filesystem::path& root) { writeFile(root, "etc/enigma2/timers.xml", timers); },
       {"etc/enigma2/timers.xml': 3 timers record more transponders at once than the box has tuners (2), so not all "
        "of them can record: 'First' on "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
    c.lay(root.path());
    const auto run =
        kelvobox({"--root", root.path().string(), "--start-at", start.text, "--keys", "KEY_CHANNELUP", "--run-for", "1"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& line : c.says) EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

// The event view from the info bar (the host's view with the suite's additions, which ask the
// sample box's search module for the genre with a third argument) and the guide's own view (which
// asks with two).
TEST(Kelvobox, TheEventViewsOfTheSampleBoxOpenWithoutAnError) {
  for (const char* keys : {"KEY_INFO", "KEY_EPG KEY_DOWN KEY_INFO"}) {
    SCOPED_TRACE(keys);
    auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", keys});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.rfind("[EventView] \""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
  }
}

// GREEN in the sample box's event views (the info bar's and the guide's own) opens the timer
// entry for the event shown, and the entry's GREEN adds the timer; in the timer entry the guide's
// GREEN opens, RIGHT on the timer type makes it a zap timer before GREEN adds it.
TEST(Kelvobox, TheEventViewsAndTheTimerEntryAddTimers) {
  const struct {
    const char* keys;
    const char* kind;  // what the timers' list says of the new one
  } cases[] = {
      {"KEY_INFO KEY_GREEN KEY_GREEN", ""},
      {"KEY_EPG KEY_DOWN KEY_INFO KEY_GREEN KEY_GREEN", ""},
      {"KEY_EPG KEY_DOWN KEY_GREEN KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_DOWN KEY_RIGHT KEY_GREEN", "  (zap)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto run = kelvobox({"--start-at", startAt(12, 0).text, "--keys", c.keys, "--timers"});
    EXPECT_EQ(run.status, 0) << run.output;
    const auto entry = run.output.find("[TimerEntry] \"Timer entry\"");
    const auto name = run.output.find("> Name: ", entry);
    if (entry == std::string::npos || name == std::string::npos) {
      ADD_FAILURE() << "no timer entry\n" << run.output;
      continue;
    }
    const std::string event = run.output.substr(name + 8, run.output.find('\n', name) - name - 8);
    EXPECT_NE(run.output.find("kelvobox: 3 record timers\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Kelvo One  " + event + c.kind), std::string::npos) << event << "\n" << run.output;
    if (std::string_view(c.keys).find("KEY_INFO") != std::string_view::npos) {
      EXPECT_NE(run.output.rfind("key_green eLabel @265,510 230x34: \"Remove timer\""), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
  }
}

// The sample skin's info bar shows the playing channel's reception details and the box's memory
// in use, processor load and network address, from the sample box's own files (its processor
// statistics do not move, so the load reads 1 %).
TEST(Kelvobox, TheInfoBarShowsReceptionDetailsAndTheBoxsStatus) {
  auto run = kelvobox({"--keys", "KEY_CHANNELUP", "--run-for", "2"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto at = run.output.find("-- after 2 s\n");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string after = run.output.substr(at);
  for (const char* line : {"session.CurrentService eLabel @40,164 580x28: \"11778 MHz  V  3/4  27500 Astra 1F (19.2E)\"\n",
                           "session.CurrentService eLabel @660,164 140x28: \"RAM: 45% \"\n",
                           "session.CurrentService eLabel @810,164 140x28: \"CPU:   1%\"\n",
                           "session.CurrentService eLabel @960,164 280x28: \"IP: 192.168.1.10 (DHCP)\"\n"}) {
    EXPECT_NE(after.find(line), std::string::npos) << line << after;
  }
}

// The front display shows the info bar's summary: the playing channel's picon, decoded at the
// widget's size, and its name; a channel without a picon hides the picture.
TEST(Kelvobox, TheFrontDisplayShowsThePlayingChannelsPicon) {
  auto run = kelvobox({"--run-for", "2"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto at = run.output.find("-- after 2 s\n");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string after = run.output.substr(at);
  EXPECT_NE(after.find("front display:\n"
                       "== Screens.SimpleSummary.SimpleSummary [InfoBar_summary] \"\"\n"
                       "   session.CurrentService ePixmap @100,16 200x120: picture 1_0_19_1001_401_1_C00000_0_0_0.png\n"
                       "   session.CurrentService eLabel @0,150 400x60: \"Kelvo One\"\n"),
            std::string::npos)
      << after;

  auto zapped = kelvobox({"--keys", "KEY_CHANNELUP", "--run-for", "1"});
  EXPECT_EQ(zapped.status, 0) << zapped.output;
  const std::string front = zapped.output.substr(zapped.output.find("front display:\n", zapped.output.find("-- after 1 s\n")));
  EXPECT_EQ(front.find("ePixmap"), std::string::npos) << front;
  EXPECT_NE(front.find("== Screens.SimpleSummary.SimpleSummary [InfoBar_summary]"), std::string::npos) << front;
}

}  // namespace

// The sample skin's info bar shows the box's latest updates and the date of the last one,
// titled "New updates!" once the downloads plug-in's stand-in has reported (half a second after
// the session starts); a box without the updates list shows neither.
TEST(Kelvobox, TheInfoBarShowsTheLatestUpdates) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::vector<std::string> args = {"--root", root.path().string(), "--keys", "KEY_INFO KEY_EXIT", "--run-for", "1"};
  auto run = kelvobox(args);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string last = run.output.substr(run.output.rfind("== Screens.InfoBar.InfoBar"));
  EXPECT_NE(last.find("   session.newsfeedsrc eLabel @40,196 860x28: \"New updates!: [15-12-2026] Kelvo Guide: search by "
                      "title in every bouquet \u2022 Home menu: (HD) icons for the new sections    [02-12-2026] Channel "
                      "list: the number of each channel...\"\n"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("   session.newsfeedsrc eLabel @900,196 340x28: \"New updates!: 15/12/2026 18:30\"\n"), std::string::npos)
      << last;

  std::filesystem::remove(root.path() / "etc/lastupdates.txt");
  auto none = kelvobox(args);
  EXPECT_EQ(none.status, 0) << none.output;
  const std::string bar = none.output.substr(none.output.rfind("== Screens.InfoBar.InfoBar"));
  EXPECT_NE(bar.find("   session.newsfeedsrc eLabel @40,196 860x28: \"\"\n"), std::string::npos) << bar;
  EXPECT_NE(bar.find("   session.newsfeedsrc eLabel @900,196 340x28: \"\"\n"), std::string::npos) << bar;
}

// Every name of the suite's modules that other parties reach (tests/sim/published_names.tsv) is
// there on the booted sample box: a probe plug-in reaches each one at session start, as another
// party's code would, so a name that goes fails here. The probe's own control name must come out
// missing, and it must have checked every row.
TEST(Kelvobox, EveryPublishedNameIsReachable) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::string sim = std::string(KELVO_SOURCE_DIR) + "/tests/sim/";
  const std::string probe = "usr/lib/enigma2/python/Plugins/Extensions/NamesProbe/";
  const std::string table = readFile(sim + "published_names.tsv");
  writeFile(root.path(), probe + "plugin.py", readFile(sim + "names_probe.py"));
  writeFile(root.path(), probe + "published_names.tsv", table);
  auto run = kelvobox({"--root", root.path().string(), "--run-for", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string result = readFile(root.path() / probe / "names_result.txt");
  std::size_t rows = 0;
  for (std::size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1) {
    if (end > at && table[at] != '#') ++rows;
  }
  ASSERT_GT(rows, 900u);
  const std::string control = "missing\tPlugins.Extensions.kelvoMenu.plugin\t\tno_such_published_name\tnot on the module\n";
  EXPECT_EQ(result, control + "checked " + std::to_string(rows + 1) + "\n") << run.output;
}
