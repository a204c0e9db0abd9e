#pragma once
// Season and episode numbers out of the free texts of an EPG event, as Spanish-language guides
// mark them: "(T4)" in the title or "T4 " in the descriptions for the season; "\"Episodio 12 "
// (or between double or single quotes) or "Ep.12 " for the episode.
#include <string_view>

namespace kelvo::taskwarden {

struct SeasonEpisode {
  long long season = 1;   // 1 when no season is found
  long long episode = 0;  // 0 when no episode is found
  bool operator==(const SeasonEpisode&) const = default;
};

// `name` is the event's title, `description` its short description, one blank and its extended
// description. An empty description gives {1, 0} whatever the title. A mark's text is read as
// Python's int() reads it (white space around it, a sign, digits of any script, single
// underscores between digits); a blank after a mark is the space character alone. Never throws:
// a number that cannot be read, or that a long long cannot hold, counts as not found.
SeasonEpisode extractSeason(std::string_view name, std::string_view description);

}  // namespace kelvo::taskwarden
