// Python str methods: strip, split, splitlines, replace, find/count, padding, partition.

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/text/controls.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace text = e2::text;
using Strings = std::vector<std::string>;

namespace {

// The characters form a set, not a prefix or suffix: "abcba" with "ab" loses a and b in either
// order from both ends and leaves "c". The set holds code points, so "ñaña" with "añ" is emptied
// whole, with no stray byte of a two-byte letter left behind.
TEST(TextStrip, WhitespaceAndCharSets) {
  struct Case {
    std::string_view s;
    // No value asks for the whitespace form, while an empty string is a set with nothing in it:
    // "ab" with "" comes back unchanged.
    std::optional<std::string_view> chars;
    std::string_view strip, lstrip, rstrip;
  } cases[] = {
      {"  a b \t\n", std::nullopt, "a b", "a b \t\n", "  a b"},
      {"\xe3\x80\x80\xc2\xa0x\xe2\x80\x89\xc2\x85", std::nullopt, "x", "x\xe2\x80\x89\xc2\x85", "\xe3\x80\x80\xc2\xa0x"},
      {"\x1c\x1f" "a\x1e", std::nullopt, "a", "a\x1e", "\x1c\x1f" "a"},
      {"\xe2\x80\x8bx\xe2\x80\x8b", std::nullopt, "\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b",
       "\xe2\x80\x8bx\xe2\x80\x8b"},  // zero-width space is not whitespace
      {"", std::nullopt, "", "", ""},
      {"  ", std::nullopt, "", "", ""},
      {"xyxzx", "x", "yxz", "yxzx", "xyxz"},
      {"abcba", "ab", "c", "cba", "abc"},
      {"ñaña", "añ", "", "", ""},
      {"ab", "", "ab", "ab", "ab"},
      {"😀a😀", "😀", "a", "a😀", "😀a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s));
    if (c.chars) {
      EXPECT_EQ(text::strip(c.s, *c.chars), c.strip);
      EXPECT_EQ(text::lstrip(c.s, *c.chars), c.lstrip);
      EXPECT_EQ(text::rstrip(c.s, *c.chars), c.rstrip);
    } else {
      EXPECT_EQ(text::strip(c.s), c.strip);
      EXPECT_EQ(text::lstrip(c.s), c.lstrip);
      EXPECT_EQ(text::rstrip(c.s), c.rstrip);
    }
  }
}

// Runs of whitespace count as one separator and give no empty strings at the ends, so "" and "   "
// give no items at all. When maxsplit runs out, the rest is kept as it stands except on the side
// the scan comes from: "  a b  c  " with 1 gives "b  c  " as the last item of split, its trailing
// spaces kept, and "  a b" as the first of rsplit, its leading ones kept.
TEST(TextSplit, OnWhitespaceWithMaxsplit) {
  struct Case {
    std::string_view s;
    long maxsplit;
    Strings split, rsplit;
  } cases[] = {
      {" a  b ", -1, {"a", "b"}, {"a", "b"}},
      {"a\xe3\x80\x80" "b\xc2\xa0" "c\xe2\x80\xa8" "d", -1, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {"", -1, {}, {}},
      {"   ", -1, {}, {}},
      {"  a b  c  ", 1, {"a", "b  c  "}, {"  a b", "c"}},
      {"  a b  c  ", 0, {"a b  c  "}, {"  a b  c"}},
      {"a b c", 2, {"a", "b", "c"}, {"a", "b", "c"}},
      {"a b c", 5, {"a", "b", "c"}, {"a", "b", "c"}},
      {"ñ b ñ", 1, {"ñ", "b ñ"}, {"ñ b", "ñ"}},
      {"x\x1cy", -1, {"x", "y"}, {"x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s) + " maxsplit=" + std::to_string(c.maxsplit));
    EXPECT_EQ(text::split(c.s, c.maxsplit), c.split);
    EXPECT_EQ(text::rsplit(c.s, c.maxsplit), c.rsplit);
  }
  // Without a maxsplit the call behaves as with -1: no limit.
  EXPECT_EQ(text::split(" a b "), (Strings{"a", "b"}));
}

// Unlike the whitespace form, a given separator splits at each occurrence, so neighbours give an
// empty string between them and an empty subject gives one empty item. The direction of the scan
// matters even without a limit when matches could overlap: in "aaa", split takes the "aa" at 0 and
// leaves "" and "a", rsplit takes the one at 1 and leaves "a" and "".
TEST(TextSplit, OnSeparatorWithMaxsplit) {
  struct Case {
    std::string_view s, sep;
    long maxsplit;
    Strings split, rsplit;
  } cases[] = {
      {"a,b,,c", ",", -1, {"a", "b", "", "c"}, {"a", "b", "", "c"}},
      {"a,b,,c", ",", 1, {"a", "b,,c"}, {"a,b,", "c"}},
      {"a,b,,c", ",", 0, {"a,b,,c"}, {"a,b,,c"}},
      {"", ",", -1, {""}, {""}},
      {"a::b::c", "::", -1, {"a", "b", "c"}, {"a", "b", "c"}},
      {"a::b::c", "::", 1, {"a", "b::c"}, {"a::b", "c"}},
      {",a,", ",", -1, {"", "a", ""}, {"", "a", ""}},
      {"aaa", "aa", -1, {"", "a"}, {"a", ""}},
      {"ñ–ñ–", "–", -1, {"ñ", "ñ", ""}, {"ñ", "ñ", ""}},
      {"abc", "x", -1, {"abc"}, {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s) + " sep=" + text::repr(c.sep) + " maxsplit=" + std::to_string(c.maxsplit));
    EXPECT_EQ(text::split(c.s, c.sep, c.maxsplit), c.split);
    EXPECT_EQ(text::rsplit(c.s, c.sep, c.maxsplit), c.rsplit);
  }
  EXPECT_THROW(text::split("a", ""), text::ValueError);
  // EXPECT_THROW accepts a type derived from the one it names, so callers that catch the standard
  // exception are covered here, and those that catch text::ValueError by the check before.
  EXPECT_THROW(text::rsplit("a", "", 1), std::invalid_argument);
}

// A line end closes its line and opens no new one: "\n" is one empty line and "a\r\nb\n\n" is
// three lines, not four. "\r\n" is taken as a pair before a lone "\r" is considered, so "\r\r\n"
// has two ends. The byte 0x1f, which strip removes as whitespace, does not break a line.
TEST(TextSplit, SplitlinesUsesPythonBoundaries) {
  struct Case {
    std::string_view s;
    // The items of withEnds put together give the subject back byte for byte; lines holds the same
    // items less their ends.
    Strings lines, withEnds;
  } cases[] = {
      {"a\r\nb\rc\vd\fe\x1c" "f\x1dg\x1eh\xc2\x85i\xe2\x80\xa8j\xe2\x80\xa9k\n",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
       {"a\r\n", "b\r", "c\v", "d\f", "e\x1c", "f\x1d", "g\x1e", "h\xc2\x85", "i\xe2\x80\xa8", "j\xe2\x80\xa9", "k\n"}},
      {"a\r\nb\n\n", {"a", "b", ""}, {"a\r\n", "b\n", "\n"}},
      {"", {}, {}},
      {"\n", {""}, {"\n"}},
      {"no break", {"no break"}, {"no break"}},
      {"a\x1f" "b", {"a\x1f" "b"}, {"a\x1f" "b"}},
      {"\r\r\n", {"", ""}, {"\r", "\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s));
    EXPECT_EQ(text::splitlines(c.s), c.lines);
    EXPECT_EQ(text::splitlines(c.s, true), c.withEnds);
  }
}

TEST(TextSplit, JoinTakesAnyRangeOfStrings) {
  EXPECT_EQ(text::join(", ", Strings{"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(text::join("-", std::vector<std::string_view>{"x"}), "x");
  EXPECT_EQ(text::join("-", Strings{}), "");
  // A braced list has no type from which a template could deduce its range, so this line also
  // checks that join can be called with one directly.
  EXPECT_EQ(text::join("", {"ñ", "a"}), "ña");
}

// Replaced text is not scanned again: in "aaa" the "aa" at 0 becomes "a", the scan goes on at 2,
// and the result is "aa" rather than "a". An empty old string matches before each code point and
// at the end, so "ab" has three places and a count of 2 fills the first two. A negative count
// means no limit and 0 replaces nothing, whereas re::sub takes 0 as no limit.
TEST(TextReplace, SinglePassLeftToRight) {
  struct Case {
    std::string_view s, old, repl;
    long count;
    std::string_view expected;
  } cases[] = {
      {"aaa", "aa", "a", -1, "aa"},
      {"ab", "", "-", -1, "-a-b-"},
      {"ab", "", "-", 2, "-a-b"},
      {"ab", "", "-", 0, "ab"},
      {"", "", "-", -1, "-"},
      {"aaaa", "a", "b", 2, "bbaa"},
      {"abab", "ab", "ba", -1, "baba"},
      {"ñañ", "ñ", "n", -1, "nan"},
      {"ñ", "", "|", -1, "|ñ|"},
      {"abc", "x", "y", -1, "abc"},
      {"a.b.c", ".", "", -1, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::replace(c.s, c.old, c.repl, c.count), c.expected)
        << text::repr(c.s) << ".replace(" << text::repr(c.old) << ", " << text::repr(c.repl) << ", " << c.count << ")";
  }
}

// Bounds work as in a Python slice, but results count from the start of the whole string. In
// "ñañaña", six code points long, a start of -3 becomes 3, and the next "ña" lies at 4. A match
// must end inside the slice: with 1 to 5 in "abcabc" the "bc" at 4 would end at 6 and is not
// found. An empty string is found at the length itself (3 in "abc") but not beyond it (5).
TEST(TextFind, CodePointIndicesWithSliceBounds) {
  struct Case {
    std::string_view s, sub;
    std::optional<long> start, end;
    // Matches counted do not overlap: "aa" occurs twice in "aaaa", though it could start at three
    // places.
    long find, rfind, count;
  } cases[] = {
      {"ñañ", "a", std::nullopt, std::nullopt, 1, 1, 1},
      {"ñañ", "ñ", std::nullopt, std::nullopt, 0, 2, 2},
      {"abc", "", std::nullopt, std::nullopt, 0, 3, 4},
      {"abc", "", 5, std::nullopt, -1, -1, 0},
      {"abc", "", 3, std::nullopt, 3, 3, 1},
      {"aaaa", "aa", std::nullopt, std::nullopt, 0, 2, 2},
      {"ñañaña", "ña", 1, std::nullopt, 2, 4, 2},
      {"ñañaña", "ña", -3, std::nullopt, 4, 4, 1},
      {"ñañaña", "ña", std::nullopt, -1, 0, 2, 2},
      {"abcabc", "c", -100, 100, 2, 5, 2},
      {"abc", "abcd", std::nullopt, std::nullopt, -1, -1, 0},
      {"ñ", "", std::nullopt, std::nullopt, 0, 1, 2},
      {"xyz", "y", 2, 1, -1, -1, 0},
      {"abcabc", "bc", 1, 5, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // The 999 only marks an absent bound in the failure message; the calls below get the optional
    // itself.
    SCOPED_TRACE(text::repr(c.s) + " " + text::repr(c.sub) + " " + std::to_string(c.start.value_or(999)) + ":" +
                 std::to_string(c.end.value_or(999)));
    EXPECT_EQ(text::find(c.s, c.sub, c.start, c.end), c.find);
    EXPECT_EQ(text::rfind(c.s, c.sub, c.start, c.end), c.rfind);
    EXPECT_EQ(text::count(c.s, c.sub, c.start, c.end), c.count);
  }
  EXPECT_EQ(text::index("ñañ", "a"), 1);
  EXPECT_EQ(text::rindex("ñañ", "ñ"), 2);
  // Where find returns -1, index and rindex throw. In the second call "a" does occur, at 0, but
  // the start of 1 leaves it out.
  EXPECT_THROW(text::index("abc", "x"), text::ValueError);
  EXPECT_THROW(text::rindex("abc", "a", 1), text::ValueError);
}

TEST(TextFind, PrefixesAndSuffixes) {
  EXPECT_TRUE(text::startswith("ñandú", "ña"));
  EXPECT_TRUE(text::startswith("abc", ""));
  EXPECT_FALSE(text::startswith("ab", "abc"));
  // With a list, one matching entry is enough: "ftp:" fails here and "http:" matches.
  EXPECT_TRUE(text::startswith("http://x", {"ftp:", "http:"}));
  EXPECT_FALSE(text::endswith("file.TS", ".ts"));
  EXPECT_TRUE(text::endswith("file.ts", {".mkv", ".ts"}));
  // The argument is one whole string, not a set of characters as in lstrip, and it is removed once
  // or, when the text does not start with it, not at all.
  EXPECT_EQ(text::removeprefix("ñandú", "ña"), "ndú");
  EXPECT_EQ(text::removeprefix("abc", "x"), "abc");
  EXPECT_EQ(text::removesuffix("a.ts", ".ts"), "a");
}

// A width no larger than the text adds nothing. zfill puts its zeros after a leading sign, whether
// or not digits follow: "+x" gives "+00x". When center has an odd number of fills to share, the
// spare one goes left for an odd width and right for an even one: "ab" in 5 gets two left and one
// right, "abc" in 6 one left and two right.
TEST(TextPad, WidthsCountCodePoints) {
  struct Case {
    std::string_view s;
    long width;
    char32_t fill;
    std::string_view zfill, center, ljust, rjust;
  } cases[] = {
      {"-42", 6, U' ', "-00042", " -42  ", "-42   ", "   -42"},
      {"+x", 4, U' ', "+00x", " +x ", "+x  ", "  +x"},
      {"ab", 1, U' ', "ab", "ab", "ab", "ab"},
      {"a", 4, U' ', "000a", " a  ", "a   ", "   a"},
      {"ab", 5, U' ', "000ab", "  ab ", "ab   ", "   ab"},
      {"abc", 6, U'*', "000abc", "*abc**", "abc***", "***abc"},
      {"ñ", 4, U'·', "000ñ", "·ñ··", "ñ···", "···ñ"},
      {"", 3, U'-', "000", "---", "---", "---"},
      {"-", 3, U' ', "-00", " - ", "-  ", "  -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.s) + " width " + std::to_string(c.width));
    // zfill takes no fill character, so the row with '*' still expects zeros here.
    EXPECT_EQ(text::zfill(c.s, c.width), c.zfill);
    EXPECT_EQ(text::center(c.s, c.width, c.fill), c.center);
    EXPECT_EQ(text::ljust(c.s, c.width, c.fill), c.ljust);
    EXPECT_EQ(text::rjust(c.s, c.width, c.fill), c.rjust);
  }
}

// The three parts put together give the text back, found or not. partition cuts at the first
// separator and rpartition at the last. Without one, the whole text is the first part for
// partition but the last for rpartition, so code that reads a fixed part must know which was
// called.
TEST(TextPad, Partition) {
  using Parts = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(text::partition("a b c", " "), (Parts{"a", " ", "b c"}));
  EXPECT_EQ(text::rpartition("a b c", " "), (Parts{"a b", " ", "c"}));
  EXPECT_EQ(text::partition("abc", " "), (Parts{"abc", "", ""}));
  EXPECT_EQ(text::rpartition("abc", " "), (Parts{"", "", "abc"}));
  EXPECT_EQ(text::rpartition("ñ–ñ–ñ", "–"), (Parts{"ñ–ñ", "–", "ñ"}));
  EXPECT_THROW(text::partition("abc", ""), text::ValueError);
}

// Lines of whitespace alone have no say in the common indentation and lose all their blanks: "
// \n  \n" becomes "\n\n", and a final "  " without a line end vanishes. Tabs and spaces are
// compared as characters, never as widths, so "  \t a" and "  c" share just the two spaces and the
// tab stays.
TEST(TextDedent, RemovesTheCommonIndentationAsTextwrapDoes) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"    a\n      b\n    c\n", "a\n  b\nc\n"}, Case{"\ta\n\t\tb\n", "a\n\tb\n"},
                        Case{"  a\n\tb\n", "  a\n\tb\n"},  // no common start: kept
                        Case{"\n    x = 1\n    \n    if x:\n        y\n  ", "\nx = 1\n\nif x:\n    y\n"},
                        Case{"a\n  b", "a\n  b"}, Case{"   \n  \n", "\n\n"}, Case{"  \t a\n  \t b\n  c", "\t a\n\t b\nc"},
                        Case{"", ""}}) {
    EXPECT_EQ(text::dedent(c.in), c.out) << c.in;
  }
}

// Lines as a text-mode read gives them (python3's open(f, newline=None).read().split("\n"), a
// last line that ends left out): "\n", "\r\n" and a lone "\r" each end one line.
TEST(TextLines, EndAtNewlineCarriageReturnNewlineOrALoneCarriageReturn) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string, bool>> lines;  // each line and whether it had its end
  };
  const Case cases[] = {
      {"", {}},
      {"a", {{"a", false}}},
      {"a\n", {{"a", true}}},
      {"a\nb", {{"a", true}, {"b", false}}},
      {"a\r\nb\r\n", {{"a", true}, {"b", true}}},
      {"a\rb\r", {{"a", true}, {"b", true}}},
      {"a\n\rb", {{"a", true}, {"", true}, {"b", false}}},  // "\n\r" is two line ends
      {"\r\r\n\n", {{"", true}, {"", true}, {"", true}}},
      {"a\r\r\nb", {{"a", true}, {"", true}, {"b", false}}},
      {"\xe9\r\n\xff", {{"\xe9", true}, {"\xff", false}}},  // bytes, whatever they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::repr(c.text));
    std::vector<std::pair<std::string, bool>> lines;
    // The view is copied into a string, so the collected lines stand on their own. The flag is
    // what tells "a" from "a\n", whose line texts are equal.
    text::forEachLine(c.text, [&](std::string_view line, bool ended) { lines.emplace_back(line, ended); });
    EXPECT_EQ(lines, c.lines);
  }
  // One line at a time: where the next starts, none after the last line without an end.
  EXPECT_EQ(text::nextLine("ab\r\ncd", 0).text, "ab");
  // The offset skips the whole line end: two bytes of "ab" and two of "\r\n" make 4, where the
  // next call takes up.
  EXPECT_EQ(text::nextLine("ab\r\ncd", 0).next, 4u);
  EXPECT_EQ(text::nextLine("ab\r\ncd", 4).text, "cd");
  EXPECT_FALSE(text::nextLine("ab\r\ncd", 4).ended());
  EXPECT_EQ(text::nextLine("ab\r", 0).next, 3u);  // the text's size: nothing follows
  EXPECT_EQ(text::nextLine("ab", 9).text, "");    // past the end: the empty last line
  EXPECT_FALSE(text::nextLine("", 0).ended());
}

// As ElementTree names a place in a file (the figures are python3's for these texts as files).
TEST(TextLinePosition, CountsLinesFromOneAndCodePointsFromZero) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    const char* position;
  };
  // Offsets are in bytes and columns in code points. In the row with offset 17, "<a>" and three
  // characters of 2, 3 and 4 bytes fill 12 bytes but 6 columns; the 5 ASCII bytes after them lead
  // to column 11.
  for (const Case& c : {Case{"", 0, "line 1, column 0"}, Case{"abc", 2, "line 1, column 2"},
                        Case{"ab\ncd", 3, "line 2, column 0"}, Case{"ab\ncd\n", 6, "line 3, column 0"},
                        Case{"ab\ncd", 99, "line 2, column 2"},  // past the end: at the end
                        // what lies before the place on its line counted in code points
                        Case{"<a>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80<b></a>", 17, "line 1, column 11"},
                        Case{"<a>\n\xf0\x9f\x98\x80x<</a>", 10, "line 2, column 3"},
                        Case{"\xef\xbb\xbf<a/>x", 7, "line 1, column 5"},  // the byte-order mark is a column
                        // "\r\n" is one line end, a lone "\r" one too
                        Case{"<a>\r\n\r\nx<</a>", 9, "line 3, column 2"}, Case{"<a>\r\rx<</a>", 7, "line 3, column 2"},
                        Case{"<a>\n\rx<</a>", 7, "line 3, column 2"}}) {
    EXPECT_EQ(text::linePosition(c.text, c.offset), c.position) << c.text << " @" << c.offset;
  }
  // Where a line starts, under the same line ends; past the last line, at the end.
  for (const auto& [line, offset] : std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}, {2, 2}, {3, 4}, {4, 7}, {5, 8}, {9, 8}}) {
    EXPECT_EQ(text::lineOffset("a\nb\rc\r\nd", line), offset) << line;
  }
}

// Only the control byte itself goes, not the sequence it begins: without its escape, "\x1b[31m"
// stays as the plain text "[31m".
TEST(TextWithoutControls, LeavesOutC0AndKeepsOrJoinsLines) {
  struct Case {
    std::string_view in;
    // For a name, tab, carriage return and newline each become a space, so "\r\n" leaves two and
    // words do not run together; the other C0 bytes leave nothing. With lines kept, those three
    // stay as they are and the rest still go.
    std::string_view name, keepingLines;
  } cases[] = {
      {"\x1b]0;owned\x07 News\x1b[31m", "]0;owned News[31m", "]0;owned News[31m"},
      {std::string_view("a\0b\x01\x1f" "c", 6), "abc", "abc"},
      {"line 1\r\nline 2\tend", "line 1  line 2 end", "line 1\r\nline 2\tend"},
      // C1 controls, DEL and bytes that are not UTF-8 are not C0: they stay.
      {"\xc2\x86" "BBC\xc2\x87\x7f\xff", "\xc2\x86" "BBC\xc2\x87\x7f\xff", "\xc2\x86" "BBC\xc2\x87\x7f\xff"},
      {"Ça\xe2\x80\x94ñ", "Ça\xe2\x80\x94ñ", "Ça\xe2\x80\x94ñ"},
      // Past the first eight bytes, beside bytes from 0x80 on.
      {"Ça\xe2\x80\x94ñ\xff\xfe Ça\xe2\x80\x94ñ\x1b!\n", "Ça\xe2\x80\x94ñ\xff\xfe Ça\xe2\x80\x94ñ! ",
       "Ça\xe2\x80\x94ñ\xff\xfe Ça\xe2\x80\x94ñ!\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::repr(c.in));
    EXPECT_EQ(text::withoutControls(c.in), c.name);
    EXPECT_EQ(text::withoutControls(c.in, true), c.keepingLines);
  }
}

}  // namespace
