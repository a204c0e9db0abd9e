#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seasons.hpp"

namespace kelvo::taskwarden {

SeasonEpisode extractSeason(std::string_view, std::string_view) { return {}; }

}  // namespace kelvo::taskwarden
