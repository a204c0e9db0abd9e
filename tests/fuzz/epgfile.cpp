// The EPG cache's own file: a file read well is written again, and that is read back to the same
// bytes. The input is tried as it is and with its check sum made right, so that the fuzzer
// reaches past the sum into the services and events.
#include <cstdlib>
#include <string>

#include "e2/epg/epgcache.hpp"
#include "fuzz.hpp"

namespace {

void roundTrip(std::string_view data) {
  e2::EpgCache cache;
  std::string why;
  if (!cache.deserialize(data, why)) return;
  const std::string written = cache.serialize();
  e2::EpgCache again;
  if (!again.deserialize(written, why) || again.serialize() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto input = kelvo::fuzz::text(data, size);
  roundTrip(input);
  if (input.size() < 8) return 0;
  std::string summed(input);
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < summed.size() - 8; ++i) {
    h ^= static_cast<unsigned char>(summed[i]);
    h *= 0x100000001b3ULL;
  }
  for (int i = 0; i < 8; ++i)
    summed[summed.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>((h >> (8 * i)) & 0xFF);
  roundTrip(summed);
  return 0;
}
