#pragma once
// Python str methods on UTF-8 strings: stripping, splitting, searching, replacing, padding.
// Indices, widths and counts are in code points, as in Python. Substrings are matched byte
// for byte, which for well-formed UTF-8 is the same as matching code points.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace e2::text {

/// Python s.strip(): removes Python whitespace (see isSpaceChar) from both ends.
std::string strip(std::string_view s);
/// Python s.strip(chars): removes any code point of `chars` from both ends.
std::string strip(std::string_view s, std::string_view chars);
std::string lstrip(std::string_view s);
std::string lstrip(std::string_view s, std::string_view chars);
std::string rstrip(std::string_view s);
std::string rstrip(std::string_view s, std::string_view chars);

/// Python s.split(): splits on runs of whitespace, dropping empty parts; maxsplit < 0 = no limit.
std::vector<std::string> split(std::string_view s, long maxsplit = -1);
/// Python s.split(sep, maxsplit): splits on each `sep`. Throws ValueError for an empty sep.
std::vector<std::string> split(std::string_view s, std::string_view sep, long maxsplit = -1);
/// Python s.rsplit(): like split() but the maxsplit splits are taken from the right.
std::vector<std::string> rsplit(std::string_view s, long maxsplit = -1);
std::vector<std::string> rsplit(std::string_view s, std::string_view sep, long maxsplit = -1);
/// Python s.splitlines(keepends) with Python's line boundaries (\r\n counts as one).
std::vector<std::string> splitlines(std::string_view s, bool keepends = false);

/// Python sep.join(items) for any range of string-like items.
template <class Range>
std::string join(std::string_view sep, const Range& items) {
  std::size_t total = 0;
  std::size_t n = 0;
  for (const auto& item : items) {
    total += std::string_view(item).size();
    ++n;
  }
  std::string out;
  out.reserve(total + (n ? (n - 1) * sep.size() : 0));
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += sep;
    out += std::string_view(item);
    first = false;
  }
  return out;
}
inline std::string join(std::string_view sep, std::initializer_list<std::string_view> items) {
  return join<std::initializer_list<std::string_view>>(sep, items);
}

/// Python s.replace(old, new, count): one left-to-right pass; count < 0 = all. An empty `old`
/// inserts `repl` before every code point and at the end.
std::string replace(std::string_view s, std::string_view old, std::string_view repl, long count = -1);

bool startswith(std::string_view s, std::string_view prefix) noexcept;
/// True if `s` starts with any of the prefixes (Python's tuple argument).
bool startswith(std::string_view s, std::initializer_list<std::string_view> prefixes) noexcept;
bool endswith(std::string_view s, std::string_view suffix) noexcept;
bool endswith(std::string_view s, std::initializer_list<std::string_view> suffixes) noexcept;

/// Python s.find(sub, start, end): code-point index of the first match in s[start:end], or -1.
long find(std::string_view s, std::string_view sub, std::optional<long> start = std::nullopt,
          std::optional<long> end = std::nullopt);
/// Python s.rfind(sub, start, end): code-point index of the last match, or -1.
long rfind(std::string_view s, std::string_view sub, std::optional<long> start = std::nullopt,
           std::optional<long> end = std::nullopt);
/// Python s.index(): like find() but throws ValueError ("substring not found").
long index(std::string_view s, std::string_view sub, std::optional<long> start = std::nullopt,
           std::optional<long> end = std::nullopt);
long rindex(std::string_view s, std::string_view sub, std::optional<long> start = std::nullopt,
            std::optional<long> end = std::nullopt);
/// Python s.count(sub, start, end): non-overlapping occurrences; an empty sub counts len+1.
long count(std::string_view s, std::string_view sub, std::optional<long> start = std::nullopt,
           std::optional<long> end = std::nullopt);

/// Python s.partition(sep) -> (head, sep, tail); (s, "", "") when sep is absent.
std::tuple<std::string, std::string, std::string> partition(std::string_view s, std::string_view sep);
/// Python s.rpartition(sep) -> (head, sep, tail); ("", "", s) when sep is absent.
std::tuple<std::string, std::string, std::string> rpartition(std::string_view s, std::string_view sep);

std::string removeprefix(std::string_view s, std::string_view prefix);
std::string removesuffix(std::string_view s, std::string_view suffix);

/// Python s.zfill(width): pads with '0' after a leading sign.
std::string zfill(std::string_view s, long width);
/// Python s.center/ljust/rjust(width, fill); width counts code points.
std::string center(std::string_view s, long width, char32_t fill = U' ');
std::string ljust(std::string_view s, long width, char32_t fill = U' ');
std::string rjust(std::string_view s, long width, char32_t fill = U' ');

/// Python textwrap.dedent(s): the longest run of blanks and tabs that starts every line that is
/// not blank is removed from each; lines of blanks and tabs only become empty. Lines end at "\n".
std::string dedent(std::string_view s);

/// One line of a text as a text-mode read (universal newlines) and an XML reader end lines: at
/// "\n", "\r\n" or a lone "\r". `text` is the line without its end; `next` is where the line
/// after it starts (the size of the text when the line end is the text's last bytes), or npos
/// when the line has no end (the last line of a text that does not end in a line end).
struct Line {
  std::string_view text;
  std::size_t next = std::string_view::npos;
  bool ended() const { return next != std::string_view::npos; }
};
/// The line of `s` that starts at `from` (at most s.size(): there it is the empty last line).
Line nextLine(std::string_view s, std::size_t from);
/// Calls fn(line, ended) for each line of `s` in order (nextLine): the line without its end, and
/// whether it had one. An empty text holds no line, and a text that ends in a line end holds no
/// empty line after it.
template <class Fn>
void forEachLine(std::string_view s, Fn&& fn) {
  for (std::size_t at = 0; at < s.size();) {
    const Line line = nextLine(s, at);
    fn(line.text, line.ended());
    if (!line.ended()) return;
    at = line.next;
  }
}

/// "line L, column C" of a byte offset into `s` (held within it), as ElementTree's ParseError
/// names a position in a file: lines from 1 (a line ends as nextLine ends it),
/// columns from 0 in code points.
std::string linePosition(std::string_view s, std::size_t offset);
/// The byte offset at which line `line` of `s` (from 1, ended as linePosition ends lines) starts;
/// the end of `s` when it has fewer lines.
std::size_t lineOffset(std::string_view s, std::size_t line);

/// Whether two names are the same but for the case of ASCII letters (encoding names, language
/// codes; no Unicode case rules).
bool asciiEqualNoCase(std::string_view a, std::string_view b) noexcept;

}  // namespace e2::text
