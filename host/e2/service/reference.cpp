/*
 * Reads, writes and compares the text form of service references. The text constructor splits ten
 * numeric fields at their colons and then takes path and name; toCompareString and toString put
 * them together again. Colons within a path are escaped on writing and restored on reading,
 * because a bare one would end the path. Comparison and hash leave the name out.
 */
#include "e2/service/reference.hpp"

#include <charconv>
#include <iterator>
#include <tuple>

#include <fmt/format.h>

namespace e2 {

namespace {

// A decimal field of at most nine digits (type and flags).
bool parseDecimal(std::string_view s, int& out) {
  // Nine digits cannot overflow an int, whose largest value has ten.
  if (s.empty() || s.size() > 9) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  // from_chars accepts a minus sign, so it is refused here; a text can therefore not spell the
  // type -1.
  return ec == std::errc() && end == s.data() + s.size() && s.front() != '-';
}

// A hex field of one to eight digits.
bool parseHex(std::string_view s, std::uint32_t& out) {
  if (s.empty() || s.size() > 8) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string decodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only this one escape is decoded; others, such as %20, stay as they are.
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '3' && (s[i + 2] == 'a' || s[i + 2] == 'A')) {
      out += ':';
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string encodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ':') {
      out += "%3a";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

eServiceReference::eServiceReference(int type_, int flags_, std::string path)
    : type(type_), flags(flags_), path_(std::move(path)) {}

eServiceReference::eServiceReference(std::string_view text) {
  // Ten numeric fields, each followed by a colon (the last one may end the text).
  std::size_t pos = 0;
  int t = 0;
  int f = 0;
  std::array<std::uint32_t, kDataCount> data{};
  for (int field = 0; field < 2 + kDataCount; ++field) {
    if (pos > text.size()) return;
    std::size_t colon = text.find(':', pos);
    std::string_view value = text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    bool ok = field == 0   ? parseDecimal(value, t)
              : field == 1 ? parseDecimal(value, f)
                           : parseHex(value, data[field - 2]);
    if (!ok) return;
    // Without a colon pos moves beyond the end, so a further field fails the check above, while
    // after the tenth field the loop is simply done.
    pos = colon == std::string_view::npos ? text.size() + 1 : colon + 1;
  }
  // Members are set only once all ten fields have been read; an earlier return leaves the invalid
  // defaults.
  type = t;
  flags = f;
  data_ = data;
  if (pos >= text.size()) return;
  std::string_view rest = text.substr(pos);
  std::size_t colon = rest.find(':');
  path_ = decodePath(rest.substr(0, colon));
  // The name takes everything that is left, further colons included.
  if (colon != std::string_view::npos) name_ = std::string(rest.substr(colon + 1));
}

std::string eServiceReference::toCompareString() const {
  std::string out = fmt::format("{}:{}:", type, flags);
  for (auto d : data_) fmt::format_to(std::back_inserter(out), "{:X}:", d);
  out += encodePath(path_);
  return out;
}

std::string eServiceReference::toString() const {
  std::string out = toCompareString();
  if (!name_.empty()) {
    out += ':';
    out += name_;
  }
  return out;
}

bool operator<(const eServiceReference& a, const eServiceReference& b) {
  return std::tie(a.type, a.flags, a.data_, a.path_) < std::tie(b.type, b.flags, b.data_, b.path_);
}

// Mixes just the fields operator== compares, so equal references hash alike whatever their names.
std::size_t eServiceReference::hash() const {
  std::size_t h = std::hash<int>()(type) * 31 + std::hash<int>()(flags);
  for (auto d : data_) h = h * 1000003u ^ d;
  return h * 31 ^ std::hash<std::string>()(path_);
}

}  // namespace e2
