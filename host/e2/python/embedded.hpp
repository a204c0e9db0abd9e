#pragma once
// Python source the host and the suite carry in the program, compiled at build time: kelvo_freeze_python
// (cmake/kelvo.cmake) turns each .py file into an EmbeddedSource in e2::python::frozen, declared in
// a generated header; runEmbedded (python.hpp) runs it. This header stays free of pybind11, so the
// generated files build quickly.
#include <string_view>

namespace e2::python {

struct EmbeddedSource {
  const char* filename;     // the file's path in the project, as tracebacks name it
  std::string_view source;  // the Python text, compiled when the code cannot be used
  std::string_view code;    // the code object compiled from it, marshalled
  long magic;               // the compiling interpreter's magic number (PyImport_GetMagicNumber)
};

}  // namespace e2::python
