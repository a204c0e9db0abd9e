// The main loop's timers as Python sees them: module `enigma`, class eTimer; and the delayed
// call of Plugins.Extensions.kelvoMenu.DelayedFunction.
#include <algorithm>
#include <memory>

#include "e2/base/mainloop.hpp"
#include "e2/python/bindings.hpp"
#include "e2/python/python.hpp"
#include "e2/python/timer_object.hpp"

namespace e2::python {
namespace {

// A handle on the timer's own list, not a copy of it: each read of `callback` makes a new view,
// and what is appended through one is seen through every other. Owning the timer keeps it alive
// while Python holds only the view.
struct CallbackView {
  std::shared_ptr<TimerObject> timer;
};

// What timeout.connect() returns: removes the callback when disconnected or collected.
struct PyConnection {
  // The timer is held weakly, so a stored connection does not keep a dropped timer alive. The id
  // names one entry: when the same callable is connected twice, each connection removes its own,
  // whereas remove(fn) takes the first equal one.
  PyConnection(std::weak_ptr<TimerObject> t, CallbackList::Id i) : timer(std::move(t)), id(i) {}
  // Not copyable, because the destructor disconnects: a copy going out of scope would remove the
  // callback while the original is still held.
  PyConnection(const PyConnection&) = delete;
  PyConnection& operator=(const PyConnection&) = delete;
  std::weak_ptr<TimerObject> timer;
  CallbackList::Id id;
  void disconnect() {
    // When the timer is already gone its callback list went with it, and nothing is left to do.
    // The reset makes a second call harmless, such as the destructor's after an explicit
    // disconnect().
    if (auto t = timer.lock()) t->removeId(id);
    timer.reset();
  }
  ~PyConnection() { disconnect(); }
};

// The signal face of the same list that CallbackView shows: a callable connected here also appears
// in the timer's `callback`.
struct TimeoutView {
  std::shared_ptr<TimerObject> timer;
};

// Python's DelayedFunction(ms, fn, *args): fn(*args) once, ms milliseconds later.
struct PyDelayedFunction {
  std::shared_ptr<DelayedCall> call;
};

}  // namespace

void registerTimerModules() {
  registerModule("enigma", [](py::module_& m) {
    py::class_<CallbackView>(m, "_TimerCallbacks")
        .def("append", [](CallbackView& v, py::object fn) { v.timer->add(std::move(fn)); })
        .def("remove", [](CallbackView& v, py::object fn) { v.timer->remove(fn); })
        .def("__len__", [](CallbackView& v) { return v.timer->entries.size(); })
        .def("__contains__", [](CallbackView& v, py::object fn) {
          // Compares with Python's ==, as TimerObject::remove does. Each access to a bound method
          // makes a new object, so a comparison by identity would miss `self.tick` here.
          return std::any_of(v.timer->entries.begin(), v.timer->entries.end(),
                             [&](const TimerObject::Entry& e) { return e.fn.equal(fn); });
        })
        .def("__iter__", [](CallbackView& v) {
          // Iterates over a snapshot, so code in the loop may append or remove callbacks without
          // disturbing the vector being walked.
          py::list fns;
          for (auto& e : v.timer->entries) fns.append(e.fn);
          return py::iter(fns);
        });
    py::class_<PyConnection, std::shared_ptr<PyConnection>>(m, "eConnection")
        .def("disconnect", &PyConnection::disconnect);
    py::class_<TimeoutView>(m, "_TimerSignal")
        .def("connect",
             [](TimeoutView& v, py::object fn) {
               auto id = v.timer->add(std::move(fn));
               // The caller must keep this object: if the result of connect() is discarded, its
               // destructor removes the callback straight away.
               return std::make_shared<PyConnection>(v.timer, id);
             })
        .def("get", [](TimeoutView& v) { return CallbackView{v.timer}; });
    py::class_<TimerObject, std::shared_ptr<TimerObject>>(m, "eTimer")
        .def(py::init<>())
        .def_property_readonly("callback", [](std::shared_ptr<TimerObject> t) { return CallbackView{std::move(t)}; })
        .def_property_readonly("timeout", [](std::shared_ptr<TimerObject> t) { return TimeoutView{std::move(t)}; })
        .def("start", [](TimerObject& t, long ms, bool singleShot) { t.timer.start(ms, singleShot); },
             py::arg("msek"), py::arg("singleShot") = false)
        .def("startLongTimer", [](TimerObject& t, long seconds) { t.timer.startLongTimer(seconds); })
        .def("stop", [](TimerObject& t) { t.timer.stop(); })
        .def("isActive", [](TimerObject& t) { return t.timer.isActive(); })
        .def("changeInterval", [](TimerObject& t, long ms) { t.timer.changeInterval(ms); });
  });

  // The main plug-in package's module DelayedFunction, whose class of that name plug-ins import.
  registerModule("Plugins.Extensions.kelvoMenu.DelayedFunction", [](py::module_& m) {
    py::class_<PyDelayedFunction>(m, "DelayedFunction")
        .def(py::init([](long ms, py::object fn, py::args args) {
          // The closure owns fn and args, so they outlive the constructor call. An exception from
          // fn ends in callLogged and does not reach the main loop.
          auto call = delayedCall(ms, [fn, args] {
            callLogged("delayed call", [&] { fn(*args); });
          });
          return PyDelayedFunction{std::move(call)};
        }))
        .def("cancel", [](PyDelayedFunction& d) { d.call->cancel(); });
  });
  // Registered outside the module's init, so it is in place whether or not DelayedFunction is ever
  // imported. Pending calls own Python objects through their closures.
  onStop([] { dropDelayedCalls(); });
}

}  // namespace e2::python
