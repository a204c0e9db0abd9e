// The MHW2 grabber's channel lists: any text parses within the bound, and a reference is only
// ever made of the hexadecimal fields of a channel's id.
#include <cstdio>
#include <cstdlib>

#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto list = kelvo::parseMhwChannels(kelvo::fuzz::text(data, size));
  if (list.channels.size() > kelvo::kMaxMhwChannels) std::abort();
  kelvo::fuzz::parsed(!list.channels.empty());
  for (const auto& c : list.channels) {
    if (!c.reference) continue;
    const std::string& r = *c.reference;
    if (r.find(c.id) == std::string::npos || c.id.find_first_not_of("0123456789abcdefABCDEF:") != std::string::npos) {
      std::fprintf(stderr, "reference %s of the id %s\n", r.c_str(), c.id.c_str());
      std::abort();
    }
  }
  return 0;
}
