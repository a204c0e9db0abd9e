// Components.Converter.recbadge.recbadge: the recording converter as skins and plug-ins see it,
// its mode constants, `type`, `text`, `value`, `range` and `recordings`.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/recbadge.hpp"

namespace e2::python {

namespace {

using e2::render::RecordingInfo;

// An absent text becomes None, so Python can tell it from an empty string.
py::object textObject(const std::optional<std::string>& t) { return t ? py::object(py::str(*t)) : py::object(py::none()); }
py::object valueObject(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); }

void bindRecordingConverter(py::module_& m) {
  // pybind11 must know the base class before a class derived from it is declared, so the module of
  // Poll is loaded first.
  py::module_::import("Components.Converter.Poll");
  using C = RecordingInfo;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "recbadge", py::dynamic_attr());
  // None is passed on as an empty type string; any other object goes through str() first.
  cls.def(py::init([](py::object type) { return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type))); }),
          py::arg("type") = py::none())
      .def_property_readonly("type",
                             [](const C& c) -> py::object {
                               // Given as a plain int, since the Mode enum is not bound as a
                               // Python type.
                               if (auto mode = c.mode()) return py::int_(static_cast<int>(*mode));
                               return py::none();
                             })
      .def_property_readonly("text", [](C& c) { return textObject(c.text()); })
      .def("getText", [](C& c) { return textObject(c.text()); })
      .def_property_readonly("value", [](C& c) { return valueObject(c.value()); })
      .def("getValue", [](C& c) { return valueObject(c.value()); })
      .def_property_readonly("recordings", &C::recordings);
  // Skins' progress renderers divide value by this scale: 5000 of 10000 is half.
  cls.attr("range") = RecordingInfo::kRange;
  for (const auto& entry : RecordingInfo::modes()) {
    // Indexed by the mode's number, so the names must stand in the order of the enum: entry 6 is
    // CANAL. A new mode needs its name added at the matching place.
    static constexpr const char* kNames[] = {"DURACION", "INICIO",       "FIN",  "NOMBRE",    "RESTAN",
                                             "PROGRESO", "CANAL",        "NOMBREYCANAL", "INFO",
                                             "HORAYINFO", "HORAYINFOYCANAL", "NUMERO"};
    cls.attr(kNames[entry.mode]) = static_cast<int>(entry.mode);
  }
}

}  // namespace

// Hands the binding function to the registry under the name skins import.
void registerRecordingConverterModule() { registerModule("Components.Converter.recbadge", bindRecordingConverter); }

}  // namespace e2::python
