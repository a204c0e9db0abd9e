#pragma once
// The text of /etc/enigma2/timers.xml: <timers> with one <timer> element per timer, its
// attributes the timer's fields (both the older set and the one with margins), <log code time>
// children its log. Attributes and elements this host does not know are kept and written back.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/navigation/recordtimer.hpp"

namespace e2 {

// The most of the file that is read; a larger file is not read (and not written over).
inline constexpr std::size_t kTimersFileMax = std::size_t{64} << 20;
// The latest time a timer may name (the end of the year 9999).
inline constexpr std::time_t kTimersLatestTime = 253402300799;

// What the file holds.
struct TimersFile {
  // The timers the box can use, in file order.
  std::vector<RecordTimerEntryPtr> timers;
  // What it holds that the box cannot use, written back as it was read: its document element
  // (its name and attributes) and the elements within it that are no timer the box can use.
  TimersKept kept;
  // Timers past RecordTimer::kMaxTimers: not read (the file is then not to be written over).
  std::size_t over = 0;
  // The first name of what is kept that cannot be written so that it reads back (one expat takes
  // in the file's encoding only: xmlNameReadsBack), or "": the file is then not to be written over.
  std::string unwritable;
};

// The timers of the file's text: the <timer> children of its document element, whatever that is
// named (in a namespace, as ElementTree reads it, its children are no <timer>). A <timer> without
// begin, end or serviceref, one whose numbers are no numbers, whose service reference is invalid
// or whose end lies before its begin is kept aside with a log line (`where` names the file);
// every one past RecordTimer::kMaxTimers is counted, not read. Nothing when the text is no XML
// document (`error` says why), or one past a bound on what the box reads of a file (parseXml's:
// `pastBound` is then set), which is no damage. What is kept is kept as text that reads back as it
// was read: a name in a namespace with a prefix declared on the element (xmlwrite.hpp). Each
// timer's inFile.element is its place among the <timer> elements (those kept aside counted).
// `quiet` for a text read before: what it skips is logged as debugging only.
std::optional<TimersFile> parseTimers(std::string_view xml, std::string_view where, std::string* error = nullptr,
                                      bool* pastBound = nullptr, bool quiet = false);

// The file's text for these timers (`<?xml version="1.0" ?>`, the kept document element, one
// <timer> each), then the kept elements as they are.
std::string timersXml(const std::vector<const RecordTimerEntry*>& entries, const TimersKept& kept = {});
// One timer's <timer> element as timersXml writes it (two timers that write alike are the same
// timer to the file).
std::string timerXml(const RecordTimerEntry& entry);
// Gives `to` what the file holds of `from` (every field timerXml writes); its state, recording
// and Python object stay its own.
void takeFileFields(RecordTimerEntry& to, const RecordTimerEntry& from);

}  // namespace e2
