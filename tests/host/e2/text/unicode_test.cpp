// Code points, character classes, case mapping and repr(), against CPython 3.11.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace text = e2::text;
using namespace std::string_view_literals;

namespace {

// Checks e2::text's handling of UTF-8 strings as sequences of code points: counting, slicing,
// indexing, conversion, case mapping, character classes and repr. Most tests walk a table whose
// rows hold an input beside the results Python gives. Ill-formed bytes run through the file as a
// second theme: they count as units of their own, slicing keeps them as they are, and decoding or
// case mapping turns them into U+FFFD.
TEST(TextCodePoint, LenCountsCodePointsAndIllFormedSubparts) {
  struct Case {
    std::string_view s;
    std::size_t len;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"ñañ", 3},
      {"😀a", 2},
      {"a\0b"sv, 3},
      // Ill-formed parts count like Python's bytes.decode("utf-8", "replace").
      {"\xff\xfe", 2},
      {"a\xe2\x82", 2},            // truncated sequence: one U+FFFD
      {"\xed\xa0\x80", 3},         // encoded surrogate: three
      {"\xf0\x9f\x98\x80\x80", 2},  // stray continuation byte after an emoji
  };
  // Labelled through repr, because several rows hold bytes that are not valid UTF-8 or would not
  // show.
  for (const auto& c : cases) EXPECT_EQ(text::len(c.s), c.len) << text::repr(c.s);
}

TEST(TextCodePoint, SliceClampsLikePython) {
  struct Case {
    // An empty optional stands for an omitted bound. Negative bounds count from the end, so with
    // the 6 code points used here 2 and -1 select positions 2 to 4, "ndú"; bounds beyond either
    // end are clamped, and a start at or after the stop gives an empty string.
    std::optional<long> start, stop;
    std::string_view expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "ñandú😀"},
      {1, std::nullopt, "andú😀"},
      {std::nullopt, 3, "ñan"},
      {-2, std::nullopt, "ú😀"},
      {-10, 2, "ña"},
      {2, -1, "ndú"},
      {4, 2, ""},
      {0, 100, "ñandú😀"},
      {-1, -2, ""},
      {100, std::nullopt, ""},
      {-3, -1, "dú"},
  };
  for (const auto& c : cases) {
    // 999 only marks an omitted bound in the failure message; no row uses it as a real one.
    EXPECT_EQ(text::slice("ñandú😀", c.start, c.stop), c.expected)
        << c.start.value_or(999) << ":" << c.stop.value_or(999);
  }
  EXPECT_EQ(text::slice("abcdef", -3, std::nullopt), "def");  // ASCII fast path
  EXPECT_EQ(text::slice("abcdef", 1, -1), "bcde");
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  EXPECT_EQ(text::slice("a\xff" "b", 1, 2), "\xff");  // ill-formed bytes are copied as they are
}

TEST(TextCodePoint, AtIndexesCodePointsAndThrowsIndexError) {
  EXPECT_EQ(text::at("ñañ", 0), "ñ");
  EXPECT_EQ(text::at("ñañ", 1), "a");
  EXPECT_EQ(text::at("ñañ", -1), "ñ");
  EXPECT_EQ(text::at("ab😀", -1), "😀");
  EXPECT_EQ(text::at("abc", -3), "a");
  // Valid indexes run from minus the length to the length less one, here -3 to 2. Unlike slice, at
  // does not clamp.
  EXPECT_THROW(text::at("abc", 3), text::IndexError);
  EXPECT_THROW(text::at("abc", -4), text::IndexError);
  // Asks for the standard type, so callers that catch std::out_of_range are covered too. The index
  // counts code points: ñ has a second byte but no position 1.
  EXPECT_THROW(text::at("ñ", 1), std::out_of_range);
  EXPECT_THROW(text::at("ñ", -2), std::out_of_range);
  EXPECT_THROW(text::at("", 0), std::out_of_range);
}

TEST(TextCodePoint, ConversionsBetweenBytesAndCodePoints) {
  EXPECT_EQ(text::codePoints("añ😀"), U"añ😀");
  EXPECT_EQ(text::codePoints("a\xff"), U"a\uFFFD");
  EXPECT_EQ(text::fromCodePoints(U"añ😀"), "añ😀");
  // A surrogate and a value past U+10FFFF cannot be encoded, so both are replaced, where chr
  // throws for the latter.
  EXPECT_EQ(text::fromCodePoints(std::u32string{0xD800, 0x110000, 0x41}), "\uFFFD\uFFFDA");
  // ñ takes two bytes and a takes one, so code point 2 starts at byte 3; index -1 names the same
  // place. Out-of-range indexes clamp to 0 or to the full 5 bytes.
  EXPECT_EQ(text::byteOffset("ñañ", 2), 3u);
  EXPECT_EQ(text::byteOffset("ñañ", -1), 3u);
  EXPECT_EQ(text::byteOffset("ñañ", 10), 5u);
  EXPECT_EQ(text::byteOffset("ñañ", -10), 0u);
  EXPECT_EQ(text::codePointIndex("ñañ", 3), 2u);
  EXPECT_EQ(text::codePointIndex("ñañ", 99), 3u);
  EXPECT_EQ(text::chr(0x20AC), "€");
  EXPECT_THROW(text::chr(0x110000), text::ValueError);
  EXPECT_EQ(text::ord("€"), U'€');
  // ord accepts exactly one code point, so both a longer and an empty string are type errors.
  EXPECT_THROW(text::ord("ab"), text::TypeError);
  EXPECT_THROW(text::ord(""), text::TypeError);
}

