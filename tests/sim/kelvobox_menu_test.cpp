// The home menu's files and the series timers on the sample box, across runs that end badly: a
// home-menu file cut short, a series run cut off before its definitions file was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "boxtest.hpp"
#include "kelvobox_run.hpp"

namespace {

using kelvo::test::kelvobox;
using kelvo::test::readFile;
using kelvo::test::startAt;
using kelvo::test::TempDir;
using kelvo::test::writeFile;

const std::string kMenuFolder = "usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/";

// A home-menu file cut short after its second entry: the menu shows the two entries before the cut
// and the log says the file is unreadable; the editor's save (Setup, Edit menu, OK) keeps the
// cut text beside the file before it writes the menu whole.
TEST(KelvoboxMenu, AHomeMenuCutShortIsReportedAndKeptBeforeTheEditorSaves) {
  TempDir root;
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root.path(), std::filesystem::copy_options::recursive);
  const std::string shipped = readFile(std::filesystem::path(KELVO_STAGE_DIR) / kMenuFolder / "homemenu.xml");
  const auto third = shipped.find("\t\t<content>\n\t\t\t<texto>Plugins</texto>");
  ASSERT_NE(third, std::string::npos);
  const std::string cut = shipped.substr(0, third);
  writeFile(root.path(), kMenuFolder + "homemenu.xml", cut);

  auto run = kelvobox({"--root", root.path().string(), "--keys", "KEY_MENU KEY_OK KEY_UP KEY_OK KEY_OK"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\"1/2\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[editaLista]"), std::string::npos) << run.output;
  const std::string log = readFile(root.path() / "tmp/enigma2.log");
  EXPECT_NE(log.find("homemenu.xml' unreadable: no </homemenu> after its last entry"), std::string::npos) << log;
  EXPECT_EQ(readFile(root.path() / (kMenuFolder + "homemenu.xml_damaged")), cut);
  const std::string saved = readFile(root.path() / (kMenuFolder + "homemenu.xml"));
  EXPECT_TRUE(saved.ends_with("\t</homemenu>\n</xml>\n")) << saved;
  EXPECT_NE(saved.find("<texto>Main menu</texto>"), std::string::npos) << saved;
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
