#pragma once
// Calls from C++ into Python: importing by dotted path and calling with positional and keyword
// arguments (pybind11's own call syntax). Include only where the host or the suite really talks
// to Python objects; ordinary code stays free of pybind11.
#include <pybind11/embed.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "e2/base/log.hpp"
#include "e2/python/embedded.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/registry.hpp"

namespace e2::python {

namespace py = pybind11;

// Imports a module; a Python exception becomes py::error_already_set.
py::module_ importModule(const std::string& dotted);

// Imports a module that may not be installed: an ImportError gives nothing (the module, or
// something it imports, is missing). Any other failure of the module is raised.
std::optional<py::module_> tryImport(const std::string& dotted);

// The box root's Python folder and the folder of a dotted package path below it.
std::string pythonFolder();
std::string packageFolder(std::string_view dotted);

// Text of the Python exception being handled, with its traceback, for a log line: printable
// (log::printable), each line cut at 500 bytes and the whole at 12 KiB (lines in the middle left
// out), as the exception and its text may come from another party's code.
std::string describe(const py::error_already_set& error);

// Runs Python source in a fresh namespace of the module `module` (its __name__, the builtins and
// the given names) and returns the namespace: for Python made at run time (the benchmarks'
// baselines). The program's own Python is compiled at build time (runEmbedded).
py::dict definePython(const char* module, const std::string& source, const py::dict& names = py::dict());

// Runs Python the program carries (embedded.hpp) in scope, a dict (a module's __dict__, or a
// fresh namespace), as py::exec would: __builtins__ is set when missing, and a Python exception
// becomes py::error_already_set. The code compiled at build time runs when this interpreter has
// the magic number it was compiled for; else the text is compiled now, under the same file name.
void runEmbedded(const EmbeddedSource& source, py::object scope);

// Sets fn on cls as a method named `name`: fn takes the instance first.
template <typename Fn, typename... Extra>
void setMethod(py::object& cls, const char* name, Fn&& fn, const Extra&... extra) {
  // pybind11 takes a function it names __init__ for an old-style constructor of the C++ object
  // (and warns of it in a build with its checks): an __init__ set here is a plain method, which
  // calls the C++ class's own __init__ itself.
  const bool init = std::string_view(name) == "__init__";
  cls.attr(name) = py::cpp_function(std::forward<Fn>(fn), py::name(init ? "init" : name), py::is_method(cls), extra...);
}

// Whether a Python exception is a stop of the receiver reaching the code that ran: a
// KeyboardInterrupt once requestInterrupt() was called (one that code raised itself, with no stop
// asked, is a failure).
bool isStop(const py::error_already_set& error);

// Calls fn and logs whatever escapes it (a Python exception with its traceback); returns false
// then. The host's dispatch points use this so that one faulty callback never ends the process.
// A stop of the receiver that reaches fn is no failure of it: it is logged as an interruption,
// without a traceback.
template <typename Fn>
bool callLogged(std::string_view what, Fn&& fn);
// The same, with a failure logged at `level` (a failure that a behaviour expects and passes over
// goes to the debug log, where it is kept but not shown as an error).
template <typename Fn>
bool callLogged(log::Level level, std::string_view what, Fn&& fn);

}  // namespace e2::python

#include "e2/python/python_inl.hpp"
