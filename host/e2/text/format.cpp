// Python printf-style (%) formatting.

#include "e2/text/format.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "e2/text/errors.hpp"
#include "e2/text/number.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {

// Expands a Python % format string against a list of arguments, and supplies the ASCII-only repr
// and the Python type names used along the way. format() builds a Formatter for a single run:
// literal text is copied through, and at a percent sign the directive is parsed into a Spec, its
// arguments are taken in order, a body string is made for the conversion letter, and emit() adds
// sign, prefix and padding. The position in the argument list is shared state, so arguments must
// be taken strictly left to right. Bad input ends the run with an exception named after Python's,
// and the partial output is dropped.
const char* Arg::typeName() const noexcept {
  // The case numbers are positions of the alternatives in Arg's variant, so reordering those
  // alternatives means renumbering here.
  switch (value_.index()) {
    case 0: return "NoneType";
    case 1: return "bool";
    case 2: return "int";
    case 3: return "float";
    default: return "str";
  }
}

// Starts from repr(), so quotes and control characters are dealt with there, and only what is
// still outside ASCII is rewritten here.
std::string ascii(std::string_view s) {
  const std::string r = repr(s);
  if (isAscii(r)) return r;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(r.size() + 8);
  for (std::size_t i = 0; i < r.size();) {
    const Decoded d = decodeAt(r, i);
    if (d.cp < 0x80) {
      out.push_back(static_cast<char>(d.cp));
    } else {
      const int digits = d.cp <= 0xFF ? 2 : d.cp <= 0xFFFF ? 4 : 8;
      out.push_back('\\');
      out.push_back(digits == 2 ? 'x' : digits == 4 ? 'u' : 'U');
      for (int k = digits - 1; k >= 0; --k) out.push_back(kHex[(d.cp >> (4 * k)) & 0xF]);
    }
    i += d.len;
  }
  return out;
}

namespace {

// Separate bits, so that flags combine in Spec::flags whatever their order or repetition.
enum Flag : unsigned { kLeft = 1, kSign = 2, kBlank = 4, kAlt = 8, kZero = 16 };

// One parsed directive. A width or precision of -1 means none was given, which differs from 0:
// "%f" prints six decimals, "%.0f" none.
struct Spec {
  unsigned flags = 0;
  long width = -1;
  long prec = -1;
  char32_t conv = 0;
};

// Holds views of the format and the arguments, so both must outlive it.
class Formatter {
 public:
  Formatter(std::string_view fmt, std::span<const Arg> args) : fmt_(fmt), args_(args) {}

  std::string run() {
    out_.reserve(fmt_.size() + 8 * args_.size());
    std::size_t i = 0;
    while (i < fmt_.size()) {
      const std::size_t pct = fmt_.find('%', i);
      if (pct == std::string_view::npos) {
        out_ += fmt_.substr(i);
        break;
      }
      out_ += fmt_.substr(i, pct - i);
      i = conversion(pct + 1);
    }
    // Surplus arguments are an error even when the text itself was complete, so this can only be
    // checked after the last directive.
    if (next_ < args_.size()) throw TypeError("not all arguments converted during string formatting");
    // Moves the result out, so run() is good for one call per Formatter.
    return std::move(out_);
  }

 private:
  const Arg& nextArg() {
    if (next_ >= args_.size()) throw TypeError("not enough arguments for format string");
    return args_[next_++];
  }

  // Takes a width or precision from the arguments; a bool counts as 1 or 0.
  long starArg() {
    const Arg& a = nextArg();
    if (const bool* b = a.asBool()) return *b ? 1 : 0;
    const Arg::Int* v = a.asInt();
    if (!v) throw TypeError("* wants int");
    // Checking the magnitude before the cast keeps the value within a 32-bit long, and its
    // negation too.
    if (v->magnitude > static_cast<std::uint64_t>(INT_MAX))
      throw OverflowError("Python int too large to convert to C int");
    const long m = static_cast<long>(v->magnitude);
    return v->negative ? -m : m;
  }

  // Yields NUL past the end, so the parser can test for optional parts without a bounds check at
  // each step.
  char peek(std::size_t j) const { return j < fmt_.size() ? fmt_[j] : '\0'; }

  // Reads digits from j onwards and leaves j on the first other byte. With no digit the result is
  // 0, which is how "%.f" comes to mean precision 0.
  long number(std::size_t& j, const char* what) {
    long v = 0;
    while (j < fmt_.size() && fmt_[j] >= '0' && fmt_[j] <= '9') {
      // Tested before multiplying, so v never overflows: after 214748364 a 7 is accepted, giving
      // 2147483647, but an 8 throws.
      if (v > (INT_MAX - (fmt_[j] - '0')) / 10) throw ValueError(std::string(what) + " too big");
      v = v * 10 + (fmt_[j++] - '0');
    }
    return v;
  }

