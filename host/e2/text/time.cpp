// strftime() as Python's time.strftime gives it on glibc in the C locale, and localtime()/gmtime()
// wrappers.

#include "e2/text/time.hpp"

#include <locale.h>

#include <time.h>

#include "e2/text/errors.hpp"

namespace e2::text {
namespace {

// The C locale, whatever the process's locale is.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// A piece of only plain characters and the fields every locale writes alike as two digits (%d %m
// %y %H %M %S, and %%), for a time whose fields are in their ranges: written here, as the C library
// writes it. Anything else is left to the C library (false, nothing written).
bool formatTwoDigitFields(std::string& out, std::string_view piece, const std::tm& t) {
  const int year = t.tm_year + 1900;
  if (t.tm_mday < 1 || t.tm_mday > 31 || t.tm_mon < 0 || t.tm_mon > 11 || year < 0 || year > 9999 ||
      t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 60) {
    return false;
  }
  char text[128];
  std::size_t n = 0;
  const auto two = [&](int value) {
    text[n++] = static_cast<char>('0' + value / 10);
    text[n++] = static_cast<char>('0' + value % 10);
  };
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (n + 2 > sizeof text) return false;
    if (piece[i] != '%') {
      text[n++] = piece[i];
      continue;
    }
    if (++i == piece.size()) return false;
    switch (piece[i]) {
      case 'd': two(t.tm_mday); break;
      case 'm': two(t.tm_mon + 1); break;
      case 'y': two(year % 100); break;
      case 'H': two(t.tm_hour); break;
      case 'M': two(t.tm_min); break;
      case 'S': two(t.tm_sec); break;
      case '%': text[n++] = '%'; break;
      default: return false;
    }
  }
  if (n == 0) return false;  // the empty text is the C library's to give
  out.append(text, n);
  return true;
}

// One NUL-free piece of a format, as Python formats it: into a buffer of 1024 bytes, doubled while
// the C library gives nothing, until the buffer is 256 times the format's length. Nothing from the
// C library is taken as the empty text (an empty format, an empty time-zone name, or a field width
// that does not fit). A short piece is tried first in a buffer on the stack: what fits there is
// what the larger buffer would give.
void formatPiece(std::string& out, std::string_view piece, const std::tm& t) {
  if (formatTwoDigitFields(out, piece, t)) return;
  constexpr std::size_t kShort = 128;
  char format[kShort];
  std::string longFormat;
  const char* fmt = format;
  if (piece.size() < kShort) {
    piece.copy(format, piece.size());
    format[piece.size()] = '\0';
  } else {
    longFormat = std::string(piece);
    fmt = longFormat.c_str();
  }
  char first[256];
  if (const std::size_t n = ::strftime_l(first, sizeof first, fmt, &t, cLocale()); n > 0) {
    out.append(first, n);
    return;
  }
  std::string buffer;
  for (std::size_t size = 1024;; size += size) {
    buffer.resize(size);
    const std::size_t n = ::strftime_l(buffer.data(), size, fmt, &t, cLocale());
    if (n > 0 || size >= 256 * piece.size()) {
      out.append(buffer, 0, n);
      return;
    }
  }
}

}  // namespace

std::string strftime(std::string_view fmt, const std::tm& t) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto nul = fmt.find('\0', start);
    formatPiece(out, fmt.substr(start, nul == std::string_view::npos ? nul : nul - start), t);
    if (nul == std::string_view::npos) return out;
    out.push_back('\0');
    start = nul + 1;
  }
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
