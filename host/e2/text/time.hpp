#pragma once
// Python time.strftime / localtime / gmtime with C-locale (English) names, whatever the
// process locale is.

#include <ctime>
#include <string>
#include <string_view>

namespace e2::text {

/// Python time.strftime(fmt, t) on glibc in the C locale: the C library's own strftime with the
/// C locale (strftime_l), so every directive, flag ("-", "_", "0", "^", "#"), field width and
/// "E"/"O" modifier means what it means there, unknown directives are copied, out-of-range names
/// are "?", %Z without a zone name in `t` is the process time zone's name and %s counts in the
/// process time zone. As in Python, an output that would not fit in 256 times the format's
/// length (a huge field width) comes out empty. A NUL in the format, which Python refuses, is
/// copied and the pieces around it formatted on their own.
std::string strftime(std::string_view fmt, const std::tm& t);

/// Python time.localtime(t) as a std::tm in the process time zone (TZ).
/// Throws OverflowError ("timestamp out of range for platform time_t") when not representable.
std::tm localtime(std::time_t t);
/// Python time.gmtime(t) as a std::tm in UTC.
std::tm gmtime(std::time_t t);

}  // namespace e2::text
