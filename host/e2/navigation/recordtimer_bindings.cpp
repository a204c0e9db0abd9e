#include "e2/navigation/bindings.hpp"

namespace e2::python {

void registerRecordTimerModules() {}

}  // namespace e2::python
