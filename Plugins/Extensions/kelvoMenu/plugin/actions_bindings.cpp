#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineActions(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