  // Parses and formats one conversion whose '%' precedes byte j; returns the next byte.
  std::size_t conversion(std::size_t j) {
    if (j >= fmt_.size()) throw ValueError("incomplete format");
    if (fmt_[j] == '%') {
      out_.push_back('%');
      return j + 1;
    }
    if (fmt_[j] == '(') throw TypeError("format requires a mapping");
    Spec spec;
    for (; j < fmt_.size(); ++j) {
      const char c = fmt_[j];
      if (c == '-') spec.flags |= kLeft;
      else if (c == '+') spec.flags |= kSign;
      else if (c == ' ') spec.flags |= kBlank;
      else if (c == '#') spec.flags |= kAlt;
      else if (c == '0') spec.flags |= kZero;
      else break;
    }
    // Star arguments come before the value they apply to, width first: "%*.*f" with 8, 2 and
    // 3.14159 gives "    3.14".
    if (peek(j) == '*') {
      spec.width = starArg();
      // A negative star width means left-aligned in its absolute value, as if '-' had been
      // written.
      if (spec.width < 0) {
        spec.flags |= kLeft;
        spec.width = -spec.width;
      }
      ++j;
    } else if (peek(j) >= '0' && peek(j) <= '9') {
      spec.width = number(j, "width");
    }
    if (peek(j) == '.') {
      ++j;
      spec.prec = 0;
      if (peek(j) == '*') {
        spec.prec = starArg();
        // A negative star precision becomes 0, not the default of a directive without one.
        if (spec.prec < 0) spec.prec = 0;
        ++j;
      } else {
        spec.prec = number(j, "precision");
      }
    }
    // One C length modifier is accepted and has no effect on the result.
    if (peek(j) == 'h' || peek(j) == 'l' || peek(j) == 'L') ++j;
    if (j >= fmt_.size()) throw ValueError("incomplete format");
    // Decoded as a whole character, so that an unsupported non-ASCII letter is reported by its
    // code point.
    const Decoded d = decodeAt(fmt_, j);
    spec.conv = d.cp;
    convert(spec, nextArg(), j);
    return j + d.len;
  }

  // Picks the body for the conversion letter. The argument has already been taken, so an unknown
  // letter with no argument left reports the missing argument instead.
  void convert(Spec& spec, const Arg& arg, std::size_t pos) {
    std::string body;
    bool numeric = false;
    switch (spec.conv) {
      case 's':
      case 'r':
      case 'a':
        body = textOf(arg, static_cast<char>(spec.conv));
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        body = integerBody(spec, arg);
        numeric = true;
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        body = floatBody(spec, arg);
        numeric = true;
        break;
      case 'c':
        body = charBody(arg);
        break;
      default: {
        const char shown = spec.conv >= 32 && spec.conv <= 126 ? static_cast<char>(spec.conv) : '?';
        char hex[16];
        const char* e = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(spec.conv), 16).ptr;
        // The index counts characters, not bytes: in "é%y" the y is at byte 3 but is reported at
        // index 2.
        throw ValueError(std::string("unsupported format character '") + shown + "' (0x" +
                         std::string(hex, static_cast<std::size_t>(e - hex)) + ") at index " +
                         std::to_string(codePointIndex(fmt_, pos)));
      }
    }
    emit(spec, body, numeric);
  }

  static std::string textOf(const Arg& arg, char conv) {
    if (arg.isNone()) return "None";
    if (const bool* b = arg.asBool()) return *b ? "True" : "False";
    if (const Arg::Int* v = arg.asInt()) return (v->negative ? "-" : "") + str(v->magnitude);
    if (const double* d = arg.asFloat()) return repr(*d);
    // The other kinds have returned by now, so the argument is a string and the dereference holds.
    const std::string_view s = *arg.asStr();
    if (conv == 's') return std::string(s);
    return conv == 'r' ? repr(s) : ascii(s);
  }

