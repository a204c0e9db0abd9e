#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineMenuRows(py::module_& /*m*/) {}

void addSubmenuMethods(py::module_& /*m*/, py::object /*cls*/) {}

}  // namespace kelvo::plugin
