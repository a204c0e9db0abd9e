// satellites.xml and the tuner list /proc/bus/nim_sockets: read; positions within 0..3599.
#include <cstdlib>

#include "e2/service/satellites.hpp"
#include "e2/service/tuners.hpp"
#include "fuzz.hpp"

// Hands the same bytes to both parsers in turn and aborts when a result breaks a bound or lacks
// its name or type.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  const auto satellites = e2::parseSatellites(text);
  for (const auto& s : satellites) {
    if (s.position < 0 || s.position >= 3600 || s.name.empty()) std::abort();
  }
  const auto tuners = e2::parseNimSockets(text);
  if (tuners.size() > e2::kMaxTuners) std::abort();
  // One parser's result is enough, since a text in one file's format need not yield anything to
  // the other.
  kelvo::fuzz::parsed(!satellites.empty() || !tuners.empty());
  for (const auto& t : tuners) {
    if (t.type.empty()) std::abort();
    // The results are dropped: these calls only have to get through whatever text was read.
    t.fullDescription();
    t.isCompatible("DVB-S");
  }
  return 0;
}