TEST(TextCodePoint, DecodeAtCoversMaximalIllFormedSubparts) {
  // The same units Python's "replace" error handler turns into one U+FFFD each.
  EXPECT_EQ(text::decodeAt("\xe0\x80\x80", 0).len, 1u);
  // These three bytes are a correct start of a four-byte sequence, so they form one unit. In the
  // case above, 0x80 may not follow 0xE0, so the first byte stands alone.
  EXPECT_EQ(text::decodeAt("\xf0\x90\x80", 0).len, 3u);
  EXPECT_FALSE(text::decodeAt("\xf0\x90\x80", 0).valid);
  EXPECT_EQ(text::decodeAt("\xf4\x8f\xbf\xbf", 0).cp, U'\U0010FFFF');
  // 0x90 after 0xF4 would encode U+110000, just past the last code point accepted above, so the
  // unit ends after one byte.
  EXPECT_EQ(text::decodeAt("\xf4\x90\x80\x80", 0).len, 1u);
}

TEST(TextCase, FullMappingsMatchPython) {
  struct Case {
    // The columns differ most on three points. One character can become several, as ß gives SS, so
    // lengths are not kept. Capital sigma lowers to ς at the end of a word, looking past marks and
    // full stops, but casefold gives σ throughout. Title starts a new word after any uncased
    // character, hence "They'Re" and "3Rd".
    std::string_view s, upper, lower, capitalize, title, casefold, swapcase;
  } cases[] = {
      {"hello wORLD", "HELLO WORLD", "hello world", "Hello world", "Hello World", "hello world", "HELLO World"},
      {"ß", "SS", "ß", "Ss", "Ss", "ss", "SS"},
      {"ﬁx ﬃ", "FIX FFI", "ﬁx ﬃ", "Fix ﬃ", "Fix Ffi", "fix ffi", "FIX FFI"},
      {"ΟΔΟΣ", "ΟΔΟΣ", "οδος", "Οδος", "Οδος", "οδοσ", "οδος"},
      {"ΣΑ", "ΣΑ", "σα", "Σα", "Σα", "σα", "σα"},
      {"A.Σ", "A.Σ", "a.ς", "A.ς", "A.Σ", "a.σ", "a.ς"},
      {"AΣ\xcc\x81" "b", "AΣ\xcc\x81" "B", "aσ\xcc\x81" "b", "Aσ\xcc\x81" "b", "Aσ\xcc\x81" "B", "aσ\xcc\x81" "b",
       "aσ\xcc\x81" "B"},
      {"ΑΣ", "ΑΣ", "ας", "Ας", "Ας", "ασ", "ας"},
      {"Σ", "Σ", "σ", "Σ", "Σ", "σ", "σ"},
      {"İstanbul", "İSTANBUL", "i\xcc\x87stanbul", "İstanbul", "İstanbul", "i\xcc\x87stanbul", "i\xcc\x87STANBUL"},
      {"ǆemal ǅ", "ǄEMAL Ǆ", "ǆemal ǆ", "ǅemal ǆ", "ǅemal ǅ", "ǆemal ǆ", "ǄEMAL ǅ"},
      {"ŉ", "ʼN", "ŉ", "ʼN", "ʼN", "ʼn", "ʼN"},
      {"they're bill's", "THEY'RE BILL'S", "they're bill's", "They're bill's", "They'Re Bill'S", "they're bill's",
       "THEY'RE BILL'S"},
      {"straße", "STRASSE", "straße", "Straße", "Straße", "strasse", "STRASSE"},
      {"", "", "", "", "", "", ""},
      {"3rd ÀÉÎõü", "3RD ÀÉÎÕÜ", "3rd àéîõü", "3rd àéîõü", "3Rd Àéîõü", "3rd àéîõü", "3RD àéîÕÜ"},
      {"ᾳ", "ΑΙ", "ᾳ", "ᾼ", "ᾼ", "αι", "ΑΙ"},
  };
  for (const auto& c : cases) {
    // Six checks share a row, so the trace tells which input failed.
    SCOPED_TRACE(std::string(c.s));
    EXPECT_EQ(text::upper(c.s), c.upper);
    EXPECT_EQ(text::lower(c.s), c.lower);
    EXPECT_EQ(text::capitalize(c.s), c.capitalize);
    EXPECT_EQ(text::title(c.s), c.title);
    EXPECT_EQ(text::casefold(c.s), c.casefold);
    EXPECT_EQ(text::swapcase(c.s), c.swapcase);
  }
}

