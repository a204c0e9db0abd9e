#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"

namespace kelvo::epgharvest {

void registerModules() {
  static bool done = false;
  if (done) return;
  done = true;
}

}  // namespace kelvo::epgharvest
