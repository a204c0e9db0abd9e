// Python str methods on UTF-8 text.

#include "e2/text/str.hpp"

#include <algorithm>

#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {
namespace {

// Length in bytes of the whitespace code point at byte i, or 0.
inline std::size_t spaceAt(std::string_view s, std::size_t i) noexcept {
  // ASCII bytes are classified directly and skip the decoder; only bytes from 0x80 up need it. The
  // caller must keep i below s.size(), since s[i] is read without a check.
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return isSpaceChar(b) ? 1 : 0;
  const Decoded d = decodeAt(s, i);
  return isSpaceChar(d.cp) ? d.len : 0;
}

// Length in bytes of the whitespace code point ending at byte i (i > 0), or 0.
inline std::size_t spaceBefore(std::string_view s, std::size_t i) noexcept {
  const auto b = static_cast<unsigned char>(s[i - 1]);
  if (b < 0x80) return isSpaceChar(b) ? 1 : 0;
  // Every non-ASCII Python space is two or three bytes long.
  for (std::size_t n = 2; n <= 3 && n <= i; ++n) {
    // The decoded length must equal n, so that the sequence ends exactly at i and not before or
    // beyond it. The ideographic space E3 80 80, for instance, needs n = 3 to reach its lead byte.
    const Decoded d = decodeAt(s, i - n);
    if (d.len == n) return isSpaceChar(d.cp) ? n : 0;
  }
  return 0;
}

// Returns the first offset at or after i that does not start a whitespace code point, or s.size()
// when only whitespace is left. It moves by whole code points, so the result can be used directly
// as a cut position.
std::size_t skipSpaceForward(std::string_view s, std::size_t i) noexcept {
  while (i < s.size()) {
    const std::size_t n = spaceAt(s, i);
    if (!n) break;
    i += n;
  }
  return i;
}

// Mirror of skipSpaceForward: i is an exclusive end, and the result is the end of the text once
// its trailing whitespace is dropped, or 0 when nothing else precedes i.
std::size_t skipSpaceBackward(std::string_view s, std::size_t i) noexcept {
  while (i > 0) {
    const std::size_t n = spaceBefore(s, i);
    if (!n) break;
    i -= n;
  }
  return i;
}

std::size_t skipNonSpaceForward(std::string_view s, std::size_t i) noexcept {
  while (i < s.size() && !spaceAt(s, i)) i += decodeAt(s, i).len;
  return i;
}

// Returns the start of the word that ends at i. Whitespace is tested before each step, so the
// result lies just after a space or at 0.
std::size_t skipNonSpaceBackward(std::string_view s, std::size_t i) noexcept {
  while (i > 0 && !spaceBefore(s, i)) {
    // Step back over one code point (continuation bytes belong to the lead byte before them).
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    // The step covers j to i only if one sequence fills that span exactly. Otherwise just one byte
    // is passed, so stray continuation bytes still make progress and the loop ends.
    i = decodeAt(s, j).len == i - j ? j : i - 1;
  }
  return i;
}

// The set of code points of a strip() argument, with a byte fast path for ASCII sets.
class CharSet {
 public:
  // An empty cps_ marks the ASCII case and selects the table, so a set with a single non-ASCII
  // member keeps all its members in cps_, the ASCII ones included. An empty argument leaves the
  // table all false and strips nothing.
  explicit CharSet(std::string_view chars) : cps_(isAscii(chars) ? std::u32string() : codePoints(chars)) {
    if (cps_.empty())
      for (char c : chars) ascii_[static_cast<unsigned char>(c)] = true;
  }
  bool contains(char32_t c) const noexcept {
    // The range test must come before the lookup, because ascii_ has only 128 entries and c may be
    // any code point or the 0xFFFFFFFF marker from stripLeft.
    if (cps_.empty()) return c < 0x80 && ascii_[c];
    return std::find(cps_.begin(), cps_.end(), c) != cps_.end();
  }

 private:
  bool ascii_[128] = {};
  std::u32string cps_;
};

std::size_t stripLeft(std::string_view s, const CharSet& set) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const Decoded d = decodeAt(s, i);
    // Ill-formed bytes are looked up as 0xFFFFFFFF, which is no code point, so they end the
    // stripping whatever the set holds.
    if (!set.contains(d.valid ? d.cp : 0xFFFFFFFF)) break;
    i += d.len;
  }
  return i;
}

