#include "Plugins/Extensions/kelvoMenu/datedlog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "boxtest.hpp"
#include "e2/text/number.hpp"
#include "e2/text/time.hpp"

namespace {

using kelvo::DatedLog;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

constexpr std::time_t kNewYear = 1767225600;  // 2026-01-01 00:00:00 UTC, 01:00 in Central Europe

class DatedLogTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    clock().setWall(kNewYear);
  }
  std::filesystem::path file() const { return box("/home/root/logs/vyxTimerEntry.log"); }
  std::string content() const { return kelvo::test::readFile(file()); }
  // The clock at `seconds` after the new year plus `millis`.
  void at(long long seconds, int millis = 0) {
    clock().setWall(kNewYear + seconds);
    clock().advanceMillis(millis);
  }
  DatedLog log{"/home/root/logs/vyxTimerEntry.log"};
};

TEST_F(DatedLogTest, EmptyTextLeavesTheFileSystemAlone) {
  std::filesystem::remove(box("/home/root/logs"));
  for (bool runStart : {false, true}) log.write("", runStart);
  EXPECT_FALSE(std::filesystem::exists(box("/home/root/logs")));

  writeBoxFile("/home/root/logs/vyxTimerEntry.log", "1.0\n");  // very old
  log.write("", true);
  EXPECT_EQ(content(), "1.0\n");
}

TEST_F(DatedLogTest, FirstWriteCreatesTheFileWithItsTimeWhetherOrNotARunStarts) {
  for (bool runStart : {false, true}) {
    SCOPED_TRACE(runStart);
    std::filesystem::remove(file());
    at(0, 500);
    log.write("Searching series", runStart);
    at(61);
    log.write("Done");
    EXPECT_EQ(content(), "1767225600.5\n01/01/26 01:00:00 Searching series\n01/01/26 01:01:01 Done\n");
  }
}

