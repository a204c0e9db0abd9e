// Python int()/float() parsing, float repr, round() and floor division.

#include "e2/text/number.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {
namespace {

// Python's _PyUnicode_TransformDecimalAndSpaceToASCII: non-ASCII whitespace becomes ' ',
// Unicode decimal digits become ASCII digits, anything else non-ASCII becomes '?'.
// Returns a view of `s` itself when it is already ASCII.
std::string_view toAsciiNumber(std::string_view s, std::string& buf) {
  // The result points into s or into buf, so both must outlive it.
  if (isAscii(s)) return s;
  buf.clear();
  buf.reserve(s.size());
  // Neither parser takes '?' for a digit, a sign or a blank, so one foreign character makes the
  // whole text malformed.
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (d.cp < 0x80) buf.push_back(static_cast<char>(d.cp));
    else if (isSpaceChar(d.cp)) buf.push_back(' ');
    else if (const int v = decimalValue(d.cp); v >= 0) buf.push_back(static_cast<char>('0' + v));
    else buf.push_back('?');
    i += d.len;
  }
  return buf;
}

// C isspace() in the C locale, which is what Python skips around numbers.
constexpr bool isCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Text of nothing but blanks becomes empty, which both parsers then refuse for having no digits.
std::string_view trimCSpace(std::string_view s) noexcept {
  while (!s.empty() && isCSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isCSpace(s.back())) s.remove_suffix(1);
  return s;
}

// 99 is above the largest base, 36, so a character that is no digit fails the same d >= base test
// as a digit too big for the base.
int digitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

std::string truncatedRepr(std::string_view s) {
  std::string r = repr(s);
  // The byte size is tested first so that a short text skips len().
  if (r.size() > 200 && len(r) > 200) r = slice(r, 0, 200);
  return r;
}

// Overflow means well formed but outside long long. parseInt() throws a different exception for
// each failure; tryParseInt() gives nullopt for both.
enum class IntStatus { Ok, Invalid, Overflow };

// Python's PyLong_FromString on the ASCII-transformed text.
IntStatus parseIntAscii(std::string_view s, int base, long long& out) noexcept {
  s = trimCSpace(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Reads '\0' past the end, so the looks ahead below need no bounds check of their own.
  auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  bool errorIfNonzero = false;
  if (base == 0) {
    // Setting bit 0x20 turns a capital into its small letter, so 0X, 0O and 0B count as prefixes
    // too.
    const char p = static_cast<char>(at(i + 1) | 0x20);
    if (at(i) != '0') base = 10;
    else if (p == 'x') base = 16;
    else if (p == 'o') base = 8;
    else if (p == 'b') base = 2;
    else {
      errorIfNonzero = true;  // "010" is an old-style octal literal, only zero is allowed
      base = 10;
    }
  }
  // The prefix is skipped only where it belongs to the base. In base 16, "0b1" has none: its b is
  // a digit and the value is 11 * 16 + 1 = 177.
  if (at(i) == '0') {
    const char p = static_cast<char>(at(i + 1) | 0x20);
    if ((base == 16 && p == 'x') || (base == 8 && p == 'o') || (base == 2 && p == 'b')) {
      i += 2;
      if (at(i) == '_') ++i;  // one underscore may follow the prefix
    }
  }
  // Refuses "_1", and also "0x__1", where one underscore was already taken after the prefix.
  if (at(i) == '_') return IntStatus::Invalid;
  // The magnitude is gathered unsigned, and a negative number may reach one further: 2^63 against
  // 2^63 - 1.
  const std::uint64_t limit = negative ? (1ULL << 63) : static_cast<std::uint64_t>(LLONG_MAX);
  std::uint64_t value = 0;
  bool overflow = false;
  std::size_t digits = 0;
  char prev = '\0';
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      if (prev == '_') return IntStatus::Invalid;
    } else {
      const int d = digitValue(c);
      if (d >= base) break;
      ++digits;
      // After an overflow the scan goes on without computing, so that a bad character later in the
      // text still makes it Invalid rather than Overflow.
      if (!overflow) {
        const auto ub = static_cast<std::uint64_t>(base);
        // Asks whether value * base + d would pass the limit without computing it. For
        // 9223372036854775808 in base 10, value is 922337203685477580 before the last digit 8;
        // (limit - 8) / 10 is 922337203685477579 for a positive number, hence overflow, but
        // 922337203685477580 for a negative one, which fits.
        if (value > (limit - static_cast<std::uint64_t>(d)) / ub) overflow = true;
        else value = value * ub + static_cast<std::uint64_t>(d);
      }
    }
    prev = c;
  }
  // A trailing underscore, a bare sign or prefix, and a stop at a character that is no digit all
  // end here.
  if (prev == '_' || digits == 0 || i != s.size()) return IntStatus::Invalid;
  // With base 0, "00" passes and "010" does not.
  if (errorIfNonzero && (value != 0 || overflow)) return IntStatus::Invalid;
  if (overflow) return IntStatus::Overflow;
  // Unsigned negation wraps, so a magnitude of 2^63 becomes LLONG_MIN with no signed overflow.
  out = negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
  return IntStatus::Ok;
}

