// Components.Sources.newsfeedsrc (the updates source) and Components.Converter.newsbadge (the
// updates converter) as skins and plug-ins see them. Both need the downloads plug-in
// (Plugins.Extensions.kelvoMenu.kvoPlugins.descargasKVO.plugin, another party's): without it
// their import fails with ImportError, and succeeds at a later import once it is there.
// Importing the converter keeps the host's language code in the module's `lang`, sets LANGUAGE
// and Python's default domain as the box's translated modules do, and binds its translation
// domain.
#include "e2/i18n/builtins.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/newsbadge.hpp"
#include "e2/render/newsfeedsrc.hpp"

namespace e2::python {

namespace {

using e2::render::NewsBadge;
using e2::render::NewsFeedSource;
namespace news = e2::render::news;

void bindSource(py::module_& m) {
  // The plug-in first: a module that cannot be made binds nothing.
  importModule(NewsFeedSource::kDownloadsModule);
  py::module_::import("Components.Sources.Source");
  using S = NewsFeedSource;
  py::class_<S, render::Source, std::shared_ptr<S>>(m, "newsfeedsrc", py::dynamic_attr())
      .def(py::init([](py::object session) { return std::make_shared<S>(ref(session)); }), py::arg("session"))
      .def("gotUpdate", [](S& s, py::object value) { s.gotUpdate(ref(value)); }, py::arg("sihay") = py::none())
      .def("getBoolean", &S::boolean)
      .def_property_readonly("boolean", &S::boolean)
      .def("getValue", [](const S& s) { return object(s.reported()); })
      .def_property_readonly("value", [](const S& s) { return object(s.reported()); })
      .def_property_readonly("hay", [](const S& s) { return object(s.reported()); })
      .def_property_readonly("session", [](const S& s) { return s.session() ? object(s.session()) : py::none(); });
  // The trace hook other code may call with a short text: it keeps nothing.
  m.def("pondebugs", [](const py::object&) {}, py::arg("loque"));
}

// devStrTm for Python's arguments: a piece of texts, "" for anything else.
std::string pieceOf(const py::object& text, const py::object& start, const py::object& end) {
  for (const py::object* o : {&text, &start, &end}) {
    if (!py::isinstance<py::str>(*o)) return "";
  }
  return news::between(text.cast<std::string>(), start.cast<std::string>(), end.cast<std::string>());
}

void bindNewsBadge(py::module_& m) {
  // What the converter needs of others first: the updates source's module (and with it the
  // downloads plug-in) and the plug-in's date formatter.
  py::module_::import("Components.Sources.newsfeedsrc");
  if (!py::hasattr(importModule(NewsFeedSource::kDownloadsModule), "formateafecha")) {
    throw py::import_error("cannot import name 'formateafecha' from the downloads plug-in");
  }
  py::module_::import("Components.Converter.Poll");
  // The host's language code as the module found it at its import (`lang`).
  m.attr("lang") = i18n::language();
  i18n::applyLanguageOnImport();
  NewsBadge::bindDomain();
  m.def("_", [](const std::string& text) { return NewsBadge::translate(text); }, py::arg("txt"));
  m.def("simostrar", [] { return NewsBadge::displayLevel(); });
  using C = NewsBadge;
  py::class_<C, render::Poll, std::shared_ptr<C>> cls(m, "newsbadge", py::dynamic_attr());
  cls.def(py::init([](py::object type) {
            std::optional<std::string> t;
            if (!type.is_none()) t = std::string(py::str(type));
            return std::make_shared<C>(t);
          }),
          py::arg("type") = py::none())
      .def_property_readonly("type", [](const C& c) { return static_cast<int>(c.options().layout); })
      .def_property_readonly("mensaje", [](const C& c) { return c.options().message; })
      .def_property_readonly("ncaracteres", [](const C& c) { return c.options().maxChars; })
      .def_property_readonly("solofecha", [](const C& c) { return c.options().dateOnly; })
      .def_property_readonly("text", &C::text)
      .def("getText", &C::text)
      .def_property_readonly("boolean", &C::boolean)
      .def("getBoolean", &C::boolean)
      .def("devStrTm", [](const C&, py::object text, py::object start, py::object end) { return pieceOf(text, start, end); },
           py::arg("cadena"), py::arg("inicio"), py::arg("fin"))
      .def("doSuspend", [](C&, py::object) {}, py::arg("suspended"));
  cls.attr("HORIZONTAL") = static_cast<int>(news::HORIZONTAL);
  cls.attr("VERTICAL") = static_cast<int>(news::VERTICAL);
}

}  // namespace

void registerNewsModules() {
  registerModule("Components.Sources.newsfeedsrc", bindSource);
  registerModule("Components.Converter.newsbadge", bindNewsBadge);
}

}  // namespace e2::python
