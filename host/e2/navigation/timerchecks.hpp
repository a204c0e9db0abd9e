#pragma once
// What the box checks of its record timers taken together, and the margins a new timer records.
#include <vector>

#include "e2/navigation/recordtimer.hpp"

namespace e2 {

// The waiting timers that are, at some moment, among more recordings of different transponders
// than the box has tuners (the check RecordTimer::record() makes for one timer, over the whole
// list at once), in list order. RecordTimer::load() names them in a warning and keeps them.
std::vector<RecordTimerEntryPtr> conflictingTimers(const RecordTimer& timers);

// The entry's begin and end already hold these margins (a timer made from an event with the
// recording margins): they are recorded, and the event's times are the timer's within them, as
// timers.xml keeps them (begin = eventBegin - marginBefore, end = eventEnd + marginAfter).
// Margins longer than the timer are cut to it.
void takeMargins(RecordTimerEntry& entry, int before, int after);

}  // namespace e2