bool validBase(int base) noexcept { return base == 0 || (base >= 2 && base <= 36); }

}  // namespace

long long parseInt(std::string_view s, int base) {
  if (!validBase(base)) throw ValueError("int() base must be >= 2 and <= 36, or 0");
  std::string buf;
  long long v = 0;
  switch (parseIntAscii(toAsciiNumber(s, buf), base, v)) {
    case IntStatus::Ok:
      return v;
    case IntStatus::Overflow:
      throw OverflowError("int too large to convert to C long long: " + truncatedRepr(s));
    case IntStatus::Invalid:
      break;
  }
  throw ValueError("invalid literal for int() with base " + std::to_string(base) + ": " + truncatedRepr(s));
}

// Calls the parser directly rather than catching parseInt()'s exceptions, so malformed text costs
// neither a throw nor a message.
std::optional<long long> tryParseInt(std::string_view s, int base) noexcept {
  if (!validBase(base)) return std::nullopt;
  try {
    std::string buf;
    long long v = 0;
    if (parseIntAscii(toAsciiNumber(s, buf), base, v) == IntStatus::Ok) return v;
  } catch (...) {  // allocation failure
  }
  return std::nullopt;
}

namespace {

// Only a is folded, so b must be given in small letters. Setting bit 0x20 yields a small letter
// only from that letter or its capital, so nothing else matches by accident.
bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != b[i]) return false;
  return true;
}

// Python's float() on the ASCII-transformed text.
bool parseFloatAscii(std::string_view s, double& out) noexcept {
  s = trimCSpace(s);
  // Underscores: only between digits; they are dropped before conversion.
  char clean[512];
  // Declared outside the branch, like clean, because s may point into either until the conversion
  // is done.
  std::string big;
  if (s.find('_') != std::string_view::npos) {
    char* dst = clean;
    if (s.size() > sizeof clean) {
      big.resize(s.size());
      dst = big.data();
    }
    std::size_t n = 0;
    char prev = '\0';
    for (char c : s) {
      const bool digit = c >= '0' && c <= '9';
      if (c == '_') {
        // Refuses a leading underscore and the second of two; the test on the next character
        // refuses "1_.5". "1_000.5" goes on as "1000.5".
        if (!(prev >= '0' && prev <= '9')) return false;
      } else {
        if (prev == '_' && !digit) return false;
        dst[n++] = c;
      }
      prev = c;
    }
    if (prev == '_') return false;
    s = std::string_view(dst, n);
  }
  bool negative = false;
  // The sign is taken off here because from_chars accepts no '+'. It is put back on the result,
  // which also keeps -0.0.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (iequals(s, "inf") || iequals(s, "infinity")) {
    out = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (iequals(s, "nan")) {
    out = negative ? -std::nan("") : std::nan("");
    return true;
  }
  // digits [. digits] | . digits, then an optional exponent.
  std::size_t i = 0;
  // Counted from 0 at the first digit, leaving out the point: 3 for "0.001".
  long firstSignificant = LONG_MIN;  // decimal position of the first non-zero digit
  long intDigits = 0;
  std::size_t mantissaDigits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++intDigits, ++mantissaDigits)
    if (s[i] != '0' && firstSignificant == LONG_MIN) firstSignificant = intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (long k = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++mantissaDigits, ++k)
      if (s[i] != '0' && firstSignificant == LONG_MIN) firstSignificant = intDigits + k;
  }
  // Checking the grammar by hand keeps out forms that from_chars would accept itself, such as
  // "nan(1)".
  if (mantissaDigits == 0) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] | 0x20) == 'e') {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    const std::size_t expStart = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == expStart) return false;
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars reports both directions with the same error and leaves v unset. "1e400" gives 1 - 0
  // + 400 = 401, so infinity; "0.001e-400" gives 1 - 3 - 400 = -402, so zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal exponent of the leading digit decides between overflow and underflow.
    const long magnitude = intDigits - firstSignificant + exponent;
    v = magnitude > 0 ? HUGE_VAL : 0.0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

