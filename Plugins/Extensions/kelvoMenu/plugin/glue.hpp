#pragma once
// Small pieces the plug-in module's bindings share: Python truth and text. Only bindings files
// include it.
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin::glue {

inline bool truthy(const py::handle& h) { return PyObject_IsTrue(h.ptr()) == 1; }
inline std::string text(const py::handle& h) { return py::str(h).cast<std::string>(); }

}  // namespace kelvo::plugin::glue
