// A compiled translation catalogue: checked and indexed, then every kind of lookup.
#include <stdexcept>

#include "e2/i18n/i18n.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  try {
    e2::i18n::Catalogue catalogue{std::string(kelvo::fuzz::text(data, size))};
    catalogue.find("");
    catalogue.find("Setup");
    catalogue.find("menu\x04" "Setup");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
