// Code-point indexing, character properties and repr() for UTF-8 strings.

#include "e2/text/unicode.hpp"

#include <cstring>

#include "e2/text/errors.hpp"
#include "e2/text/icu.hpp"

namespace e2::text {

// Turns Python's code-point view of a string into byte positions in UTF-8 and back, builds UTF-8
// and repr() text, and answers Python's character-class questions. The string walks step with
// decodeAt, whose length is at least one byte and stays within the string, so the loops end even
// on ill-formed input. Indexing functions take a shortcut when isAscii holds, since byte and
// code-point indices then agree. Character tests answer ASCII directly and ask ICU about the rest;
// when its function table is null they answer false or -1. The string predicates are built on
// those tests.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  // Replacing comes before the length is chosen, so U+FFFD itself goes through the three-byte
  // branch and is written as EF BF BD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  char buf[4];
  std::size_t n;
  if (cp < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29
    // = A9.
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

bool isAscii(std::string_view s) noexcept {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n >= 8) {
    // memcpy reads eight bytes without needing p to be aligned. The mask picks the top bit of each
    // byte, so the machine's byte order does not matter.
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & 0x8080808080808080ULL) return false;
    p += 8;
    n -= 8;
  }
  // The last zero to seven bytes are ORed together; a top bit set in one of them survives in acc.
  // An empty string leaves 0 and counts as ASCII.
  unsigned char acc = 0;
  for (std::size_t i = 0; i < n; ++i) acc |= static_cast<unsigned char>(p[i]);
  return acc < 0x80;
}

std::size_t len(std::string_view s) noexcept {
  if (isAscii(s)) return s.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeAt(s, i).len) ++n;
  return n;
}

namespace {

// Byte offset of code point `index` (index >= 0), counting from byte `from` which is code
// point `fromIndex`; clamps to the end of the string.
std::size_t advance(std::string_view s, std::size_t from, std::size_t count) noexcept {
  std::size_t i = from;
  // Running out of string ends the walk quietly, so a count past the end yields s.size(). Callers
  // rely on that to clamp or to detect a bad index.
  while (count > 0 && i < s.size()) {
    i += decodeAt(s, i).len;
    --count;
  }
  return i;
}

// Python's slice-bound normalisation against a known length.
std::size_t clampIndex(long v, std::size_t n) noexcept {
  // With n = 5, -2 becomes 3, -9 becomes 0 and 8 becomes 5.
  if (v < 0) {
    v += static_cast<long>(n);
    return v < 0 ? 0 : static_cast<std::size_t>(v);
  }
  return static_cast<std::size_t>(v) > n ? n : static_cast<std::size_t>(v);
}

}  // namespace

std::string slice(std::string_view s, std::optional<long> start, std::optional<long> stop) {
  const bool ascii = isAscii(s);
  const bool needLen = (start && *start < 0) || (stop && *stop < 0);
  // Counting a non-ASCII string costs a full pass, so it is done only for a negative bound.
  // Otherwise n is the largest size_t, which leaves non-negative bounds as they are, and advance
  // stops at the real end.
  const std::size_t n = ascii ? s.size() : (needLen ? len(s) : static_cast<std::size_t>(-1));
  const std::size_t a = start ? clampIndex(*start, n) : 0;
  const std::size_t b = stop ? clampIndex(*stop, n) : n;
  if (b <= a) return {};
  if (ascii) return std::string(s.substr(a, b - a));
  // For "héllo"[1:3], a = 1 and b = 3: from is byte 1, and two more code points (two bytes and
  // one) put to at byte 4. The second walk resumes at from instead of starting over.
  const std::size_t from = advance(s, 0, a);
  const std::size_t to = stop ? advance(s, from, b - a) : s.size();
  return std::string(s.substr(from, to - from));
}