TEST_F(DatedLogTest, ARunStartsANewFileOnlyWhenTheOldOneIsMoreThanFourDaysOld) {
  struct Case {
    const char* firstLine;
    long long nowSeconds;  // after the new year
    int nowMillis;
    bool rotates;
  };
  const Case cases[] = {
      {"1767225600.0", 345600, 0, false},    // exactly four days: kept
      {"1767225600.0", 345601, 0, true},     // one second more: a new file
      {"1767225600.5", 345601, 400, false},  // 345600.9 s: the fraction does not count
      {"1767225600", 345601, 0, true},       // a whole number is a time too
      {" 1767225600.0 ", 345601, 0, true},   // as Python's float() reads it
      {"1767225600.0\r", 345601, 0, true},
      {"1.7672256e9", 345601, 0, true},
      {"-1e300", 0, 0, true},
      {"1767571201.0", 0, 0, false},  // in the future
      {"Log started", 999999, 0, false},
      {"", 999999, 0, false},
      {"nan", 999999, 0, false},
      {"-inf", 999999, 0, false},
      {"17672256OO", 999999, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    const std::string old = std::string(c.firstLine) + "\n01/01/26 01:00:00 Searching series\n";
    writeBoxFile("/home/root/logs/vyxTimerEntry.log", old);
    at(c.nowSeconds, c.nowMillis);
    const std::string stamp = e2::text::strftime("%d/%m/%y %H:%M:%S ", clock().localTime());
    log.write("Next run", true);
    if (c.rotates) {
      EXPECT_EQ(content(), e2::text::repr(clock().time()) + "\n" + stamp + "Delete old log\n" + stamp + "Next run\n");
    } else {
      EXPECT_EQ(content(), old + stamp + "Next run\n");
    }
  }
}

// While a run holds the file open, each line is in the file as soon as it is written (a run that
// is killed loses none), a run's start still starts an old file anew, and holds nest.
TEST_F(DatedLogTest, HeldLinesAreInTheFileAsTheyAreWritten) {
  writeBoxFile("/home/root/logs/vyxTimerEntry.log", "1.0\n");  // very old
  std::string expected = "1767225600.0\n01/01/26 01:00:00 Delete old log\n01/01/26 01:00:00 Init Start\n";
  const DatedLog::Hold held(log);
  log.write("Init Start", true);
  EXPECT_EQ(content(), expected);
  for (int n = 0; n < 3; ++n) {
    const DatedLog::Hold nested(log);
    at(n);
    log.write("Event found. " + std::to_string(n));
    expected += "01/01/26 01:00:0" + std::to_string(n) + " Event found. " + std::to_string(n) + "\n";
    EXPECT_EQ(content(), expected);
  }
  log.write("Init End");
  EXPECT_EQ(content(), expected + "01/01/26 01:00:02 Init End\n");
}

TEST_F(DatedLogTest, AnOldFileIsKeptWhenNoRunStarts) {
  writeBoxFile("/home/root/logs/vyxTimerEntry.log", "1767225600.0\n");
  at(30 * 86400);
  log.write("Timer added");
  EXPECT_EQ(content(), "1767225600.0\n31/01/26 01:00:00 Timer added\n");
}

TEST_F(DatedLogTest, AMissingFolderIsMade) {
  std::filesystem::remove_all(box("/home/root"));
  log.write("Searching series", true);
  EXPECT_EQ(content(), "1767225600.0\n01/01/26 01:00:00 Searching series\n");
}

TEST_F(DatedLogTest, ALineThatCannotBeWrittenIsDroppedWithAWarning) {
  std::filesystem::create_directories(file());  // a folder where the file goes
  for (bool runStart : {false, true}) {
    SCOPED_TRACE(runStart);
    e2::log::forgetRepeats();
    LogCapture captured;
    EXPECT_NO_THROW(log.write("Timer added", runStart));
    EXPECT_TRUE(captured.contains("cannot write to the log")) << testing::PrintToString(captured.lines);
    EXPECT_TRUE(captured.contains("Timer added"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

// A log kept on a disk behind the owner's link (to spare the flash) is written there, and begun
// anew there, the link left as it is; a link someone else may have placed (into a sticky /tmp) is
// neither followed nor removed, and a FIFO is never waited on.
TEST_F(DatedLogTest, OnlyTheOwnersLinkIsFollowedAndAFifoNeverWaitedOn) {
  std::filesystem::create_directories(box("/media/hdd"));
  std::filesystem::permissions(box("/media/hdd"), static_cast<std::filesystem::perms>(0755));
  const auto onDisk = writeBoxFile("/media/hdd/vyxTimerEntry.log", "1767225600.0\n");
  std::filesystem::create_symlink(onDisk, file());
  log.write("Searching series", true);
  EXPECT_EQ(kelvo::test::readFile(onDisk), "1767225600.0\n01/01/26 01:00:00 Searching series\n");
  at(5 * 86400);
  log.write("Searching series", true);
  EXPECT_EQ(kelvo::test::readFile(onDisk),
            "1767657600.0\n06/01/26 01:00:00 Delete old log\n06/01/26 01:00:00 Searching series\n");
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  std::filesystem::remove(file());

  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  const auto target = writeBoxFile("/tmp/elsewhere.log", "1.0\n");
  std::filesystem::create_symlink(target, file());
  {
    LogCapture captured;
    log.write("Searching series", true);
    EXPECT_TRUE(captured.contains("cannot write to the log"));
  }
  EXPECT_EQ(kelvo::test::readFile(target), "1.0\n");
  EXPECT_TRUE(std::filesystem::is_symlink(file()));

  std::filesystem::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0);
  e2::log::forgetRepeats();
  LogCapture captured;
  log.write("Searching series", true);
  EXPECT_TRUE(captured.contains("cannot write to the log"));
  EXPECT_TRUE(std::filesystem::is_fifo(file()));
}

}  // namespace
