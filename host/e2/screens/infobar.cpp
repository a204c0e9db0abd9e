#include "e2/screens/infobar.hpp"

#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/plugins.hpp"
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

void InfoBar::showExtensionSelection() {
  py::list entries;
  for (const auto& descriptor : python::PluginComponent::instance().getPlugins({python::WHERE_EXTENSIONSMENU})) {
    entries.append(py::make_tuple(descriptor.attr("name"), descriptor));
  }
  py::object session = py::reinterpret_borrow<py::object>(this->session().pythonObject().get());
  auto chosen = py::cpp_function([session](py::object answer) {
    if (answer.is_none()) return;
    answer[py::int_(1)](py::arg("session") = session);
  });
  session.attr("openWithCallback")(chosen, python::importModule("Screens.ChoiceBox").attr("ChoiceBox"),
                                   py::arg("title") = i18n::gettext("Please choose an extension..."),
                                   py::arg("list") = entries);
}

}  // namespace e2
