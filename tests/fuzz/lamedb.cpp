// The service database's text: its services read into names, then looked up.
#include "e2/service/reference.hpp"
#include "e2/service/servicenames.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  auto& names = e2::ServiceNames::instance();
  names.reset();
  names.parse(kelvo::fuzz::text(data, size));
  names.name(e2::eServiceReference("1:0:19:2B66:3F3:1:C00000:0:0:0:"));
  return 0;
}
