// int()/float() parsing, float repr, round() and floor division, against CPython 3.11.

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "e2/text/errors.hpp"
#include "e2/text/number.hpp"

namespace text = e2::text;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Same value including the sign of zero; any NaN equals any NaN.
bool sameDouble(double a, double b) {
  // NaN is settled first because it has many bit patterns, and those would differ in the
  // comparison below.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Compares bits because == takes 0.0 and -0.0 as equal. For all values but NaN and zero, equal
  // bits and equal values are the same thing.
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Base 0 takes the base from the prefix: "0x1F" is 31 and "0b101" is 5. Without a prefix it
// refuses leading zeros, as in "010", but accepts "00". A single underscore may stand between
// digits or right after the prefix, so "0x_1f" passes while "1__0", "_1" and "1_" do not.
TEST(TextNumber, ParseIntLikePythonInt) {
  struct Case {
    std::string_view s;
    int base;
    std::optional<long long> value;  // nullopt: ValueError
  } cases[] = {
      {"42", 10, 42},
      {" -17\n", 10, -17},
      {"+5", 10, 5},
      {"\t\v\f\r 7 ", 10, 7},
      {"\xc2\xa0" "5\xe3\x80\x80", 10, 5},  // Unicode whitespace around the number
      {"\x1c" "5", 10, std::nullopt},       // ... but \x1c only counts as space for str.strip()
      {"1_000", 10, 1000},
      {"1__0", 10, std::nullopt},
      {"_1", 10, std::nullopt},
      {"1_", 10, std::nullopt},
      {"0x_1f", 16, 31},
      {"0x1F", 0, 31},
      {"0o17", 0, 15},
      {"0b101", 0, 5},
      {"0B_1", 0, 1},
      {"010", 0, std::nullopt},
      {"00", 0, 0},
      {"0_0", 0, 0},
      {"ff", 16, 255},
      {"0xff", 16, 255},
      {"0xff", 10, std::nullopt},
      {"z", 36, 35},
      {"Z", 36, 35},
      {"12", 2, std::nullopt},
      {"١٢٣", 10, 123},  // Arabic-Indic digits
      {"٣_٤", 10, 34},
      {"²", 10, std::nullopt},  // a digit but not a decimal
      {"−5", 10, std::nullopt},  // U+2212 MINUS SIGN is not a sign
      {"-  5", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"  ", 10, std::nullopt},
      {"-", 10, std::nullopt},
      {"0x", 16, std::nullopt},
      {"3.0", 10, std::nullopt},
      {"1 2", 10, std::nullopt},
      {"9223372036854775807", 10, LLONG_MAX},
      {"-9223372036854775808", 10, LLONG_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " base " + std::to_string(c.base));
    // Both functions have to agree on each row: where one returns nullopt, the other throws.
    EXPECT_EQ(text::tryParseInt(c.s, c.base), c.value);
    // The gtest macro expands to a complete if/else, so the else below belongs to this if.
    if (c.value) EXPECT_EQ(text::parseInt(c.s, c.base), *c.value);
    else EXPECT_THROW(text::parseInt(c.s, c.base), text::ValueError);
  }
}

TEST(TextNumber, ParseIntErrors) {
  // Returns the message, or "no error" when parsing succeeds, which equals no expected text. Only
  // ValueError is caught here.
  auto message = [](std::string_view s, int base) -> std::string {
    try {
      text::parseInt(s, base);
    } catch (const text::ValueError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message("abc", 10), "invalid literal for int() with base 10: 'abc'");
  EXPECT_EQ(message("0xg", 0), "invalid literal for int() with base 0: '0xg'");
  // Text with a single quote in it is shown in double quotes, as Python's repr does.
  EXPECT_EQ(message("it's", 16), "invalid literal for int() with base 16: \"it's\"");
  EXPECT_EQ(message("5", 37), "int() base must be >= 2 and <= 36, or 0");
  // The explicit length keeps the NUL byte in the string; from the literal alone the string would
  // end at "1". In the message the NUL shows as \x00.
  EXPECT_EQ(message(std::string("1\0", 2), 10), "invalid literal for int() with base 10: '1\\x00'");
  // The quoted text would be 302 characters with its quotes, and the message keeps 200 of them.
  EXPECT_EQ(message(std::string(300, 'x'), 10).size(), std::string("invalid literal for int() with base 10: ").size() + 200);
  // Well-formed but wider than 64 bits; the syntax is checked first.
  EXPECT_THROW(text::parseInt("9223372036854775808"), text::OverflowError);
  // Callers may also catch this overflow as std::out_of_range.
  EXPECT_THROW(text::parseInt("-9223372036854775809"), std::out_of_range);
  // The trailing x makes the syntax wrong, so this is a ValueError although the digits alone would
  // overflow.
  EXPECT_THROW(text::parseInt("99999999999999999999x"), text::ValueError);
  EXPECT_EQ(text::tryParseInt("99999999999999999999"), std::nullopt);
  // The try form answers a base outside the range with nullopt, where parseInt throws.
  EXPECT_EQ(text::tryParseInt("5", 1), std::nullopt);
}

// Results beyond the range are no errors: "1e500" gives infinity and "-1e-500" gives -0.0. Two
// rows sit at rounding borders: 2.4703282292062328e-324 is just over half the smallest double and
// rounds up to it, and 1.7976931348623159e308 lies past the half-way point above the largest
// double and becomes infinity.
TEST(TextNumber, ParseFloatLikePythonFloat) {
  struct Case {
    std::string_view s;
    std::optional<double> value;  // nullopt: ValueError
  } cases[] = {
      {"1.5", 1.5},
      {"  -2.5e3 ", -2500.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e5", 100000.0},
      {"1E+05", 100000.0},
      {"0.1e-2", 0.001},
      {"00012", 12.0},
      {"-0", -0.0},
      {"+0.1", 0.1},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {" nAn ", kNan},
      {"+nan", kNan},
      {"1_000.5_0", 1000.5},
      {"1e1_0", 1e10},
      {"١.٥", 1.5},
      {"\xe2\x80\x83" "1.25\xe3\x80\x80", 1.25},
      {"1e500", kInf},
      {"-1e500", -kInf},
      {"1e-500", 0.0},
      {"-1e-500", -0.0},
      {"5e-324", 5e-324},
      {"2.4703282292062328e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e+308},
      {"1.7976931348623159e308", kInf},
      {"0e99999999999999999999", 0.0},
      {"1._5", std::nullopt},
      {"1_.5", std::nullopt},
      {"_1", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {"in_f", std::nullopt},
      {"infinit", std::nullopt},
      {"1..2", std::nullopt},
      {"--1", std::nullopt},
      {"", std::nullopt},
      {"1 2", std::nullopt},
      {"\x1c" "1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s));
    const auto got = text::tryParseFloat(c.s);
    // An ASSERT because *got is read next, which is undefined for an empty optional.
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (c.value) {
      // sameDouble is needed for the rows with -0.0 and NaN: == would accept the wrong zero and
      // reject a right NaN.
      EXPECT_TRUE(sameDouble(*got, *c.value)) << *got;
      EXPECT_TRUE(sameDouble(text::parseFloat(c.s), *c.value));
    } else {
      EXPECT_THROW(text::parseFloat(c.s), text::ValueError);
    }
  }
  // These go out of range through the number of digits alone, with no exponent: 1 with 400 zeros
  // is 1e400, and the next value is 1e-401.
  EXPECT_TRUE(sameDouble(text::parseFloat("1" + std::string(400, '0')), kInf));
  EXPECT_TRUE(sameDouble(text::parseFloat("0." + std::string(400, '0') + "1"), 0.0));
  try {
    text::parseFloat("abc");
    ADD_FAILURE();
  } catch (const text::ValueError& e) {
    EXPECT_STREQ(e.what(), "could not convert string to float: 'abc'");
  }
}

// Scientific notation starts at 1e16 and below 0.0001, with at least two exponent digits:
// 9999999999999998.0 is written out, 1e16 is "1e+16" and 1e-5 is "1e-05". Otherwise the text is
// the shortest that reads back as the same double, which is why 0.1 + 0.2 needs 17 digits.
TEST(TextNumber, FloatReprIsPythons) {
  struct Case {
    double x;
    std::string_view repr;
  } cases[] = {
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.0, "1.0"},
      {-7.0, "-7.0"},
      {100.0, "100.0"},
      {2.5, "2.5"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e22, "1e+22"},
      {123456789.123, "123456789.123"},
      {-1.25e-7, "-1.25e-07"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      {9007199254740992.0, "9007199254740992.0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::repr(c.x), c.repr);
    // For floats str and repr give the same text, NaN and infinities included.
    EXPECT_EQ(text::str(c.x), c.repr);
  }
  EXPECT_EQ(text::str(-42), "-42");
  EXPECT_EQ(text::str(LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(text::str(18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(text::repr(7), "7");
  // A bool keeps its own text and is not printed as the integer 1.
  EXPECT_EQ(text::str(true), "True");
}

TEST(TextNumber, FloatReprRoundTrips) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, not random numbers, spread the values over the whole range of exponents, both
    // signs and the subnormals.
    const double x = std::bit_cast<double>(rng());
    // Patterns with all exponent bits set are infinities or NaN; they are passed over, which
    // leaves slightly fewer than 20000 values.
    if (!std::isfinite(x)) continue;
    const std::string r = text::repr(x);
    ASSERT_TRUE(sameDouble(text::parseFloat(r), x)) << r;
  }
}

// Adding 0.5 and taking the floor would fail here: 0.49999999999999994 + 0.5 rounds to 1.0, yet
// the answer is 0. Ties go to the even neighbour, so 1.5 and 2.5 both give 2.
TEST(TextRound, HalfToEvenToInteger) {
  struct Case {
    double x;
    long long expected;
  } cases[] = {
      {0.5, 0},   {1.5, 2},   {2.5, 2},   {-0.5, 0},  {-1.5, -2}, {-2.5, -2},
      {0.49999999999999994, 0}, {3.7, 4}, {-3.7, -4}, {1000000000000000.5, 1000000000000000},
      {4503599627370497.0, 4503599627370497}, {-0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(text::round(c.x), c.expected) << c.x;
  EXPECT_THROW(text::round(kInf), text::OverflowError);
  // A finite value throws as well once it does not fit the long long result.
  EXPECT_THROW(text::round(1e300), text::OverflowError);
  EXPECT_THROW(text::round(kNan), text::ValueError);
}

// int(x) of a float where a long long holds it; nothing where it would be undefined to cast.
TEST(TextRound, WholePartTowardZeroOrNothing) {
  // The limits are not symmetric. -2^63 is LLONG_MIN and fits, while 2^63 is one more than
  // LLONG_MAX and gives nothing. LLONG_MAX itself has no exact double, so a range check has to
  // compare with 2^63.
  const struct {
    double x;
    std::optional<long long> expected;
  } cases[] = {
      {2.9, 2},       {-2.9, -2},          {-0.0, 0},       {0x1p62, 1LL << 62},
      {-0x1p63, LLONG_MIN}, {0x1p63, std::nullopt}, {-0x1p64, std::nullopt}, {1e300, std::nullopt},
      {kInf, std::nullopt}, {-kInf, std::nullopt}, {kNan, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::wholePart(c.x), c.expected) << c.x;
}

// A negative ndigits rounds to tens, hundreds and so on, with ties to even: 15 gives 20, 25 also
// gives 20 and 5 gives 0. The sign survives a zero result, so -0.4 becomes -0.0. With more digits
// than the value has, it comes back unchanged; with a place far above it, as with -400, it becomes
// zero.
TEST(TextRound, ToNdigitsIsCorrectlyRounded) {
  struct Case {
    double x;
    int ndigits;
    double expected;
  } cases[] = {
      {2.675, 2, 2.67},  // 2.67499999... in binary
      {0.125, 2, 0.12},  // exact tie: to even
      {0.375, 2, 0.38},
      {2.5, 0, 2.0},
      {-0.5, 0, -0.0},
      {-0.4, 0, -0.0},
      {1.005, 2, 1.0},
      {0.285, 2, 0.28},
      {1234.5678, -2, 1200.0},
      {15.0, -1, 20.0},
      {25.0, -1, 20.0},
      {5.0, -1, 0.0},
      {6.0, -1, 10.0},
      {-51.0, -2, -100.0},
      {-150.0, -2, -200.0},
      {0.5, -1, 0.0},
      {12.5, -1, 10.0},
      {999999.5, -6, 1000000.0},
      {1e300, -299, 1e300},
      {123.456, 400, 123.456},
      {123.456, -400, 0.0},
      {-123.456, -400, -0.0},
      {1.23456789e-10, 12, 1.23e-10},
      {5e-324, 323, 0.0},
      {5e-324, 400, 5e-324},
      {1e-320, 321, 1e-320},
      {0.1, 17, 0.1},
      {kInf, 2, kInf},
  };
  for (const auto& c : cases) {
    // With ndigits the result stays a double, which is why infinity and NaN pass through here
    // while the one-argument form throws for them.
    const double got = text::round(c.x, c.ndigits);
    EXPECT_TRUE(sameDouble(got, c.expected)) << "round(" << c.x << ", " << c.ndigits << ") = " << got;
  }
  EXPECT_TRUE(std::isnan(text::round(kNan, 2)));
  // Rounded to one leading digit, the largest double would be 2e308, which no double can hold.
  EXPECT_THROW(text::round(1.7976931348623157e308, -308), text::OverflowError);
}

// Each row keeps a = div * b + mod, with mod zero or of b's sign. For -7 and 2, C++ division gives
// -3 and remainder -1; flooring lowers the quotient to -4 and adds the divisor to the remainder,
// which makes 1.
TEST(TextDivMod, IntegersFollowTheDivisorsSign) {
  struct Case {
    long long a, b, div, mod;
  } cases[] = {
      {7, 2, 3, 1},   {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {6, 3, 2, 0},
      {-6, 3, -2, 0}, {0, -5, 0, 0},  {1, -1, -1, 0},  {LLONG_MIN, 1, LLONG_MIN, 0},
      {LLONG_MIN, 2, -4611686018427387904LL, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::floorDiv(c.a, c.b), c.div) << c.a << " // " << c.b;
    EXPECT_EQ(text::pyMod(c.a, c.b), c.mod) << c.a << " % " << c.b;
  }
  EXPECT_EQ(text::floorDiv(-7, 2), -4);  // plain int arguments
  // The remainder is plainly 0, but in C++ LLONG_MIN % -1 is undefined because the quotient
  // overflows, so the operator cannot be applied to this pair.
  EXPECT_EQ(text::pyMod(LLONG_MIN, -1LL), 0);
  // The quotient would be 2^63, one more than LLONG_MAX.
  EXPECT_THROW(text::floorDiv(LLONG_MIN, -1LL), text::OverflowError);
  EXPECT_THROW(text::floorDiv(1, 0), text::ZeroDivisionError);
  EXPECT_THROW(text::pyMod(1, 0), text::ZeroDivisionError);
}

// 1.0 // 0.1 is 9, not 10: the double 0.1 is slightly more than a tenth, so it fits nine times and
// leaves almost 0.1. For -1e-300 and 1e300 the remainder is the tiny value plus the divisor, which
// rounds to the divisor itself. A zero remainder takes the divisor's sign, so 6.0 % -3.0 is -0.0.
TEST(TextDivMod, FloatsFollowTheDivisorsSign) {
  struct Case {
    double a, b, div, mod;
  } cases[] = {
      {7.5, 2.0, 3.0, 1.5},
      {-7.5, 2.0, -4.0, 0.5},
      {7.5, -2.0, -4.0, -0.5},
      {-7.5, -2.0, 3.0, -1.5},
      {6.0, -3.0, -2.0, -0.0},
      {0.0, -5.0, -0.0, -0.0},
      {-0.0, 5.0, -0.0, 0.0},
      {1.0, 0.1, 9.0, 0.09999999999999995},
      {-1e-300, 1e300, -1.0, 1e300},
      {kInf, 2.0, kNan, kNan},
      {3.0, kInf, 0.0, 3.0},
      {-3.0, kInf, -1.0, kInf},
  };
  for (const auto& c : cases) {
    // Compared by bits because several rows differ from a wrong answer only in the sign of zero,
    // and the infinite dividend gives NaN.
    EXPECT_TRUE(sameDouble(text::floorDiv(c.a, c.b), c.div)) << c.a << " // " << c.b;
    EXPECT_TRUE(sameDouble(text::pyMod(c.a, c.b), c.mod)) << c.a << " % " << c.b;
  }
  EXPECT_THROW(text::floorDiv(1.0, 0.0), text::ZeroDivisionError);
  // A negative zero is a zero divisor too. The integer forms throw the same type, so no infinity
  // or NaN results from dividing by zero.
  EXPECT_THROW(text::pyMod(1.0, -0.0), text::ZeroDivisionError);
}

}  // namespace
