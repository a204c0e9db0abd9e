#include "e2/screens/infobar.hpp"

#include "e2/gui/actions.hpp"
#include "e2/python/python.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
InfoBar*& current() {
  static InfoBar* bar = nullptr;
  return bar;
}
}  // namespace

InfoBar::InfoBar(Session& session) : Screen(session) {
  current() = this;
  setTitle("InfoBar");
  // The actions call the methods through Python, so a plug-in that replaces a method of the
  // class (InfoBar.showMainMenu = ...) takes over for every info bar.
  python::importModule("Components.ActionMap");
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"InfobarMenuActions", "InfobarExtensions"});
  for (const char* method : {"showMainMenu", "showExtensionSelection"}) {
    actions->setAction(method == std::string("showMainMenu") ? "mainMenu" : "extensions", [this, method] {
      py::cast(this, py::return_value_policy::reference).attr(method)();
    });
  }
  setItem("actions", python::Ref::borrow(py::cast(actions).ptr()));
}

InfoBar::~InfoBar() {
  if (current() == this) current() = nullptr;
}

InfoBar* InfoBar::instance() { return current(); }

}  // namespace e2
