#pragma once
// The guide's date and duration texts: the long date of a day-separator row, the short date,
// the duration or time left of an event row, the day key of the fill and the "today" and
// "tomorrow" tests. Plain functions of a broken-down local time (or of seconds), with the
// translation passed in, so that tests call them without an interpreter.
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::guidelet {

// How a text function translates a message id: the guide package's `_` in the module, the
// catalogue lookup (or nothing) where no interpreter runs.
using Translator = std::function<std::string(std::string_view)>;

// The broken-down time of the nine fields of a Python time tuple (year, month 1-12, day of the
// month, hour, minute, second, weekday counted from Monday = 0, day of the year counted from 1,
// daylight-saving flag), checked and adjusted as Python's time.strftime does: a year below
// INT_MIN + 1900 raises e2::text::OverflowError("year out of range"); month 0, day 0 and day of
// the year 0 stand for the first one; the weekday is taken modulo 7 (a negative one other than
// -1 is out of range); the daylight-saving flag is brought into -1..1. A field out of range
// raises e2::text::ValueError with Python's text: "month out of range" (above 12 or below 0),
// "day of month out of range" (above 31 or below 0), "hour out of range" (0-23), "minute out of
// range" (0-59), "seconds out of range" (0-61), "day of week out of range", "day of year out of
// range" (above 366 or below 0), checked in this order.
std::tm tupleTime(const std::array<int, 9>& fields);

// The default separator of the long date: " " + tr("of") + " ".
std::string longDateSeparator(const Translator& tr);
// "Sunday, 13 of December of 2026": the weekday and the month translated and capitalised, the
// day with two digits, `separator` between day, month and year. Only the date counts, not the
// time.
std::string longDate(const std::tm& t, const Translator& tr, std::string_view separator);
// "Wed. 16": the translated weekday without the accents of á é í ó ú, cut to three characters
// and capitalised, then ". " and the day with two digits.
std::string shortDate(const std::tm& t, const Translator& tr);

// The length of an event as a row shows it: "45 s" up to a minute, "12 min" under an hour,
// "1h 30m" up to nine hours (the minutes left out when they are 0), "10h" above nine hours,
// ">24h" above a day. With `sign` the text starts with "+" (a running event's time left),
// except ">24h". Fractions of seconds are cut, as the whole units are.
std::string durationText(double seconds, bool sign = false);

// The day key of an event's local begin: "%2d.%02d" of the day of the month and the month.
std::string dayKey(const std::tm& t);
// Whether two broken-down times fall on the same calendar day, and whether `day` is the
// calendar day after `today` (across months, years and daylight-saving changes alike: the
// calendar is counted, not 24 hours of seconds).
bool sameDay(const std::tm& a, const std::tm& b);
bool isDayAfter(const std::tm& today, const std::tm& day);

}  // namespace kelvo::guidelet
