#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/menu.hpp"

namespace kelvo::plugin {

void enableSwitch(HomeKeyHost& host) { changeKeymap(host, host.mapkey()); }

void disableSwitch(HomeKeyHost& host) {
  unloadKeymap(host);
  host.forget();
}

void changeKeymap(HomeKeyHost& host, std::string_view keymap) {
  // The setting decides whether the key is in use at all, whatever choice is asked for.
  if (host.mapkey() == "none") return;
  std::optional<std::string> file;
  for (auto& [choice, path] : host.keymappings()) {
    if (choice == keymap) {
      file = path;
      break;
    }
  }
  if (!file) return;
  unloadKeymap(host);
  if (auto error = host.readKeymap(*file)) {
    // Without its key map the switch is off (home_menu_sw empty), but the action still reaches
    // it: a key the user's own key map binds to it opens the home menu.
    disableSwitch(host);
    // The user knows the receiver's paths, not where the box root lies on this machine.
    host.popup(fillIn(translate("Changing keymap failed (%s)."), e2::boxPathsIn(*error)));
  }
  host.bindAction();
}

void unloadKeymap(HomeKeyHost& host) {
  for (auto& [choice, path] : host.keymappings()) host.removeKeymap(path);
  host.unbindAction();
}

HomeCheck homeCheck(const e2::python::Ref& currentDialog) {
  namespace py = pybind11;
  if (!currentDialog) return HomeCheck::Refuse;
  py::object dialog = py::reinterpret_borrow<py::object>(currentDialog.get());
  if (py::isinstance<e2::InfoBar>(dialog)) return HomeCheck::Open;
  return isHostMainMenu(currentDialog) ? HomeCheck::CloseMainMenuFirst : HomeCheck::Refuse;
}

bool isHostMainMenu(const e2::python::Ref& dialog) {
  namespace py = pybind11;
  if (!dialog) return false;
  auto menus = e2::python::tryImport("Screens.Menu");
  return menus && py::isinstance(py::reinterpret_borrow<py::object>(dialog.get()), menus->attr("MainMenu"));
}

bool homeAllowed(e2::Session& session) {
  const e2::python::Ref current = session.currentDialog();
  switch (homeCheck(current)) {
    case HomeCheck::Open:
      return true;
    case HomeCheck::CloseMainMenuFirst: {
      // closeRecursive, else close; a menu that will not close still lets the home menu open.
      auto& menu = pybind11::reinterpret_borrow<pybind11::object>(current.get()).cast<e2::Menu&>();
      if (!e2::python::callLogged("closing the main menu", [&] { menu.closeRecursive(); })) {
        e2::python::callLogged("closing the main menu", [&] { menu.close(e2::python::Ref::steal(PyTuple_New(0))); });
      }
      return true;
    }
    case HomeCheck::Refuse:
      return false;
  }
  return false;
}

namespace {

// The home menu opens once the closed main menu has left the screen; the dialog closed then is
// whichever is on top, so the check is made again each pass, over the running info bar's
// session.
void openOverInfoBar(std::shared_ptr<HomeKeyHost> host, int tries) {
  e2::delayedCall(0, [host, tries] {
    e2::python::callLogged("the home key", [&] {
      e2::InfoBar* bar = e2::InfoBar::instance();
      if (!bar) return;
      switch (homeCheck(bar->session().currentDialog())) {
        case HomeCheck::Open:
          host->openHomeMenu(bar->session());
          break;
        case HomeCheck::CloseMainMenuFirst:
          if (tries > 1) openOverInfoBar(host, tries - 1);
          break;
        case HomeCheck::Refuse:
          break;
      }
    });
  });
}

}  // namespace

void switchHome(const std::shared_ptr<HomeKeyHost>& host) {
  // A key press does nothing when anything on the way fails.
  e2::python::callLogged("the home key", [&] {
    host->keyPressed();
    e2::InfoBar* bar = e2::InfoBar::instance();
    if (!bar) return;
    e2::Session& session = bar->session();
    const HomeCheck before = homeCheck(session.currentDialog());
    if (!homeAllowed(session)) return;
    if (before == HomeCheck::CloseMainMenuFirst) {
      openOverInfoBar(host, 5);
    } else {
      host->openHomeMenu(session);
    }
  });
}

std::string fillIn(std::string_view text, std::string_view value) {
  std::string out(text);
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace kelvo::plugin
