// strftime with English names whatever the locale, and the localtime/gmtime helpers.

#include <gtest/gtest.h>

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "e2/text/time.hpp"

namespace text = e2::text;

namespace {

// Checks e2::text's strftime, localtime and gmtime. The strftime tests build a broken-down time by
// hand with makeTm, format it, and compare the result either with a literal or with what the C
// library yields for the same input in its C locale. The zone and locale tests change state of the
// whole process, so they run in a fixture that saves TZ and the locale first and puts both back
// afterwards. Nothing normalises the hand-built times, which lets a test pass fields that disagree
// or lie out of range.
std::tm makeTm(int year, int mon, int mday, int hour, int min, int sec, int wday, int yday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  // Taken as given, not derived from the date: Sunday is 0, and the day of the year counts from 0,
  // so 5 March 2024 is 31 + 29 + 4 = 64.
  t.tm_wday = wday;
  t.tm_yday = yday;
  return t;
}

TEST(TextTime, StrftimeMatchesPythonInTheCLocale) {
  const std::tm tue = makeTm(2024, 3, 5, 7, 8, 9, 2, 64);
  const std::tm fri = makeTm(1999, 12, 31, 23, 59, 0, 5, 364);
  // A Sunday on 1 January separates the look-alike directives: %U counts weeks from Sunday and
  // gives 01, %W counts from Monday and still gives 00; %w is 0 where %u is 7.
  const std::tm sun = makeTm(2023, 1, 1, 0, 0, 0, 0, 0);
  const std::tm early = makeTm(999, 2, 1, 0, 0, 0, 0, 31);
  struct Case {
    // A reference, so the times above must outlive the table.
    const std::tm& t;
    std::string_view fmt, expected;
  } cases[] = {
      {tue, "%A %B %d %m %y %Y %H %M %S", "Tuesday March 05 03 24 2024 07 08 09"},
      {tue, "%a %b %e %j %w %u %I %p", "Tue Mar  5 065 2 2 07 AM"},
      {tue, "%D|%F|%T|%R|%r|%C|%h", "03/05/24|2024-03-05|07:08:09|07:08|07:08:09 AM|20|Mar"},
      {tue, "%U %W", "09 10"},
      {tue, "%c|%x|%X", "Tue Mar  5 07:08:09 2024|03/05/24|07:08:09"},
      {tue, "%% %q %", "% %q %"},
      {tue, "%k|%l", " 7| 7"},
      {fri, "%A %B %d %m %y %Y %H %M %S", "Friday December 31 12 99 1999 23 59 00"},
      {fri, "%a %b %e %j %w %u %I %p", "Fri Dec 31 365 5 5 11 PM"},
      {fri, "%U %W", "52 52"},
      {fri, "%k|%l", "23|11"},
      {sun, "%A %B %d %m %y %Y %H %M %S", "Sunday January 01 01 23 2023 00 00 00"},
      {sun, "%a %b %e %j %w %u %I %p", "Sun Jan  1 001 0 7 12 AM"},
      {sun, "%r|%C", "12:00:00 AM|20"},
      {sun, "%U %W", "01 00"},
      {sun, "%k|%l", " 0|12"},
      {early, "%C|%Y|%y", "9|999|99"},  // glibc leaves the century and year unpadded
  };
  for (const auto& c : cases) EXPECT_EQ(text::strftime(c.fmt, c.t), c.expected) << c.fmt;
}

// A flag replaces the directive's own padding or case: - drops the padding, _ pads with spaces, 0
// with zeros, ^ raises to capitals and # swaps, which turns AM into am. An unknown directive comes
// out as written, flag included.
TEST(TextTime, StrftimeTakesGlibcFlags) {
  // What Python's time.strftime gives on glibc (skins write "%-H:%M").
  const std::tm tue = makeTm(2024, 3, 5, 7, 4, 9, 2, 64);
  struct Case {
    std::string_view fmt, expected;
  } cases[] = {
      {"%-H:%M", "7:04"}, {"%_H", " 7"},     {"%0e", "05"},      {"%-d.%-m.", "5.3."}, {"%-j", "65"},
      {"%_j", " 65"},     {"%-e", "5"},      {"%0k", "07"},      {"%-S", "9"},         {"%_Y", "2024"},
      {"%^a", "TUE"},     {"%#a", "TUE"},    {"%^B", "MARCH"},   {"%#p", "am"},        {"%^p", "AM"},
      {"%-D", "03/05/24"}, {"%--H", "7"},    {"%^-a", "TUE"},    {"%-%", "%"},         {"%-q", "%-q"},
      {"%-", "%-"},       {"a%_", "a%_"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::strftime(c.fmt, tue), c.expected) << c.fmt;
}

// The C library's own strftime in the C locale, into a buffer big enough for every case below.
std::string libcStrftime(const std::string& fmt, const std::tm& t) {
  // Made once and kept for the whole run. Passing it explicitly keeps the reference output
  // independent of whatever setlocale has set.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char buf[512];
  // The count leaves out the final NUL. It is 0 both for an empty result and for one that does not
  // fit, so a case longer than the buffer would look empty.
  const std::size_t n = ::strftime_l(buf, sizeof buf, fmt.c_str(), &t, c);
  return std::string(buf, n);
}

TEST(TextTime, StrftimeIsTheCLibrarysInTheCLocale) {
  std::tm zoned = makeTm(2024, 3, 5, 17, 4, 9, 2, 64);
  // Set by hand, so %z must come from the struct and not from TZ: 19800 seconds is +0530.
  zoned.tm_gmtoff = 5 * 3600 + 30 * 60;
  zoned.tm_zone = "IST";
  const std::tm yearEnd = makeTm(2027, 1, 1, 0, 0, 0, 5, 0);  // ISO week 53 of 2026
  std::tm west = makeTm(1969, 12, 31, 23, 59, 60, 3, 364);
  west.tm_gmtoff = -(3 * 3600 + 30 * 60);
  west.tm_zone = "NST";
  // Fields far outside their ranges, to pin down what happens to month 17, weekday 9 or hour 99
  // without any normalising.
  std::tm odd = makeTm(-3000, 1, 1, 99, 0, 0, 9, 400);
  odd.tm_mon = 17;
  odd.tm_mday = -4;
  odd.tm_zone = "";
  const std::string directives = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%+qJ:";
  const char* prefixes[] = {"", "-", "_", "0", "^", "#", "^#", "#^", "10", "-10", "_3", "03", "1",
                            "E", "O", "0E", "_O", "^E", "-#", "^3"};
  for (const std::tm* t : std::initializer_list<const std::tm*>{&zoned, &yearEnd, &west, &odd}) {
    for (const char* prefix : prefixes) {
      for (char d : directives) {
        // The brackets make padding visible and keep the result from being empty: prefix _3 with H
        // gives "< 17>" for the first time.
        const std::string fmt = std::string("<%") + prefix + d + ">";
        EXPECT_EQ(text::strftime(fmt, *t), libcStrftime(fmt, *t)) << fmt << " in " << t->tm_year + 1900;
      }
    }
  }
  // The two-digit fields together, as the log lines write them, at the edges of the years.
  for (const int year : {0, 5, 99, 1900, 2026, 9999, 10000, -1}) {
    // The weekday and day of the year do not follow the year here; the formats below do not read
    // them. Year -1 is stored as -1901, where a plain % 100 would be negative.
    const std::tm t = makeTm(year, 12, 31, 23, 59, 60, 0, 365);
    for (const char* fmt : {"%d/%m/%y %H:%M:%S ", "%y%m%d%H%M", "100%% %S", "%H:%M%"}) {
      EXPECT_EQ(text::strftime(fmt, t), libcStrftime(fmt, t)) << fmt << " in " << year;
    }
  }
  // A format that ends in a flag, or in a lone %.
  for (const char* fmt : {"a%", "a%-", "a%_1", "a%E", "%^#"}) {
    EXPECT_EQ(text::strftime(fmt, zoned), libcStrftime(fmt, zoned)) << fmt;
  }
  // As Python: room for 256 times the format, else nothing; a NUL is copied.
  EXPECT_EQ(text::strftime("%2000H", zoned), std::string(1998, '0') + "17");
  // The format has 7 bytes, and 256 * 7 = 1792 is far below the width asked for, so the result is
  // empty and not cut short.
  EXPECT_EQ(text::strftime("%99999H", zoned), "");
  // The explicit length carries the format past its NUL. The expected literal is split because \0
  // followed by 04 would be read as one octal escape.
  EXPECT_EQ(text::strftime(std::string_view("%H\0%M", 5), zoned), std::string("17\0" "04", 5));
}

TEST(TextTime, StrftimeSurvivesOutOfRangeFields) {
  std::tm t = makeTm(2024, 1, 1, 0, 0, 0, 0, 0);
  // One past December, and below one before Sunday: an unchecked index would read outside the name
  // tables.
  t.tm_mon = 12;
  t.tm_wday = -1;
  EXPECT_EQ(text::strftime("%b %B %a %A", t), "? ? ? ?");
}

// Sets TZ (and optionally a non-English locale) for one test, restoring both afterwards.
class TextTimeZone : public testing::Test {
 protected:
  void SetUp() override {
    // Copied, since a later setenv may invalidate the pointer that getenv returns.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    savedLocale_ = std::setlocale(LC_ALL, nullptr);
  }
  void TearDown() override {
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    // Makes the C library reread TZ; without it the test's zone rules could linger into later
    // tests.
    tzset();
    std::setlocale(LC_ALL, savedLocale_.c_str());
  }
  static void useTz(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from TZ set to an empty string; TearDown then
  // unsets it.
  std::optional<std::string> savedTz_;
  std::string savedLocale_;
};

TEST_F(TextTimeZone, LocaltimeFollowsTzAndGmtimeDoesNot) {
  // A POSIX rule, so no zone database is needed. The sign counts westwards, so -1 is one hour
  // ahead of UTC; summer time runs from the last Sunday of March to the last Sunday of October.
  useTz("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::time_t summer = 1719835200;  // 2024-07-01 12:00:00 UTC
  const std::tm local = text::localtime(summer);
  EXPECT_EQ(text::strftime("%Y-%m-%d %H:%M:%S %Z %z", local), "2024-07-01 14:00:00 CEST +0200");
  EXPECT_EQ(local.tm_isdst, 1);
  const std::tm utc = text::gmtime(summer);
  EXPECT_EQ(text::strftime("%Y-%m-%d %H:%M:%S %A %j", utc), "2024-07-01 12:00:00 Monday 183");
  EXPECT_EQ(text::strftime("%H:%M %z", text::localtime(1704110400)), "13:00 +0100");  // 2024-01-01 12:00 UTC
}

TEST_F(TextTimeZone, NamesStayEnglishUnderAnotherLocale) {
  // setlocale returns null and changes nothing when a locale is not installed, so the second is
  // tried only if the first fails. TearDown still runs after a skip.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no non-English locale installed";
  EXPECT_EQ(text::strftime("%A %B %p", makeTm(2024, 3, 5, 17, 0, 0, 2, 64)), "Tuesday March PM");
}

}  // namespace
