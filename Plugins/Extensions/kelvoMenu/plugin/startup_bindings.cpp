#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineStartup(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
