#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"

namespace kelvo::keyquill {

void defineKeyboard(py::module_& /*m*/) {}

}  // namespace kelvo::keyquill