double parseFloat(std::string_view s) {
  std::string buf;
  double v = 0.0;
  if (parseFloatAscii(toAsciiNumber(s, buf), v)) return v;
  throw ValueError("could not convert string to float: " + truncatedRepr(s));
}

std::optional<double> tryParseFloat(std::string_view s) noexcept {
  try {
    std::string buf;
    double v = 0.0;
    if (parseFloatAscii(toAsciiNumber(s, buf), v)) return v;
  } catch (...) {  // allocation failure
  }
  return std::nullopt;
}

// Takes the digits and the exponent from to_chars and lays them out again by Python's rules.
// 1234.5 comes as "1.2345e+03": digits 12345, decpt 4. Zero comes as "0e+00" and ends as "0.0",
// with its minus sign if it has one.
std::string repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Shortest round-trip digits, read back from scientific form "d.ddde[+-]XX".
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  const char* p = buf;
  std::string out;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[20];
  int nd = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int exp10 = 0;
  // Steps over the 'e' and a '+', which from_chars would refuse; a '-' it reads itself.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
  const int decpt = exp10 + 1;  // value = 0.d1d2... * 10^decpt
  // 0.0001 has decpt -3 and stays fixed, with three zeros after the point; 0.00001 has -4 and
  // becomes "1e-05". At the other end 1e15 has 16 and 1e16 has 17.
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-decpt), '0');
      out.append(digits, static_cast<std::size_t>(nd));
    } else if (decpt >= nd) {
      out.append(digits, static_cast<std::size_t>(nd));
      out.append(static_cast<std::size_t>(decpt - nd), '0');
      out += ".0";
    } else {
      out.append(digits, static_cast<std::size_t>(decpt));
      out.push_back('.');
      out.append(digits + decpt, static_cast<std::size_t>(nd - decpt));
    }
    return out;
  }
  out.push_back(digits[0]);
  if (nd > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(nd - 1));
  }
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  const int ae = exp10 < 0 ? -exp10 : exp10;
  if (ae < 10) out.push_back('0');
  out += std::to_string(ae);
  return out;
}

std::optional<long long> wholePart(double x) noexcept {
  const double t = std::trunc(x);  // nan and inf stay so, and fail the range check
  // The upper bound is strict because LLONG_MAX has no exact double and would round up to 2^63.
  // The negated form makes nan fail, since its comparisons are false.
  if (!(t >= -0x1p63 && t < 0x1p63)) return std::nullopt;
  return static_cast<long long>(t);
}

long long round(double x) {
  if (std::isnan(x)) throw ValueError("cannot convert float NaN to integer");
  if (std::isinf(x)) throw OverflowError("cannot convert float infinity to integer");
  double r = std::round(x);
  // std::round takes ties away from zero; halving first finds the even neighbour. 2.5 gives 3,
  // then 2 * round(1.25) = 2; 3.5 gives 4 and stays 4.
  if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
  if (!(r >= -0x1p63 && r < 0x1p63)) throw OverflowError("int too large to convert to C long long");
  return static_cast<long long>(r);
}