std::string at(std::string_view s, long i) {
  if (isAscii(s)) {
    const long n = static_cast<long>(s.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw IndexError("string index out of range");
    return std::string(1, s[static_cast<std::size_t>(i)]);
  }
  if (i < 0) i += static_cast<long>(len(s));
  // Must precede the cast below, which would turn a negative index into a huge one.
  if (i < 0) throw IndexError("string index out of range");
  const std::size_t from = advance(s, 0, static_cast<std::size_t>(i));
  // A non-negative index was not checked against the length; reaching the end of the string is
  // what shows it was too large.
  if (from >= s.size()) throw IndexError("string index out of range");
  return std::string(s.substr(from, decodeAt(s, from).len));
}

std::size_t byteOffset(std::string_view s, long index) noexcept {
  if (isAscii(s)) return clampIndex(index, s.size());
  // Only a negative index needs the length; one still negative after adding it becomes 0. A
  // non-negative index is clamped by advance.
  if (index < 0) index = static_cast<long>(clampIndex(index, len(s)));
  return advance(s, 0, static_cast<std::size_t>(index));
}

std::size_t codePointIndex(std::string_view s, std::size_t byteOffset) noexcept {
  if (byteOffset > s.size()) byteOffset = s.size();
  std::size_t n = 0;
  // A code point counts as soon as it starts before byteOffset, so an offset inside a two-byte
  // character at the start gives 1.
  for (std::size_t i = 0; i < byteOffset; i += decodeAt(s, i).len) ++n;
  return n;
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room and out never regrows.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    out.push_back(d.cp);
    i += d.len;
  }
  return out;
}

std::string fromCodePoints(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) appendUtf8(out, c);
  return out;
}

std::string chr(char32_t cp) {
  if (cp > 0x10FFFF) throw ValueError("chr() arg not in range(0x110000)");
  std::string out;
  appendUtf8(out, cp);
  return out;
}

char32_t ord(std::string_view c) {
  if (!c.empty()) {
    const Decoded d = decodeAt(c, 0);
    // The first code point must cover the whole argument. A single ill-formed part passes too and
    // yields U+FFFD.
    if (d.len == c.size()) return d.cp;
  }
  throw TypeError("ord() expected a character, but string of length " + std::to_string(len(c)) +
                  " found");
}

std::string repr(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool hasSingle = s.find('\'') != std::string_view::npos;
  // Double quotes are used only when the text has a single quote and no double quote; with both
  // present, single quotes stay and the inner ones are escaped.
  const char quote = hasSingle && s.find('"') == std::string_view::npos ? '"' : '\'';
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  auto hex = [&](char lead, char32_t v, int digits) {
    out.push_back('\\');
    out.push_back(lead);
    // Writes the highest hex digit first, zero-padded to the given width: 0x7 with two digits
    // gives 07.
    for (int k = digits - 1; k >= 0; --k) out.push_back(kHex[(v >> (4 * k)) & 0xF]);
  };
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    const char32_t c = d.cp;
    if (!d.valid) {
      // Not representable as a Python str; show the raw bytes so nothing is hidden.
      for (std::size_t k = 0; k < d.len; ++k) hex('x', static_cast<unsigned char>(s[i + k]), 2);
    } else if (c == static_cast<char32_t>(quote) || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      hex('x', c, 2);
    } else if (c < 0x7F || isPrintableChar(c)) {
      // Printable text is copied as its original bytes. Without ICU, isPrintableChar is false for
      // non-ASCII characters, so they fall through to the escapes below.
      out.append(s.substr(i, d.len));
    } else if (c <= 0xFF) {
      hex('x', c, 2);
    } else if (c <= 0xFFFF) {
      hex('u', c, 4);
    } else {
      hex('U', c, 8);
    }
    i += d.len;
  }
  out.push_back(quote);
  return out;
}

// ---- Character properties ----

bool isAlphaChar(char32_t c) noexcept {
  // Setting bit 0x20 folds A-Z onto a-z, so one range test covers both cases.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  const icu::Functions* icu = icu::functions();
  return icu && (U_MASK(icu->charType(static_cast<UChar32>(c))) & U_GC_L_MASK) != 0;
}

