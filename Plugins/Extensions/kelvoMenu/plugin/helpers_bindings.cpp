// The shared helpers and the home-menu store as globals of the plug-in module.
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/gui/session.hpp"
#include "e2/screens/infobar.hpp"

namespace kelvo::plugin {

// Python None while no info bar is running, so a caller must test the result before it opens a
// screen on it.
py::object infoBarSession() {
  e2::InfoBar* bar = e2::InfoBar::instance();
  return bar ? e2::python::object(bar->session().pythonObject()) : py::none();
}

std::string translated(std::string_view msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

// Starts from the host's store and replaces three of its callbacks. The globals are read inside
// the lambdas, so a Python assignment to archivoXml or MODELOKVO takes effect the next time the
// store asks for it.
StoreHost moduleStore() {
  StoreHost host = hostStore();
  host.menuFile = [] { return global("archivoXml").cast<std::string>(); };
  host.brandKey = [] { return global("MODELOKVO").cast<std::string>(); };
  host.translate = [](const std::string& text) { return translated(text); };
  return host;
}

void defineHelpers(py::module_& m) {
  m.def("_", [](const std::string& txt) { return translate(txt); }, py::arg("txt"));
  m.def("esHD", [] { return hdDesktop(); });
  m.def("fhd", [](double num, double factor) { return fhd(num, factor); }, py::arg("num"), py::arg("factor") = 1.5);
  m.def("fontHD", [](const std::string& name) { return fontHD(name); }, py::arg("nombre"));
  m.def(
      "devRutaSkin",
      [](const std::string& folder, std::optional<std::string> fallback) {
        // None from Python becomes "no alternative", so the result can be None too; leaving the
        // argument out gives the plug-in folder instead. The view points into the lambda's own
        // copy of the string, which outlives the call.
        return skinFolder(folder,
                           fallback ? std::optional<std::string_view>(*fallback) : std::nullopt);
      },
      py::arg("rutacarpeta"), py::arg("rutaalternativa") = std::string(kPackagePath));
  m.def("devrutaimagen", [](const std::string& folder) { return pictureFolder(folder); },
        py::arg("rutacarpeta"));
}

void defineMemory(py::module_& m) {
  m.def("pondebug", [](const std::string& text) { writeCleanRecord(text); }, py::arg("texto"));
  m.def(
      "limpiamemoria", [](long long num, const std::string& record) { freeMemory(num, record); },
      py::arg("num") = 3, py::arg("txtdebug") = "free ram");
}

namespace {

// Reads a record by position, 0 to 4. The three texts go through str(), so a None becomes the text
// "None"; the two numbers are cast, and a value that is no integer raises.
HomeMenuEntry entry(const py::handle& r) {
  auto item = [&](int i) { return r[py::int_(i)]; };
  return {py::str(item(0)), py::str(item(1)), item(2).cast<long long>(), py::str(item(3)),
          item(4).cast<long long>()};
}

}  // namespace

// Builds new Python lists on each call, so a caller may edit the records without touching the C++
// entries. The edits reach the store when the list is handed to guardaxml.
py::list entryRecords(const std::vector<HomeMenuEntry>& entries) {
  py::list out;
  for (const auto& e : entries) {
    py::list r;
    r.append(e.text);
    r.append(e.help);
    r.append(e.action);
    r.append(e.code);
    r.append(e.visibility);
    out.append(r);
  }
  return out;
}

void defineStore(py::module_& m) {
  m.def(
      "guardaxml",
      [](const py::object& records) {
        // None is passed on as "no list given", which differs from an empty list: that one arrives
        // as a vector without entries.
        if (records.is_none()) return saveHomeMenuTelling(std::nullopt, moduleStore());
        std::vector<HomeMenuEntry> entries;
        for (auto r : records) entries.push_back(entry(r));
        return saveHomeMenuTelling(entries, moduleStore());
      },
      py::arg("lista") = py::none());
  m.def("devXml", [](const std::string& text, const std::string& tag) { return tagContent(text, tag); },
        py::arg("cadena"), py::arg("etiqueta"));
  m.def(
      "devStrTm",
      [](const std::string& text, const std::string& start, const std::string& end) {
        return markedText(text, start, end);
      },
      py::arg("cadena"), py::arg("inicio"), py::arg("fin"));
  m.def("iskodi", [](const std::string& path) { return holdsPlugin(path, moduleStore()); }, py::arg("path"));
  m.def(
      "cargaxml2",
      [](const py::object& all) {
        // Takes the truth value of whatever object is passed, so 1 counts as True.
        return entryRecords(loadHomeMenu(py::bool_(all), moduleStore()));
      },
      py::arg("visibles") = false);
}

}  // namespace kelvo::plugin
