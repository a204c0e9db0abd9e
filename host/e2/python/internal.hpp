#pragma once
// Between the interpreter and the module registry.
namespace e2::python {
void installFinder();
void refreshFinder();
void releaseFinder();
}  // namespace e2::python
