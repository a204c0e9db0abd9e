#pragma once
// Reading other parties' Python objects the way converters do: a missing attribute or method,
// or None, reads as nothing. Include only from this area's .cpp files (it brings pybind11).
#include <optional>
#include <string>

#include "e2/python/python.hpp"
#include "e2/python/ref.hpp"

namespace e2::render::read {

namespace py = pybind11;

// o.name, or None when o is None or has no such attribute.
py::object attr(const py::handle& o, const char* name);
py::object attr(const python::Ref& o, const char* name);
// o.method(), or None when there is no such callable.
py::object call(const py::handle& o, const char* method);
// A number (bool, int, float toward zero), or nothing.
std::optional<long long> integer(const py::handle& v);
std::optional<double> number(const py::handle& v);
// A text (str, bytes as they are, anything else by str()); "" for None.
std::string text(const py::handle& v);

}  // namespace e2::render::read
