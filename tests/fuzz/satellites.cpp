// satellites.xml and the tuner list /proc/bus/nim_sockets: read; positions within 0..3599.
#include <cstdlib>

#include "e2/service/satellites.hpp"
#include "e2/service/tuners.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  for (const auto& s : e2::parseSatellites(text)) {
    if (s.position < 0 || s.position >= 3600 || s.name.empty()) std::abort();
  }
  const auto tuners = e2::parseNimSockets(text);
  if (tuners.size() > e2::kMaxTuners) std::abort();
  for (const auto& t : tuners) {
    if (t.type.empty()) std::abort();
    t.fullDescription();
    t.isCompatible("DVB-S");
  }
  return 0;
}