TEST(TextCase, IllFormedInputBecomesReplacementCharacter) {
  EXPECT_EQ(text::upper("a\xff" "é"), "A\uFFFDÉ");
  // The two bytes are one truncated sequence and become a single U+FFFD.
  EXPECT_EQ(text::lower("A\xe2\x82"), "a\uFFFD");
}

TEST(TextClass, PredicatesMatchPython) {
  struct Case {
    std::string_view s;
    // Same order as the checks in the loop below; a column moved in one place only would test the
    // wrong predicate. The empty string fails all of them except printable.
    bool space, alpha, digit, decimal, numeric, alnum, upper, lower, title, printable;
  } cases[] = {
      {"", false, false, false, false, false, false, false, false, false, true},
      {" \t", true, false, false, false, false, false, false, false, false, false},
      {"\xe3\x80\x80\xc2\x85", true, false, false, false, false, false, false, false, false, false},
      {"\x1c", true, false, false, false, false, false, false, false, false, false},
      {"abc", false, true, false, false, false, true, false, true, false, true},
      {"ABC", false, true, false, false, false, true, true, false, false, true},
      {"Abc Def", false, false, false, false, false, false, false, false, true, true},
      {"ǅ", false, true, false, false, false, true, false, false, true, true},
      {"²", false, false, true, false, true, true, false, false, false, true},
      {"١٢", false, false, true, true, true, true, false, false, false, true},
      {"½", false, false, false, false, true, true, false, false, false, true},
      {"一", false, true, false, false, true, true, false, false, false, true},
      {"a1", false, false, false, false, false, true, false, true, false, true},
      {"ñ", false, true, false, false, false, true, false, true, false, true},
      {"Ⅻ", false, false, false, false, true, true, true, false, true, true},
      {"ª", false, true, false, false, false, true, false, true, false, true},
      {"\xe2\x80\x8b", false, false, false, false, false, false, false, false, false, false},
      {"a\xcc\x81", false, false, false, false, false, false, false, true, false, true},
      {"A1!", false, false, false, false, false, false, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s));
    EXPECT_EQ(text::isspace(c.s), c.space);
    EXPECT_EQ(text::isalpha(c.s), c.alpha);
    // The three number classes nest: ١٢ is decimal, digit and numeric, ² is digit and numeric, and
    // ½ is numeric only.
    EXPECT_EQ(text::isdigit(c.s), c.digit);
    EXPECT_EQ(text::isdecimal(c.s), c.decimal);
    EXPECT_EQ(text::isnumeric(c.s), c.numeric);
    // Judged character by character, so "a1" passes although it is neither all letters nor all
    // numbers.
    EXPECT_EQ(text::isalnum(c.s), c.alnum);
    // Uncased characters are ignored as long as one cased character is present: "A1!" counts as
    // upper case, while "²" does not.
    EXPECT_EQ(text::isupper(c.s), c.upper);
    EXPECT_EQ(text::islower(c.s), c.lower);
    EXPECT_EQ(text::istitle(c.s), c.title);
    EXPECT_EQ(text::isprintable(c.s), c.printable);
  }
}

TEST(TextClass, WhitespaceSetIsExactlyPythons) {
  // Every code point CPython's str.isspace() accepts, and nothing else.
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                             0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Both the number of matches so far and the index of the next expected entry, so the table must
  // stay in ascending order.
  std::size_t found = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (text::isSpaceChar(c)) {
      // Stops the test before an extra match would read past the end of the table.
      ASSERT_LT(found, std::size(spaces));
      EXPECT_EQ(c, spaces[found++]);
    }
  }
  // Catches a table entry that was not reached, which the checks inside the loop cannot notice
  // when the last one is missing.
  EXPECT_EQ(found, std::size(spaces));
}

TEST(TextRepr, QuotesAndEscapesLikePython) {
  struct Case {
    std::string_view s, expected;
  } cases[] = {
      {"abc", "'abc'"},
      {"a'b", "\"a'b\""},
      {"a\"b", "'a\"b'"},
      {"a'\"b", "'a\\'\"b'"},
      {"é\0\xe2\x80\x8b😀\x7f\t\\"sv, "'é\\x00\\u200b😀\\x7f\\t\\\\'"},
      {"\xc2\x85\xc2\xa0\xe3\x80\x80 ", "'\\x85\\xa0\\u3000 '"},
      {"\n\r", "'\\n\\r'"},
      {"\xe2\x80\xa8\xf3\xa0\x80\x81", "'\\u2028\\U000e0001'"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::repr(c.s), c.expected);
}

}  // namespace
