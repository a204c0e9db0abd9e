// The channel-equivalence file and the lists the update downloads: any text parses within the
// bound; a pair read is written back as a line that reads as the same pair; the update's merge
// keeps every user pair of the old file.
#include <cstdio>
#include <cstdlib>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"
#include "fuzz.hpp"

namespace cp = kelvo::chanpairs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const std::string_view text = kelvo::fuzz::text(data, size);
  const cp::EquivFile file = cp::parseEquivalences(text);
  if (file.entries.size() > cp::kMaxEquivEntries) std::abort();
  kelvo::fuzz::parsed(!file.entries.empty());
  for (const auto& e : file.entries) {
    // Names the editor writes hold no line break nor ")" run-ins that change the references.
    if (e.pair.name.find_first_of("\r\n") != std::string::npos) continue;
    std::string line = cp::entryLine(e.pair);
    line.pop_back();
    const auto again = cp::parseEntry(line);
    if (!again || again->source != e.pair.source || again->target != e.pair.target || again->user != e.pair.user) {
      std::fprintf(stderr, "the pair of \"%s\" does not read back\n", line.c_str());
      std::abort();
    }
  }
  if (cp::refusal(text).empty()) {
    const cp::Merged m = cp::mergeUpdate(file, file, "date");
    std::size_t users = 0;
    for (const auto& e : file.entries) users += e.pair.user ? 1 : 0;
    if (m.kept != users || m.taken + m.dropped != file.entries.size()) std::abort();
  }
  return 0;
}
