#pragma once
// What a timers file found in the place of the one the box last read or wrote makes of the box's
// timers (RecordTimer's read-in), decided apart from the lists, which RecordTimer then changes.
//
// A later version of the file (another program's edit, on the same file system) is merged three
// ways: against the base, the timers of the text the box last read or wrote, what the file
// changed (a timer removed, edited, added) stands, and so does what the box changed since. A
// timer of the file is matched to the base timer it was: written alike, else by its identity,
// else by its service and begin, its service and end, its service and name (the nearest in time
// where several could be), so that an edited timer is one timer even where its times moved.
// Where both changed one timer, each its own way, the box's change stands.
//
// A file from elsewhere (a disk mounted late, one where the box found none) never held what the
// box wrote: its timers that the box does not hold, and that are none of the timers this run
// knew and removed or changed, are scheduled beside the box's own.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2/navigation/recordtimer.hpp"

namespace e2 {

// What makes two timers one recording, whatever their names, states and logs: the service, the
// times, whether it only zaps and the days it repeats on.
std::string timerIdentity(const RecordTimerEntry& entry);

struct TimersReadIn {
  // The box's timers that take the file's version of them (the file edited them, the box did not).
  std::vector<std::pair<RecordTimerEntryPtr, RecordTimerEntryPtr>> edited;
  // The box's timers that the file removed (the box did not change them).
  std::vector<RecordTimerEntryPtr> removed;
  // The file's timers new to the box, to be scheduled beside its own.
  std::vector<RecordTimerEntryPtr> added;
  // The box's timers that stand on a timer of the file found, and that timer's place among the
  // file's <timer> elements: the file found is the base of the next read-in.
  std::vector<std::pair<RecordTimerEntryPtr, std::uint32_t>> standOn;
  // Timers both changed, each its own way: the box's change stands.
  std::size_t bothChanged = 0;
};

// A later version of the file. `box`: the box's timers; `base`: the timers of the text it last
// read or wrote, which the box's timers whose inFile.text is `baseText` were read from or
// written as; `found`: the file's timers (its own entries, handed on in `edited` and `added`).
TimersReadIn mergeLaterVersion(const std::vector<RecordTimerEntryPtr>& box, unsigned baseText,
                               const std::vector<RecordTimerEntryPtr>& base,
                               const std::vector<RecordTimerEntryPtr>& found);

// A file from elsewhere: its timers whose identity is neither one of `known` (the timers this run
// knew and removed or changed) nor one the box holds.
TimersReadIn mergeFromElsewhere(const std::vector<RecordTimerEntryPtr>& box, const std::set<std::string>& known,
                                const std::vector<RecordTimerEntryPtr>& found);

}  // namespace e2
