// Host screens as Python sees them: Screens.InfoBar.
#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/base/log.hpp"
#include "e2/python/host_modules.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/infobar.hpp"

namespace e2::python {
namespace {

void bindInfoBar(py::module_& m) {
  py::module_::import("Screens.Screen");
  auto cls = py::class_<InfoBar, Screen>(m, "InfoBar", py::dynamic_attr());
  cls.def(py::init([](Session& session) { return new InfoBar(session); }))
      .def("showMainMenu",
           [](py::object self) {
             auto menu = tryImport("Screens.Menu");
             if (!menu) {
               log::warning("the main menu is not available");
               return;
             }
             menu->attr("openMainMenu")(self.attr("session"));
           })
      .def("showExtensionSelection", [](py::object) { log::info("extensions menu requested"); });
  cls.def_property_readonly_static("instance", [](py::object) -> py::object {
    auto* bar = InfoBar::instance();
    return bar ? py::cast(bar, py::return_value_policy::reference) : py::none();
  });
}

}  // namespace

void registerScreenModules() {
  registerModule("Screens.InfoBar", bindInfoBar);
}

}  // namespace e2::python
