/*
 * Hands the folder's three Python modules to their own registration functions, then passes three
 * file paths to writesWhole, all in one call.
 */
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/chanpairs.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/grabwarden.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"

namespace kelvo::epgharvest {

void registerModules() {
  static bool done = false;
  // Later calls stop here, so nothing is registered twice.
  if (done) return;
  done = true;
  airguide::registerModule();
  grabwarden::registerModule();
  chanpairs::registerModule();
  writesWhole({grabwarden::kFlagsFile, chanpairs::kEquivFile, chanpairs::kBackupFile});
}

}  // namespace kelvo::epgharvest
