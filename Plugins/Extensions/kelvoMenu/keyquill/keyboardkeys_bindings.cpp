#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"

namespace kelvo::keyquill {

void addKeyboardMethods(py::module_& /*m*/, py::object /*cls*/) {}

}  // namespace kelvo::keyquill
