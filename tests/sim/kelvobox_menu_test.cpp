// The series timers on the sample box, across runs that end badly: a series run cut off before
// its definitions file was written.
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

}  // namespace
