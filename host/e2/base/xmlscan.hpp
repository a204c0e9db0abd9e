#pragma once
// What the XML readers that work on the bytes of a text share: the classes of bytes, UTF-8
// characters and character references as XML has them, and the loops that find the next byte a
// name, an attribute value or character data stops at, sixteen bytes at a time where the
// processor has SSE2, else eight. Each loop reads past the byte it stops at: the text must be
// followed by a NUL (which every loop stops at) and padding bytes of any value (see kPadding).
//
// KELVO_NO_SSE2 builds the loops without SSE2 on any processor (the portable loops, which ARM
// and MIPS receivers run), so that their tests run on the machine that builds them
// (tests/host/e2/base). The two builds are told apart by name (xmlscan::sse2, xmlscan::portable),
// so that no program takes the one for the other.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(KELVO_NO_SSE2)
#define KELVO_XMLSCAN_SSE2 1
#include <emmintrin.h>
#else
#define KELVO_XMLSCAN_SSE2 0
#endif

namespace e2::xmlscan {
#if KELVO_XMLSCAN_SSE2
inline namespace sse2 {
#else
inline namespace portable {
#endif

// What must follow a text the loops read: a NUL, then bytes they may read past it.
inline constexpr std::size_t kPadding = 17;

using Byte = unsigned char;

// What a byte is to the scan. NUL is none of these, so that every loop over a class stops at the
// NUL after the text.
enum : Byte {
  kSpace = 1,      // XML's white space: space, tab, line feed, carriage return
  kNameStart = 2,  // may begin a plain name: an ASCII letter, "_"
  kName = 4,       // may stand in a plain name: those, digits, ".", "-"
  kText = 8,       // stands in character data as itself, not blank: ASCII from "!" on, but "<",
                   // "&", "]"
  kValue = 16,     // stands in an attribute value as itself: ASCII from space on (tab, line ends
                   // too), but "<", "&" and the quotes
  kStands = 32,    // stands in character data as itself: kText or kSpace
};

constexpr std::array<Byte, 256> makeClasses() {
  std::array<Byte, 256> c{};
  for (int b = 0x20; b < 0x80; ++b) {
    if (b != '<' && b != '&' && b != '"' && b != '\'') c[b] |= kValue;
    if (b > 0x20 && b != '<' && b != '&' && b != ']') c[b] |= kText;
  }
  for (const int b : {' ', '\t', '\n', '\r'}) c[b] |= kSpace;
  for (auto& b : c) b |= (b & (kText | kSpace)) ? kStands : 0;
  for (const int b : {'\t', '\n', '\r'}) c[b] |= kValue;
  for (int b = 'a'; b <= 'z'; ++b) c[b] |= kNameStart | kName;
  for (int b = 'A'; b <= 'Z'; ++b) c[b] |= kNameStart | kName;
  c['_'] |= kNameStart | kName;
  for (int b = '0'; b <= '9'; ++b) c[b] |= kName;
  c['.'] |= kName;
  c['-'] |= kName;
  return c;
}
inline constexpr std::array<Byte, 256> kClasses = makeClasses();

inline bool is(Byte b, Byte what) { return (kClasses[b] & what) != 0; }

// The length of the UTF-8 sequence at p (p[0] >= 0x80) when it is a character XML has (no
// overlong form, no surrogate, not U+FFFE or U+FFFF, at most U+10FFFF), else 0. A byte that
// does not continue the sequence (the NUL after the text among them) ends the look.
inline std::size_t utf8Char(const Byte* p) {
  const Byte c = p[0];
  const auto follows = [p](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return follows(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!follows(1) || !follows(2)) return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
    return 3;
  }
  if (c < 0xF5) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

// A character XML has, by its number.
constexpr bool isXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Eight bytes at a time: the text is followed by kPadding bytes (the NUL after it first), so
// that eight bytes may be read from any place up to that NUL, which every mask flags. A mask flags a byte by its high
// bit, exactly (no flag carries into another byte), and firstFlagged gives the first flagged
// byte in the text's order.
inline std::uint64_t load8(const Byte* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
inline std::uint64_t zeroBytes(std::uint64_t v) { return ~(((v & kLowBits) + kLowBits) | v | kLowBits); }
inline std::uint64_t equalBytes(std::uint64_t v, Byte b) { return zeroBytes(v ^ (kOnes * b)); }
// Bytes from lo to hi, of bytes below 0x80 (`ascii`, v without its high bits).
inline std::uint64_t rangeBytes(std::uint64_t ascii, Byte lo, Byte hi) {
  return (ascii + kOnes * (0x80 - lo)) & ~(ascii + kOnes * (0x7F - hi)) & kHighBits;
}
[[maybe_unused]] inline std::size_t firstFlagged(std::uint64_t mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<std::size_t>(__builtin_ctzll(mask)) >> 3;
#else
  return static_cast<std::size_t>(__builtin_clzll(mask)) >> 3;
#endif
}
// Bytes that end a plain name: all but ASCII letters, digits, ".", "-", "_".
[[maybe_unused]] inline std::uint64_t nameEnds(std::uint64_t v) {
  const std::uint64_t ascii = v & kLowBits;
  const std::uint64_t name = (rangeBytes(ascii | kOnes * 0x20, 'a', 'z') | rangeBytes(ascii, '0', '9') |
                              equalBytes(v, '.') | equalBytes(v, '-') | equalBytes(v, '_')) &
                             ~v;
  return ~name & kHighBits;
}
// Bytes an attribute value quoted by `quote` does not take as they stand: the quote, "<", "&",
// control characters (tab and line ends among them), bytes beyond ASCII.
[[maybe_unused]] inline std::uint64_t valueStops(std::uint64_t v, Byte quote) {
  return equalBytes(v, quote) | equalBytes(v, '<') | equalBytes(v, '&') | zeroBytes(v & kOnes * 0xE0) |
         (v & kHighBits);
}

// Whether the n bytes at a and at b are the same: both within the text, and followed by at least
// 16 bytes (the padding after the text included).
inline bool sameBytes(const Byte* a, const Byte* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  const std::uint64_t low = load8(a) ^ load8(b), high = load8(a + 8) ^ load8(b + 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const auto keep = [](std::size_t bytes) { return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1; };
#else
  const auto keep = [](std::size_t bytes) { return bytes >= 8 ? ~std::uint64_t{0} : bytes == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * bytes); };
#endif
  return (low & keep(n)) == 0 && (high & keep(n > 8 ? n - 8 : 0)) == 0;
}

// The first byte from p on that ends a plain name, and the first an attribute value quoted by
// `quote` does not take as it stands: sixteen bytes at a time where the processor has SSE2,
// else eight.
#if KELVO_XMLSCAN_SSE2
inline const Byte* nameEnd(const Byte* p) {
  const __m128i lowerA = _mm_set1_epi8('a' - 1), lowerZ = _mm_set1_epi8('z' + 1), case20 = _mm_set1_epi8(0x20);
  const __m128i digit0 = _mm_set1_epi8('0' - 1), digit9 = _mm_set1_epi8('9' + 1);
  const __m128i dot = _mm_set1_epi8('.'), dash = _mm_set1_epi8('-'), low = _mm_set1_epi8('_');
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparisons: a byte beyond ASCII is below every bound.
    const __m128i lower = _mm_or_si128(v, case20);
    const __m128i name = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(lower, lowerA), _mm_cmplt_epi8(lower, lowerZ)),
                     _mm_and_si128(_mm_cmpgt_epi8(v, digit0), _mm_cmplt_epi8(v, digit9))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, dash)), _mm_cmpeq_epi8(v, low)));
    const unsigned ends = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFF;
    if (ends) return p + __builtin_ctz(ends);
  }
}
inline const Byte* valueStop(const Byte* p, Byte quote) {
  const __m128i q = _mm_set1_epi8(static_cast<char>(quote)), lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
  const __m128i space = _mm_set1_epi8(0x20);
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: a byte beyond ASCII is below space, as a control character is.
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, lt)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmplt_epi8(v, space)));
    if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stops))) return p + __builtin_ctz(bits);
  }
}
// Up to the first byte from p on that character data does not take as it stands ("<", "&",
// "]", a control character, a byte beyond ASCII); whether a byte other than a blank, and a
// blank, stood before it.
inline const Byte* textStop(const Byte* p, bool& raw, bool& blank) {
  const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
  const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  unsigned others = 0, blanks = 0;
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_andnot_si128(space, _mm_cmplt_epi8(v, sp))));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
    const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(space));
    const unsigned before = bits ? (bits & (0u - bits)) - 1 : 0xFFFF;
    others |= ~spaces & before;
    blanks |= spaces & before;
    if (bits) {
      raw = others != 0;
      blank = blanks != 0;
      return p + __builtin_ctz(bits);
    }
  }
}
// Up to the first byte from p on that is `stop`, a control character or beyond ASCII.
inline const Byte* charsStop(const Byte* p, Byte stop) {
  const __m128i s = _mm_set1_epi8(static_cast<char>(stop)), sp = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(v, s), _mm_andnot_si128(space, _mm_cmplt_epi8(v, sp)));
    if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(stops))) return p + __builtin_ctz(bits);
  }
}
#else
inline const Byte* textStop(const Byte* p, bool& raw, bool& blank) {
  Byte seen = 0;
  while (is(*p, kStands)) seen |= kClasses[*p++];
  raw = (seen & kText) != 0;
  blank = (seen & kSpace) != 0;
  return p;
}
inline const Byte* charsStop(const Byte* p, Byte stop) {
  for (;; ++p) {
    const Byte b = *p;
    if (b == stop || b >= 0x80 || (b < 0x20 && !is(b, kSpace))) return p;
  }
}
inline const Byte* nameEnd(const Byte* p) {
  std::uint64_t ends;
  while ((ends = nameEnds(load8(p))) == 0) p += 8;
  return p + firstFlagged(ends);
}
inline const Byte* valueStop(const Byte* p, Byte quote) {
  std::uint64_t stops;
  while ((stops = valueStops(load8(p), quote)) == 0) p += 8;
  return p + firstFlagged(stops);
}
#endif

