// The season and episode marks of an EPG event's texts: the input's first line is the title, the
// rest the descriptions. Whatever the texts, a season and an episode come back without an
// exception, and an empty description reads nothing. What one event may cost is bounded by the
// EPG cache's bounds on its texts (title 256, descriptions 17 KiB); the marks' searches stay
// about linear in the text.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto [name, description] = kelvo::fuzz::split(kelvo::fuzz::text(data, size));
  const auto found = kelvo::taskwarden::extractSeason(name, description);
  kelvo::fuzz::parsed(!(found == kelvo::taskwarden::SeasonEpisode{}));
  if (description.empty() && !(found == kelvo::taskwarden::SeasonEpisode{})) __builtin_trap();
  return 0;
}