// Returns the end offset of what remains. `from` is the result of stripLeft, or 0 for rstrip;
// stopping there keeps the end from passing the start when every character belongs to the set.
std::size_t stripRight(std::string_view s, std::size_t from, const CharSet& set) noexcept {
  std::size_t i = s.size();
  while (i > from) {
    std::size_t j = i - 1;
    while (j > from && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    const Decoded d = decodeAt(s, j);
    if (d.len != i - j || !d.valid) break;  // ill-formed bytes never match a strip set
    if (!set.contains(d.cp)) break;
    i = j;
  }
  return i;
}

// Python's ADJUST_INDICES on code-point bounds, returned as byte offsets [a, b) plus the
// code-point start index; false when the range is empty before matching (end - start < 0).
struct Range {
  std::size_t byteStart, byteEnd;
  // Code-point bounds after adjustment. cpEnd is -1 when no bounds were given for non-ASCII text,
  // meaning the length was not counted; callers must test for that before using it.
  long cpStart, cpEnd;
};

Range adjust(std::string_view s, std::optional<long> start, std::optional<long> end, bool ascii) {
  // For ASCII text the byte size is the code-point count. Otherwise counting takes a pass over the
  // text, so it is done only when a bound needs it.
  const long n = static_cast<long>(ascii ? s.size() : (start || end ? len(s) : 0));
  if (!start && !end) return {0, s.size(), 0, ascii ? n : -1};
  // Negative bounds count from the end and are held at 0: with n = 5, -2 becomes 3 and -9 becomes
  // 0. An end beyond n is cut to n, but a start beyond n is kept in cpStart, so that the width
  // comes out negative and callers can tell it from an empty range at the end.
  long b = end ? *end : n;
  if (b > n) b = n;
  else if (b < 0 && (b += n) < 0) b = 0;
  long a = start ? *start : 0;
  if (a < 0 && (a += n) < 0) a = 0;
  if (ascii)
    return {static_cast<std::size_t>(std::min(a, n)), static_cast<std::size_t>(b), a, b};
  return {byteOffset(s, a), byteOffset(s, b), a, b};
}

}  // namespace

std::string strip(std::string_view s) {
  const std::size_t a = skipSpaceForward(s, 0);
  // Text of whitespace only has a at the end already. A backward scan would then run to 0, below
  // a, so b is set to a and the result is empty.
  const std::size_t b = a == s.size() ? a : skipSpaceBackward(s, s.size());
  return std::string(s.substr(a, b - a));
}

std::string lstrip(std::string_view s) { return std::string(s.substr(skipSpaceForward(s, 0))); }

std::string rstrip(std::string_view s) { return std::string(s.substr(0, skipSpaceBackward(s, s.size()))); }

std::string strip(std::string_view s, std::string_view chars) {
  const CharSet set(chars);
  const std::size_t a = stripLeft(s, set);
  return std::string(s.substr(a, stripRight(s, a, set) - a));
}

std::string lstrip(std::string_view s, std::string_view chars) {
  return std::string(s.substr(stripLeft(s, CharSet(chars))));
}

std::string rstrip(std::string_view s, std::string_view chars) {
  return std::string(s.substr(0, stripRight(s, 0, CharSet(chars))));
}

// Each pass takes one word and leaves i just after it. A negative maxsplit is never decremented,
// because the first half of the loop condition already holds.
std::vector<std::string> split(std::string_view s, long maxsplit) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (maxsplit < 0 || maxsplit-- > 0) {
    i = skipSpaceForward(s, i);
    if (i == s.size()) return out;
    const std::size_t j = skipNonSpaceForward(s, i);
    out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  // Reached only when the limit ran out. The rest keeps its inner and trailing whitespace: "a b c
  // " with maxsplit 1 gives "a" and "b c ".
  i = skipSpaceForward(s, i);
  if (i < s.size()) out.emplace_back(s.substr(i));
  return out;
}

