#pragma once
// Reading other parties' Python objects the way converters do: a missing attribute or method,
// or None, reads as nothing; and the few helpers the area's converters and renderers share.
// Include only from this area's .cpp files (it brings pybind11).
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

namespace e2::render {

class Element;

// A converter's argument text split at commas, each word stripped of blanks.
std::vector<std::string> argumentWords(const std::string& arguments);
// The elements below an element (its `downstream_elements`), as the Python list they are.
pybind11::list downstreamList(const Element& e);
// A text cut to `keep` characters (code points) and "..." when it has more than `longest`.
std::string cutWithDots(const std::string& s, long longest, long keep);

// Whether a picture's path names a regular file (through links, as the picture loader opens it).
inline bool isRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace e2::render
