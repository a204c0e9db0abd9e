#pragma once
// What the binding files of the polled text converters (signalsage, volgauge) share: the class as
// skins see it, made with an optional type (None: no type), `type` its mode number (None when the
// type names none), `text` and getText. The caller adds the converter's own names.
#include <memory>
#include <string>

#include "e2/python/python.hpp"
#include "e2/render/element.hpp"

namespace e2::python {

template <typename C>
py::class_<C, render::Poll, std::shared_ptr<C>> bindPolledTextConverter(py::module_& m, const char* name) {
  py::module_::import("Components.Converter.Poll");
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, name, py::dynamic_attr());
  cls.def(py::init([](py::object type) {
            return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type)));
          }),
          py::arg("type") = py::none())
      .def_property_readonly("type",
                             [](const C& c) -> py::object {
                               if (auto mode = c.mode()) return py::int_(*mode);
                               return py::none();
                             })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text);
  return cls;
}

}  // namespace e2::python
