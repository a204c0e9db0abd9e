// Python's "fmt % args": the input is the format, given an integer, a float, a text and None in
// turn, so every conversion meets each kind of value.
#include <vector>

#include "e2/text/errors.hpp"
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

// What the format gives for each count of arguments: its texts and its errors.
std::string outcomes(std::string_view fmt, const std::vector<e2::text::Arg>& args) {
  std::string out;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, args.size()}) {
    try {
      out += e2::text::format(fmt, std::span(args).first(n));
    } catch (const e2::text::ValueError& e) {
      out += std::string("!") + e.what();
    } catch (const e2::text::TypeError& e) {
      out += std::string("!") + e.what();
    } catch (const e2::text::OverflowError& e) {
      out += std::string("!!") + e.what();
    }
    out += '\0';
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto fmt = kelvo::fuzz::text(data, size);
  if (asksForHugeOutput(fmt)) return 0;
  static const std::vector<e2::text::Arg> args{42, -1.5e300, "año", std::nullopt, 7, 0.1, "x", true};
  static const std::string none = outcomes("", args);
  kelvo::fuzz::parsed(outcomes(fmt, args) != none);  // texts or errors other than an empty format's
  return 0;
}
