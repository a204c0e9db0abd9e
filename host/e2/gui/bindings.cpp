// The session as Python sees it (the object session-start hooks receive).
#include "e2/gui/session.hpp"
#include "e2/python/host_modules.hpp"
#include "e2/python/python.hpp"

namespace e2::python {

void registerGuiModules() {
  registerModule("e2host", [](py::module_& m) {
    py::class_<Session>(m, "Session").def("__repr__", [](const Session&) { return "<Session>"; });
  });
}

}  // namespace e2::python
