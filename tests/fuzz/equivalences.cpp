// The channel-equivalence file and the lists the update downloads: any text parses within the
// bound; the editor's file of what was read reads back as the same pairs and the same kept lines
// (no entry is lost by a save) and holds as many pairs as the writers count; the update's merge
// keeps every user entry of the old file.
#include <cstdio>
#include <cstdlib>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/equivalences.hpp"
#include "fuzz.hpp"

namespace cp = kelvo::chanpairs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const std::string_view text = kelvo::fuzz::text(data, size);
  const cp::EquivFile file = cp::parseEquivalences(text);
  if (file.pairs.size() > cp::kMaxEquivEntries) std::abort();
  kelvo::fuzz::parsed(!file.pairs.empty() || file.keptLines > 0);
  const std::string saved = cp::editorFile(file.pairs, file.kept);
  const cp::EquivFile again = cp::parseEquivalences(saved);
  if (again.pairs.size() != file.pairs.size() || again.kept != file.kept) {
    std::fprintf(stderr, "the editor's file does not read back as what was read\n");
    std::abort();
  }
  // The writers' count of pairs is the reader's, past its bound too.
  const std::size_t pairs = cp::countPairs(text);
  if (cp::countPairs(saved) != pairs || (file.pairs.size() < cp::kMaxEquivEntries && pairs != file.pairs.size())) {
    std::fprintf(stderr, "the pairs are not counted as they are read\n");
    std::abort();
  }
  for (std::size_t i = 0; i < file.pairs.size(); ++i) {
    const auto& a = file.pairs[i];
    const auto& b = again.pairs[i];
    if (a.source != b.source || a.target != b.target || a.user != b.user) {
      std::fprintf(stderr, "the pair \"%s\" does not read back\n", a.key().c_str());
      std::abort();
    }
  }
  if (cp::refusal(text).empty()) {
    const cp::Merged m = cp::mergeUpdate(text, text, "date");
    std::size_t users = 0;
    for (const auto& p : file.pairs) users += p.user ? 1 : 0;
    // Kept lines each end with a line end.
    for (std::size_t at = 0; at < file.kept.size(); at = file.kept.find('\n', at) + 1) {
      const std::string_view line = std::string_view(file.kept).substr(at, file.kept.find('\n', at) - at);
      users += line.find(cp::kUserMark) != std::string_view::npos ? 1 : 0;
    }
    if (m.kept != users || m.taken + m.dropped != file.pairs.size() + file.keptLines) std::abort();
  }
  return 0;
}