  // Builds sign, "0x" or "0o" prefix, precision zeros and digits in that order, the layout emit()
  // relies on when it takes sign and prefix off again.
  static std::string integerBody(const Spec& spec, const Arg& arg) {
    const char conv = static_cast<char>(spec.conv);
    const bool hexOrOct = conv == 'x' || conv == 'X' || conv == 'o';
    bool negative = false;
    std::string digits;
    char buf[72];
    if (const bool* b = arg.asBool()) {
      digits = *b ? "1" : "0";
    } else if (const Arg::Int* v = arg.asInt()) {
      negative = v->negative;
      const int base = conv == 'o' ? 8 : (hexOrOct ? 16 : 10);
      // 72 characters are ample: a 64-bit magnitude takes at most 22 digits in octal.
      digits.assign(buf, std::to_chars(buf, buf + sizeof buf, v->magnitude, base).ptr);
    } else if (const double* d = arg.asFloat(); d && !hexOrOct) {
      if (std::isnan(*d)) throw ValueError("cannot convert float NaN to integer");
      if (std::isinf(*d)) throw OverflowError("cannot convert float infinity to integer");
      // Truncates towards zero: -3.7 gives "-3", and -0.5 gives "0" because negative zero is not
      // below 0.
      const double t = std::trunc(*d);
      // The largest double has 309 digits before the point.
      char big[400];
      digits.assign(big, std::to_chars(big, big + sizeof big, std::fabs(t), std::chars_format::fixed, 0).ptr);
      negative = t < 0;
    } else {
      throw TypeError(std::string("%") + conv + " format: " +
                      (hexOrOct ? "an integer is required, not " : "a real number is required, not ") +
                      arg.typeName());
    }
    if (conv == 'X')
      for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    std::string out;
    if (negative) out.push_back('-');
    if ((spec.flags & kAlt) && hexOrOct) {
      out.push_back('0');
      out.push_back(conv);
    }
    // Precision is a minimum digit count that excludes sign and prefix: "%.5d" of 42 gives
    // "00042", "%#.4x" of 255 gives "0x00ff".
    if (spec.prec > static_cast<long>(digits.size())) out.append(static_cast<std::size_t>(spec.prec) - digits.size(), '0');
    out += digits;
    return out;
  }

  static double toDouble(const Arg& arg) {
    if (const bool* b = arg.asBool()) return *b ? 1.0 : 0.0;
    if (const Arg::Int* v = arg.asInt()) {
      const double m = static_cast<double>(v->magnitude);
      return v->negative ? -m : m;
    }
    if (const double* d = arg.asFloat()) return *d;
    throw TypeError(std::string("must be real number, not ") + arg.typeName());
  }

  static std::string floatBody(const Spec& spec, const Arg& arg) {
    const double x = toDouble(arg);
    const char conv = static_cast<char>(spec.conv);
    const bool upperCase = conv == 'E' || conv == 'F' || conv == 'G';
    const bool alt = spec.flags & kAlt;
    std::string out;
    // NaN and infinity skip formatFinite(), so precision and '#' do not affect them.
    if (std::isnan(x)) {
      out = "nan";
    } else if (std::isinf(x)) {
      out = x < 0 ? "-inf" : "inf";
    } else {
      const int prec = spec.prec < 0 ? 6 : static_cast<int>(spec.prec);
      out = formatFinite(x, conv | 0x20, prec, alt);
    }
    if (upperCase)
      for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
  }

  static std::string toChars(double x, std::chars_format f, int prec) {
    // Room beyond the decimals for up to 309 integer digits, sign, point and exponent, so to_chars
    // cannot run out.
    std::string s(static_cast<std::size_t>(prec) + 340, '\0');
    s.resize(static_cast<std::size_t>(std::to_chars(s.data(), s.data() + s.size(), x, f, prec).ptr - s.data()));
    return s;
  }

  static std::string formatFinite(double x, char conv, int prec, bool alt) {
    if (conv == 'f') {
      std::string s = toChars(x, std::chars_format::fixed, prec);
      if (alt && prec == 0) s.push_back('.');
      return s;
    }
    if (conv == 'e') {
      std::string s = toChars(x, std::chars_format::scientific, prec);
      if (alt && prec == 0) s.insert(s.find('e'), 1, '.');
      return s;
    }
    // 'g': scientific when the exponent is < -4 or >= the precision, else fixed; trailing
    // zeros are removed unless '#' is given. A double's exact decimal expansion never needs more
    // than kExactDigits digits, so the digits are computed to at most that and any further ones
    // (all zeros) are added only when '#' keeps them: memory follows the output's length.
    const int p = prec == 0 ? 1 : prec;
    std::string s = toChars(x, std::chars_format::scientific, std::min(p - 1, kExactDigits));
    const std::size_t e = s.find('e');
    int exp10 = 0;
    // from_chars accepts a leading '-' but not a '+', so the plus is skipped. The exponent is read
    // after rounding: 999999.5 under "%g" has become 1.00000e+06, so it stays scientific.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    int wanted = p - 1;
    if (exp10 >= -4 && exp10 < p) {
      // Precision counts significant digits here, so the integer digits are deducted: 1234.5 at
      // precision 6 has exponent 3, leaving 2 decimals, "1234.50", later trimmed to "1234.5".
      wanted = p - 1 - exp10;
      s = toChars(x, std::chars_format::fixed, std::min(wanted, kExactDigits));
    }
    std::size_t mantEnd = s.find('e');
    if (mantEnd == std::string::npos) mantEnd = s.size();
    const bool hasPoint = s.find('.') < mantEnd;
    if (alt) {
      if (!hasPoint) s.insert(mantEnd, 1, '.');
      if (wanted > kExactDigits) s.insert(mantEnd, static_cast<std::size_t>(wanted - kExactDigits), '0');
    } else if (hasPoint) {
      std::size_t cut = mantEnd;
      while (s[cut - 1] == '0') --cut;
      if (s[cut - 1] == '.') --cut;
      s.erase(cut, mantEnd - cut);
    }
    return s;
  }

