#pragma once
// The keyboard module as Python sees it; only this folder's bindings files include this header
// (it brings pybind11 in).
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "e2/python/python.hpp"

namespace kelvo::keyquill {

namespace py = pybind11;

// A global of the keyboard module, looked up at call time as the module's own code would.
py::object global(const char* name);

// The texts of history rows (element 0 of each row); a text that is not a str is a TypeError.
std::vector<std::string> rowTexts(const py::handle& rows);
// A str or None; anything else is a TypeError naming what it is.
std::optional<std::string> optionalText(const py::handle& value, const char* what);
// The suggestions for a typed prefix and history rows, as devpredicion gives them.
py::list suggestions(const py::object& letra, const py::object& lista1);

// Defines vkEntryListPred, then vkEntryList.
void defineLists(py::module_& m);

// Defines the keyboard screen class `keyquill`, the last thing the load defines; it calls
// addKeyboardMethods on the class it made.
void defineKeyboard(py::module_& m);
// Adds to the keyboard screen class the methods of its panes, key grid, multi-tap digits and
// options menu.
void addKeyboardMethods(py::module_& m, py::object cls);

}  // namespace kelvo::keyquill