// Words are collected from right to left and reversed at the end. With maxsplit 1, "a b c" first
// yields "c", then the rest "a b", and is returned as "a b", "c".
std::vector<std::string> rsplit(std::string_view s, long maxsplit) {
  std::vector<std::string> out;
  std::size_t i = s.size();
  while (maxsplit < 0 || maxsplit-- > 0) {
    i = skipSpaceBackward(s, i);
    if (i == 0) break;
    const std::size_t j = skipNonSpaceBackward(s, i);
    out.emplace_back(s.substr(j, i - j));
    i = j;
  }
  if (i > 0) {  // the limit was reached: the rest is one part
    i = skipSpaceBackward(s, i);
    if (i > 0) out.emplace_back(s.substr(0, i));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep, long maxsplit) {
  // An empty separator would match at every position without moving i forward, so it is refused
  // before the loop.
  if (sep.empty()) throw ValueError("empty separator");
  std::vector<std::string> out;
  std::size_t i = 0;
  while (maxsplit < 0 || maxsplit-- > 0) {
    const std::size_t pos = s.find(sep, i);
    if (pos == std::string_view::npos) break;
    out.emplace_back(s.substr(i, pos - i));
    i = pos + sep.size();
  }
  // The remainder is added even when empty, so there is one part more than the splits made: "a,"
  // gives "a" and "", and an empty text gives one empty part.
  out.emplace_back(s.substr(i));
  return out;
}

std::vector<std::string> rsplit(std::string_view s, std::string_view sep, long maxsplit) {
  if (sep.empty()) throw ValueError("empty separator");
  std::vector<std::string> out;
  std::size_t end = s.size();
  while (maxsplit < 0 || maxsplit-- > 0) {
    if (end < sep.size()) break;
    // Searching only the text before `end` keeps matches from overlapping the part already taken.
    // Splitting "aaa" on "aa" therefore matches at 1 and gives "a", "", where split() gives "",
    // "a".
    const std::size_t pos = s.substr(0, end).rfind(sep);
    if (pos == std::string_view::npos) break;
    out.emplace_back(s.substr(pos + sep.size(), end - pos - sep.size()));
    end = pos;
  }
  out.emplace_back(s.substr(0, end));
  std::reverse(out.begin(), out.end());
  return out;
}

// The inner loop moves i to the next line boundary or to the end of the text, with j holding the
// line's start. The outer loop stops at s.size(), so "a\n" gives one line and an empty text gives
// none.
std::vector<std::string> splitlines(std::string_view s, bool keepends) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t j = i;
    std::size_t brk = 0;  // length of the line boundary
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 0x80) {
        if (isLineBreakChar(b)) {
          brk = (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
          break;
        }
        ++i;
        continue;
      }
      const Decoded d = decodeAt(s, i);
      if (isLineBreakChar(d.cp)) {
        brk = d.len;
        break;
      }
      i += d.len;
    }
    // At this point i is on the boundary and brk is its length, or 0 when the text ran out first.
    // Adding brk keeps the line end in the part; the step below passes it in either case.
    out.emplace_back(s.substr(j, (keepends ? i + brk : i) - j));
    i += brk;
  }
  return out;
}

std::string replace(std::string_view s, std::string_view old, std::string_view repl, long count) {
  if (count == 0) return std::string(s);
  std::string out;
  if (old.empty()) {
    // An upper bound: there are at most as many code points as bytes, and one more insertion at
    // the end.
    out.reserve(s.size() + repl.size() * (s.size() + 1));
    std::size_t i = 0;
    while (i < s.size() && (count < 0 || count-- > 0)) {
      const std::size_t n = decodeAt(s, i).len;
      out += repl;
      out += s.substr(i, n);
      i += n;
    }
    // If text is left, the limit was reached and the rest is copied as it is. Otherwise the
    // insertion at the end still needs a replacement to spare: "ab" with "-" gives "-a-b" for
    // count 2 and "-a-b-" for count 3.
    if (i < s.size()) out += s.substr(i);
    else if (count != 0) out += repl;
    return out;
  }
  std::size_t i = 0;
  std::size_t pos = s.find(old);
  if (pos == std::string_view::npos) return std::string(s);
  out.reserve(s.size());
  do {
    out += s.substr(i, pos - i);
    out += repl;
    // The search goes on after the matched text in s, so inserted replacements are never searched
    // themselves. A negative count skips the decrement below and so sets no limit.
    i = pos + old.size();
    if (count > 0 && --count == 0) break;
    pos = s.find(old, i);
  } while (pos != std::string_view::npos);
  out += s.substr(i);
  return out;
}

bool startswith(std::string_view s, std::string_view prefix) noexcept { return s.starts_with(prefix); }

