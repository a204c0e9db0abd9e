#pragma once
// Code-point level view of UTF-8 strings, with Python str semantics.
//
// Every string is UTF-8 in a std::string / std::string_view. Python indexes strings by code
// point, so do these functions. Ill-formed UTF-8 never fails: each maximal ill-formed subpart
// (the bytes Python's bytes.decode("utf-8", "replace") turns into one U+FFFD) counts as one
// code point U+FFFD. Functions that copy parts of their input (slice, at, strip, split, ...)
// copy such bytes unchanged; functions that build new text (case mapping, fromCodePoints)
// write U+FFFD instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace e2::text {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

/// One decoded code point: its value and the number of bytes it occupies.
struct Decoded {
  char32_t cp;
  std::uint32_t len;
  bool valid;
};

/// Decodes the code point starting at byte `i` (requires i < s.size()).
/// Ill-formed input yields U+FFFD over its maximal subpart (at least one byte).
inline Decoded decodeAt(std::string_view s, std::size_t i) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t avail = s.size() - i;
  const unsigned b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  unsigned need;
  unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
  char32_t cp;
  if (b0 < 0xC2) return {kReplacementChar, 1, false};
  if (b0 < 0xE0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    else if (b0 == 0xED) hi = 0x9F;
  } else if (b0 < 0xF5) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    else if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementChar, 1, false};
  }
  for (unsigned k = 1; k <= need; ++k) {
    if (k >= avail) return {kReplacementChar, k, false};
    const unsigned b = p[k];
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {kReplacementChar, k, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

/// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF are written as U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

/// True when every byte is below 0x80 (then bytes and code points coincide).
bool isAscii(std::string_view s) noexcept;

/// Python len(s): the number of code points.
std::size_t len(std::string_view s) noexcept;

/// Python s[start:stop]; a missing bound is std::nullopt, negative indices count from the end
/// and out-of-range bounds are clamped as Python does.
std::string slice(std::string_view s, std::optional<long> start, std::optional<long> stop = std::nullopt);

/// Python s[i] as a one-code-point string; negative i counts from the end.
/// Throws IndexError ("string index out of range") outside the string.
std::string at(std::string_view s, long i);

/// Byte offset of code point `index` (clamped to [0, len]; negative counts from the end).
std::size_t byteOffset(std::string_view s, long index) noexcept;

/// Number of code points in the first `byteOffset` bytes (use to turn byte positions into
/// Python indices).
std::size_t codePointIndex(std::string_view s, std::size_t byteOffset) noexcept;

/// The code points of `s` (ill-formed parts become U+FFFD).
std::u32string codePoints(std::string_view s);

/// UTF-8 text of the given code points.
std::string fromCodePoints(std::u32string_view cps);

/// Python chr(cp). Throws ValueError ("chr() arg not in range(0x110000)") above U+10FFFF.
std::string chr(char32_t cp);

/// Python ord(c). Throws TypeError unless `c` is exactly one code point.
char32_t ord(std::string_view c);

/// Python repr() of a str: quoted, with Python's choice of quotes and escapes.
/// Ill-formed bytes, which a Python str cannot hold, are shown as \xNN escapes.
std::string repr(std::string_view s);

// ---- Properties of one code point, as Python's str methods define them ----

/// Python whitespace: \t\n\v\f\r, \x1c-\x1f, space, \x85, \xa0, U+1680, U+2000-U+200A,
/// U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool isSpaceChar(char32_t c) noexcept {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
/// Python line boundary (str.splitlines): \n \v \f \r \x1c \x1d \x1e \x85 U+2028 U+2029.
constexpr bool isLineBreakChar(char32_t c) noexcept {
  return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}
bool isAlphaChar(char32_t c) noexcept;      ///< General category L* (Lu Ll Lt Lm Lo).
bool isDecimalChar(char32_t c) noexcept;    ///< Numeric_Type=Decimal (str.isdecimal).
bool isDigitChar(char32_t c) noexcept;      ///< Numeric_Type Decimal or Digit (str.isdigit).
bool isNumericChar(char32_t c) noexcept;    ///< Any Numeric_Type (str.isnumeric).
bool isAlnumChar(char32_t c) noexcept;      ///< Alpha, decimal, digit or numeric.
bool isUpperChar(char32_t c) noexcept;      ///< Unicode Uppercase property.
bool isLowerChar(char32_t c) noexcept;      ///< Unicode Lowercase property.
bool isTitleChar(char32_t c) noexcept;      ///< General category Lt.
bool isCasedChar(char32_t c) noexcept;      ///< Unicode Cased property.
bool isPrintableChar(char32_t c) noexcept;  ///< Python's printable (str.isprintable).
/// Value 0-9 of a Unicode decimal digit (what int() accepts), or -1.
int decimalValue(char32_t c) noexcept;

// ---- Python str predicates (all false for an empty string) ----

bool isspace(std::string_view s) noexcept;
bool isalpha(std::string_view s) noexcept;
bool isdecimal(std::string_view s) noexcept;
bool isdigit(std::string_view s) noexcept;
bool isnumeric(std::string_view s) noexcept;
bool isalnum(std::string_view s) noexcept;
/// At least one cased character and no lowercase or titlecase ones.
bool isupper(std::string_view s) noexcept;
/// At least one cased character and no uppercase or titlecase ones.
bool islower(std::string_view s) noexcept;
bool istitle(std::string_view s) noexcept;
/// True for an empty string too, as in Python.
bool isprintable(std::string_view s) noexcept;

// ---- Case mapping: full Unicode mappings (root locale), Python semantics ----

/// Python str.upper(): "ß" -> "SS", "ﬁ" -> "FI".
std::string upper(std::string_view s);
/// Python str.lower(), with the final-sigma rule: "ΟΔΟΣ" -> "οδος", "İ" -> "i̇".
std::string lower(std::string_view s);
/// Python str.casefold(): "ß" -> "ss".
std::string casefold(std::string_view s);
/// Python 3.8+ str.capitalize(): first character titlecased, the rest lowercased.
std::string capitalize(std::string_view s);
/// Python str.title(): titlecase after an uncased character, lowercase after a cased one.
std::string title(std::string_view s);
/// Python str.swapcase().
std::string swapcase(std::string_view s);

}  // namespace e2::text
