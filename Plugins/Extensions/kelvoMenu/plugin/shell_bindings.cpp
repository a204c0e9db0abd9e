#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineShell(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
