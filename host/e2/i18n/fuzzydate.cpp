/*
 * Turns a moment into a date text and a clock text by comparing local calendar days rather than
 * elapsed seconds. The nearest days get words, the rest of a week a weekday, anything further a
 * date.
 */
#include "e2/i18n/fuzzydate.hpp"

#include "e2/base/clock.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/time.hpp"

namespace e2::i18n {

namespace {

// Days since the epoch of a local date.
long dayNumber(const std::tm& t) {
  // At local noon the clock time plays no part: 23:50 and 00:10 the next day are one day apart.
  std::tm day{};
  day.tm_year = t.tm_year;
  day.tm_mon = t.tm_mon;
  day.tm_mday = t.tm_mday;
  day.tm_hour = 12;
  // Lets mktime work out whether summer time applies on that date.
  day.tm_isdst = -1;
  return static_cast<long>(std::mktime(&day) / 86400);
}

}  // namespace

FuzzyDate fuzzyTime(std::time_t t, bool inPast, std::time_t now) {
  const std::tm when = Clock::localTime(t);
  const std::tm today = Clock::localTime(now);
  const long days = dayNumber(when) - dayNumber(today);
  FuzzyDate out;
  out.time = text::strftime("%H:%M", when);
  if (days == 0) {
    out.date = gettext("Today");
  } else if (days == 1) {
    out.date = gettext("Tomorrow");
  } else if (days == -1) {
    out.date = gettext("Yesterday");
  } else if (inPast ? (days < 0 && days > -7) : (days > 0 && days < 7)) {
    // Stops at six days, since the seventh would repeat today's weekday name.
    out.date = gettext(text::strftime("%a", when));
  } else if (when.tm_year == today.tm_year) {
    out.date = text::strftime("%d ", when) + gettext(text::strftime("%b", when));
  } else {
    out.date = text::strftime("%d.%m.%Y", when);
  }
  return out;
}

}  // namespace e2::i18n
