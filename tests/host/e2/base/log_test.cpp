// The host's log: outside text quoted (cut, escaped), lines made printable before any sink, and
// warnings that repeat for one cause collapsed into one line and a count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/log.hpp"

namespace {

using kelvo::test::LogCapture;

TEST(Log, QuoteCutsAndEscapesOutsideText) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string quoted;
  };
  const std::vector<Case> cases{
      {"plain text, 'quotes' and \\ stay", 200, "'plain text, 'quotes' and \\ stay'"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xba", 200, "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xba'"},
      {"", 200, "''"},
      // C0 (a terminal's escape sequence, a line break), DEL and C1
      {"red\x1b[31m\nline\x7f\xc2\x9b", 200, "'red\\x1b[31m\\x0aline\\x7f\\x9b'"},
      // bytes that are not UTF-8: a stray continuation, a sequence cut short, an overlong form
      {std::string("a\x80") + "b\xe2\x82" + "c\xc0\xaf", 200, "'a\\x80b\\xe2\\x82c\\xc0\\xaf'"},
      // the cut: counted in bytes of the text left out, never inside a character or an escape
      {std::string(300, 'a'), 200, "'" + std::string(200, 'a') + "'\u2026(+100 bytes)"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "'\xc3\xa9\xc3\xa9'\u2026(+2 bytes)"},
      {"ab\x1b\x1b", 5, "'ab'\u2026(+2 bytes)"},
      {"abcde", 5, "'abcde'"},
  };
  for (const auto& c : cases) EXPECT_EQ(e2::log::quote(c.text, c.max), c.quoted) << c.quoted;

  // A multi-line text keeps its lines and tabs, nothing else.
  EXPECT_EQ(e2::log::printable("Traceback:\n\tline\x1b]0;x\x07\r\n", 200), "Traceback:\n\tline\\x1b]0;x\\x07\\x0d\n");
}

TEST(Log, EverySinkGetsPrintableBoundedLines) {
  LogCapture log;
  e2::log::warning("raw {}", std::string("\x1b[2J\xff") + std::string(e2::log::kMaxLine, 'x'));
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string& line = log.lines[0];
  EXPECT_TRUE(line.starts_with("raw \\x1b[2J\\xff")) << line.substr(0, 40);
  EXPECT_LE(line.size(), e2::log::kMaxLine + 32);
  EXPECT_TRUE(line.ends_with("bytes)"));
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

TEST(Log, RepeatsGiveOneLinePerCauseAndACount) {
  LogCapture log;
  {
    e2::log::Repeats repeats(e2::log::Level::Warning, "file 'f'", 3);
    for (int i = 0; i < 10000; ++i) repeats.log("same", "bad line {}", i);
    for (const char* cause : {"b", "c", "d", "e"}) repeats.log(cause, "bad {}", cause);
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"bad line 0", "bad b", "bad c",
                                      "file 'f': 9999 repeats of the lines above and 2 further lines not logged"}));

  // Once a run: a cause comes back after the run ends, and the report counts what was held back.
  log.lines.clear();
  e2::log::forgetRepeats();
  for (int i = 0; i < 3; ++i) e2::log::once(e2::log::Level::Warning, "cause", "told {}", i);
  e2::log::once(e2::log::Level::Warning, "a line that is its own cause");
  e2::log::once(e2::log::Level::Warning, "a line that is its own cause");
  e2::log::reportRepeats();
  e2::log::reportRepeats();  // nothing more to tell
  e2::log::once(e2::log::Level::Warning, "cause", "told again");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"told 0", "a line that is its own cause",
                                                 "this run: 3 repeats of the lines above not logged", "told again"}));
  e2::log::forgetRepeats();
}

// The run's report is a warning: of the lines said once it counts those of a warning's level and
// above, repeated or past the most causes. A debug or info line that every save meets (a file
// system that keeps no modes) is no matter for it.
TEST(Log, TheRunsReportCountsOnlyWarningsAndErrors) {
  using e2::log::Level;
  LogCapture log;
  e2::log::forgetRepeats();
  for (int i = 0; i < 2; ++i) {
    for (const Level level : {Level::Debug, Level::Info, Level::Warning, Level::Error}) {
      e2::log::once(level, "cause " + std::string(e2::log::levelName(level)), "said at {}", e2::log::levelName(level));
    }
  }
  for (int i = 0; log.lines.size() < 1000; ++i) e2::log::once(Level::Debug, "more " + std::to_string(i));
  for (const Level level : {Level::Debug, Level::Info, Level::Warning}) e2::log::once(level, "past the most causes");
  e2::log::reportRepeats();
  ASSERT_EQ(log.lines.size(), 1001u);
  EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + 4),
            (std::vector<std::string>{"said at debug", "said at info", "said at warning", "said at error"}));
  EXPECT_EQ(log.lines.back(), "this run: 2 repeats of the lines above and 1 further lines not logged");
  e2::log::forgetRepeats();
}

}  // namespace
