#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"

namespace kelvo::plugin {

void defineEditor(py::module_& /*m*/) {}

}  // namespace kelvo::plugin
