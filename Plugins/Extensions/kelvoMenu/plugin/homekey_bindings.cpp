#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineHomeKey(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
