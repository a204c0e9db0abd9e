#include "e2/epg/bindings.hpp"

namespace e2::python {

void registerEpgModules() {}

}  // namespace e2::python
