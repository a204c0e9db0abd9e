#pragma once
// Python `re` on UTF-8 strings, backed by PCRE2 (UTF + Unicode properties, JIT when available).
//
// Patterns use Python syntax; the differences that matter are translated: \Z, \uXXXX,
// \UXXXXXXXX, \N{NAME}, {,n}, and the leading inline flags (?a) and (?u). Matching follows
// Python 3.7+, including empty matches (an empty match may directly follow a non-empty one).
// Unlike Python, all positions (search's pos, start/end/span) are BYTE offsets into the UTF-8
// subject; use codePointIndex() from unicode.hpp to get Python's code-point index.
// Ill-formed UTF-8 in a subject never matches any character but is otherwise safe: such a subject
// is matched by PCRE2's interpreter (its JIT code reads beyond ill-formed bytes), and no offset
// outside the subject is ever handed back or used. A start offset inside a well-formed character
// starts after it, where Python's index of that offset (codePointIndex) lies.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2::text {

/// Python re.error: a bad pattern or replacement template; `offset` is a byte offset into
/// the pattern/template or npos.
struct RegexError : std::runtime_error {
  RegexError(const std::string& message, std::size_t offset = std::string::npos)
      : std::runtime_error(message), offset(offset) {}
  std::size_t offset;
};

/// Python re flags.
enum class RegexFlag : unsigned {
  None = 0,
  IgnoreCase = 1,  ///< re.I
  DotAll = 2,      ///< re.S: '.' also matches '\n'
  Multiline = 4,   ///< re.M: '^'/'$' at every line
  Verbose = 8,     ///< re.X: whitespace and # comments ignored
  Ascii = 16,      ///< re.A: \w \d \s \b match ASCII only
};
constexpr RegexFlag operator|(RegexFlag a, RegexFlag b) noexcept {
  return static_cast<RegexFlag>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(RegexFlag a, RegexFlag b) noexcept {
  return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

class Regex;
namespace detail {
struct RegexImpl;
}

/// Python re.Match. Owns a copy of the matched text, so it stays valid after the subject is
/// gone. Group numbers start at 1; group 0 is the whole match.
class Match {
 public:
  /// The text of group n, or std::nullopt when it did not take part in the match.
  /// Throws IndexError ("no such group") for a bad number or name.
  std::optional<std::string_view> group(int n = 0) const;
  std::optional<std::string_view> group(std::string_view name) const;
  /// Group text with "" for an unmatched group (Python's m.group(n) or "").
  std::string str(int n = 0) const;
  /// Python m.groups(): groups 1..N.
  std::vector<std::optional<std::string_view>> groups() const;
  /// Python m.groupdict(): named groups.
  std::map<std::string, std::optional<std::string_view>> groupdict() const;
  /// Byte offsets in the subject of group n; -1 when the group did not match.
  long start(int n = 0) const;
  long end(int n = 0) const;
  std::pair<long, long> span(int n = 0) const { return {start(n), end(n)}; }
  /// Number of capture groups in the pattern.
  int groupCount() const noexcept { return static_cast<int>(spans_.size() / 2) - 1; }
  /// Python m.expand(template): the replacement template of sub() applied to this match.
  std::string expand(std::string_view tmpl) const;

 private:
  friend class Regex;
  Match() = default;
  std::shared_ptr<const detail::RegexImpl> re_;
  std::string text_;         // subject bytes [base_, base_ + text_.size())
  std::size_t base_ = 0;
  std::vector<long> spans_;  // start/end byte offsets per group, -1 when unset
};

/// Python re.Pattern: a compiled regular expression. Cheap to copy; safe to use from several
/// threads at once.
class Regex {
 public:
  /// Compiles a Python-syntax pattern. Throws RegexError with PCRE2's message.
  explicit Regex(std::string_view pattern, RegexFlag flags = RegexFlag::None);

  /// A subject searched again and again, from one offset after another: whether it is UTF-8
  /// throughout (which decides how PCRE2 matches it) is found once, as it is made, not at every
  /// search. It holds a copy of the text, so it never outlives its text nor sees it change
  /// after the check (a text that stopped being UTF-8 would be handed to the matcher as UTF-8).
  /// The copy goes into memory a subject gone before left on the thread (a few buffers of up to
  /// 1 MiB are kept): a loop that makes a subject at each turn takes no block and gives none back
  /// each time. (A block given back at the heap's top lets the C allocator shrink the heap, and the
  /// next large allocation grows it again, a page fault for every page.)
  class Subject {
   public:
    explicit Subject(std::string_view text);
    ~Subject();
    Subject(const Subject&) = default;
    Subject(Subject&&) noexcept = default;
    Subject& operator=(const Subject&) = default;
    Subject& operator=(Subject&&) noexcept = default;
    const std::string& text() const noexcept { return text_; }
    bool utf8() const noexcept { return utf8_; }

   private:
    std::string text_;
    bool utf8_;
  };

  /// Python p.search(s, pos): first match at or after byte `pos`. Whether `s` is UTF-8 is
  /// checked at every call, over the whole subject (not only from `pos`): a loop that searches
  /// one text from one offset after another makes a Subject of it once and searches that.
  std::optional<Match> search(std::string_view s, std::size_t pos = 0) const;
  std::optional<Match> search(const Subject& s, std::size_t pos = 0) const;
  /// Python p.match(s, pos): a match starting exactly at byte `pos`.
  std::optional<Match> match(std::string_view s, std::size_t pos = 0) const;
  /// Python p.fullmatch(s, pos): a match spanning from `pos` to the end; none when ill-formed
  /// bytes lie between them (they match no character).
  std::optional<Match> fullmatch(std::string_view s, std::size_t pos = 0) const;

  /// Python p.findall(s) for patterns with at most one group: the whole matches, or the
  /// group's texts ("" when unmatched). Throws std::logic_error for 2+ groups.
  std::vector<std::string> findall(std::string_view s) const;
  /// Python p.findall(s) for patterns with several groups: one vector of group texts per match
  /// ("" when unmatched); with 0 or 1 group each vector holds that single value.
  std::vector<std::vector<std::string>> findallTuples(std::string_view s) const;
  /// Python p.finditer(s).
  std::vector<Match> finditer(std::string_view s) const;

  /// Python p.sub(repl, s, count): repl is a template (\1, \g<1>, \g<name>, \n, \\ ...).
  std::string sub(std::string_view repl, std::string_view s, std::size_t count = 0) const;
  /// Python p.sub(callable, s, count).
  std::string sub(const std::function<std::string(const Match&)>& repl, std::string_view s,
                  std::size_t count = 0) const;
  /// Python p.subn(): the result and the number of replacements.
  std::pair<std::string, std::size_t> subn(std::string_view repl, std::string_view s, std::size_t count = 0) const;

  /// Python p.split(s, maxsplit), captured groups included ("" for an unmatched group,
  /// where Python gives None).
  std::vector<std::string> split(std::string_view s, std::size_t maxsplit = 0) const;

  /// Python p.groups: number of capture groups.
  int groups() const noexcept;
  /// Python p.groupindex: group number of a name, or -1.
  int groupIndex(std::string_view name) const noexcept;
  const std::string& pattern() const noexcept;
  RegexFlag flags() const noexcept;

 private:
  // `utf8`: whether the whole of `s` is UTF-8.
  std::optional<Match> matchAt(std::string_view s, bool utf8, std::size_t pos, unsigned options) const;
  template <class OnMatch>
  std::size_t forEach(std::string_view s, std::size_t limit, OnMatch&& onMatch) const;
  Match makeMatch(std::string_view s, const std::size_t* ovector, int pairs) const;

  std::shared_ptr<const detail::RegexImpl> impl_;
};

/// Module-level functions of Python's re, with a small cache of compiled patterns.
namespace re {

inline constexpr RegexFlag NOFLAG = RegexFlag::None;
inline constexpr RegexFlag IGNORECASE = RegexFlag::IgnoreCase, I = RegexFlag::IgnoreCase;
inline constexpr RegexFlag DOTALL = RegexFlag::DotAll, S = RegexFlag::DotAll;
inline constexpr RegexFlag MULTILINE = RegexFlag::Multiline, M = RegexFlag::Multiline;
inline constexpr RegexFlag VERBOSE = RegexFlag::Verbose, X = RegexFlag::Verbose;
inline constexpr RegexFlag ASCII = RegexFlag::Ascii, A = RegexFlag::Ascii;

/// Python re.compile(); repeated patterns come from an LRU cache of recent compilations.
Regex compile(std::string_view pattern, RegexFlag flags = NOFLAG);
std::optional<Match> search(std::string_view pattern, std::string_view s, RegexFlag flags = NOFLAG);
std::optional<Match> match(std::string_view pattern, std::string_view s, RegexFlag flags = NOFLAG);
std::optional<Match> fullmatch(std::string_view pattern, std::string_view s, RegexFlag flags = NOFLAG);
std::vector<std::string> findall(std::string_view pattern, std::string_view s, RegexFlag flags = NOFLAG);
std::vector<std::vector<std::string>> findallTuples(std::string_view pattern, std::string_view s,
                                                    RegexFlag flags = NOFLAG);
std::vector<Match> finditer(std::string_view pattern, std::string_view s, RegexFlag flags = NOFLAG);
std::string sub(std::string_view pattern, std::string_view repl, std::string_view s, std::size_t count = 0,
                RegexFlag flags = NOFLAG);
std::string sub(std::string_view pattern, const std::function<std::string(const Match&)>& repl,
                std::string_view s, std::size_t count = 0, RegexFlag flags = NOFLAG);
std::vector<std::string> split(std::string_view pattern, std::string_view s, std::size_t maxsplit = 0,
                               RegexFlag flags = NOFLAG);
/// Python re.escape(s): backslash before every character special in a pattern.
std::string escape(std::string_view s);

}  // namespace re
}  // namespace e2::text
