// strftime() with fixed English names, and localtime()/gmtime() wrappers.

#include "e2/text/time.hpp"

#include <cstdio>

#include "e2/text/errors.hpp"

namespace e2::text {
namespace {

constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

const char* dayName(int wday) { return wday >= 0 && wday < 7 ? kDays[wday] : "?"; }
const char* monthName(int mon) { return mon >= 0 && mon < 12 ? kMonths[mon] : "?"; }

void appendAbbrev(std::string& out, const char* name) { out.append(name, name[0] == '?' ? 1 : 3); }

// Appends v with at least `width` digits, padded with `pad` ('0' or ' ').
void appendNum(std::string& out, long v, int width, char pad = '0') {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%ld", v < 0 ? -v : v);
  if (v < 0) out.push_back('-');
  for (int k = n; k < width; ++k) out.push_back(pad);
  out.append(buf, static_cast<std::size_t>(n));
}

int hour12(int h) {
  const int r = h % 12;
  return r == 0 ? 12 : r;
}

}  // namespace

std::string strftime(std::string_view fmt, const std::tm& t) {
  std::string out;
  out.reserve(fmt.size() * 2);
  const long year = 1900L + t.tm_year;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%' || i + 1 == fmt.size()) {
      out.push_back(c);
      continue;
    }
    const char d = fmt[++i];
    switch (d) {
      case 'a': appendAbbrev(out, dayName(t.tm_wday)); break;
      case 'A': out += dayName(t.tm_wday); break;
      case 'b':
      case 'h': appendAbbrev(out, monthName(t.tm_mon)); break;
      case 'B': out += monthName(t.tm_mon); break;
      case 'c':
        out += strftime("%a %b %e %H:%M:%S %Y", t);
        break;
      case 'C': appendNum(out, year / 100, 1); break;  // glibc does not pad the century
      case 'd': appendNum(out, t.tm_mday, 2); break;
      case 'D':
      case 'x': out += strftime("%m/%d/%y", t); break;
      case 'e': appendNum(out, t.tm_mday, 2, ' '); break;
      case 'F': out += strftime("%Y-%m-%d", t); break;
      case 'H': appendNum(out, t.tm_hour, 2); break;
      case 'I': appendNum(out, hour12(t.tm_hour), 2); break;
      case 'j': appendNum(out, t.tm_yday + 1, 3); break;
      case 'k': appendNum(out, t.tm_hour, 2, ' '); break;
      case 'l': appendNum(out, hour12(t.tm_hour), 2, ' '); break;
      case 'm': appendNum(out, t.tm_mon + 1, 2); break;
      case 'M': appendNum(out, t.tm_min, 2); break;
      case 'n': out.push_back('\n'); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      case 'r': out += strftime("%I:%M:%S %p", t); break;
      case 'R': out += strftime("%H:%M", t); break;
      case 'S': appendNum(out, t.tm_sec, 2); break;
      case 't': out.push_back('\t'); break;
      case 'T':
      case 'X': out += strftime("%H:%M:%S", t); break;
      case 'u': appendNum(out, t.tm_wday == 0 ? 7 : t.tm_wday, 1); break;
      case 'U': appendNum(out, (t.tm_yday + 7 - t.tm_wday) / 7, 2); break;
      case 'w': appendNum(out, t.tm_wday, 1); break;
      case 'W': appendNum(out, (t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, 2); break;
      case 'y': appendNum(out, ((year % 100) + 100) % 100, 2); break;
      case 'Y': appendNum(out, year, 1); break;
      case 'z': {
        const long off = t.tm_gmtoff;
        out.push_back(off < 0 ? '-' : '+');
        const long a = off < 0 ? -off : off;
        appendNum(out, a / 3600, 2);
        appendNum(out, (a / 60) % 60, 2);
        break;
      }
      case 'Z':
        if (t.tm_zone) out += t.tm_zone;
        break;
      case '%': out.push_back('%'); break;
      default:
        out.push_back('%');
        out.push_back(d);
    }
  }
  return out;
}

std::tm localtime(std::time_t t) {
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) throw OverflowError("timestamp out of range for platform time_t");
  return tm;
}

std::tm gmtime(std::time_t t) {
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) throw OverflowError("timestamp out of range for platform time_t");
  return tm;
}

}  // namespace e2::text
