#include "e2/screens/notifications.hpp"

#include "e2/base/mainloop.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/infobar.hpp"

namespace e2::notifications {

namespace py = pybind11;

namespace {
constexpr long kInterval = 100;

eTimer& timer() {
  // Lives as long as the process: the main loop may outlive any owner.
  static eTimer* t = [] {
    auto* timer = new eTimer();
    timer->callback().append([] { pump(); });
    return timer;
  }();
  return *t;
}

// The waiting list, when the module was imported at all.
py::object waiting() {
  py::dict modules = py::module_::import("sys").attr("modules");
  if (!modules.contains("Tools.Notifications")) return py::none();
  return modules["Tools.Notifications"].attr("notifications");
}
}  // namespace

void schedule() { timer().start(kInterval); }

bool pump() {
  if (!Py_IsInitialized()) return false;
  bool opened = false;
  python::callLogged("showing a notification", [&] {
    py::object list = waiting();
    if (list.is_none() || py::len(list) == 0) {
      timer().stop();
      return;
    }
    InfoBar* bar = InfoBar::instance();
    if (!bar || !bar->execing()) return;
    Session& session = bar->session();
    const auto& current = session.currentDialog();
    if (!current || &py::reinterpret_borrow<py::object>(current.get()).cast<Screen&>() != bar) return;
    py::tuple n = list.attr("pop")(0);
    py::object callback = n[0], screen = n[1];
    py::tuple args = n[2];
    py::dict kwargs = n[3];
    py::object session_ = py::reinterpret_borrow<py::object>(session.pythonObject().get());
    opened = true;
    if (callback.is_none()) {
      session_.attr("open")(screen, *args, **kwargs);
    } else {
      session_.attr("openWithCallback")(callback, screen, *args, **kwargs);
    }
  });
  return opened;
}

}  // namespace e2::notifications
