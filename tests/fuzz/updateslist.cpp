// The box's updates list (/etc/lastupdates.txt) as newsbadge's text, and its date line
// (/etc/updates.txt) and options as the converter reads them. Whatever the text, the list comes
// back without an exception in both layouts, and its length is bounded by the input's: each
// byte of it is shown at most once, with a few bytes of brackets and separators per group and
// title. One reading costs a few passes over what is read of the file (at most 1 MiB).
#include "e2/render/newsbadge.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  using namespace e2::render::news;
  const std::string_view input = kelvo::fuzz::text(data, size);
  const auto [first, rest] = kelvo::fuzz::split(input);
  static const std::string none = updatesList("", HORIZONTAL, 0);
  kelvo::fuzz::parsed(updatesList(input, HORIZONTAL, 0) != none);
  for (const Layout layout : {HORIZONTAL, VERTICAL}) {
    for (const long long limit : {0LL, 1024LL, 1LL << 62}) {
      const std::string list = updatesList(input, layout, limit);
      if (list.size() > 12 * size + 16) __builtin_trap();
    }
  }
  (void)parseUpdateDate(first);
  const Options options = parseOptions(first);
  if (options.layout != HORIZONTAL && options.layout != VERTICAL) __builtin_trap();
  (void)between(rest, first, "\n");
  return 0;
}
