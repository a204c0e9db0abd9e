#pragma once
// An EPG event: one programme of a service, as the programme guide and the event view show it.
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace e2 {

struct EpgEvent {
  struct Rating {
    std::string country;  // ISO 3166 code, e.g. "DEU"
    int rating = 0;       // minimum age minus three, as broadcast (0: none)
  };

  int id = 0;
  std::time_t begin = 0;
  int duration = 0;  // seconds
  std::string name;
  std::string shortDescription;
  std::string extendedDescription;
  std::vector<Rating> parentalRatings;

  std::time_t end() const { return begin + duration; }
  // The begin as the guide shows it: "%d.%m, %H:%M" in local time.
  std::string beginTimeString() const;
};

}  // namespace e2
