/*
 * Brings the suite's modules up by calling their registration functions one after another, in the
 * fixed order written here. A static flag lets the sequence start only once per process, so a
 * repeated call returns without doing anything.
 */
#include "suite.hpp"

#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"
#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/plugin.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinforge.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/chanskin.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/pickbox.hpp"
#include "Plugins/Extensions/VelmoraPlug/setupsteward.hpp"

namespace kelvo {

void registerSuite() {
  // A plain bool with no lock: calls must not overlap on several threads.
  static bool done = false;
  if (done) return;
  // Set before the registrations, not after: a call made from within one of them returns at once,
  // and if one throws, a later call does not start the list again.
  done = true;
  // Each deliverable adds its registration here as it arrives (one line each).
  statusrail::registerModule();
  boxprofile::registerModule();
  skinmods::registerModule();
  plugin::registerModule();
  skinforge::registerModule();
  keyquill::registerModule();
  skinshift::registerModule();
  guidelet::registerModule();
  taskwarden::registerModule();
  epgharvest::registerModules();
  pickbox::registerModule();
  steward::registerModule();
  chanskin::registerModule();
}

}  // namespace kelvo