// An empty list gives false, while an empty prefix in the list matches any text.
bool startswith(std::string_view s, std::initializer_list<std::string_view> prefixes) noexcept {
  for (auto p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool endswith(std::string_view s, std::string_view suffix) noexcept { return s.ends_with(suffix); }

bool endswith(std::string_view s, std::initializer_list<std::string_view> suffixes) noexcept {
  for (auto p : suffixes)
    if (s.ends_with(p)) return true;
  return false;
}

namespace {

long findImpl(std::string_view s, std::string_view sub, std::optional<long> start,
              std::optional<long> end, bool reverse) {
  const bool ascii = isAscii(s);
  const Range r = adjust(s, start, end, ascii);
  // A range shorter than `sub` cannot hold it. The test also settles empty searches: in "abc", an
  // empty sub is found at start 3 (width 0) but not at start 4 (width -1). It runs before substr,
  // so a reversed range never reaches the byte arithmetic.
  if (r.cpEnd >= 0 && r.cpEnd - r.cpStart < static_cast<long>(ascii ? sub.size() : len(sub))) return -1;
  const std::string_view hay = s.substr(r.byteStart, r.byteEnd - r.byteStart);
  const std::size_t pos = reverse ? hay.rfind(sub) : hay.find(sub);
  if (pos == std::string_view::npos) return -1;
  if (ascii) return static_cast<long>(r.byteStart + pos);
  // The match position is a byte offset within hay, so it is turned into code points there and
  // then moved by the code points skipped before the range.
  return r.cpStart + static_cast<long>(codePointIndex(hay, pos));
}

}  // namespace

long find(std::string_view s, std::string_view sub, std::optional<long> start, std::optional<long> end) {
  return findImpl(s, sub, start, end, false);
}

long rfind(std::string_view s, std::string_view sub, std::optional<long> start, std::optional<long> end) {
  return findImpl(s, sub, start, end, true);
}

long index(std::string_view s, std::string_view sub, std::optional<long> start, std::optional<long> end) {
  const long i = findImpl(s, sub, start, end, false);
  // Any negative result means no match, since found positions count from the start of s and are
  // never below 0.
  if (i < 0) throw ValueError("substring not found");
  return i;
}

long rindex(std::string_view s, std::string_view sub, std::optional<long> start, std::optional<long> end) {
  const long i = findImpl(s, sub, start, end, true);
  if (i < 0) throw ValueError("substring not found");
  return i;
}

long count(std::string_view s, std::string_view sub, std::optional<long> start, std::optional<long> end) {
  const bool ascii = isAscii(s);
  Range r = adjust(s, start, end, ascii);
  // adjust() left the length uncounted, but the width is needed here: it is the answer for an
  // empty sub.
  if (r.cpEnd < 0) r.cpEnd = static_cast<long>(len(s));
  const long width = r.cpEnd - r.cpStart;
  if (sub.empty()) return width < 0 ? 0 : width + 1;
  if (width < static_cast<long>(ascii ? sub.size() : len(sub))) return 0;
  const std::string_view hay = s.substr(r.byteStart, r.byteEnd - r.byteStart);
  long n = 0;
  // Each search resumes after the whole previous match, so "aaa" holds "aa" once. The empty sub
  // was handled above; here it would never move forward.
  for (std::size_t pos = hay.find(sub); pos != std::string_view::npos; pos = hay.find(sub, pos + sub.size())) ++n;
  return n;
}

std::tuple<std::string, std::string, std::string> partition(std::string_view s, std::string_view sep) {
  if (sep.empty()) throw ValueError("empty separator");
  const std::size_t pos = s.find(sep);
  if (pos == std::string_view::npos) return {std::string(s), {}, {}};
  return {std::string(s.substr(0, pos)), std::string(sep), std::string(s.substr(pos + sep.size()))};
}

std::tuple<std::string, std::string, std::string> rpartition(std::string_view s, std::string_view sep) {
  if (sep.empty()) throw ValueError("empty separator");
  // The last occurrence is the one split on: "a.b.c" with "." gives "a.b", ".", "c".
  const std::size_t pos = s.rfind(sep);
  if (pos == std::string_view::npos) return {{}, {}, std::string(s)};
  return {std::string(s.substr(0, pos)), std::string(sep), std::string(s.substr(pos + sep.size()))};
}

// At most one copy is removed: "aab" without the prefix "a" is "ab". lstrip with a set would take
// both.
std::string removeprefix(std::string_view s, std::string_view prefix) {
  return std::string(s.starts_with(prefix) ? s.substr(prefix.size()) : s);
}

std::string removesuffix(std::string_view s, std::string_view suffix) {
  return std::string(s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s);
}

namespace {

// left and right count fill characters, not bytes. The fill is encoded once and its byte length is
// used to size the result.
std::string pad(std::string_view s, std::size_t left, std::size_t right, char32_t fill) {
  std::string f;
  appendUtf8(f, fill);
  std::string out;
  out.reserve(s.size() + (left + right) * f.size());
  for (std::size_t k = 0; k < left; ++k) out += f;
  out += s;
  for (std::size_t k = 0; k < right; ++k) out += f;
  return out;
}

}  // namespace

std::string zfill(std::string_view s, long width) {
  const long n = static_cast<long>(len(s));
  if (width <= n) return std::string(s);
  const std::size_t fill = static_cast<std::size_t>(width - n);
  std::string out = pad(s, fill, 0, U'0');
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    // The zeros were put before the sign, so the two trade places: "-5" at width 4 is first
    // "00-5", then "-005". fill is at least 1 here, and out[fill] is where the sign stood.
    out[0] = s[0];
    out[fill] = '0';
  }
  return out;
}

std::string center(std::string_view s, long width, char32_t fill) {
  const long n = static_cast<long>(len(s));
  if (width <= n) return std::string(s);
  const long marg = width - n;
  // An odd margin gives its extra character to the left only when width is odd too. "ab" at width
  // 5 gets 2 left and 1 right; "abc" at width 6 gets 1 left and 2 right.
  const long left = marg / 2 + (marg & width & 1);
  return pad(s, static_cast<std::size_t>(left), static_cast<std::size_t>(marg - left), fill);
}

std::string ljust(std::string_view s, long width, char32_t fill) {
  const long n = static_cast<long>(len(s));
  return width <= n ? std::string(s) : pad(s, 0, static_cast<std::size_t>(width - n), fill);
}

std::string rjust(std::string_view s, long width, char32_t fill) {
  const long n = static_cast<long>(len(s));
  return width <= n ? std::string(s) : pad(s, static_cast<std::size_t>(width - n), 0, fill);
}

// Works in two passes over views into s: the first finds the shared margin and empties blank
// lines, the second joins the lines without it. "  a\n    b" has the margin of two blanks and
// becomes "a\n  b".
std::string dedent(std::string_view s) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = s.find('\n', start);
    lines.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The margin: the common start of the indentation of the lines that hold more than blanks.
  std::optional<std::string_view> margin;
  for (auto& line : lines) {
    std::size_t n = 0;
    while (n < line.size() && isBlank(line[n])) ++n;
    if (n == line.size()) {
      // Emptied lines do not take part in the margin, so a short blank line cannot shrink it.
      line = {};  // blanks only
      continue;
    }
    const std::string_view indent = line.substr(0, n);
    if (!margin) {
      margin = indent;
      continue;
    }
    std::size_t common = 0;
    while (common < margin->size() && common < indent.size() && (*margin)[common] == indent[common]) ++common;
    // The margin can only get shorter. Blanks and tabs are compared as they are, so a line
    // indented by a tab and one indented by blanks share nothing, and the margin becomes empty.
    margin = margin->substr(0, common);
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    std::string_view line = lines[i];
    // Emptied lines do not start with a non-empty margin and are passed over here. Without a
    // margin, every line was blank.
    if (margin && line.starts_with(*margin)) line.remove_prefix(margin->size());
    out += line;
  }
  return out;
}

Line nextLine(std::string_view s, std::size_t from) {
  from = std::min(from, s.size());
  const std::size_t end = s.find_first_of("\r\n", from);
  if (end == std::string_view::npos) return {s.substr(from), std::string_view::npos};
  // A "\r" directly followed by "\n" is passed as one line end, so "a\r\nb" read from 0 gives "a"
  // and next = 3.
  return {s.substr(from, end - from), end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1)};
}

std::string linePosition(std::string_view s, std::size_t offset) {
  offset = std::min(offset, s.size());
  std::size_t line = 1, start = 0;
  for (std::size_t next; (next = nextLine(s, start).next) != std::string_view::npos && next <= offset; start = next) {
    ++line;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(len(s.substr(start, offset - start)));
}

std::size_t lineOffset(std::string_view s, std::size_t line) {
  std::size_t start = 0;
  // Takes line - 1 steps, so both 0 and 1 give offset 0.
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t next = nextLine(s, start).next;
    if (next == std::string_view::npos) return s.size();
    start = next;
  }
  return start;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) noexcept {
  // Folding ASCII letters keeps the byte length, so texts of different sizes cannot match. Bytes
  // outside A to Z must be identical, including those of non-ASCII characters.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace e2::text
