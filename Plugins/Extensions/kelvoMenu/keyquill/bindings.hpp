#pragma once
// The keyboard module as Python sees it; only this folder's .cpp files that talk to Python
// include this header (it brings pybind11 in).
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "e2/python/python.hpp"

namespace kelvo::keyquill {

namespace py = pybind11;

// A str; anything else is a TypeError naming what it is.
std::string textArgument(const py::handle& value, const char* what);
// A str or None; anything else is a TypeError.
std::optional<std::string> optionalText(const py::handle& value, const char* what);
// The texts of history rows (element 0 of each row); a text that is not a str is a TypeError.
std::vector<std::string> rowTexts(const py::handle& rows);

// Publishes the list widget classes vkEntryListPred and vkEntryList (bound once per
// interpreter).
void bindLists(py::module_& m);
// Publishes the keyboard screen class `keyquill` (bound once per interpreter), the last thing
// the load publishes; the default title is translated now.
void bindKeyboard(py::module_& m);

}  // namespace kelvo::keyquill
