// Python's re: the input's first line is the pattern, the rest the subject text.
#include <stdexcept>

#include "e2/text/regex.hpp"
#include "fuzz.hpp"

namespace re = e2::text::re;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto [pattern, subject] = kelvo::fuzz::split(kelvo::fuzz::text(data, size));
  try {
    re::compile(pattern);
    kelvo::fuzz::parsed(re::search(pattern, subject).has_value());
    re::findall(pattern, subject);
    re::sub(pattern, "<\\g<0>>", subject);
    re::split(pattern, subject);
  } catch (const std::exception&) {  // re.error and what matching raises
  }
  return 0;
}
