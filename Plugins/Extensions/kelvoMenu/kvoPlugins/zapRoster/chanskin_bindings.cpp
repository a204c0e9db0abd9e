// Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.chanskin: the two layout strings and nothing
// else.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/chanskin.hpp"

#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"

namespace kelvo::chanskin {

void registerModule() {
  static bool done = false;
  // Later calls stop here, so the module name is registered once per process; the lambda sets the
  // two attributes when the module loads, not during this call.
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, [](pybind11::module_& m) {
    m.attr("zapRosterskin") = pybind11::str(kSkinWithPicture);
    m.attr("zapRosterNOPIPskin") = pybind11::str(kSkinWithoutPicture);
  });
}

}  // namespace kelvo::chanskin
