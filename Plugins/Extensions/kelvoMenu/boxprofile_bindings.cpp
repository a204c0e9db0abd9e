// Plugins.Extensions.kelvoMenu.boxprofile: the receiver's model file and brand key for Python.
#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/python/python.hpp"

namespace kelvo::boxprofile {

namespace py = pybind11;

void registerModule() {
  writesWhole({kFileInfo, kFileError});
  e2::python::registerModule("Plugins.Extensions.kelvoMenu.boxprofile", [](py::module_& m) {
    // The module stands on these services of the framework and the image: without one of
    // them it does not import.
    for (const char* dep : {"Components.About", "Tools.HardwareInfo", "boxbranding", "Tools.Directories"}) {
      e2::python::importModule(dep);
    }
    m.def("creamodeloinfo", [] { writeModelInfo(); });
    m.def(
        "tipoModelo", [](const py::object& fullBrand) { return receiverBrand(py::bool_(fullBrand)); },
        py::arg("completo") = false);
  });
}

}  // namespace kelvo::boxprofile
