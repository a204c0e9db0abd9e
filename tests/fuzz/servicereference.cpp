// A service reference in its text form: read, written, and read again to the same reference.
#include <cstdlib>

#include "e2/service/reference.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const e2::eServiceReference ref(kelvo::fuzz::text(data, size));
  const std::string written = ref.toString();
  static const std::string none = e2::eServiceReference(std::string_view()).toString();
  kelvo::fuzz::parsed(written != none);
  ref.toCompareString();
  if (e2::eServiceReference(written).toString() != written) std::abort();
  return 0;
}
