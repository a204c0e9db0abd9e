// The home menu's files and the series timers on the sample box, across runs that end badly: a
// home-menu file cut short, a series run cut off before its definitions file was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "boxtest.hpp"
#include "e2/base/files.hpp"
#include "kelvobox_run.hpp"

namespace {

using kelvo::test::kelvobox;
using kelvo::test::readFile;
using kelvo::test::startAt;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

const std::string kMenuFolder = "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/";

// The sample box's home-menu file cut short inside its third entry (its submenu's actions cut
// off), in a fresh copy of the sample box.
std::string layCutMenu(const std::filesystem::path& root) {
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root, std::filesystem::copy_options::recursive);
  const std::string shipped = readFile(std::filesystem::path(KELVO_STAGE_DIR) / kMenuFolder / "homemenu.xml");
  const auto third = shipped.find("\t\t<content>\n\t\t\t<texto>Plugins</texto>");
  const auto actions = shipped.find("<submenuacciones>", third);
  EXPECT_NE(actions, std::string::npos);
  const std::string cut = shipped.substr(0, actions + 4);
  writeFile(root, kMenuFolder + "homemenu.xml", cut);
  return cut;
}

// A home-menu file cut short in its third entry: the menu shows the two entries before it and the
// log says the file is damaged; the editor's save (Setup, Edit menu, OK) keeps the cut text beside
// the file before it writes the menu whole.
TEST(KelvoboxMenu, AHomeMenuCutShortIsReportedAndKeptBeforeTheEditorSaves) {
  TempDir root;
  const std::string cut = layCutMenu(root.path());
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK KEY_UP KEY_OK KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\"1/2\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[editaLista]"), std::string::npos) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  EXPECT_NE(log.find("homemenu.xml' is damaged: its last entry, from line 21, column 2, is cut short"), std::string::npos)
      << log;
  EXPECT_EQ(readFile(root.path() / (kMenuFolder + "homemenu.xml_damaged")), cut);
  const std::string saved = readFile(root.path() / (kMenuFolder + "homemenu.xml"));
  EXPECT_TRUE(saved.ends_with("\t</homemenu>\n</xml>\n")) << saved;
  EXPECT_NE(saved.find("<texto>Main menu</texto>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<texto>Plugins</texto>"), std::string::npos) << saved;
}

// When the cut text cannot be kept (every name it may take is taken), the editor's OK says so on
// screen, writes nothing and stays open.
TEST(KelvoboxMenu, TheEditorSaysWhenTheMenuCannotBeKeptAside) {
  TempDir root;
  const std::string cut = layCutMenu(root.path());
  for (int n = 0; n < e2::kKeptNamesMax; ++n) {
    std::filesystem::create_directories(root.path() / (kMenuFolder + "homemenu.xml_damaged" + (n ? "." + std::to_string(n) : "")));
  }
  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK KEY_UP KEY_OK KEY_OK KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto save = run.output.find("-- KEY_OK", run.output.find("[editaLista]"));
  ASSERT_NE(save, std::string::npos) << run.output;
  const auto closed = run.output.find("-- KEY_OK", save + 1);
  const std::string shown = run.output.substr(save, closed - save);
  EXPECT_NE(shown.find("[MessageBox] \"Error\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("The home menu could not be saved: cannot keep "), std::string::npos) << shown;
  EXPECT_NE(shown.find("homemenu.xml_damaged to homemenu.xml_damaged.9 are all taken"), std::string::npos) << shown;
  // Its OK closes the message; the editor is still there, and the file as it was.
  EXPECT_NE(run.output.find("[editaLista]", closed), std::string::npos) << run.output.substr(closed);
  EXPECT_EQ(readFile(root.path() / (kMenuFolder + "homemenu.xml")), cut);
}

// The record timers of a timers.xml text, each (service, begin, name) with how often it is there.
std::map<std::string, int> timersOf(const std::string& text) {
  std::map<std::string, int> out;
  const std::regex timer("<timer begin=\"(\\d+)\"[^>]* serviceref=\"([^\"]*)\"[^>]* name=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), timer); it != std::sregex_iterator(); ++it) {
    ++out[(*it)[2].str() + " " + (*it)[1].str() + " " + (*it)[3].str()];
  }
  return out;
}

// The series run of a night sets its timers, which the box keeps at once; the definitions file
// gets their entries at the end of the search. A run cut off in between leaves the timers and the
// file as it was: the next night's run sets no timer twice.
TEST(KelvoboxMenu, TheSeriesRunAfterACutSetsNoTimerTwice) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::string definitions = readFile(root.path() / "etc/enigma2/vyx_autotimers.xml");
  const std::vector<std::string> night{"--root", root.path().string(), "--start-at", startAt(2, 50).text, "--run-for",
                                       "10800"};
  auto first = kelvobox(night);
  ASSERT_EQ(first.status, 0) << first.output;
  const auto timers = timersOf(readFile(root.path() / "etc/enigma2/timers.xml"));
  ASSERT_NE(readFile(root.path() / "etc/enigma2/vyx_autotimers.xml").find("<entry>"), std::string::npos);
  int series = 0;
  for (const auto& [timer, count] : timers) series += timer.find(" City Detectives") != std::string::npos ? count : 0;
  ASSERT_GT(series, 0) << readFile(root.path() / "etc/enigma2/timers.xml");

  writeFile(root.path(), "etc/enigma2/vyx_autotimers.xml", definitions);
  auto again = kelvobox(night);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(timersOf(readFile(root.path() / "etc/enigma2/timers.xml")), timers);
  EXPECT_NE(readFile(root.path() / "etc/enigma2/vyx_autotimers.xml").find("<entry>"), std::string::npos);
  EXPECT_NE(readFile(root.path() / "home/root/logs/vyxTimerEntry.log").find("Timer already set on the box"),
            std::string::npos);
}

// A night on a box whose timers file is a folder: the box cannot keep the timers, so the series
// counts no episode as set, and the night after the file is put back sets what a plain night sets.
TEST(KelvoboxMenu, TheSeriesRunOnABoxThatCannotKeepItsTimersCountsNoEpisodeAsSet) {
  const auto night = [](const TempDir& root) {
    return std::vector<std::string>{"--root", root.path().string(), "--start-at", startAt(2, 50).text, "--run-for",
                                    "10800"};
  };
  TempDir plain, faulty;
  for (const TempDir* root : {&plain, &faulty}) {
    std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root->path(), std::filesystem::copy_options::recursive);
  }
  ASSERT_EQ(kelvobox(night(plain)).status, 0);
  const auto timers = timersOf(readFile(plain.path() / "etc/enigma2/timers.xml"));
  ASSERT_FALSE(timers.empty());

  const auto file = faulty.path() / "etc/enigma2/timers.xml";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  auto cannotKeep = kelvobox(night(faulty));
  EXPECT_EQ(cannotKeep.status, 0) << cannotKeep.output;
  EXPECT_EQ(readFile(faulty.path() / "etc/enigma2/vyx_autotimers.xml").find("<entry>"), std::string::npos);
  EXPECT_NE(readFile(faulty.path() / "home/root/logs/vyxTimerEntry.log").find("the box cannot keep its timers"),
            std::string::npos);

  std::filesystem::remove(file);
  std::filesystem::copy_file(std::string(KELVO_SOURCE_DIR) + "/box/etc/enigma2/timers.xml", file);
  ASSERT_EQ(kelvobox(night(faulty)).status, 0);
  EXPECT_EQ(timersOf(readFile(file)), timers);
}

}  // namespace
