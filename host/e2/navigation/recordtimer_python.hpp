#pragma once
// The box's record timers as Python sees them, for whoever publishes them (the navigation's
// `RecordTimer`, NavigationInstance.instance.RecordTimer). Free of pybind11.
#include <vector>

#include "e2/navigation/recordtimer.hpp"
#include "e2/python/ref.hpp"

namespace e2::python {

// The Python object of RecordTimer::instance() (class RecordTimer.RecordTimer): always the same
// object while the interpreter runs. Imports the RecordTimer module when needed.
Ref recordTimerObject();

// The box's record timers behind a Python object when it is theirs; nullptr for another
// party's timer service (which then goes by the framework's names).
RecordTimer* boxTimers(const Ref& timers);
// The box's entry behind a Python timer entry; empty for another party's.
RecordTimerEntryPtr boxEntry(const Ref& entry);
// The Python objects of entries (each the one Python already has, if any), as a list.
Ref entryObjects(const std::vector<RecordTimerEntryPtr>& entries);

}  // namespace e2::python
