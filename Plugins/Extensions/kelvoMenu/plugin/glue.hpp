#pragma once
// Small pieces the plug-in module's bindings share: calls whose failures are ignored, Python truth and
// equality, and functions the host keeps as Python functions. Only bindings files include it.
#include <exception>
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin::glue {

// Runs fn; whatever it raises (a missing module, a failing outside plug-in) is dropped.
template <typename Fn>
void ignoring(Fn&& fn) {
  try {
    fn();
  } catch (py::error_already_set&) {
  } catch (const std::exception&) {
  }
}

inline bool truthy(const py::handle& h) { return PyObject_IsTrue(h.ptr()) == 1; }
inline bool equals(const py::handle& h, const char* text) { return h.equal(py::str(text)); }
inline std::string text(const py::handle& h) { return py::str(h).cast<std::string>(); }

// A module function as Python code would define it, so that it binds as a method when it is
// placed on a class (the host's info bar and event view take such replacements).
inline py::object pythonFunction(const char* name, const char* signature, const char* call, py::cpp_function impl) {
  py::dict names;
  names["_impl"] = std::move(impl);
  return e2::python::definePython(kModuleName, "def " + std::string(name) + signature + ":\n    return _impl" + call + "\n",
                                  names)[name];
}

}  // namespace kelvo::plugin::glue