// A reference, at its "&": one of the five predefined entities, or a character XML has by its
// number. True with the character in `value` and p past the ";"; else false with p where the
// reading stopped (at the NUL after the text when it was cut there).
inline bool reference(const Byte*& p, std::uint32_t& value) {
  const Byte* q = p + 1;
  if (*q == '#') {
    ++q;
    const bool hex = *q == 'x';
    if (hex) ++q;
    const Byte* digits = q;
    value = 0;
    for (;; ++q) {
      const Byte b = *q;
      std::uint32_t digit;
      if (b >= '0' && b <= '9') digit = b - '0';
      else if (hex && b >= 'a' && b <= 'f') digit = b - 'a' + 10;
      else if (hex && b >= 'A' && b <= 'F') digit = b - 'A' + 10;
      else break;
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0x10FFFF) {
        p = q;
        return false;
      }
    }
    if (*q != ';' || q == digits || !isXmlChar(value)) {
      p = q;
      return false;
    }
    p = q + 1;
    return true;
  }
  static constexpr struct {
    char name[6];
    std::uint8_t length;
    char value;
  } kEntities[] = {{"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
  // The padding after the text lets each be compared whole.
  for (const auto& e : kEntities) {
    if (std::memcmp(q, e.name, e.length) == 0) {
      value = static_cast<Byte>(e.value);
      p = q + e.length;
      return true;
    }
  }
  while (is(*q, kName)) ++q;
  p = q;
  return false;
}

// ---- Pieces of XML read from p: true with p past the piece; false (the piece is not as XML has
// it, or not plain) with p where the reading stopped, at the NUL after the text when it was cut.

// Whether `literal` stands at p (the padding lets it be compared whole).
inline bool at(const Byte* p, std::string_view literal) { return std::memcmp(p, literal.data(), literal.size()) == 0; }

inline const Byte* skipBlanks(const Byte* p) {
  while (is(*p, kSpace)) ++p;
  return p;
}

// Characters XML has, up to the first `stop`, which is there; control characters (the NUL after
// the text among them) and bytes that are not UTF-8 are not.
inline bool chars(const Byte*& p, Byte stop) {
  for (;;) {
    p = charsStop(p, stop);
    const Byte b = *p;
    if (b == stop) return true;
    if (b < 0x80) [[unlikely]] return false;
    const std::size_t n = utf8Char(p);
    if (n == 0) [[unlikely]] return false;
    p += n;
  }
}

// A plain name: ASCII letters, digits, ".", "-", "_", not beginning with a digit, "." or "-"; a
// colon or a character beyond ASCII going on with it makes it none.
inline bool plainName(const Byte*& p) {
  if (!is(*p, kNameStart)) return false;
  p = nameEnd(p + 1);
  return *p != ':' && *p < 0x80;
}

// "<!--" ... "-->", without "--" in it.
inline bool comment(const Byte*& p) {
  p += 4;
  for (;;) {
    if (!chars(p, '-')) [[unlikely]] return false;
    if (p[1] == '-') {
      if (p[2] != '>') [[unlikely]] return false;
      p += 3;
      return true;
    }
    ++p;
  }
}

// "<?target" ... "?>", the target a plain name other than "xml" in any case.
inline bool instruction(const Byte*& p) {
  p += 2;
  const Byte* target = p;
  if (!plainName(p)) [[unlikely]] return false;
  if (p - target == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') [[unlikely]] {
    return false;
  }
  if (at(p, "?>")) {
    p += 2;
    return true;
  }
  if (!is(*p, kSpace)) [[unlikely]] return false;
  for (;;) {
    if (!chars(p, '?')) [[unlikely]] return false;
    ++p;
    if (*p == '>') {
      ++p;
      return true;
    }
  }
}

// "<![CDATA[" ... "]]>"; its text is [start + 9, p - 3).
inline bool cdata(const Byte*& p) {
  p += 9;
  for (;;) {
    if (!chars(p, ']')) [[unlikely]] return false;
    if (p[1] == ']' && p[2] == '>') {
      p += 3;
      return true;
    }
    ++p;
  }
}

// Blanks, comments and instructions, outside the document element.
inline bool misc(const Byte*& p) {
  for (;;) {
    p = skipBlanks(p);
    if (at(p, "<!--")) {
      if (!comment(p)) [[unlikely]] return false;
    } else if (at(p, "<?")) {
      if (!instruction(p)) [[unlikely]] return false;
    } else {
      return true;
    }
  }
}

// A pseudo-attribute of the XML declaration, its value of name characters.
inline bool pseudoAttribute(const Byte*& p, std::string_view name, std::string_view& value) {
  if (!at(p, name)) [[unlikely]] return false;
  p = skipBlanks(p + name.size());
  if (*p != '=') [[unlikely]] return false;
  p = skipBlanks(p + 1);
  const Byte quote = *p;
  if (quote != '"' && quote != '\'') [[unlikely]] return false;
  const Byte* start = ++p;
  while (is(*p, kName)) ++p;
  if (*p != quote) [[unlikely]] return false;
  value = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  ++p;
  return true;
}

// Past "<?xml": version 1.0, an encoding, a standalone, as expat reads them. The encoding is
// UTF-8 (the name as expat knows it), or, with `anyEncoding` (a text read as UTF-8 whatever it
// declares), any name.
inline bool declaration(const Byte*& p, bool anyEncoding) {
  std::string_view value;
  p = skipBlanks(p);
  if (!pseudoAttribute(p, "version", value) || value != "1.0") [[unlikely]] return false;
  bool space = is(*p, kSpace);
  p = skipBlanks(p);
  if (space && at(p, "encoding")) {
    if (!pseudoAttribute(p, "encoding", value)) [[unlikely]] return false;
    if (value.empty() || !is(static_cast<Byte>(value[0]), kNameStart) || value[0] == '_') [[unlikely]] return false;
    const bool utf8 = value.size() == 5 && (value[0] | 0x20) == 'u' && (value[1] | 0x20) == 't' &&
                      (value[2] | 0x20) == 'f' && value[3] == '-' && value[4] == '8';
    if (!anyEncoding && !utf8) [[unlikely]] return false;
    space = is(*p, kSpace);
    p = skipBlanks(p);
  }
  if (space && at(p, "standalone")) {
    if (!pseudoAttribute(p, "standalone", value) || (value != "yes" && value != "no")) [[unlikely]] return false;
    p = skipBlanks(p);
  }
  if (!at(p, "?>")) [[unlikely]] return false;
  p += 2;
  return true;
}

// The byte-order mark, the XML declaration and what may stand before the document element (a
// document type declaration aside), up to its "<".
inline bool prolog(const Byte*& p, bool anyEncoding) {
  if (at(p, "\xEF\xBB\xBF")) p += 3;
  if (at(p, "<?xml") && is(p[5], kSpace)) {
    p += 5;
    if (!declaration(p, anyEncoding)) [[unlikely]] return false;
  }
  return misc(p);
}

}  // namespace sse2, portable
}  // namespace e2::xmlscan
