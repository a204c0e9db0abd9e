// Case mapping with Python's per-character full mappings (ICU root locale data).

#include <unicode/utf16.h>

#include "e2/text/icu.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {
namespace {

enum class Op { Upper, Lower, Title, Fold };

// Appends the full mapping of one non-ASCII code point.
void appendMappedSlow(std::string& out, char32_t c, Op op) {
  // Without ICU a non-ASCII character passes through unchanged, whatever the operation.
  const icu::Functions* icu = icu::functions();
  if (!icu) {
    appendUtf8(out, c);
    return;
  }
  // One code point takes at most two UTF-16 units. U16_APPEND sets err for a value that has no
  // UTF-16 form.
  UChar src[2];
  int32_t n = 0;
  UBool err = false;
  U16_APPEND(src, n, 2, static_cast<UChar32>(c), err);
  // A full mapping can be longer than its source: U+00DF in upper case is "SS", so m is 2. A
  // result that did not fit would set ec, and the original character would be written.
  UChar dst[16];
  UErrorCode ec = U_ZERO_ERROR;
  int32_t m = 0;
  switch (op) {
    case Op::Upper:
      m = icu->strToUpper(dst, 16, src, n, "", &ec);
      break;
    case Op::Lower:
      m = icu->strToLower(dst, 16, src, n, "", &ec);
      break;
    case Op::Fold:
      m = icu->strFoldCase(dst, 16, src, n, U_FOLD_CASE_DEFAULT, &ec);
      break;
    case Op::Title:
    {
      // The root locale's title case of the character as a whole string; made once, kept.
      static UCaseMap* const title = [icu] {
        // The initializer runs once per process. If opening fails, the null is kept too, and each
        // later title mapping of a non-ASCII character leaves it as it is.
        UErrorCode open = U_ZERO_ERROR;
        UCaseMap* map = icu->caseMapOpen(
            "", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE, &open);
        return U_FAILURE(open) ? nullptr : map;
      }();
      if (!title) ec = U_MEMORY_ALLOCATION_ERROR;
      else m = icu->caseMapToTitle(title, dst, 16, src, n, &ec);
      break;
    }
  }
  if (err || U_FAILURE(ec)) {
    appendUtf8(out, c);
    return;
  }
  // U16_NEXT moves i itself, by two units for a surrogate pair, so the loop has no step of its
  // own.
  for (int32_t i = 0; i < m;) {
    UChar32 u;
    U16_NEXT(dst, i, m, u);
    appendUtf8(out, static_cast<char32_t>(u));
  }
}

// ASCII is mapped here without ICU. Title case equals upper case and folding equals lower case in
// this range, so two branches serve the four operations.
inline void appendMapped(std::string& out, char32_t c, Op op) {
  if (c < 0x80) {
    char ch = static_cast<char>(c);
    if (op == Op::Upper || op == Op::Title) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    } else if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch + 32);
    }
    out.push_back(ch);
    return;
  }
  appendMappedSlow(out, c, op);
}

bool isCaseIgnorable(char32_t c) noexcept {
  const icu::Functions* icu = icu::functions();
  return icu && icu->hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}

// The code point ending just before byte `i`.
Decoded decodeBefore(std::string_view s, std::size_t i) noexcept {
  // Needs i > 0. Steps back over continuation bytes, at most four bytes in all: for C3 A9 ending
  // at i = 2, j goes from 1 to 0 and the decoded length 2 matches i - j. When it does not match,
  // one byte is reported as a replacement character, so a caller walking backwards still moves on.
  std::size_t j = i - 1;
  while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  const Decoded d = decodeAt(s, j);
  if (d.len == i - j) return d;
  return {kReplacementChar, 1, false};
}

// Python's final-sigma rule for the capital sigma at bytes [i, i+2):
// final when preceded by a cased letter and not followed by one, case-ignorables skipped.
char32_t lowerSigma(std::string_view s, std::size_t i) noexcept {
  // "ΑΣ" gives the final form U+03C2: a cased letter stands before and nothing after. "ΑΣΑ" gives
  // U+03C3, and so does a sigma alone, since with no cased letter before it the second scan is not
  // even made.
  bool final = false;
  for (std::size_t j = i; j > 0;) {
    const Decoded d = decodeBefore(s, j);
    if (!isCaseIgnorable(d.cp)) {
      final = isCasedChar(d.cp);
      break;
    }
    j -= d.len;
  }
  if (final) {
    for (std::size_t j = i + 2; j < s.size();) {
      const Decoded d = decodeAt(s, j);
      if (!isCaseIgnorable(d.cp)) {
        final = !isCasedChar(d.cp);
        break;
      }
      j += d.len;
    }
  }
  return final ? U'\u03C2' : U'\u03C3';
}

// Python's lower_ucs4(): the lowercase mapping with the sigma special case.
inline void appendLower(std::string& out, std::string_view s, std::size_t i, char32_t c) {
  // The sigma's form depends on its neighbours, hence the whole string and the offset as
  // arguments. Folding and title case go through appendMapped and skip this rule.
  if (c == 0x3A3) appendUtf8(out, lowerSigma(s, i));
  else appendMapped(out, c, Op::Lower);
}

std::string asciiMap(std::string_view s, bool toUpper) {
  std::string out(s);
  for (char& ch : out) {
    // ASCII letters differ between the cases in bit 0x20 alone: 'a' is 0x61 and 'A' is 0x41. The
    // range test keeps other characters from being flipped.
    if (toUpper ? (ch >= 'a' && ch <= 'z') : (ch >= 'A' && ch <= 'Z')) ch ^= 0x20;
  }
  return out;
}

std::string mapEach(std::string_view s, Op op) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (op == Op::Lower) appendLower(out, s, i, d.cp);
    else appendMapped(out, d.cp, op);
    i += d.len;
  }
  return out;
}

}  // namespace

std::string upper(std::string_view s) {
  return isAscii(s) ? asciiMap(s, true) : mapEach(s, Op::Upper);
}

std::string lower(std::string_view s) {
  return isAscii(s) ? asciiMap(s, false) : mapEach(s, Op::Lower);
}

std::string casefold(std::string_view s) {
  return isAscii(s) ? asciiMap(s, false) : mapEach(s, Op::Fold);
}

std::string capitalize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    // Only the first character gets title case; the rest is lowered with the full string as
    // context, so a sigma at the end of a word still takes its final form.
    if (i == 0) appendMapped(out, d.cp, Op::Title);
    else appendLower(out, s, i, d.cp);
    i += d.len;
  }
  return out;
}

std::string title(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool previousCased = false;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (previousCased) appendLower(out, s, i, d.cp);
    else appendMapped(out, d.cp, Op::Title);
    // Taken from the source character, not from its mapping. An apostrophe is not cased, so "it's"
    // becomes "It'S", as Python's title() has it.
    previousCased = isCasedChar(d.cp);
    i += d.len;
  }
  return out;
}

std::string swapcase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    // A character that is neither upper nor lower case is copied.
    if (isUpperChar(d.cp)) appendLower(out, s, i, d.cp);
    else if (isLowerChar(d.cp)) appendMapped(out, d.cp, Op::Upper);
    else appendUtf8(out, d.cp);
    i += d.len;
  }
  return out;
}

}  // namespace e2::text
