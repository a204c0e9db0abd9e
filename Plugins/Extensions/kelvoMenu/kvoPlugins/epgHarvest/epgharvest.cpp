#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"

namespace kelvo::epgharvest {

void registerModules() {
  static bool done = false;
  if (done) return;
  done = true;
  grabwarden::registerModule();
}

}  // namespace kelvo::epgharvest
