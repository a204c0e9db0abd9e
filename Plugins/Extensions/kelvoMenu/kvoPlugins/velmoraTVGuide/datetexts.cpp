#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::guidelet {

namespace {

// The whole part of a number, cut toward zero, as "%d" shows a float.
std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

std::chrono::sys_days civilDay(const std::tm& t) {
  using namespace std::chrono;
  return sys_days(year(t.tm_year + 1900) / month(static_cast<unsigned>(t.tm_mon + 1)) /
                  day(static_cast<unsigned>(t.tm_mday)));
}

}  // namespace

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
  if (seconds / 3600 > 24) return ">24h";
  const std::string hours = p + whole(seconds / 3600) + "h";
  if (seconds / 3600 > 9) return hours;
  const std::string minutes = " " + whole(e2::text::pyMod(seconds, 3600.0) / 60) + "m";
  return minutes == " 0m" ? hours : hours + minutes;
}

std::string dayKey(const std::tm& t) { return e2::text::pyformat("%2d.%02d", t.tm_mday, t.tm_mon + 1); }

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

bool isDayAfter(const std::tm& today, const std::tm& day) {
  return civilDay(today) + std::chrono::days(1) == civilDay(day);
}

}  // namespace kelvo::guidelet
