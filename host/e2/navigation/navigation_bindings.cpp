#include "e2/navigation/bindings.hpp"

namespace e2::python {

void registerNavigationModules() {}

}  // namespace e2::python
