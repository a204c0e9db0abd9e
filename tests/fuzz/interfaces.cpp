// The box's network files: the input is an interfaces file and a routing table. Whatever the
// text, the adapters come back named, at most kMaxAdapters of them, and a gateway is a real
// IPv4 address; each line is looked at once.
#include "e2/net/network.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const std::string_view input = kelvo::fuzz::text(data, size);
  const auto adapters = e2::net::parseInterfaces(input);
  if (adapters.size() > e2::net::kMaxAdapters) __builtin_trap();
  kelvo::fuzz::parsed(!adapters.empty());
  for (const auto& a : adapters) {
    if (a.name.empty()) __builtin_trap();
    if (a.gateway && !e2::net::parseIpv4(e2::net::ipv4Text(*a.gateway))) __builtin_trap();
    if (auto g = e2::net::defaultGatewayFromRoutes(input, a.name)) {
      for (int part : *g) {
        if (part < 0 || part > 255) __builtin_trap();
      }
    }
  }
  return 0;
}
