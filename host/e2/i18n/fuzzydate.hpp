#pragma once
// Tools.FuzzyDate: a time as a person reads it on the screen, a date part and the time of day.
#include <ctime>
#include <string>

namespace e2::i18n {

struct FuzzyDate {
  std::string date;  // "Today", "Tomorrow", "Yesterday" (translated), a weekday within a week,
                     // "15 Dec" within the year, else "15.12.2027"
  std::string time;  // "20:15"
};

// The texts of `t` (seconds since the epoch, local time) seen from `now`. With inPast, a time
// within the last week gives its weekday (rather than a time within the next week).
FuzzyDate fuzzyTime(std::time_t t, bool inPast, std::time_t now);

}  // namespace e2::i18n
