// Python's "fmt % args": the input is the format, given an integer, a float, a text and None in
// turn, so every conversion meets each kind of value.
#include <stdexcept>
#include <vector>

#include "e2/text/format.hpp"
#include "fuzz.hpp"

namespace {
// A width or precision of eight digits or more asks for an output as long (padding, or the zeros
// '#' keeps), which Python builds too; such inputs only measure memset, and are left out.
bool asksForHugeOutput(std::string_view fmt) {
  std::size_t run = 0;
  for (char c : fmt) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 8) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto fmt = kelvo::fuzz::text(data, size);
  if (asksForHugeOutput(fmt)) return 0;
  const std::vector<e2::text::Arg> args{42, -1.5e300, "año", std::nullopt, 7, 0.1, "x", true};
  bool converted = false;  // a conversion took a value
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, args.size()}) {
    try {
      converted = e2::text::format(fmt, std::span(args).first(n)) != fmt || converted;
    } catch (const std::invalid_argument&) {  // ValueError, TypeError
    } catch (const std::out_of_range&) {      // OverflowError
    }
  }
  kelvo::fuzz::parsed(converted);
  return 0;
}
