#pragma once
// Small pieces the plug-in module's bindings share: Python truth, equality and text, and the
// older forms of two pieces of the binding toolkit (host/e2/python/toolkit.hpp) that the home
// menu's bindings still use. Only bindings files include it.
#include <exception>
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin::glue {

// Runs fn; whatever it raises (a missing module, a failing outside plug-in) is dropped without
// a trace. New code uses e2::python::ignoring, which logs the failure with its traceback.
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

// A function of the plug-in module that binds as a method when it is placed on a class:
// e2::python::methodFunction for this module.
inline py::object pythonFunction(const char* name, const char* signature, const char* call, py::cpp_function impl) {
  return e2::python::methodFunction(kModuleName, name, signature, call, std::move(impl));
}

}  // namespace kelvo::plugin::glue
