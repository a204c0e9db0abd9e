#pragma once
// Python number semantics: int()/float() parsing, float repr, round(), floor division/modulo.

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace e2::text {

/// Python int(s, base): surrounding whitespace, a sign, '_' between digits, base 0 (prefixes
/// 0x/0o/0b, no leading zeros), base-prefixes for bases 16/8/2, and any Unicode decimal digit.
/// Throws ValueError with Python's message ("invalid literal for int() with base 10: 'abc'"),
/// OverflowError for a well-formed value outside long long.
long long parseInt(std::string_view s, int base = 10);
/// parseInt() without exceptions: std::nullopt for malformed or out-of-range input.
std::optional<long long> tryParseInt(std::string_view s, int base = 10) noexcept;

/// Python float(s): whitespace, sign, '_' between digits, inf/infinity/nan in any case, Unicode
/// decimal digits; always the C locale. Overflow gives ±inf and underflow ±0.0, as in Python.
/// Throws ValueError ("could not convert string to float: 'x'").
double parseFloat(std::string_view s);
std::optional<double> tryParseFloat(std::string_view s) noexcept;

/// Python repr(x) / str(x) of a float: shortest round-trip digits, fixed notation for
/// 1e-4 <= |x| < 1e16 (with ".0" when integral), else "1e+16" style; "inf", "-inf", "nan".
std::string repr(double x);
inline std::string str(double x) { return repr(x); }
inline std::string str(bool b) { return b ? "True" : "False"; }
/// Python str(n) / repr(n) of an integer.
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string str(T v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string repr(T v) {
  return str(v);
}

/// Python int(x) of a float, toward zero, where the result fits a long long; nothing for inf, nan
/// or a value beyond (where Python would make a long integer). Every conversion of a float that
/// comes from outside (a file, a skin, another party's object) to a whole number goes through it:
/// a plain cast of such a value is undefined.
std::optional<long long> wholePart(double x) noexcept;

/// Python round(x): nearest integer, ties to even. Throws OverflowError for ±inf or a value
/// outside long long, ValueError for nan.
long long round(double x);
/// Python round(x, ndigits): correctly rounded to `ndigits` decimals (ties to even on the
/// exact binary value: round(2.675, 2) == 2.67); ndigits may be negative. inf/nan unchanged.
double round(double x, int ndigits);

/// Python a // b on integers (rounds toward -inf). Throws ZeroDivisionError;
/// OverflowError for LLONG_MIN // -1.
long long floorDiv(long long a, long long b);
/// Python a % b on integers: the result has the sign of b. Throws ZeroDivisionError.
long long pyMod(long long a, long long b);
/// Python a // b on floats. Throws ZeroDivisionError ("float floor division by zero").
double floorDiv(double a, double b);
/// Python a % b on floats: sign of b, -0.0/0.0 as Python. Throws ZeroDivisionError.
double pyMod(double a, double b);

template <std::integral A, std::integral B>
long long floorDiv(A a, B b) {
  return floorDiv(static_cast<long long>(a), static_cast<long long>(b));
}
template <std::integral A, std::integral B>
long long pyMod(A a, B b) {
  return pyMod(static_cast<long long>(a), static_cast<long long>(b));
}

}  // namespace e2::text
