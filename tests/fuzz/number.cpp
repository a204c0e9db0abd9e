// Python's int() and float() on text, in each base, and repr() of what they read.
#include <stdexcept>

#include "e2/text/number.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto s = kelvo::fuzz::text(data, size);
  bool read = false;
  for (int base : {0, 2, 8, 10, 16, 36}) {
    if (auto v = e2::text::tryParseInt(s, base)) {
      e2::text::repr(*v);
      read = true;
    }
  }
  if (auto d = e2::text::tryParseFloat(s)) {
    read = true;
    e2::text::repr(*d);
    e2::text::round(*d, 2);
    try {
      e2::text::round(*d);
    } catch (const std::exception&) {  // NaN and infinities have no integer
    }
  }
  kelvo::fuzz::parsed(read);
  return 0;
}
