// Python printf-style formatting: fmt % args, against CPython 3.11.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "e2/text/errors.hpp"
#include "e2/text/format.hpp"

namespace text = e2::text;
using text::Arg;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The sign bit of this NaN is clear, so -kNan has it set. Both print as "nan", since the sign of a
// NaN is not shown.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The width counts sign and prefix, and zeros go between them and the digits: -42 with %05d is
// "-0042", and 31 with %#06x is "0x001f". A "-" flag overrides "0", so %-05d pads with blanks on
// the right. For %s the "0" flag pads with blanks.
TEST(TextFormat, ConversionsFlagsWidthsAndPrecisions) {
  // Floats round by their exact binary value: 2.675 is stored slightly below the tie and gives
  // "2.67", while 0.125 and 0.375 are true ties and go to the even digit, "0.12" and "0.38".
  struct Case {
    std::string_view fmt;
    // Each element converts to Arg by itself, so one row can mix numbers, text, bools and
    // std::nullopt, which stands for None. A '*' takes its width or precision from this list
    // before the value; a negative precision counts as 0, so %.*s with -1 prints nothing.
    std::vector<Arg> args;
    // Widths and precisions of text count characters, not bytes: "ñ" is two bytes, yet %5s puts
    // four blanks before it.
    std::string_view expected;
  } cases[] = {
      // integers
      {"%d", {42}, "42"},
      {"%d|%i|%u", {-7, 3.9, -3.9}, "-7|3|-3"},
      {"%d", {true}, "1"},
      {"%d", {1e20}, "100000000000000000000"},
      {"%d", {-0.5}, "0"},
      {"%d", {18446744073709551615ULL}, "18446744073709551615"},
      {"%02d", {5}, "05"},
      {"%05d|%-05d|%+05d", {-42, -42, 3}, "-0042|-42  |+0003"},
      {"% d|% d|%+d", {5, -5, 5}, " 5|-5|+5"},
      {"%.3d|%+.3d", {5, 5}, "005|+005"},
      {"%x|%X|%o", {255, 255, 8}, "ff|FF|10"},
      {"%#x|%#X|%#o|%#x", {255, 255, 8, 0}, "0xff|0XFF|0o10|0x0"},
      {"%#06x|%#-8o|%#5x", {31, 8, 255}, "0x001f|0o10    | 0xff"},
      {"%x|%+x|%X", {-255, 255, true}, "-ff|+ff|1"},
      {"%#.3x", {-5}, "-0x005"},
      // str() and repr()
      {"%s", {1.0}, "1.0"},
      {"%s|%s|%s", {true, std::nullopt, -5}, "True|None|-5"},
      {"%s %r", {1e16, -0.0}, "1e+16 -0.0"},
      {"%r", {"a'b"}, "\"a'b\""},
      {"%r|%a", {"é\u200b", "é\u200b"}, "'é\\u200b'|'\\xe9\\u200b'"},
      {"%5s|%-5s|%.2s|", {"ñ", "ñ", "ñab"}, "    ñ|ñ    |ña|"},
      {"%.3s", {1.23456}, "1.2"},
      {"%5r", {"a"}, "  'a'"},
      {"%05s|%+s", {"ab", "x"}, "   ab|x"},
      {"%s and %s", {std::string("ñ"), std::string_view("😀")}, "ñ and 😀"},
      // floats
      {"%.2f", {2.675}, "2.67"},
      {"%.2f %.2f %.0f %.0f", {0.125, 0.375, 0.5, 1.5}, "0.12 0.38 0 2"},
      {"%f", {1}, "1.000000"},
      {"%f|%F|%f|%+f|%f", {kInf, kInf, -kInf, kNan, -kNan}, "inf|INF|-inf|+nan|nan"},
      {"%05f|%-+8.2f|", {kInf, -kInf}, "00inf|-inf    |"},
      {"%05.1f|% 05.1f|%08.3f", {-2.25, 2.25, -3.14159}, "-02.2| 02.2|-003.142"},
      {"%#.0f|%#.0e|%.0e", {1, 1, 2.5}, "1.|1.e+00|2e+00"},
      {"%e|%E|%10.3e|", {12345.678, 1.5e-07, 1234.5}, "1.234568e+04|1.500000E-07| 1.234e+03|"},
      {"%g|%g|%g|%g|%G", {1e-05, 0.0001, 1e+16, 123456789, 1.5e-07}, "1e-05|0.0001|1e+16|1.23457e+08|1.5E-07"},
      {"%#g|%.0g|%#.3g|%#.3g|%.3g", {1.0, 12345, 1, 100000, 0.0001234}, "1.00000|1e+04|1.00|1.00e+05|0.000123"},
      {"%g|%g|%g", {100000, 1000000, 0.0}, "100000|1e+06|0"},
      {"%.10g|%.17g", {0.1, 0.1}, "0.1|0.10000000000000001"},
      {"%.1f|%.1f|%.2e", {0.25, 0.35, -0.0}, "0.2|0.3|-0.00e+00"},
      {"%f", {1e300},
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
       "8328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689532349707999450811"
       "19038967640880074652742780142494579258788820056842838115669472196386865459400540160.000000"},
      // characters, literals, '*' and length modifiers
      {"%c%c%c", {65, "é", 0x1F600}, "Aé😀"},
      {"%-3c|%3c|", {"a", "€"}, "a  |  €|"},
      {"%%|%s%%", {1}, "%|1%"},
      {"%ld %hd %Lf", {1, 2, 3}, "1 2 3.000000"},
      {"%*d|%-*d|%*.*f|%.*s|", {5, 1, -4, 7, 8, 2, 3.14159, 2, "abc"}, "    1|7   |    3.14|ab|"},
      {"%.*s|", {-1, "abc"}, "|"},
      {"", {}, ""},
      {"100%%", {}, "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::format(c.fmt, c.args), c.expected) << c.fmt;
}

// The order of the checks shows in the rows. "%z" without arguments reports the missing argument,
// while "%y" with one reports the unknown letter. Indexes count characters: in "ñ%é" the letter é
// is at index 2, though its first byte is at offset 3. After a width "%" is no literal, so "%5%"
// fails.
TEST(TextFormat, ErrorsMatchPythonExceptions) {
  enum Kind { Type, Value, Overflow };
  struct Case {
    std::string_view fmt;
    std::vector<Arg> args;
    Kind kind;
    std::string_view message;
  } cases[] = {
      {"%s %s", {1}, Type, "not enough arguments for format string"},
      {"%z", {}, Type, "not enough arguments for format string"},
      {"%s", {1, 2}, Type, "not all arguments converted during string formatting"},
      {"abc", {1}, Type, "not all arguments converted during string formatting"},
      {"%d", {"a"}, Type, "%d format: a real number is required, not str"},
      {"%d", {std::nullopt}, Type, "%d format: a real number is required, not NoneType"},
      {"%x", {3.0}, Type, "%x format: an integer is required, not float"},
      {"%x", {"a"}, Type, "%x format: an integer is required, not str"},
      {"%f", {"a"}, Type, "must be real number, not str"},
      {"%f", {std::nullopt}, Type, "must be real number, not NoneType"},
      {"%c", {3.0}, Type, "%c requires int or char"},
      {"%c", {"ab"}, Type, "%c requires int or char"},
      {"%*d", {"a", 1}, Type, "* wants int"},
      {"%*d", {1.0, 1}, Type, "* wants int"},
      {"%(a)s", {1}, Type, "format requires a mapping"},
      {"%c", {0x110000}, Overflow, "%c arg not in range(0x110000)"},
      {"%c", {-1}, Overflow, "%c arg not in range(0x110000)"},
      {"%d", {kInf}, Overflow, "cannot convert float infinity to integer"},
      {"%d", {kNan}, Value, "cannot convert float NaN to integer"},
      {"%y", {1}, Value, "unsupported format character 'y' (0x79) at index 1"},
      {"ñ%é", {1}, Value, "unsupported format character '?' (0xe9) at index 2"},
      {"%5%", {1}, Value, "unsupported format character '%' (0x25) at index 2"},
      {"abc%", {}, Value, "incomplete format"},
      {"%5", {1}, Value, "incomplete format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fmt));
    try {
      text::format(c.fmt, c.args);
      // Reached only when format returns normally. An exception of a type with no handler below
      // leaves the test body, and gtest reports that as a failure.
      ADD_FAILURE() << "no exception";
    } catch (const text::TypeError& e) {
      // The handler that ran shows the type thrown, and comparing it with the row's kind catches
      // the right message under the wrong type.
      EXPECT_EQ(c.kind, Type);
      EXPECT_EQ(e.what(), c.message);
    } catch (const text::ValueError& e) {
      EXPECT_EQ(c.kind, Value);
      EXPECT_EQ(e.what(), c.message);
    } catch (const text::OverflowError& e) {
      EXPECT_EQ(c.kind, Overflow);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// A huge precision (a translated text may carry one) costs what the output is long, as in Python:
// '%g' computes the digits the value has, not the digits asked for. Repeated, so that computing the
// two-gigabyte strings the precision names would take minutes.
TEST(TextFormat, HugePrecisionCostsOnlyTheOutput) {
  for (int i = 0; i < 100; ++i) {
    // ASSERT leaves at the first failure, so a wrong result is not computed and printed a hundred
    // times. Without '#', trailing zeros are dropped, which leaves "1.5" from two thousand million
    // digits asked for.
    ASSERT_EQ(text::format("%.2000000000g|%.2000000000G", {1.5, 1e300}),
              "1.5|1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
              "8328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689532349707999450811"
              "19038967640880074652742780142494579258788820056842838115669472196386865459400540160");
  }
  // This is the exact decimal value of the double nearest 0.1. It has 55 significant digits, so a
  // precision of 1000 adds nothing more.
  EXPECT_EQ(text::format("%.1000g", {0.1}), "0.1000000000000000055511151231257827021181583404541015625");
  const std::string tiny = text::format("%.2000000000g", {5e-324});
  // The smallest double has 751 significant digits: 751 digits, the point and the five characters
  // of "e-324" make 757.
  EXPECT_EQ(tiny.size(), 757u);
  EXPECT_TRUE(tiny.starts_with("4.94065645841246544176568792868221372365")) << tiny.substr(0, 50);
  EXPECT_TRUE(tiny.ends_with("7265625e-324")) << tiny.substr(tiny.size() - 20);
  // '#' keeps the zeros, so the output is as long as the precision says.
  const std::string kept = text::format("%#.3000g|%#.2000g", {1.5, -1e-300});
  // 3000 significant digits are "1." and 2999 more, which makes 3001 characters, so the bar stands
  // at index 3001.
  EXPECT_EQ(kept.find('|'), 3001u);
  // Index 2 holds the 5 of 1.5, so the search starts at 3; the first character that is not a zero
  // has to be the bar.
  EXPECT_EQ(kept.find_first_not_of('0', 3), 3001u);
  EXPECT_TRUE(kept.ends_with("000e-300")) << kept.substr(kept.size() - 20);
  // The first part has 3001 characters, the bar 1 and the second part 3 + 1999 + 5 = 2007.
  EXPECT_EQ(kept.size(), 5009u);  // "-1." and 1999 digits and "e-300"
}

TEST(TextFormat, VariadicFormAndOwnedStrings) {
  const std::string name = "Süd";
  EXPECT_EQ(text::pyformat("%s is %d", name, 3), "Süd is 3");
  EXPECT_EQ(text::pyformat("%-6s|%6.2f|%03d", "ab", 3.14159, 7u), "ab    |  3.14|007");
  // Text with no conversions and no arguments comes back as it is, but it still passes through the
  // formatter, as the throwing "%d" below shows.
  EXPECT_EQ(text::pyformat("no args"), "no args");
  EXPECT_THROW(text::pyformat("%d"), text::TypeError);
  // A temporary string is moved into the argument list, so it outlives the call safely.
  std::vector<Arg> args;
  args.emplace_back(std::string("temporary ") + "text");
  EXPECT_EQ(text::format("<%s>", args), "<temporary text>");
  // 2.5 is exact in a float, so turning it into a double adds no digits to its text.
  EXPECT_EQ(text::format("%s-%s", {std::string("x"), 2.5f}), "x-2.5");
}

}  // namespace