double round(double x, int ndigits) {
  constexpr int kMaxDigits = static_cast<int>((DBL_MANT_DIG - DBL_MIN_EXP) * 0.30103);
  constexpr int kMinDigits = -static_cast<int>((DBL_MAX_EXP + 1) * 0.30103);
  // Beyond kMaxDigits decimals no double has anything left to round. Below kMinDigits everything
  // rounds to zero, and 0.0 * x keeps the sign.
  if (!std::isfinite(x) || x == 0.0 || ndigits > kMaxDigits) return x;
  if (ndigits < kMinDigits) return 0.0 * x;
  char buf[800];
  char* end;
  // Both branches leave decimal text between buf and end, and the shared from_chars below turns it
  // into the nearest double.
  if (ndigits >= 0) {
    // Exact decimal expansion, rounded half to even at `ndigits` decimals.
    end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, ndigits).ptr;
  } else {
    // Round the exact integer digits at 10^k by hand, ties to even.
    const int k = -ndigits;
    const double ax = std::fabs(x);
    const double ip = std::trunc(ax);
    // Remembers a fraction that the integer digits no longer show: 250.5 to hundreds is above the
    // tie and gives 300, while 250 gives 200.
    const bool sticky = ax != ip;
    char digits[400];
    const char* dend = std::to_chars(digits, digits + sizeof digits, ip, std::chars_format::fixed, 0).ptr;
    int nd = static_cast<int>(dend - digits);
    if (ip == 0.0) nd = 0;
    char* p = buf;
    if (x < 0) *p++ = '-';
    *p++ = '0';  // room for a carry
    const int head = nd - k;  // digits kept; negative when |x| < 10^(k-1), which rounds to 0
    bool up = false;
    if (head >= 0) {
      const char* tail = digits + head;
      if (tail[0] > '5') {
        up = true;
      } else if (tail[0] == '5') {
        bool rest = sticky;
        for (int t = 1; t < k && !rest; ++t) rest = tail[t] != '0';
        // An exact tie goes up only if the last kept digit is odd: 1250 to hundreds gives 1200,
        // 1350 gives 1400. With no digit kept the neighbour is 0, which is even, so 50 gives 0 and
        // 51 gives 100.
        up = rest || (head > 0 && (digits[head - 1] - '0') % 2 == 1);
      }
      std::memcpy(p, digits, static_cast<std::size_t>(head));
      p += head;
    }
    if (up) {
      // The spare '0' in front stops the run of nines: 950 to hundreds holds "09", which becomes
      // "10" and then "10e2".
      char* q = p - 1;
      while (*q == '9') *q-- = '0';
      ++*q;
    }
    *p++ = 'e';
    end = std::to_chars(p, buf + sizeof buf, k).ptr;
  }
  double r = 0.0;
  const char* b = buf;
  bool negative = false;
  if (*b == '-') {
    negative = true;
    ++b;
  }
  const auto res = std::from_chars(b, end, r);
  // Rounding up can pass the largest double: 1.7976931348623157e308 with ndigits -308 becomes
  // 2e308.
  if (res.ec == std::errc::result_out_of_range || std::isinf(r))
    throw OverflowError("rounded value too large to represent");
  return negative ? -r : r;
}

long long floorDiv(long long a, long long b) {
  if (b == 0) throw ZeroDivisionError("integer division or modulo by zero");
  // The one quotient that doesn't fit; the division itself would be undefined.
  if (a == LLONG_MIN && b == -1) throw OverflowError("integer division result too large for a C long long");
  long long q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with different signs is
  // one too high: -7 / 2 is -3 and becomes -4.
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

long long pyMod(long long a, long long b) {
  if (b == 0) throw ZeroDivisionError("integer modulo by zero");
  // Any integer is a multiple of -1, and LLONG_MIN % -1 would be undefined.
  if (b == -1) return 0;
  long long r = a % b;
  // The C++ remainder has the sign of a; adding b moves it to b's side: -7 and 2 give -1 + 2 = 1.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

double floorDiv(double a, double b) {
  if (b == 0.0) throw ZeroDivisionError("float floor division by zero");
  double mod = std::fmod(a, b);
  // Taking the remainder off first makes the quotient whole but for rounding. For -7.0 and 2.0
  // this is -6 / 2 = -3, lowered to -4 below because the remainder's sign differs from b's.
  double div = (a - mod) / b;
  if (mod != 0.0) {
    if ((b < 0) != (mod < 0)) div -= 1.0;
  }
  if (div != 0.0) {
    double fl = std::floor(div);
    // If rounding left div just under a whole number, floor() fell one too low.
    if (div - fl > 0.5) fl += 1.0;
    return fl;
  }
  // A zero quotient still carries the sign of a / b, so -0.0 over 5.0 gives -0.0.
  return std::copysign(0.0, a / b);
}

double pyMod(double a, double b) {
  if (b == 0.0) throw ZeroDivisionError("float modulo");
  double mod = std::fmod(a, b);
  if (mod != 0.0) {
    // The sum is rounded, so a tiny remainder can give b itself: -1e-20 and 1.0 give 1.0.
    if ((b < 0) != (mod < 0)) mod += b;
  } else {
    // fmod's zero has the sign of a; here it takes b's, so 6.0 and -3.0 give -0.0.
    mod = std::copysign(0.0, b);
  }
  return mod;
}

}  // namespace e2::text