  // More digits than any double's exact decimal expansion has (at most 1074 after the point).
  static constexpr int kExactDigits = 1100;

  static std::string charBody(const Arg& arg) {
    if (auto s = arg.asStr()) {
      // The first character must span the whole string; an empty or longer one falls through to
      // the TypeError.
      if (!s->empty() && decodeAt(*s, 0).len == s->size()) return std::string(*s);
    } else if (const bool* b = arg.asBool()) {
      return std::string(1, *b ? '\1' : '\0');
    } else if (const Arg::Int* v = arg.asInt()) {
      if (v->negative || v->magnitude > 0x10FFFF) throw OverflowError("%c arg not in range(0x110000)");
      return chr(static_cast<char32_t>(v->magnitude));
    }
    throw TypeError("%c requires int or char");
  }

  // Pads and signs a converted value exactly as CPython's unicode_format_arg_output().
  void emit(Spec& spec, std::string_view body, bool numeric) {
    const bool isText = spec.conv == 's' || spec.conv == 'r' || spec.conv == 'a';
    // Width and precision count characters, while body is measured in bytes.
    long len = static_cast<long>(e2::text::len(body));
    if ((spec.width < 0 || spec.width <= len) && (spec.prec < 0 || spec.prec >= len) &&
        !(spec.flags & (kSign | kBlank))) {
      out_ += body;
      return;
    }
    // Precision cuts text only, at a character boundary: "%.2s" of "héllo" keeps three bytes,
    // "hé".
    if (isText && spec.prec >= 0 && len > spec.prec) {
      body = body.substr(0, byteOffset(body, spec.prec));
      len = spec.prec;
    }
    const char fill = numeric && (spec.flags & kZero) ? '0' : ' ';
    char sign = 0;
    if (numeric) {
      // The sign is split off so zeros can go between it and the digits. "%05d" of -42 writes '-',
      // then two zeros, then "42", giving "-0042".
      if (body[0] == '-' || body[0] == '+') {
        sign = body[0];
        body.remove_prefix(1);
        --len;
      } else if (spec.flags & kSign) {
        sign = '+';
      } else if (spec.flags & kBlank) {
        sign = ' ';
      }
    }
    long width = spec.width < len ? len : spec.width;
    if (sign) {
      if (fill != ' ') out_.push_back(sign);
      if (width > len) --width;
    }
    const bool prefix = (spec.flags & kAlt) && (spec.conv == 'x' || spec.conv == 'X' || spec.conv == 'o');
    if (prefix) {
      // With zero fill the prefix goes out before the padding, with blanks after it: 255 gives
      // "0x0000ff" under "%#08x" and "    0xff" under "%#8x".
      if (fill != ' ') {
        out_ += body.substr(0, 2);
        body.remove_prefix(2);
      }
      width = width < 2 ? 0 : width - 2;
      len -= 2;
    }
    if (width > len && !(spec.flags & kLeft)) {
      out_.append(static_cast<std::size_t>(width - len), fill);
      // Marks the padding as done, so the trailing fill at the end adds nothing.
      width = len;
    }
    if (fill == ' ') {
      if (sign) out_.push_back(sign);
      if (prefix) {
        out_ += body.substr(0, 2);
        body.remove_prefix(2);
      }
    }
    out_ += body;
    // Left-aligned values are filled with blanks even when '0' was given, since zeros after the
    // digits would change the number.
    if (width > len) out_.append(static_cast<std::size_t>(width - len), ' ');
  }

  std::string_view fmt_;
  std::span<const Arg> args_;
  std::size_t next_ = 0;
  std::string out_;
};

}  // namespace

std::string format(std::string_view fmt, std::span<const Arg> args) { return Formatter(fmt, args).run(); }

}  // namespace e2::text
