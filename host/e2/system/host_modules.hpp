#pragma once
// The host's registrations, made by its composition root: every area's Python modules, and the
// hooks through which a lower area reaches work done above it (the chains of a skin's source
// widgets, which gui asks of render).
namespace e2 {

// Registers everything above, once per process (a second call does nothing). It must run before
// the interpreter imports a host module: Host::boot calls it before python::start(), and so do
// the tests' fixtures.
void registerHostModules();

}  // namespace e2
