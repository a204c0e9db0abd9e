#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineEntryPoints(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
