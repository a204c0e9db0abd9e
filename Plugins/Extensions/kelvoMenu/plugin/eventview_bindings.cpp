#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineEventView(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
