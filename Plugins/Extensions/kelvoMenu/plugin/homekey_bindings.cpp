// HomeMenuSw: the home-key switch as a class of the plug-in module. A plain Python class (no
// base) whose methods are the C++ of homekey.cpp over the module's globals.
#include <string>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "e2/base/mainloop.hpp"

namespace kelvo::plugin {

namespace {

// The switch over the module's globals as they are at the moment of each call.
class ModuleHomeKeyHost : public HomeKeyHost {
 public:
  explicit ModuleHomeKeyHost(py::object self) : self_(std::move(self)) {}

  std::string mapkey() override {
    return py::str(global("config").attr("plugins").attr("kvoMenu").attr("mapkey").attr("value"));
  }
  std::vector<std::pair<std::string, std::string>> keymappings() override {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto item : global("KEYMAPPINGS").attr("items")()) {
      out.emplace_back(py::str(item[py::int_(0)]), py::str(item[py::int_(1)]));
    }
    return out;
  }
  std::optional<std::string> readKeymap(const std::string& path) override {
    try {
      global("keymapparser").attr("readKeymap")(path);
      return std::nullopt;
    } catch (py::error_already_set& e) {
      return py::str(e.value()).cast<std::string>();
    }
  }
  void removeKeymap(const std::string& path) override { global("keymapparser").attr("removeKeymap")(path); }
  void bindAction() override { actions()[py::str(std::string(kHomeAction))] = self_.attr("cambiaraMenuHome"); }
  void unbindAction() override {
    py::object map = actions();
    py::str key{std::string(kHomeAction)};
    if (map.contains(key)) map.attr("__delitem__")(key);
  }
  void forget() override { pluginModule().attr("home_menu_sw") = py::none(); }
  void popup(const std::string& text) override {
    global("Notifications")
        .attr("AddPopup")(py::arg("text") = text, py::arg("type") = global("MessageBox").attr("TYPE_ERROR"),
                          py::arg("timeout") = 10, py::arg("id") = std::string(kHomeSwitchId));
  }

 private:
  static py::object actions() { return global("globalActionMap").attr("actions"); }
  py::object self_;
};

// Closes the host's main menu on top: closeRecursive, else close, else left as it is.
void closeMainMenu(const py::object& dialog) {
  try {
    dialog.attr("closeRecursive")();
  } catch (py::error_already_set&) {
    try {
      dialog.attr("close")();
    } catch (py::error_already_set&) {
    }
  }
}

// The home menu opens once the closed main menu has left the screen (a close completes in a
// later pass of the main loop, and the dialog closed then is whichever is on top).
void openOverInfoBar(py::object session, int tries) {
  e2::delayedCall(0, [session, tries] {
    try {
      switch (homeCheck(py::str(session.attr("current_dialog")).cast<std::string>())) {
        case HomeCheck::Open:
          session.attr("open")(global("kelvoTeamMenu"));
          break;
        case HomeCheck::CloseMainMenuFirst:
          if (tries > 1) openOverInfoBar(session, tries - 1);
          break;
        case HomeCheck::Refuse:
          break;
      }
    } catch (py::error_already_set&) {
    } catch (std::exception&) {
    }
  });
}

bool posibleHome(const py::object& session) {
  try {
    py::object dialog = session.attr("current_dialog");
    switch (homeCheck(py::str(dialog).cast<std::string>())) {
      case HomeCheck::Open:
        return true;
      case HomeCheck::CloseMainMenuFirst:
        closeMainMenu(dialog);
        return true;
      case HomeCheck::Refuse:
        return false;
    }
  } catch (py::error_already_set&) {
  } catch (std::exception&) {
  }
  return false;
}

// A key press does nothing when anything on the way fails.
void switchHome(const py::object& self) {
  try {
    pluginModule().attr("home_pulsado") = true;
    py::object infoBar = py::module_::import("Screens.InfoBar").attr("InfoBar");
    if (infoBar.is_none()) return;
    py::object bar = infoBar.attr("instance");
    if (bar.is_none()) return;
    py::object session = bar.attr("session");
    const HomeCheck before = homeCheck(py::str(session.attr("current_dialog")).cast<std::string>());
    if (!py::bool_(self.attr("posibleHome")(session))) return;
    if (before == HomeCheck::CloseMainMenuFirst) {
      openOverInfoBar(session, 5);
    } else {
      session.attr("open")(global("kelvoTeamMenu"));
    }
  } catch (py::error_already_set&) {
  } catch (std::exception&) {
  }
}

using e2::python::setMethod;

}  // namespace

void defineHomeKey(py::module_& m) {
  py::object cls =
      e2::python::definePython(kModuleName, "class HomeMenuSw:\n    def __init__(self):\n        pass\n")["HomeMenuSw"];
  setMethod(cls, "change_keymap", [](py::object self, const std::string& keymap) {
    ModuleHomeKeyHost host(self);
    changeKeymap(host, keymap);
  });
  setMethod(cls, "unload_keymap", [](py::object self) {
    ModuleHomeKeyHost host(self);
    unloadKeymap(host);
  });
  setMethod(cls, "enable", [](py::object self) {
    ModuleHomeKeyHost host(self);
    enableSwitch(host);
  });
  setMethod(cls, "disable", [](py::object self) {
    ModuleHomeKeyHost host(self);
    disableSwitch(host);
  });
  setMethod(cls, "cambiaraMenuHome", [](py::object self) { self.attr("switchHome")(); });
  setMethod(cls, "switchHome", [](py::object self) { switchHome(self); });
  setMethod(cls, "posibleHome", [](py::object, py::object session) { return posibleHome(session); });
  m.attr("HomeMenuSw") = cls;
}

}  // namespace kelvo::plugin
