#pragma once
// An xml.etree element as a pugixml element, for C++ code that works on pugixml and is handed an
// element by Python code (a skin loader written in Python, say). Only bindings files include this
// header (it brings pybind11 in).
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/python/python.hpp"

namespace e2::python {

// A copy of an element and everything inside it: its tag, its attributes in their order, its
// text, its children (elements, and the comments and processing instructions ElementTree makes)
// each followed by its tail, and its own tail after it, as pugixml holds a parsed element. Any
// object with an element's operations (tag, attrib, text, tail, its children by iteration) will
// do; anything else is a TypeError, and a text or name holding a NUL character (which XML cannot)
// a ValueError.
//
// C++ code may change the copy's attributes and its character data (change, add or remove
// the data before, between and after nodes); writeBack() then gives each Python element the
// attributes, the text and the tail its copy holds now as ElementTree reads them (the text is
// the data before the first child of another kind, the tail the data after the node up to the
// next), so that ElementTree writes what pugixml holds, leaving alone what is unchanged. Other
// nodes must not be added to or removed from the copy.
class ElementCopy {
 public:
  explicit ElementCopy(const py::handle& element);
  ElementCopy(const ElementCopy&) = delete;
  ElementCopy& operator=(const ElementCopy&) = delete;

  pugi::xml_node node() const { return root_; }
  void writeBack() const;

 private:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  struct Copied {
    py::object element;
    pugi::xml_node node;
    Attributes attributes;  // as copied
    std::optional<std::string> text;
  };

  // Every node copied from a Python element (comments and instructions too), with its tail.
  struct Tailed {
    py::object element;
    pugi::xml_node node;
    std::optional<std::string> tail;  // as copied
  };

  pugi::xml_node append(pugi::xml_node parent, const py::handle& element);
  pugi::xml_node appendWithTail(pugi::xml_node parent, const py::handle& element);

  pugi::xml_document doc_;
  pugi::xml_node root_;
  std::vector<Copied> elements_;
  std::vector<Tailed> tails_;
};

}  // namespace e2::python
