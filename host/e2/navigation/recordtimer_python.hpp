#pragma once
// The box's record timers as Python sees them, for whoever publishes them (the navigation's
// `RecordTimer`, NavigationInstance.instance.RecordTimer). Free of pybind11.
#include "e2/python/ref.hpp"

namespace e2::python {

// The Python object of RecordTimer::instance() (class RecordTimer.RecordTimer): always the same
// object while the interpreter runs. Imports the RecordTimer module when needed.
Ref recordTimerObject();

}  // namespace e2::python
