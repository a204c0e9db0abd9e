#include "e2/screens/infobar.hpp"

#include "e2/config/config.hpp"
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
  auto epg = std::make_shared<ActionMap>(std::vector<std::string>{"InfobarEPGActions"});
  epg->setAction("showEPGList", [this] { py::cast(this, py::return_value_policy::reference).attr("showEPGList")(); });
  setItem("EPGListActions", python::Ref::borrow(py::cast(epg).ptr()));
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

void InfoBar::showEPGList() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object session = py::reinterpret_borrow<py::object>(this->session().pythonObject().get());
  py::object servicelist = self.attr("servicelist");
  py::list entries;
  for (const auto& descriptor : python::PluginComponent::instance().getPlugins({python::WHERE_EVENTINFO})) {
    entries.append(py::make_tuple(descriptor.attr("name"), descriptor));
  }
  auto run = [session, servicelist](const py::object& descriptor) { descriptor(session, servicelist); };
  const auto* chosen = dynamic_cast<ConfigText*>(configFind("config.usage.defaultEPGType"));
  if (chosen && !chosen->value().empty()) {
    for (auto entry : entries) {
      if (py::str(entry[py::int_(0)]).cast<std::string>() == chosen->value()) return run(entry[py::int_(1)]);
    }
  }
  if (py::len(entries) == 1) return run(entries[py::int_(0)][py::int_(1)]);
  if (py::len(entries) > 1) {
    auto picked = py::cpp_function([run](py::object answer) {
      if (!answer.is_none()) run(answer[py::int_(1)]);
    });
    session.attr("openWithCallback")(picked, python::importModule("Screens.ChoiceBox").attr("ChoiceBox"),
                                     py::arg("title") = i18n::gettext("Please choose an extension..."),
                                     py::arg("list") = entries);
    return;
  }
  py::object playing = session.attr("nav").attr("getCurrentlyPlayingServiceReference")();
  if (playing.is_none()) return;
  session.attr("open")(python::importModule("Screens.EpgSelection").attr("EPGSelection"), playing);
}

void defineInfoBarSettings() {
  auto& root = config();
  auto& usage = root.contains("usage") ? root.at<ConfigSubsection>("usage") : root.emplace<ConfigSubsection>("usage");
  if (!usage.contains("defaultEPGType")) usage.emplace<ConfigText>("defaultEPGType", "");
}

}  // namespace e2
