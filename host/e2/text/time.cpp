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

// What one directive gives, unflagged ("%q" for an unknown directive q).
std::string directive(char d, const std::tm& t);

int hour12(int h) {
  const int r = h % 12;
  return r == 0 ? 12 : r;
}

// glibc's flags between '%' and a directive: '-' no padding, '_' blanks, '0' zeros, '^' upper
// case, '#' swapped case (upper case for names, lower case for AM/PM).
struct Flags {
  char pad = 0;  // 0: the directive's own
  bool upper = false;
  bool swap = false;
};

// The numeric directives, whose padding the flags change.
bool numeric(char d) { return std::string_view("CdeHIjklmMSUuWwyY").find(d) != std::string_view::npos; }

// One directive with the glibc flags applied to what it gives unflagged.
void applyFlags(std::string& piece, char d, const Flags& f) {
  if (f.pad && numeric(d)) {
    const std::size_t width = piece.size();
    std::size_t lead = 0;
    while (lead + 1 < piece.size() && (piece[lead] == '0' || piece[lead] == ' ')) ++lead;
    piece.erase(0, lead);
    if (f.pad != '-' && piece.size() < width) piece.insert(0, width - piece.size(), f.pad);
  }
  if (f.upper || f.swap) {
    const bool lower = f.swap && !f.upper && (d == 'p' || d == 'Z');
    for (char& ch : piece) {
      if (lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (!lower && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
  }
}

}  // namespace

std::string strftime(std::string_view fmt, const std::tm& t) {
  std::string out;
  out.reserve(fmt.size() * 2);
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%' || i + 1 == fmt.size()) {
      out.push_back(c);
      continue;
    }
    Flags flags;
    std::size_t j = i + 1;
    for (; j < fmt.size(); ++j) {
      const char f = fmt[j];
      if (f == '-' || f == '_' || f == '0') {
        flags.pad = f == '_' ? ' ' : f;
      } else if (f == '^') {
        flags.upper = true;
      } else if (f == '#') {
        flags.swap = true;
      } else {
        break;
      }
    }
    if (j == i + 1) {
      out += directive(fmt[++i], t);
      continue;
    }
    if (j == fmt.size()) {  // flags and no directive: copied as they are
      out.append(fmt.substr(i));
      break;
    }
    std::string piece = directive(fmt[j], t);
    if (piece.size() >= 2 && piece[0] == '%' && fmt[j] != '%') {
      piece = std::string(fmt.substr(i, j + 1 - i));  // an unknown directive keeps its flags
    } else {
      applyFlags(piece, fmt[j], flags);
    }
    out += piece;
    i = j;
  }
  return out;
}

namespace {

std::string directive(char d, const std::tm& t) {
  std::string out;
  const long year = 1900L + t.tm_year;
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
  return out;
}

}  // namespace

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
