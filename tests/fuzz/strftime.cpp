// Python's time.strftime as skins use it ("Format:%-H:%M" of a clock converter): the input is the
// format, applied to a time broken down in the usual way and to one whose fields are out of range.
#include <ctime>

#include "e2/text/time.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto fmt = kelvo::fuzz::text(data, size);
  std::tm usual{};
  usual.tm_year = 126;
  usual.tm_mday = 1;
  usual.tm_hour = 9;
  usual.tm_min = 5;
  usual.tm_wday = 4;
  std::tm odd{};
  odd.tm_year = -3000;
  odd.tm_mon = 17;
  odd.tm_mday = -4;
  odd.tm_hour = 99;
  odd.tm_wday = -1;
  odd.tm_yday = 400;
  odd.tm_gmtoff = -86399;
  for (const std::tm& t : {usual, odd}) {
    const std::string out = e2::text::strftime(fmt, t);
    kelvo::fuzz::parsed(out != fmt);  // a directive was replaced
    // Each NUL-free piece of the format gives less than 1024 bytes or 512 times its length (a
    // field width beyond that gives nothing): the output stays within a bound of the input.
    if (out.size() > 1536 * (fmt.size() + 1)) __builtin_trap();
  }
  return 0;
}
