#include "e2/screens/standby.hpp"

#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

Standby*& standbyScreen() {
  static Standby* s = nullptr;
  return s;
}
std::optional<int>& quitCode() {
  static std::optional<int> code;
  return code;
}

void setInStandby(py::object value) {
  if (auto m = python::tryImport("Screens.Standby")) m->attr("inStandby") = value;
}
}  // namespace

ConfigInteger& standbyCounter() {
  auto& misc = config().misc();
  if (auto* counter = dynamic_cast<ConfigInteger*>(misc.find("standbyCounter"))) return *counter;
  auto& counter = misc.emplace<ConfigInteger>("standbyCounter", 0, ConfigInteger::Limits{0, 1LL << 40});
  counter.setSaveDisabled(true);
  return counter;
}

Standby::Standby(Session& session) : Screen(session) {
  python::importModule("Components.ActionMap");
  setTitle(i18n::gettext("Standby"));
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"StandbyActions"}, -1);
  actions->setAction("power", [this] { power(); });
  add("actions", actions);
  standbyScreen() = this;
  log::info("entering standby");
  auto& counter = standbyCounter();
  counter.setValue(counter.value() + 1);
}

void Standby::execBegin() {
  // Set here, not in the constructor: only now is this the Python object the session holds.
  if (standbyScreen() == this) setInStandby(py::cast(this, py::return_value_policy::reference));
  Screen::execBegin();
}

Standby::~Standby() {
  if (standbyScreen() == this) standbyScreen() = nullptr;
}

Standby* Standby::current() { return standbyScreen(); }

void Standby::power() { close(python::ref(py::make_tuple(true))); }

void Standby::doClose() {
  if (standbyScreen() == this) {
    standbyScreen() = nullptr;
    setInStandby(py::none());
    log::info("leaving standby");
  }
  Screen::doClose();
}

TryQuitMainloop::TryQuitMainloop(Session& session, int retvalue) : Screen(session), retvalue_(retvalue) {
  python::importModule("Components.Label");
  const char* text = retvalue == 2 ? "Rebooting..." : retvalue == 3 ? "Restarting the GUI..." : "Shutting down...";
  setTitle(i18n::gettext("Please wait"));
  add<Label>("text", i18n::gettext(text));
  quitCode() = retvalue;
  log::info("quit of the main loop requested with code {}", retvalue);
  MainLoop::instance().quit(retvalue);
}

std::optional<int> quitRequest() { return quitCode(); }
void resetQuitRequest() { quitCode().reset(); }

}  // namespace e2
