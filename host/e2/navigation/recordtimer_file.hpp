#pragma once
// The text of /etc/enigma2/timers.xml: <timers> with one <timer> element per timer, its
// attributes the timer's fields (both the older set and the one with margins), <log code time>
// children its log. Attributes this host does not know are kept and written back.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/navigation/recordtimer.hpp"

namespace e2 {

// The most of the file that is read; a larger file is not read (and not written over).
inline constexpr std::size_t kTimersFileMax = std::size_t{8} << 20;
// The latest time a timer may name (the end of the year 9999).
inline constexpr std::time_t kTimersLatestTime = 253402300799;

// The timers of the file's text, in file order. A <timer> without begin, end or serviceref, one
// whose numbers are no numbers, whose service reference is invalid or whose end lies before its
// begin is skipped with a log line (`where` names the file), as is every one past
// RecordTimer::kMaxTimers. Nothing when the text is no XML document (`error` says why).
std::optional<std::vector<RecordTimerEntryPtr>> parseTimers(std::string_view xml, std::string_view where,
                                                            std::string* error = nullptr);

// The file's text for these timers (`<?xml version="1.0" ?>`, <timers>, one <timer> each).
std::string timersXml(const std::vector<const RecordTimerEntry*>& entries);

}  // namespace e2
