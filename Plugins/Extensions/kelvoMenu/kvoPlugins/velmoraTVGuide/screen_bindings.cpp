// vyxEPGSelection as Python sees it: the host's EPGSelection with the guide's slots, the
// methods other code (and the host, by name) calls, and the fields it reads.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::guidelet {

namespace {

using e2::python::object;
using e2::python::ref;
using S = GuideScreen;

// An empty optional becomes None, so Python can tell "not set" from 0 or an empty text.
template <typename T>
py::object optionalValue(const std::optional<T>& v) {
  return v ? py::cast(*v) : py::object(py::none());
}

// pybind11 refuses a class whose C++ base is not registered yet, so the host's module is imported
// before the class is defined. dynamic_attr lets Python code set further attributes on a screen.
void bindScreenClass(py::module_& scope) {
  py::module_::import("Screens.EpgSelection");
  auto cls = py::class_<S, e2::EPGSelection>(scope, "vyxEPGSelection", py::dynamic_attr());
  // Only the session is required. The new screen is handed to pybind11, whose Python object then
  // owns it.
  cls.def(py::init([](e2::Session& session, py::object service, py::object zapFunc, py::object eventid,
                      py::object bouquetChangeCB, py::object serviceChangeCB) {
            return new S(session, ref(service), ref(zapFunc), ref(eventid), ref(bouquetChangeCB), ref(serviceChangeCB));
          }),
          py::arg("session"), py::arg("service") = py::none(), py::arg("zapFunc") = py::none(),
          py::arg("eventid") = py::none(), py::arg("bouquetChangeCB") = py::none(),
          py::arg("serviceChangeCB") = py::none());

  cls.def_readwrite("skinName", &S::skinName)
      .def_readwrite("days", &S::days)
      .def_property(
          "antdia", [](S& s) { return optionalValue(s.highlightedDay); },
          [](S& s, py::object v) {
            // None clears the day. Another value must convert to an int; if it does not, the cast
            // throws before the field is changed.
            s.highlightedDay = v.is_none() ? std::nullopt : std::optional<int>(v.cast<int>());
          })
      .def_property(
          "ufecha", [](S& s) { return optionalValue(s.lastShownDate); },
          [](S& s, py::object v) {
            // Any object but None is stored as its str(), so the number 5 is kept as the text "5".
            s.lastShownDate = v.is_none() ? std::nullopt : std::optional<std::string>(py::str(v).cast<std::string>());
          })
      .def_property_readonly("timeract", [](const S& s) { return object(s.refreshTimer.pythonObject()); });

  // These names are an interface and must stay as they are: the search menu, for one, reaches
  // "callbackmenu" by name through callSlot, so a renamed entry would fail only when the menu
  // closes.
  cls.def("redButtonPressed", &S::redButtonPressed)
      .def("yellowButtonPressed", &S::yellowButtonPressed)
      .def("setSortDescription", &S::setSortDescription)
      .def("prevPressed", &S::prevPressed)
      .def("nextPressed", &S::nextPressed)
      .def("gotop", &S::gotop)
      .def("infoKeyPressed", &S::infoKeyPressed)
      .def("vyxonSelectionChanged", &S::listSelectionChanged)
      .def("actualizainfo", &S::refreshInfoPanel)
      .def("actualizaRet", &S::fillInfoPanel)
      .def("actualizapicon", &S::refreshTitleAndPicon)
      .def("actualizaScrolls", &S::refreshScrollIndicator)
      .def(
          "removeTimer", [](S& s, py::object timer) { s.removeTimer(ref(timer)); }, py::arg("timer"))
      .def(
          "finishedAdd", [](S& s, py::object answer) { s.finishedAdd(ref(answer)); }, py::arg("answer"))
      .def(
          "egetClockPixmap",
          [](S& s, const std::string& refstr, py::object beginTime, long long duration, long long eventId, py::object) {
            // A begin time of None is looked up as 0. The last argument, the service, is not used,
            // yet callers must pass it because it has no default.
            const std::time_t begin = beginTime.is_none() ? 0 : beginTime.cast<std::time_t>();
            return s.clockCodeFor(refstr, begin, duration, eventId);
          },
          py::arg("refstr"), py::arg("beginTime"), py::arg("duration"), py::arg("eventId"), py::arg("service"))
      .def(
          "actualizaclock", [](S& s, py::object r, py::object event) { s.refreshClockIndicator(ref(r), ref(event)); },
          py::arg("ref"), py::arg("event"))
      .def("MenuBuscar", &S::openSearchMenu)
      .def(
          "callbackmenu", [](S& s, py::object answer) { s.searchOptionChosen(ref(answer)); },
          py::arg("answer") = py::none());
}

}  // namespace

// The module's load is registered for every import, and pybind11 rejects a second registration of
// the same C++ type, so the class goes through bindOnce while the module's attribute is set on
// each load.
void bindGuideScreen(py::module_& m) { m.attr("vyxEPGSelection") = e2::python::bindOnce<GuideScreen>(m, bindScreenClass); }

}  // namespace kelvo::guidelet
