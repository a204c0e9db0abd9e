#pragma once
// Small pieces the plug-in module's bindings share: Python truth and text. Only bindings files
// include it.
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin::glue {

using e2::python::truthy;
inline std::string text(const py::handle& h) { return py::str(h).cast<std::string>(); }

}  // namespace kelvo::plugin::glue
