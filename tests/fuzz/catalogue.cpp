// A compiled translation catalogue: checked and indexed, then every kind of lookup, the longest
// id a text starts with among them (on texts of the input's own bytes, which hold its ids).
#include <cstdlib>
#include <optional>

#include "e2/i18n/i18n.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  std::optional<e2::i18n::Catalogue> read;
  try {
    read.emplace(std::string(kelvo::fuzz::text(data, size)));
  } catch (const e2::i18n::CatalogueError&) {  // no catalogue
    return 0;
  }
  const e2::i18n::Catalogue& catalogue = *read;
  kelvo::fuzz::parsed(catalogue.size() > 0);
  catalogue.find("");
  catalogue.find("Setup");
  catalogue.find("menu\x04" "Setup");
  const auto input = kelvo::fuzz::text(data, size);
  for (std::size_t at = 0; at < input.size(); at += 1 + at / 8) {
    const auto rest = input.substr(at);
    const auto found = catalogue.longestPrefix(rest);
    // What it finds is an id the text starts with, with that id's translation.
    if (found && (found->first > rest.size() || catalogue.find(rest.substr(0, found->first)) != found->second)) {
      std::abort();
    }
  }
  return 0;
}
