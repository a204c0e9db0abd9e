// Running the Python the program carries from the code compiled at build time, so that no
// parser or compiler runs at start.
#include "e2/python/python.hpp"  // first: Python.h before marshal.h

#include <marshal.h>

#include <string>

namespace e2::python {
namespace {

// The code object the bytes hold; nothing when they hold none (damaged, or another object).
py::object unmarshal(std::string_view bytes) {
  PyObject* object = PyMarshal_ReadObjectFromString(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (!object) {
    PyErr_Clear();
    return py::object();
  }
  auto code = py::reinterpret_steal<py::object>(object);
  return PyCode_Check(code.ptr()) ? code : py::object();
}

// The code to run: the compiled one when this interpreter has its magic number and it reads.
py::object codeOf(const EmbeddedSource& source) {
  long magic = PyImport_GetMagicNumber();
  if (magic == -1 && PyErr_Occurred()) PyErr_Clear();  // no number: the text is compiled
  if (source.magic == magic) {
    if (py::object code = unmarshal(source.code)) return code;
  }
  // As py::exec compiles: no flags inherited from the Python code that runs now, the
  // interpreter's own optimisation level.
  const std::string text(source.source);
  PyObject* code = Py_CompileStringExFlags(text.c_str(), source.filename, Py_file_input, nullptr, -1);
  if (!code) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(code);
}

}  // namespace

void runEmbedded(const EmbeddedSource& source, py::object scope) {
  if (!PyDict_Check(scope.ptr())) throw py::type_error(std::string("Python of ") + source.filename + " runs in a dict");
  auto globals = py::reinterpret_borrow<py::dict>(scope);
  if (!globals.contains("__builtins__")) globals["__builtins__"] = py::module_::import("builtins");
  py::object code = codeOf(source);
  PyObject* result = PyEval_EvalCode(code.ptr(), globals.ptr(), globals.ptr());
  if (!result) throw py::error_already_set();
  Py_DECREF(result);
}

}  // namespace e2::python