int decimalValue(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
  const icu::Functions* icu = icu::functions();
  return icu ? icu->charDigitValue(static_cast<UChar32>(c)) : -1;
}

bool isDecimalChar(char32_t c) noexcept { return decimalValue(c) >= 0; }

// Wider than isDecimalChar: superscript two (U+00B2) is a digit but not a decimal. The fraction
// one half (U+00BD) is neither, and only isNumericChar accepts it.
bool isDigitChar(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  const icu::Functions* icu = icu::functions();
  const int t = icu ? icu->getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) : U_NT_NONE;
  return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

bool isNumericChar(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  const icu::Functions* icu = icu::functions();
  return icu && icu->getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The numeric test already includes decimals and digits, so they need no tests of their own.
bool isAlnumChar(char32_t c) noexcept { return isAlphaChar(c) || isNumericChar(c); }

bool isUpperChar(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  const icu::Functions* icu = icu::functions();
  return icu && icu->hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool isLowerChar(char32_t c) noexcept {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  const icu::Functions* icu = icu::functions();
  return icu && icu->hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool isTitleChar(char32_t c) noexcept {
  if (c < 0x80) return false;
  const icu::Functions* icu = icu::functions();
  return icu && icu->charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER;
}

bool isCasedChar(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  const icu::Functions* icu = icu::functions();
  return icu && icu->hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}

bool isPrintableChar(char32_t c) noexcept {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  const icu::Functions* icu = icu::functions();
  if (!icu) return false;
  switch (icu->charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    // The ASCII space was accepted above, so this rejects the other spaces: U+00A0 is unprintable
    // and repr writes it as \xa0.
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

namespace {

template <class Pred>
bool allOf(std::string_view s, Pred pred) noexcept {
  // Without this, the loop would accept an empty string; isprintable, which wants that answer,
  // tests for empty itself.
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (!pred(d.cp)) return false;
    i += d.len;
  }
  return true;
}

}  // namespace

bool isspace(std::string_view s) noexcept { return allOf(s, isSpaceChar); }
bool isalpha(std::string_view s) noexcept { return allOf(s, isAlphaChar); }
bool isdecimal(std::string_view s) noexcept { return allOf(s, isDecimalChar); }
bool isdigit(std::string_view s) noexcept { return allOf(s, isDigitChar); }
bool isnumeric(std::string_view s) noexcept { return allOf(s, isNumericChar); }
bool isalnum(std::string_view s) noexcept { return allOf(s, isAlnumChar); }
bool isprintable(std::string_view s) noexcept { return s.empty() || allOf(s, isPrintableChar); }

bool isupper(std::string_view s) noexcept {
  bool cased = false;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    // Uncased characters neither fail nor count: "A1" is upper, "12" is not because cased stays
    // false.
    if (isLowerChar(d.cp) || isTitleChar(d.cp)) return false;
    cased = cased || isUpperChar(d.cp);
    i += d.len;
  }
  return cased;
}

bool islower(std::string_view s) noexcept {
  bool cased = false;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (isUpperChar(d.cp) || isTitleChar(d.cp)) return false;
    cased = cased || isLowerChar(d.cp);
    i += d.len;
  }
  return cased;
}

bool istitle(std::string_view s) noexcept {
  bool cased = false;
  bool previousCased = false;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (isUpperChar(d.cp) || isTitleChar(d.cp)) {
      // An upper or titlecase character may only start a run of cased characters, and a lowercase
      // one may only continue it. "Ab C" passes; "AB" fails at B and "ab" at a.
      if (previousCased) return false;
      previousCased = cased = true;
    } else if (isLowerChar(d.cp)) {
      if (!previousCased) return false;
      previousCased = cased = true;
    } else {
      // An uncased character ends the run, so the next cased one must be upper or titlecase again:
      // "A1b" fails at b.
      previousCased = false;
    }
    i += d.len;
  }
  return cased;
}

}  // namespace e2::text
