// Python's int() and float() on text, in each base, and repr() of what they read.
#include <cmath>
#include <cstdlib>

#include "e2/text/errors.hpp"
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
    } catch (const e2::text::ValueError&) {  // NaN has no integer
    } catch (const e2::text::OverflowError&) {  // nor have infinities and what lies past long long
    }
    // The whole part, where a long long holds it, is the number toward zero.
    if (const auto whole = e2::text::wholePart(*d)) {
      const double w = static_cast<double>(*whole);
      if (!(std::fabs(w) <= std::fabs(*d) && std::fabs(*d - w) < 1.0)) std::abort();
    } else if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) {
      std::abort();
    }
  }
  kelvo::fuzz::parsed(read);
  return 0;
}
