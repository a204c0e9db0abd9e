/*
 * Joins the areas of the host in one pass. Each area first registers its Python modules, in a
 * fixed order; then the hooks are set through which code of one area calls into another: the chain
 * builder, the start and stop of the session services, and the lookup of the info bar's session.
 */
#include "e2/system/host_modules.hpp"

#include "e2/config/bindings.hpp"
#include "e2/epg/bindings.hpp"
#include "e2/gui/bindings.hpp"
#include "e2/gui/chains.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/bindings.hpp"
#include "e2/navigation/bindings.hpp"
#include "e2/net/bindings.hpp"
#include "e2/python/bindings.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/chain.hpp"
#include "e2/render/newsbadge.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/sessionglobals.hpp"
#include "e2/service/bindings.hpp"
#include "e2/system/bindings.hpp"

namespace e2 {

void registerHostModules() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a second call returns at once even if a registration below threw.
  done = true;
  // Several areas add to one module (enigma, Components.config): their inits run in this order.
  python::registerTimerModules();
  python::registerConsoleModules();
  python::registerConfigModules();
  python::registerI18nModules();
  python::registerPluginModules();
  python::registerFileModules();
  python::registerSkinModules();
  python::registerKeymapModules();
  python::registerGuiModules();
  python::registerListModules();
  python::registerRenderModules();
  python::registerServiceModules();
  python::registerNetworkModules();
  python::registerEventModules();
  python::registerEpgModules();
  python::registerNavigationModules();
  python::registerRecordTimerModules();
  python::registerScreenModules();
  python::registerBoxInfoModules();
  python::registerHdmiCecModules();
  setChainBuilder(render::buildChain);
  setSessionServices({startSessionServices, stopSessionServices});
  // Asks for the info bar at each call instead of keeping a pointer, and answers null while there
  // is none.
  render::setInfoBarSessionLookup([]() -> Session* {
    InfoBar* bar = InfoBar::instance();
    return bar ? &bar->session() : nullptr;
  });
}

}  // namespace e2
