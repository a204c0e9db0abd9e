// A bouquet file: read, edited (the input's bytes choose the edits), written, and the written
// text read again to the same entries; the input's first line is also read as a list query.
#include <cstdlib>

#include "e2/service/bouquet.hpp"
#include "e2/service/query.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  if (auto q = e2::ServiceQuery::parse(kelvo::fuzz::split(text).first)) {
    e2::QueryRecord r;
    r.type = 1;
    r.name = "Kelvo One";
    q->matches(r);
  }
  auto b = e2::Bouquet::parse(text, "userbouquet.fuzz.tv");
  auto entries = b.entries();
  kelvo::fuzz::parsed(!entries.empty());
  if (entries.size() != b.size()) std::abort();
  if (!entries.empty()) {
    const auto& first = entries[size % entries.size()];
    b.moveService(first, size % 7);
    b.addService(e2::eServiceReference("1:64:0:0:0:0:0:0:0:0::Marker"), first);
    if (size % 3 == 0) b.removeService(entries.back());
    b.setName("Edited");
  }
  const std::string written = b.format();
  const auto again = e2::Bouquet::parse(written, "userbouquet.fuzz.tv");
  const auto before = b.entries();
  const auto after = again.entries();
  if (before.size() != after.size() || again.format() != written) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!(before[i] == after[i])) std::abort();
  }
  return 0;
}
