#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineHomeMenu(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
