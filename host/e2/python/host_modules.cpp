/*
 * Runs the host areas' registration functions in sequence, on the first call only.
 */
#include "e2/python/host_modules.hpp"

namespace e2::python {

void registerHostModules() {
  static bool done = false;
  if (done) return;
  // Set first, so a nested call, or one after a throw, registers nothing again.
  done = true;
  registerTimerModules();
  registerConfigModules();
  registerI18nModules();
  registerPluginModules();
  registerSkinModules();
  registerKeymapModules();
  registerGuiModules();
  registerListModules();
  registerRenderModules();
  registerServiceModules();
  registerScreenModules();
  registerBoxInfoModules();
}

}  // namespace e2::python
