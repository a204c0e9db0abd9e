// The record timers' screens as Python sees them: Screens.TimerEntry (TimerEntry) and
// Screens.TimerEdit (TimerSanityConflict).
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/timerscreens.hpp"

namespace e2::python {
namespace {

// Used when the skin has no "TimerEntry" screen: the settings' rows, the key captions.
constexpr const char* kTimerEntrySkin = R"XML(<screen name="TimerEntry" position="center,center" size="720,420" title="Timer entry">
	<widget name="config" position="20,15" size="680,340" font="Regular;22" itemHeight="40" scrollbarMode="showOnDemand" />
	<widget name="key_red" position="20,370" size="200,36" font="Regular;22" />
	<widget name="key_green" position="240,370" size="200,36" font="Regular;22" />
</screen>)XML";

// There is no key_green widget here because the screen has a single answer: ok() and cancel() both
// go to leave().
constexpr const char* kTimerSanityConflictSkin = R"XML(<screen name="TimerSanityConflict" position="center,center" size="860,420" title="Timer sanity error">
	<widget name="text" position="20,15" size="820,70" font="Regular;22" />
	<widget name="list" position="20,95" size="820,270" font="Regular;20" itemHeight="34" scrollbarMode="showOnDemand" />
	<widget name="key_red" position="20,375" size="200,36" font="Regular;22" />
</screen>)XML";

void bindTimerEntry(py::module_& m) {
  // These imports come first because pybind11 must already know the base class Screen when class_
  // names it. Otherwise defining the class throws and the module fails to import.
  py::module_::import("Screens.Screen");
  py::module_::import("RecordTimer");
  auto cls = py::class_<TimerEntryScreen, Screen>(m, "TimerEntry", py::dynamic_attr());
  // The screen gets the timer twice: as the Python object itself, which it later answers with, so
  // the caller gets back the same object with its attributes, and as the C++ entry it edits. The
  // cast throws when the argument is not a timer entry. Python's keyGo and keySave are both
  // save(), so either one can be refused and leave the screen open.
  cls.def(py::init([](Session& session, py::object timer) {
            return new TimerEntryScreen(session, ref(timer), timer.cast<RecordTimerEntryPtr>());
          }),
          py::arg("session"), py::arg("timer"))
      .def("keyGo", &TimerEntryScreen::save)
      .def("keySave", &TimerEntryScreen::save)
      .def("keyCancel", &TimerEntryScreen::cancel)
      .def("keySelect", &TimerEntryScreen::keySelect)
      .def("keyLeft", &TimerEntryScreen::keyLeft)
      .def("keyRight", &TimerEntryScreen::keyRight)
      .def("keyNumberGlobal", &TimerEntryScreen::keyNumber, py::arg("number"))
      .def_property_readonly("timer", [](const TimerEntryScreen& s) { return object(s.timerObject()); });
  cls.attr("skin") = kTimerEntrySkin;
}

void bindTimerEdit(py::module_& m) {
  py::module_::import("Screens.Screen");
  py::module_::import("RecordTimer");
  auto cls = py::class_<TimerSanityConflict, Screen>(m, "TimerSanityConflict", py::dynamic_attr());
  // The argument is walked twice, so it must be a list or another sequence that can be iterated
  // again. The screen keeps a copy of the list, so later changes to the caller's list don't reach
  // it and index i means the same timer in both `kept` and `entries`.
  cls.def(py::init([](Session& session, py::object timer) {
            std::vector<RecordTimerEntryPtr> entries;
            for (auto t : timer) entries.push_back(t.cast<RecordTimerEntryPtr>());
            py::list kept;
            for (auto t : timer) kept.append(t);
            return new TimerSanityConflict(session, ref(kept), std::move(entries));
          }),
          py::arg("session"), py::arg("timer"))
      .def("ok", &TimerSanityConflict::ok)
      .def("cancel", &TimerSanityConflict::cancel)
      .def("up", &TimerSanityConflict::up)
      .def("down", &TimerSanityConflict::down)
      .def_property_readonly("timer", [](const TimerSanityConflict& s) { return object(s.timerObjects()); });
  cls.attr("skin") = kTimerSanityConflictSkin;
}

}  // namespace

// The bind functions are handed over here, not called. The conflict screen is registered under
// Screens.TimerEdit, apart from the entry screen's module.
void registerTimerScreenModules() {
  registerModule("Screens.TimerEntry", bindTimerEntry);
  registerModule("Screens.TimerEdit", bindTimerEdit);
}

}  // namespace e2::python
