#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"

namespace kelvo::epgharvest {

void registerModules() {
  static bool done = false;
  if (done) return;
  done = true;
  airguide::registerModule();
}

}  // namespace kelvo::epgharvest
