#pragma once
// Python time.strftime / localtime / gmtime with C-locale (English) names, whatever the
// process locale is.

#include <ctime>
#include <string>
#include <string_view>

namespace e2::text {

/// Python time.strftime(fmt, t) in the C locale. Supports %a %A %b %B %c %C %d %D %e %F %h %H
/// %I %j %k %l %m %M %n %p %r %R %S %t %T %u %U %w %W %x %X %y %Y %z %Z %%, with glibc's flags
/// ("%-H" unpadded, "%_d" blank-padded, "%0e" zero-padded, "%^a" upper case, "%#p" swapped
/// case); any other directive is copied unchanged, as glibc does. Out-of-range fields never
/// crash ("?" names).
std::string strftime(std::string_view fmt, const std::tm& t);

/// Python time.localtime(t) as a std::tm in the process time zone (TZ).
/// Throws OverflowError ("timestamp out of range for platform time_t") when not representable.
std::tm localtime(std::time_t t);
/// Python time.gmtime(t) as a std::tm in UTC.
std::tm gmtime(std::time_t t);

}  // namespace e2::text
