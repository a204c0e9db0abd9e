#pragma once
// Python printf-style formatting: fmt % (args...).

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace e2::text {

/// One argument of a %-format: None, bool, integer, float or string, as in Python.
/// Strings passed as `const std::string&`, std::string_view or const char* are referenced, not
/// copied: keep them alive until format() returns. A `std::string&&` is moved in and owned.
class Arg {
 public:
  struct Int {
    std::uint64_t magnitude;
    bool negative;
  };

  Arg(std::nullopt_t) noexcept {}
  Arg(bool b) noexcept : value_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Arg(T v) noexcept {
    if constexpr (std::is_signed_v<T>) {
      const bool neg = v < 0;
      const auto mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      value_ = Int{mag, neg};
    } else {
      value_ = Int{static_cast<std::uint64_t>(v), false};
    }
  }
  Arg(char) = delete;  // ambiguous: pass an integer or a string
  Arg(double d) noexcept : value_(d) {}
  Arg(const char* s) noexcept {
    if (s) value_ = std::string_view(s);
  }
  Arg(std::string_view s) noexcept : value_(s) {}
  Arg(const std::string& s) noexcept : value_(std::string_view(s)) {}
  Arg(std::string&& s) noexcept : value_(std::move(s)) {}

  bool isNone() const noexcept { return std::holds_alternative<std::monostate>(value_); }
  const bool* asBool() const noexcept { return std::get_if<bool>(&value_); }
  const Int* asInt() const noexcept { return std::get_if<Int>(&value_); }
  const double* asFloat() const noexcept { return std::get_if<double>(&value_); }
  /// The text of a string argument, or std::nullopt for the other kinds.
  std::optional<std::string_view> asStr() const noexcept {
    if (auto* v = std::get_if<std::string_view>(&value_)) return *v;
    if (auto* s = std::get_if<std::string>(&value_)) return std::string_view(*s);
    return std::nullopt;
  }
  /// Python type name, for error messages ("int", "float", "str", "bool", "NoneType").
  const char* typeName() const noexcept;

 private:
  std::variant<std::monostate, bool, Int, double, std::string_view, std::string> value_;
};

/// Python `fmt % tuple(args)`: conversions d i u o x X e E f F g G c s r a %, flags - + space
/// # 0, width, precision, '*' and the ignored length modifiers h l L. Widths and precisions of
/// strings count code points. Throws TypeError / ValueError / OverflowError with Python's
/// messages, e.g. "not enough arguments for format string".
std::string format(std::string_view fmt, std::span<const Arg> args);
inline std::string format(std::string_view fmt, std::initializer_list<Arg> args) {
  return format(fmt, std::span<const Arg>(args.begin(), args.size()));
}

/// Variadic form: pyformat("%s is %d", name, n) == Python's "%s is %d" % (name, n).
template <class... Ts>
std::string pyformat(std::string_view fmt, Ts&&... args) {
  if constexpr (sizeof...(Ts) == 0) {
    return format(fmt, std::span<const Arg>());
  } else {
    const Arg list[] = {Arg(std::forward<Ts>(args))...};
    return format(fmt, std::span<const Arg>(list));
  }
}

/// Python ascii(s): repr(s) with every non-ASCII character escaped.
std::string ascii(std::string_view s);

}  // namespace e2::text
