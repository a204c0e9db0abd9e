// The service list in both versions: read, written back, and the written text read again to the
// same records; the written text is what it was read from whenever that ended in a line end.
#include <cstdlib>

#include "e2/service/lamedb.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  const auto db = e2::parseLamedb(text);
  if (db.version == 0) return 0;
  kelvo::fuzz::parsed(!db.services.empty() || !db.transponders.empty());
  const std::string written = e2::formatLamedb(db);
  const auto again = e2::parseLamedb(written);
  if (again.version != db.version || again.services.size() != db.services.size() ||
      again.transponders.size() != db.transponders.size() || e2::formatLamedb(again) != written) {
    std::abort();
  }
  for (std::size_t i = 0; i < db.services.size(); ++i) {
    if (again.services[i].name != db.services[i].name || again.services[i].provider != db.services[i].provider ||
        again.services[i].cachedPids != db.services[i].cachedPids) {
      std::abort();
    }
    db.services[i].cachedPid(e2::cache::VideoPid);
  }
  return 0;
}
