// Python's re: the input's first line is the pattern, the rest the subject text.
#include "e2/text/regex.hpp"
#include "fuzz.hpp"

namespace re = e2::text::re;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto [pattern, subject] = kelvo::fuzz::split(kelvo::fuzz::text(data, size));
  try {
    const auto compiled = re::compile(pattern);
    kelvo::fuzz::parsed(re::search(pattern, subject).has_value());
    // findall gives texts for at most one group, tuples for more (as Python's does).
    if (compiled.groups() <= 1) {
      re::findall(pattern, subject);
    } else {
      re::findallTuples(pattern, subject);
    }
    re::sub(pattern, "<\\g<0>>", subject);
    re::split(pattern, subject);
  } catch (const e2::text::RegexError&) {  // re.error: a bad pattern, or a match past PCRE2's limits
  }
  return 0;
}
