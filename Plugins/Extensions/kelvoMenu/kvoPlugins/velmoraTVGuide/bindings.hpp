#pragma once
// The guide module as Python sees it; only this folder's *_bindings.cpp files include this
// header (it brings pybind11 in).
#include <ctime>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "e2/python/python.hpp"

namespace kelvo::guidelet {

namespace py = pybind11;

// A broken-down time as time.localtime gives it (a struct_time or a sequence of nine integers),
// or the current local time for None; anything else is a TypeError, as for time.strftime. A
// field beyond a C int, or a year below INT_MIN + 1900, is an OverflowError and a field out of
// its range a ValueError, with the texts of time.strftime (tupleTime).
std::tm brokenDownTime(const py::handle& value);

// The title of an event: the cache's own events read directly, another party's through its
// getEventName; "" when there is none or it cannot be read.
std::string eventTitle(const py::object& event);

// Publish the classes (bound once per interpreter) into a fresh load of the module.
void bindEventList(py::module_& m);    // vyxEPGList
void bindGuideScreen(py::module_& m);  // vyxEPGSelection
void bindSimpleView(py::module_& m);   // VyxViewSimple

}  // namespace kelvo::guidelet
