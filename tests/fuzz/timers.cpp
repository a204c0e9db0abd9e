// The record timers' file: read, written, read again. What is written must read (names in a
// namespace among what is kept too; a file whose names cannot all be written so is not written),
// the second reading must find the same timers and keep the same document element and elements
// it cannot use, and writing them again must give the same text.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "e2/navigation/recordtimer_file.hpp"
#include "fuzz.hpp"

namespace {
std::vector<const e2::RecordTimerEntry*> pointers(const std::vector<e2::RecordTimerEntryPtr>& timers) {
  std::vector<const e2::RecordTimerEntry*> out;
  for (const auto& t : timers) out.push_back(t.get());
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto first = e2::parseTimers(kelvo::fuzz::text(data, size), "timers.xml");
  if (!first) return 0;
  kelvo::fuzz::parsed(!first->timers.empty() || !first->kept.empty());
  if (!first->unwritable.empty()) return 0;  // the box leaves such a file as it is
  const std::string written = e2::timersXml(pointers(first->timers), first->kept);
  std::string error;
  const auto second = e2::parseTimers(written, "timers.xml", &error);
  const std::string again = second ? e2::timersXml(pointers(second->timers), second->kept) : error;
  if (!second || second->timers.size() != first->timers.size() || second->kept != first->kept || again != written) {
    std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", written.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
