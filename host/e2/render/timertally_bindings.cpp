// Components.Converter.timertally.timertally: the timer indicator as skins see it, `type`,
// `noblink`, `blinking`, `blink`, `recordings`, its blink timer and its mode constant, and the
// evaluation and blinking as calls.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/timertally.hpp"

namespace e2::python {

namespace {

using e2::render::TimerTally;

// Publishes TimerTally to Python as the class timertally, mostly by passing calls and properties
// straight to the C++ object. The two evaluation calls differ in effect: calcVisibility also
// stores the verdict that blink reports, while simostrar leaves blink as it was. Both read the box
// and may change the poll interval.
void bindTimerIndicator(py::module_& m) {
  // pybind11 needs the base class registered before a class can derive from it.
  py::module_::import("Components.Converter.Poll");
  using C = TimerTally;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "timertally", py::dynamic_attr());
  // None gives empty options, and any other object is taken by its str() form.
  cls.def(py::init([](py::object options) {
            return std::make_shared<C>(options.is_none() ? std::string() : std::string(py::str(options)));
          }),
          py::arg("argstr") = py::none())
      .def_property_readonly("type", [](const C&) { return C::HayTimer; })
      .def_property_readonly("noblink", &C::noBlink)
      .def_property_readonly("blinking", &C::blinking)
      .def_property("blink", &C::blink, &C::setBlink)
      .def_property_readonly("blinktime", [](const C&) { return C::kBlinkMs; })
      .def_property_readonly("timer", [](const C& c) { return object(c.blinkTimer().pythonObject()); })
      .def_property_readonly("recordings", &C::recordings)
      .def("calcVisibility", [](C& c) { return static_cast<int>(c.evaluate()); })
      .def("simostrar", [](C& c) { return static_cast<int>(c.currentIndicator()); })
      .def("startBlinking", &C::startBlinking)
      .def("stopBlinking", &C::stopBlinking)
      .def("blinkFunc", &C::blinkTick);
  cls.attr("HayTimer") = C::HayTimer;
}

}  // namespace

void registerTimerIndicatorModule() { registerModule("Components.Converter.timertally", bindTimerIndicator); }

}  // namespace e2::python
