/*
 * Turns a broken-down local time, or a number of seconds, into the texts the guide shows, and
 * checks and converts Python time tuples. tupleTime shifts Python's counting (months and days of
 * the year from 1, Monday as 0) to that of std::tm, which the other functions then read without
 * checking it again. The date texts take English or locale names from strftime and pass them
 * through the caller's translator. The day tests compare calendar fields or counted days, not
 * seconds, and nothing is kept between calls.
 */
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "e2/text/errors.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::guidelet {

namespace {

// The whole part of a number, cut toward zero, as "%d" shows a float.
std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

// The days from 1970-01-01 to a day of the proleptic Gregorian calendar, for every year a
// std::tm can hold (month and day as localtime gives them: 0-11 and 1-31).
long long civilDay(const std::tm& t) {
  long long y = static_cast<long long>(t.tm_year) + 1900;
  const long long m = t.tm_mon + 1;
  // January and February count to the year before, so that a leap day falls at the end of its year
  // and one formula fits the month lengths from March on.
  y -= m <= 2;
  // Rounds down for negative years too: year -1 gives era -1, where plain C++ division would give
  // 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so the result is 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::tm tupleTime(const std::array<int, 9>& fields) {
  const auto [year, month, mday, hour, minute, second, weekday, yday, isdst] = fields;
  // Must come before the subtraction of 1900 below, which would overflow an int for such a year.
  if (year < INT_MIN + 1900) throw e2::text::OverflowError("year out of range");
  // Counted in long long: the shifts of Python's own conversion cannot overflow here.
  const long long mon = static_cast<long long>(month) - 1;
  // Monday 0 becomes 1 and Sunday 6 becomes 0; -1 also gives 0, while -2 leaves -1 and is refused
  // below.
  const long long wday = (static_cast<long long>(weekday) + 1) % 7;
  const long long yd = static_cast<long long>(yday) - 1;
  std::tm t{};
  t.tm_year = year - 1900;
  if (mon < -1 || mon > 11) throw e2::text::ValueError("month out of range");
  t.tm_mon = mon == -1 ? 0 : static_cast<int>(mon);
  if (mday < 0 || mday > 31) throw e2::text::ValueError("day of month out of range");
  t.tm_mday = mday == 0 ? 1 : mday;
  if (hour < 0 || hour > 23) throw e2::text::ValueError("hour out of range");
  t.tm_hour = hour;
  if (minute < 0 || minute > 59) throw e2::text::ValueError("minute out of range");
  t.tm_min = minute;
  if (second < 0 || second > 61) throw e2::text::ValueError("seconds out of range");
  t.tm_sec = second;
  // Python adds 1 in a C int: the largest weekday wraps to a negative one, out of range.
  if (wday < 0 || weekday == INT_MAX) throw e2::text::ValueError("day of week out of range");
  t.tm_wday = static_cast<int>(wday);
  if (yd < -1 || yd > 365) throw e2::text::ValueError("day of year out of range");
  t.tm_yday = yd == -1 ? 0 : static_cast<int>(yd);
  t.tm_isdst = std::clamp(isdst, -1, 1);
  return t;
}

std::string longDateSeparator(const Translator& tr) { return " " + tr("of") + " "; }

std::string longDate(const std::tm& t, const Translator& tr, std::string_view separator) {
  const std::string weekday = e2::text::capitalize(tr(e2::text::strftime("%A", t)));
  const std::string month = e2::text::capitalize(tr(e2::text::strftime("%B", t)));
  std::string out = weekday;
  out += ", ";
  out += e2::text::strftime("%d", t);
  out += separator;
  out += month;
  out += separator;
  out += e2::text::strftime("%Y", t);
  return out;
}

std::string shortDate(const std::tm& t, const Translator& tr) {
  std::string weekday = tr(e2::text::strftime("%A", t));
  // Only these five lower-case letters are replaced, before the cut: "miércoles" gives "mie" and
  // then "Mie".
  for (auto [accented, plain] : {std::pair{"\u00e1", "a"}, {"\u00e9", "e"}, {"\u00ed", "i"}, {"\u00f3", "o"},
                                 {"\u00fa", "u"}}) {
    weekday = e2::text::replace(weekday, accented, plain);
  }
  return e2::text::capitalize(e2::text::slice(weekday, 0, 3)) + ". " + e2::text::strftime("%d", t);
}

std::string durationText(double seconds, bool sign) {
  const std::string p = sign ? "+" : "";
  if (seconds <= 60) return p + whole(seconds) + " s";
  if (seconds / 60 < 60) return p + whole(seconds / 60) + " min";
  // Exactly 86400 seconds are not above 24 hours and show as "24h".
  if (seconds / 3600 > 24) return ">24h";
  const std::string hours = p + whole(seconds / 3600) + "h";
  if (seconds / 3600 > 9) return hours;
  // 5400 seconds leave 1800, so " 30m"; 3630 leave 30, which is cut to " 0m" and dropped on the
  // next line.
  const std::string minutes = " " + whole(e2::text::pyMod(seconds, 3600.0) / 60) + "m";
  return minutes == " 0m" ? hours : hours + minutes;
}

std::string dayKey(const std::tm& t) { return e2::text::pyformat("%2d.%02d", t.tm_mday, t.tm_mon + 1); }

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

bool isDayAfter(const std::tm& today, const std::tm& day) {
  // 31 December 2026 and 1 January 2027 have day numbers one apart, though every field differs.
  return civilDay(today) + 1 == civilDay(day);
}

}  // namespace kelvo::guidelet
