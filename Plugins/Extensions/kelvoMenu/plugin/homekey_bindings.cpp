// HomeMenuSw, the home-key switch, as the plug-in module publishes it: the C++ HomeKeySwitch
// (homekey.hpp) over the host's key maps and global action map and the module's key table.
#include <memory>
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::ref;

// The switch over the host and the plug-in module.
class ModuleHomeKeyHost : public HomeKeyHost {
 public:
  HomeKeySwitch* owner = nullptr;

  std::string mapkey() override { return e2::configAt<e2::ConfigElement>("config.plugins.kvoMenu.mapkey").valueText(); }
  // The module's key table, KEYMAPPINGS.
  std::vector<std::pair<std::string, std::string>> keymappings() override {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto item : global("KEYMAPPINGS").attr("items")()) {
      out.emplace_back(py::str(item[py::int_(0)]), py::str(item[py::int_(1)]));
    }
    return out;
  }
  // The files are named by their box paths, as keymapparser names them.
  std::optional<std::string> readKeymap(const std::string& path) override {
    const auto load = e2::readKeymap(e2::resolveFilename(e2::Scope::SysEtc, path));
    if (load.ok) return std::nullopt;
    return load.error;
  }
  void removeKeymap(const std::string& path) override { e2::removeKeymap(e2::resolveFilename(e2::Scope::SysEtc, path)); }
  void bindAction() override { actions()[py::str(std::string(kHomeAction))] = py::cast(owner).attr("cambiaraMenuHome"); }
  void unbindAction() override {
    py::object map = actions();
    py::str key{std::string(kHomeAction)};
    if (map.contains(key)) map.attr("__delitem__")(key);
  }
  void forget() override { pluginModule().attr("home_menu_sw") = py::none(); }
  void popup(const std::string& text) override {
    e2::notifications::addPopup(text, e2::MessageBox::TYPE_ERROR, 10, kHomeSwitchId);
  }
  void keyPressed() override { pluginModule().attr("home_pulsado") = true; }
  // The home menu class the module publishes now.
  void openHomeMenu(e2::Session& session) override {
    session.open(ref(global("kelvoTeamMenu")), ref(py::tuple()), ref(py::dict()));
  }

 private:
  static py::object actions() {
    return e2::python::importModule("GlobalActions").attr("globalActionMap").attr("actions");
  }
};

void bindHomeKeySwitch(py::module_& scope) {
  py::class_<HomeKeySwitch>(scope, "HomeMenuSw", py::dynamic_attr())
      .def(py::init([] {
        auto host = std::make_shared<ModuleHomeKeyHost>();
        auto sw = std::make_unique<HomeKeySwitch>(host);
        host->owner = sw.get();
        return sw;
      }))
      .def("change_keymap", &HomeKeySwitch::changeKeymap, py::arg("keymap"))
      .def("unload_keymap", &HomeKeySwitch::unloadKeymap)
      .def("enable", &HomeKeySwitch::enable)
      .def("disable", &HomeKeySwitch::disable)
      .def("cambiaraMenuHome", &HomeKeySwitch::switchHome)
      .def("switchHome", &HomeKeySwitch::switchHome)
      .def(
          "posibleHome", [](HomeKeySwitch&, e2::Session& session) { return homeAllowed(session); },
          py::arg("session"));
}

}  // namespace

void defineHomeKey(py::module_& m) { m.attr("HomeMenuSw") = e2::python::bindOnce<HomeKeySwitch>(m, bindHomeKeySwitch); }

}  // namespace kelvo::plugin
