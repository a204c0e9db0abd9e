// The settings file: read, written out, and the written text read again to the same entries.
#include <cstdlib>

#include "e2/config/settings.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  e2::SettingsStore store;
  store.parse(kelvo::fuzz::text(data, size));
  const std::string written = store.serialize();
  kelvo::fuzz::parsed(!store.entries().empty());
  e2::SettingsStore again;
  again.parse(written);
  if (again.serialize() != written) std::abort();
  for (const auto& [key, value] : store.entries()) {
    if (store.find(key) != std::string_view(value)) std::abort();
  }
  return 0;
}
