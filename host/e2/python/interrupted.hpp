#pragma once
// Whether the receiver was asked to stop, for code that has no Python of its own to be
// interrupted (a long import between two steps); free of pybind11.

namespace e2::python {

// Whether requestInterrupt() was called since the interpreter started: the receiver is stopping.
bool interruptRequested() noexcept;

}  // namespace e2::python
