// Components.Converter.nextline.nextline: the next-event converter as skins see it, `type`,
// `text` (None for a start it cannot show), the guide's lookup of the running or next event, the
// EPG cache it reads and its mode constants.
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/nextline.hpp"

namespace e2::python {

namespace {

using e2::render::NextEventInfo;

void bindNextEventConverter(py::module_& m) {
  py::module_::import("Components.Converter.Converter");
  using C = NextEventInfo;
  py::class_<C, render::Converter, std::shared_ptr<C>> cls(m, "nextline", py::dynamic_attr());
  cls.def(py::init([](py::object type) { return std::make_shared<C>(type.is_none() ? std::string() : std::string(py::str(type))); }),
          py::arg("type") = py::none())
      .def_property_readonly("type", [](const C& c) { return static_cast<int>(c.mode()); })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text)
      .def(
          "getEPGNowNext",
          [](const C& c, const eServiceReference& ref, int modus) {
            const C::Described d = c.epgNowNext(ref, modus);
            return py::make_tuple(d.start, d.title, d.time);
          },
          py::arg("ref"), py::arg("modus") = 1)
      // None until a text made for a service has taken the guide.
      .def_property_readonly("epgcache", [](const C& c) -> py::object {
        if (!c.hasGuide()) return py::none();
        return py::module_::import("enigma").attr("eEPGCache").attr("getInstance")();
      });
  cls.attr("NONE") = static_cast<int>(C::NONE);
  cls.attr("nextNAME") = static_cast<int>(C::NEXT_NAME);
  cls.attr("nextTIME") = static_cast<int>(C::NEXT_TIME);
  cls.attr("nextEventFull") = static_cast<int>(C::NEXT_EVENT_FULL);
  cls.attr("nextSTART") = static_cast<int>(C::NEXT_START);
}

}  // namespace

void registerNextEventConverterModule() { registerModule("Components.Converter.nextline", bindNextEventConverter); }

}  // namespace e2::python
