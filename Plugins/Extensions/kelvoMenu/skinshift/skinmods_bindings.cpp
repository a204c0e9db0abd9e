// Plugins.Extensions.kelvoMenu.skinshift.skinmods: the skin list's download and upload for the skin
// conversion: descargaArchivo (downloadSkinList) and cargaArchivo (uploadSkinLists), and the
// server's base address URLXMLb (the setting's value when read).
#include <string>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/codec.hpp"

namespace kelvo::skinmods {

namespace {

namespace py = pybind11;

// Text for Python: a str when it is UTF-8, else the bytes as they came from the server or file.
py::object toPython(const std::string& s) {
  if (e2::text::isValidUtf8(s)) return py::str(s);
  return py::bytes(s);
}

}  // namespace

void registerModule() {
  writesWhole({std::string(kInstalledList)});
  e2::python::registerModule("Plugins.Extensions.kelvoMenu.skinshift.skinmods", [](py::module_& m) {
    serverSetting();  // the server address setting exists once the module is loaded
    e2::python::liveGlobal(m, "URLXMLb", [] { return py::str(serverAddress()); });
    m.def("descargaArchivo", [] { downloadSkinList(); });
    m.def("cargaArchivo", [] { return toPython(uploadSkinLists()); });
    m.def(
        "execUrl", [](const std::string& script, const std::string& parameters) {
          return toPython(postLists(script, parameters));
        },
        py::arg("nscript"), py::arg("parametros") = "");
    m.def("getListasExc2", [] {
      const auto [include, exclude, force] = installedLists();
      return py::make_tuple(toPython(include), toPython(exclude), toPython(force));
    });
    m.def("limpiacars", [](const std::string& text) { return toPython(cleanNames(text)); }, py::arg("eltexto"));
  });
}

}  // namespace kelvo::skinmods
