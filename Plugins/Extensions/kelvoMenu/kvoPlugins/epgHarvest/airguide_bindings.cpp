// Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide: the package's `_` (another
// party's: the MHW2 timer plug-in's; a package without one fails the load), the countdown screen
// class `airguide` and the plain class `mhwWrapper`.
#include <climits>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/epgharvest.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::airguide {

namespace {

namespace py = pybind11;
using e2::python::object;

// The stay as Python's int() reads it (a number, or a text of one); what it cannot read is a
// stay of no length, which ends the count at its first step.
long long stayOf(const py::object& timer) {
  try {
    const py::int_ whole(timer);
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (overflow != 0) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return seconds;
  } catch (py::error_already_set& e) {
    e2::log::warning("the countdown's stay {} is no number, so it ends at once: {}",
                     e2::log::quote(py::repr(timer).cast<std::string>()), e2::python::describe(e));
    return 0;
  }
}

void bindClass(py::module_& scope) {
  py::module_::import("Screens.Screen");
  using C = Countdown;
  py::class_<C, e2::Screen>(scope, "airguide", py::dynamic_attr())
      .def(py::init([](e2::Session& session, const py::object& name, const py::object& timer,
                       const py::object& service, const py::object& args) {
             return new C(session, e2::python::text(name), stayOf(timer), e2::python::text(service),
                          e2::python::text(args));
           }),
           py::arg("session"), py::arg("name"), py::arg("timer"), py::arg("service") = "", py::arg("args") = "")
      .def_readwrite("skinName", &C::skinName)
      .def_readwrite("tsec", &C::tsec)
      .def_readwrite("sec", &C::sec)
      .def_readwrite("iprogress", &C::iprogress)
      .def_readwrite("ref", &C::ref)
      .def_property_readonly("TimerTemp",
                             [](const C& c) -> py::object {
                               return c.stepTimer ? object(c.stepTimer->pythonObject()) : py::object(py::none());
                             })
      .def("download", &C::stepOnShow)
      .def("actualizaprogreso", &C::step)
      .def("firstExec", &C::loadPicon)
      .def("salir", &C::askExit)
      .def("salirok", [](C& c, const py::object& answer) { c.exitAnswered(e2::python::truthy(answer)); },
           py::arg("answer"));
}

// mhwWrapper: the MHW2 grabber's event codes and, per instance, a console container of its
// own, no cache and no callbacks. Nothing of the suite makes one.
py::object wrapperClass() {
  py::dict members;
  const char* const events[] = {"EVENT_CHANNEL", "EVENT_PROG",  "EVENT_SUMMARY", "EVENT_EPGDAT",
                                "EVENT_CLOSE",   "EVENT_QUIT",  "EVENT_PROGRESS"};
  for (int code = 0; code < 7; ++code) members[events[code]] = code;
  // Its __init__ is a plain function on the class: pybind11 takes a function it names __init__
  // for a constructor of a C++ object, which this class has not.
  members["__init__"] = e2::python::methodFunction(py::cpp_function(
      [](py::object self) {
        self.attr("cmd") = e2::python::importModule("enigma").attr("eConsoleAppContainer")();
        self.attr("cache") = py::none();
        self.attr("callbackList") = py::list();
      },
      py::name("init"), py::arg("self")));
  py::object cls = e2::python::deriveClass(kModuleName, "mhwWrapper", py::make_tuple(), members);
  return cls;
}

void load(py::module_& m) {
  m.attr("_") = e2::python::importModule(epgharvest::kPackageName).attr("_");
  m.attr("airguide") = e2::python::bindOnce<Countdown>(m, bindClass);
  m.attr("mhwWrapper") = wrapperClass();
}

}  // namespace

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::airguide
