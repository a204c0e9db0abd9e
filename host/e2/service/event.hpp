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
  // A DVB content classification: two nibbles of the content kind, two of the broadcaster's own.
  struct Genre {
    int level1 = 0;  // 0x1 movie/drama, 0x2 news, 0x3 show, 0x4 sports, 0x5 children, ...
    int level2 = 0;
    int user1 = 0;
    int user2 = 0;
    friend bool operator==(const Genre&, const Genre&) = default;
  };
  // A component of the programme (video, audio, subtitles), as a DVB component descriptor says.
  struct Component {
    int streamContent = 0;  // 1 video, 2 audio, 3 subtitles/teletext, 5 H.264 video, ...
    int componentType = 0;
    int componentTag = 0;
    std::string language;  // ISO 639-2 code when known
    std::string text;
  };

  int id = 0;  // 16 bits, as DVB's event_id
  std::time_t begin = 0;
  int duration = 0;  // seconds
  std::string name;
  std::string shortDescription;
  std::string extendedDescription;
  std::vector<Rating> parentalRatings;
  std::vector<Genre> genres;
  std::vector<Component> components;

  std::time_t end() const { return begin + duration; }
  // The begin as the guide shows it: "%d.%m, %H:%M" in local time.
  std::string beginTimeString() const;
  // DVB's running status at the given time: 4 (running) from begin to end, else 1 (not running).
  int runningStatus(std::time_t now) const { return begin <= now && now < end() ? 4 : 1; }
};

}  // namespace e2
