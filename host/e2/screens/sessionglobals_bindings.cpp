// What the session offers every screen, as Python sees it: Screens.SessionGlobals,
// Screens.Globals, the volume dialogs (Screens.Volume, Screens.Mute) and keys
// (Components.VolumeControl), and service events for screens (Components.ServiceEventTracker, its
// InfoBarBase in info_bar_base.py).
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/screens/serviceeventtracker.hpp"
#include "e2/screens/sessionglobals.hpp"
#include "e2/screens/standby.hpp"
#include "e2/screens/volume.hpp"

namespace e2::python {
namespace {

// The handle ServiceEventTracker(screen, eventmap) gives back: the handlers live until the
// screen closes, whether the handle is kept or not.
struct TrackerHandle {};

// The order counts: the push and pop functions enter the module before the embedded Python code
// runs in its namespace, and InfoBarBase can be read from the module only after that code has run.
void bindServiceEventTracker(py::module_& m) {
  py::module_::import("Screens.Screen");
  m.def("_pushInfoBar", [](Screen& screen) { ServiceEventTracker::pushInfoBar(screen); });
  m.def("_popInfoBar", [](Screen& screen) { ServiceEventTracker::popInfoBar(screen); });
  runEmbedded(frozen::kInfoBarBase, m.attr("__dict__"));
  py::object infoBarBase = m.attr("InfoBarBase");
  py::class_<TrackerHandle>(m, "ServiceEventTracker")
      .def(py::init([infoBarBase](py::object screen, py::dict eventmap) {
             // The screen comes in as a plain object so that a wrong argument gives this message,
             // and so that the Python object is at hand for the InfoBarBase test below.
             if (!py::isinstance<Screen>(screen)) throw py::type_error("ServiceEventTracker needs a screen");
             std::vector<std::pair<int, Ref>> handlers;
             for (auto [event, fn] : eventmap) {
               // The key is converted as Python's int() does it, so an integer-like constant works
               // as an event too; a key that cannot be converted raises before anything is
               // registered.
               handlers.emplace_back(py::int_(py::reinterpret_borrow<py::object>(event)).cast<int>(), ref(fn));
             }
             ServiceEventTracker::track(screen.cast<Screen&>(), std::move(handlers),
                                        py::isinstance(screen, infoBarBase));
             return TrackerHandle{};
           }),
           py::arg("screen"), py::arg("eventmap"));
}

void bindVolumeScreens() {
  registerModule("Screens.Volume", [](py::module_& m) {
    // pybind11 must know the base class before a class derived from it is defined, otherwise the
    // definition throws; importing the module of Screen sees to that.
    py::module_::import("Screens.Screen");
    py::module_::import("Components.ProgressBar");
    py::class_<Volume, Screen>(m, "Volume", py::dynamic_attr())
        .def(py::init([](Session& session) { return new Volume(session); }), py::arg("session"))
        .def("setValue", &Volume::setValue);
  });
  registerModule("Screens.Mute", [](py::module_& m) {
    py::module_::import("Screens.Screen");
    py::class_<Mute, Screen>(m, "Mute", py::dynamic_attr())
        .def(py::init([](Session& session) { return new Mute(session); }), py::arg("session"));
  });
  registerModule("Components.VolumeControl", [](py::module_& m) {
    // SessionKeys owns the object through its own unique_ptr, so the holder here must not delete
    // it. A Python reference does not keep it alive either.
    py::class_<VolumeKeys, std::unique_ptr<VolumeKeys, py::nodelete>>(m, "VolumeControl")
        .def("volUp", &VolumeKeys::volUp)
        .def("volDown", &VolumeKeys::volDown)
        .def("volMute", [](VolumeKeys& k, py::args, py::kwargs) { k.volMute(); })
        .def_property_readonly_static("instance", [](py::object) -> py::object {
          // Looked up at each access, so Python gets None before the keys start and after they
          // stop, and the new object after a restart.
          auto* keys = VolumeKeys::instance();
          return keys ? py::cast(keys, py::return_value_policy::reference) : py::none();
        });
  });
}

}  // namespace

void registerSessionGlobalsModules() {
  registerModule("Screens.SessionGlobals", [](py::module_& m) {
    py::module_::import("Screens.Screen");
    // The dynamic attributes let Python code set further attributes on the screen, as it can on a
    // class written in Python.
    py::class_<SessionGlobals, Screen>(m, "SessionGlobals", py::dynamic_attr())
        .def(py::init([](Session& session) { return new SessionGlobals(session); }), py::arg("session"));
  });
  registerModule("Screens.Globals", [](py::module_& m) {
    py::module_::import("Screens.Screen");
    py::class_<Globals, Screen>(m, "Globals", py::dynamic_attr())
        .def(py::init([](Session& session) { return new Globals(session); }), py::arg("session"));
  });
  registerModule("Components.ServiceEventTracker", bindServiceEventTracker);
  bindVolumeScreens();
  // The trackers' registry and the running keys are static and would otherwise last until the
  // process ends. The registry holds references to Python callables, which have to be let go while
  // the interpreter can still release them.
  onStop([] {
    VolumeKeys::stop();
    PowerKey::stop();
    ServiceEventTracker::reset();
  });
}

}  // namespace e2::python
