// Python `re` semantics on top of PCRE2.

#include "e2/text/icu.hpp"
#include "e2/text/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include "e2/text/codec.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/unicode.hpp"

namespace e2::text {

namespace detail {

struct RegexImpl {
  pcre2_code* code = nullptr;
  std::string pattern;
  RegexFlag flags = RegexFlag::None;
  int groups = 0;
  std::map<std::string, int, std::less<>> names;
  mutable std::atomic<bool> toldOutside{false};  // a match outside the subject was logged

  RegexImpl() = default;
  RegexImpl(const RegexImpl&) = delete;
  RegexImpl& operator=(const RegexImpl&) = delete;
  ~RegexImpl() { pcre2_code_free(code); }
};

}  // namespace detail

namespace {

using detail::RegexImpl;

std::string pcreMessage(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "regular expression error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

void appendCodePointEscape(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(cp));
  out += buf;
}

// Rewrites the Python-only syntax of a pattern into PCRE2 syntax and folds leading global
// inline flags into `flags`.
std::string translate(std::string_view py, RegexFlag& flags) {
  std::size_t i = 0;
  while (py.substr(i).starts_with("(?")) {
    std::size_t j = i + 2;
    while (j < py.size() && py[j] != '\0' && std::strchr("aiLmsux", py[j])) ++j;
    if (j == i + 2 || j >= py.size() || py[j] != ')') break;
    for (std::size_t k = i + 2; k < j; ++k) {
      switch (py[k]) {
        case 'a': flags = flags | RegexFlag::Ascii; break;
        case 'i': flags = flags | RegexFlag::IgnoreCase; break;
        case 'm': flags = flags | RegexFlag::Multiline; break;
        case 's': flags = flags | RegexFlag::DotAll; break;
        case 'x': flags = flags | RegexFlag::Verbose; break;
        case 'L': throw RegexError("bad inline flags: cannot use 'locale' flag with a str pattern", k);
        default: break;  // 'u' is the default for str patterns
      }
    }
    i = j + 1;
  }
  const bool verbose = flags & RegexFlag::Verbose;
  std::string out;
  out.reserve(py.size() + 8);
  bool inClass = false;
  while (i < py.size()) {
    const char c = py[i];
    if (c == '\\') {
      if (i + 1 >= py.size()) throw RegexError("bad escape (end of pattern)", i);
      const char e = py[i + 1];
      if (e == 'Z' && !inClass) {
        // The subject's end. Not PCRE2's \z, which on a subject that is not UTF-8 also holds
        // where a piece between ill-formed bytes ends; its $ does not, and (?!\n) leaves out the
        // place before a last newline.
        out += "(?:$(?!\\n))";
        i += 2;
      } else if (e == 'u' || e == 'U') {
        const std::size_t n = e == 'u' ? 4 : 8;
        std::size_t k = 0;
        while (k < n && i + 2 + k < py.size() && isHex(py[i + 2 + k])) ++k;
        if (k < n) throw RegexError("incomplete escape \\" + std::string(py.substr(i + 1, k + 1)), i);
        const unsigned long cp = std::stoul(std::string(py.substr(i + 2, n)), nullptr, 16);
        if (cp > 0x10FFFF) throw RegexError("bad escape \\" + std::string(py.substr(i + 1, n + 1)), i);
        appendCodePointEscape(out, static_cast<char32_t>(cp));
        i += 2 + n;
      } else if (e == 'N' && i + 2 < py.size() && py[i + 2] == '{') {
        const std::size_t close = py.find('}', i + 3);
        if (close == std::string_view::npos) throw RegexError("missing }, unterminated name", i + 3);
        const std::string name(py.substr(i + 3, close - i - 3));
        UErrorCode ec = U_ZERO_ERROR;
        const icu::Functions* icu = icu::functions();
        const UChar32 cp = icu ? icu->charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &ec) : -1;
        if (!icu || U_FAILURE(ec) || name.empty()) throw RegexError("undefined character name '" + name + "'", i);
        appendCodePointEscape(out, static_cast<char32_t>(cp));
        i = close + 1;
      } else {
        out += c;
        out += e;
        i += 2;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      inClass = true;
      out += c;
      ++i;
      if (i < py.size() && py[i] == '^') out += py[i++];
      if (i < py.size() && py[i] == ']') out += py[i++];  // a leading ']' is literal
      continue;
    }
    if (c == '#' && verbose) {
      const std::size_t nl = py.find('\n', i);
      const std::size_t stop = nl == std::string_view::npos ? py.size() : nl;
      out += py.substr(i, stop - i);
      i = stop;
      continue;
    }
    if (c == '{' && i + 1 < py.size() && py[i + 1] == ',') {
      // Python's {,n} means {0,n}.
      std::size_t j = i + 2;
      while (j < py.size() && py[j] >= '0' && py[j] <= '9') ++j;
      if (j < py.size() && py[j] == '}') {
        out += "{0,";
        out += py.substr(i + 2, j - i - 1);
        i = j + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::shared_ptr<const RegexImpl> compilePattern(std::string_view pattern, RegexFlag flags) {
  auto impl = std::make_shared<RegexImpl>();
  impl->pattern = std::string(pattern);
  const std::string translated = translate(pattern, flags);
  impl->flags = flags;
  // ALT_CIRCUMFLEX: like Python, (?m)^ also matches after a newline that ends the subject.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_ALT_CIRCUMFLEX;
  if (!(flags & RegexFlag::Ascii)) options |= PCRE2_UCP;
  if (flags & RegexFlag::IgnoreCase) options |= PCRE2_CASELESS;
  if (flags & RegexFlag::DotAll) options |= PCRE2_DOTALL;
  if (flags & RegexFlag::Multiline) options |= PCRE2_MULTILINE;
  if (flags & RegexFlag::Verbose) options |= PCRE2_EXTENDED;
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
  int err = 0;
  PCRE2_SIZE errOffset = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &err,
                             &errOffset, ctx);
  pcre2_compile_context_free(ctx);
  if (!impl->code) throw RegexError(pcreMessage(err), errOffset);
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure

  std::uint32_t captures = 0;
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->groups = static_cast<int>(captures);
  std::uint32_t nameCount = 0, entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMECOUNT, &nameCount);
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMETABLE, &table);
  for (std::uint32_t k = 0; k < nameCount; ++k) {
    const PCRE2_SPTR entry = table + k * entrySize;
    const int number = (entry[0] << 8) | entry[1];
    impl->names.emplace(reinterpret_cast<const char*>(entry + 2), number);
  }
  return impl;
}

class MatchData {
 public:
  explicit MatchData(const pcre2_code* code) : md_(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!md_) throw std::bad_alloc();
  }
  ~MatchData() { pcre2_match_data_free(md_); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* get() const { return md_; }
  const std::size_t* ovector() const { return pcre2_get_ovector_pointer(md_); }

 private:
  pcre2_match_data* md_;
};

// How a subject is matched. The JIT-compiled code reads a subject as well-formed UTF-8: on
// ill-formed bytes it has been seen to read past the subject's end and to hand back matches
// beyond it (caseless classes that leave out s or k, on a lone continuation byte), so a subject
// that is not UTF-8 throughout goes to PCRE2's interpreter, which checks every byte it reads.
std::uint32_t matchOptions(bool utf8) { return utf8 ? 0 : PCRE2_NO_JIT; }

// The first character start at or after `pos`: an offset inside a well-formed character moves
// to the character's end (the next character's start), where Python's index of that offset lies
// (codePointIndex counts the character the offset falls in); a lone continuation byte is a
// character of its own. So no offset inside a character reaches PCRE2, whose compiled code takes
// the start for a character's first byte.
std::size_t nextCharacterStart(std::string_view s, std::size_t pos) {
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  if (pos >= s.size() || !continuation(pos)) return pos;
  std::size_t lead = pos;
  while (lead > 0 && pos - lead < 3 && continuation(lead)) --lead;
  const Decoded d = decodeAt(s, lead);
  return d.valid && lead + d.len > pos ? lead + d.len : pos;
}

// Whether every set pair of a match lies inside the subject, start before end. A pair outside
// it is a fault of the matcher; told once per pattern, and the match taken as none.
bool insideSubject(const RegexImpl& re, std::string_view s, const std::size_t* ov, int pairs) {
  for (int k = 0; k < pairs; ++k) {
    const std::size_t a = ov[2 * k], b = ov[2 * k + 1];
    if (a == PCRE2_UNSET) continue;
    if (a <= b && b <= s.size()) continue;
    if (!re.toldOutside.exchange(true)) {
      std::fprintf(stderr, "regular expression %s: PCRE2 found group %d at [%zu, %zu) of a subject of %zu bytes; "
                   "taken as no match\n", repr(re.pattern).c_str(), k, a, b, s.size());
    }
    return false;
  }
  return true;
}

// Runs one match; returns the number of set pairs, or 0 for no match. `options` holds
// matchOptions() of the subject.
int exec(const RegexImpl& re, std::string_view s, std::size_t pos, std::uint32_t options, const MatchData& md) {
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(s.data());
  int rc = pcre2_match(re.code, subject, s.size(), pos, options, md.get(), nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(re.code, subject, s.size(), pos, options | PCRE2_NO_JIT, md.get(), nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) throw RegexError(pcreMessage(rc));
  return insideSubject(re, s, md.ovector(), rc) ? rc : 0;
}

// A parsed sub() replacement template: literal text and group references.
struct Template {
  struct Part {
    std::string literal;
    int group = -1;  // -1: literal
  };
  std::vector<Part> parts;
};

// Python's re._parser.parse_template().
Template parseTemplate(std::string_view t, const RegexImpl& re) {
  Template out;
  std::string literal;
  auto error = [&](const std::string& msg, std::size_t pos) -> RegexError {
    return RegexError(msg + " at position " + std::to_string(codePointIndex(t, pos)), pos);
  };
  auto addGroup = [&](long index, std::size_t pos) {
    if (index > re.groups) throw error("invalid group reference " + std::to_string(index), pos);
    if (!literal.empty()) out.parts.push_back({std::move(literal), -1});
    literal.clear();
    out.parts.push_back({{}, static_cast<int>(index)});
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isOct = [](char c) { return c >= '0' && c <= '7'; };
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c != '\\') {
      literal += c;
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) throw error("bad escape (end of pattern)", i);
    const char e = t[i + 1];
    const std::size_t at = i;
    i += 2;
    if (e == 'g') {
      if (i >= t.size() || t[i] != '<') throw error("missing <", i);
      const std::size_t close = t.find('>', i + 1);
      if (close == std::string_view::npos) throw error("missing >, unterminated name", i + 1);
      const std::string_view name = t.substr(i + 1, close - i - 1);
      if (name.empty()) throw error("missing group name", i + 1);
      long index;
      if (isDigit(name[0])) {
        index = 0;
        for (char d : name) {
          if (!isDigit(d)) throw error("bad character in group name '" + std::string(name) + "'", i + 1);
          index = index > 100000 ? index : index * 10 + (d - '0');
        }
      } else {
        const auto it = re.names.find(name);
        if (it == re.names.end()) throw RegexError("unknown group name '" + std::string(name) + "'", i + 1);
        index = it->second;
      }
      addGroup(index, i + 1);
      i = close + 1;
    } else if (e == '0') {
      int v = 0;
      for (int k = 0; k < 2 && i < t.size() && isOct(t[i]); ++k) v = v * 8 + (t[i++] - '0');
      appendUtf8(literal, static_cast<char32_t>(v & 0xFF));
    } else if (isDigit(e)) {
      long index = e - '0';
      if (i < t.size() && isDigit(t[i])) {
        const char d2 = t[i++];
        if (isOct(e) && isOct(d2) && i < t.size() && isOct(t[i])) {
          const int v = (e - '0') * 64 + (d2 - '0') * 8 + (t[i++] - '0');
          if (v > 0377) throw error("octal escape value \\" + std::string(t.substr(at + 1, 3)) + " outside of range 0-0o377", at);
          appendUtf8(literal, static_cast<char32_t>(v));
          continue;
        }
        index = index * 10 + (d2 - '0');
      }
      addGroup(index, at + 1);
    } else {
      switch (e) {
        case 'a': literal += '\a'; break;
        case 'b': literal += '\b'; break;
        case 'f': literal += '\f'; break;
        case 'n': literal += '\n'; break;
        case 'r': literal += '\r'; break;
        case 't': literal += '\t'; break;
        case 'v': literal += '\v'; break;
        case '\\': literal += '\\'; break;
        default:
          if ((e | 0x20) >= 'a' && (e | 0x20) <= 'z') throw error(std::string("bad escape \\") + e, at);
          literal += '\\';  // unknown non-letter escapes stay as written
          literal += e;
      }
    }
  }
  if (!literal.empty()) out.parts.push_back({std::move(literal), -1});
  return out;
}

void expandInto(std::string& out, const Template& t, std::string_view s, const std::size_t* ov, int pairs) {
  for (const auto& part : t.parts) {
    if (part.group < 0) {
      out += part.literal;
    } else if (part.group < pairs && ov[2 * part.group] != PCRE2_UNSET) {
      out += s.substr(ov[2 * part.group], ov[2 * part.group + 1] - ov[2 * part.group]);
    }
  }
}

}  // namespace

// ---- Match ----

std::optional<std::string_view> Match::group(int n) const {
  if (n < 0 || n > groupCount()) throw IndexError("no such group");
  const long a = spans_[2 * static_cast<std::size_t>(n)];
  if (a < 0) return std::nullopt;
  const long b = spans_[2 * static_cast<std::size_t>(n) + 1];
  return std::string_view(text_).substr(static_cast<std::size_t>(a) - base_, static_cast<std::size_t>(b - a));
}

std::optional<std::string_view> Match::group(std::string_view name) const {
  const auto it = re_->names.find(name);
  if (it == re_->names.end()) throw IndexError("no such group");
  return group(it->second);
}

std::string Match::str(int n) const { return std::string(group(n).value_or(std::string_view())); }

std::vector<std::optional<std::string_view>> Match::groups() const {
  std::vector<std::optional<std::string_view>> out;
  out.reserve(static_cast<std::size_t>(groupCount()));
  for (int k = 1; k <= groupCount(); ++k) out.push_back(group(k));
  return out;
}

std::map<std::string, std::optional<std::string_view>> Match::groupdict() const {
  std::map<std::string, std::optional<std::string_view>> out;
  for (const auto& [name, number] : re_->names) out.emplace(name, group(number));
  return out;
}

long Match::start(int n) const {
  if (n < 0 || n > groupCount()) throw IndexError("no such group");
  return spans_[2 * static_cast<std::size_t>(n)];
}

long Match::end(int n) const {
  if (n < 0 || n > groupCount()) throw IndexError("no such group");
  return spans_[2 * static_cast<std::size_t>(n) + 1];
}

std::string Match::expand(std::string_view tmpl) const {
  const Template t = parseTemplate(tmpl, *re_);
  std::string out;
  for (const auto& part : t.parts) {
    if (part.group < 0) out += part.literal;
    else out += group(part.group).value_or(std::string_view());
  }
  return out;
}

// ---- Regex ----

Regex::Regex(std::string_view pattern, RegexFlag flags) : impl_(compilePattern(pattern, flags)) {}

int Regex::groups() const noexcept { return impl_->groups; }

int Regex::groupIndex(std::string_view name) const noexcept {
  const auto it = impl_->names.find(name);
  return it == impl_->names.end() ? -1 : it->second;
}

const std::string& Regex::pattern() const noexcept { return impl_->pattern; }

RegexFlag Regex::flags() const noexcept { return impl_->flags; }

Match Regex::makeMatch(std::string_view s, const std::size_t* ov, int pairs) const {
  Match m;
  m.re_ = impl_;
  const std::size_t n = static_cast<std::size_t>(impl_->groups) + 1;
  m.spans_.assign(2 * n, -1);
  std::size_t lo = ov[0], hi = ov[1];
  for (std::size_t k = 0; k < n && k < static_cast<std::size_t>(pairs); ++k) {
    if (ov[2 * k] == PCRE2_UNSET) continue;
    m.spans_[2 * k] = static_cast<long>(ov[2 * k]);
    m.spans_[2 * k + 1] = static_cast<long>(ov[2 * k + 1]);
    lo = std::min(lo, ov[2 * k]);
    hi = std::max(hi, ov[2 * k + 1]);
  }
  m.base_ = lo;
  m.text_ = std::string(s.substr(lo, hi - lo));
  return m;
}

namespace {

// The buffers of subjects gone, kept on their thread for the next subjects' copies.
class SpareTexts {
 public:
  static constexpr std::size_t kKept = 4;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  // A shorter text is copied as it is, into a small block the C allocator keeps at hand.
  static constexpr std::size_t kMinBytes = 64;

  // Whether the thread's spares are gone (the thread is ending): nothing is kept then.
  static inline thread_local bool gone = false;

  ~SpareTexts() { gone = true; }

  // `text` copied into a kept buffer: the smallest that holds it, else the largest (which grows).
  std::string take(std::string_view text) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t fits = kNone, largest = kNone;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const std::size_t room = texts_[i].capacity();
      if (room >= text.size() && (fits == kNone || room < texts_[fits].capacity())) fits = i;
      if (largest == kNone || room > texts_[largest].capacity()) largest = i;
    }
    const std::size_t pick = fits != kNone ? fits : largest;
    std::string out;
    if (pick != kNone) {
      out = std::move(texts_[pick]);
      texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    out.assign(text);
    return out;
  }

  void giveBack(std::string&& text) {
    if (text.capacity() < kMinBytes || text.capacity() > kMaxBytes || texts_.size() >= kKept) return;
    if (texts_.capacity() < kKept) texts_.reserve(kKept);
    text.clear();
    texts_.push_back(std::move(text));
  }

 private:
  std::vector<std::string> texts_;
};

SpareTexts& spareTexts() {
  static thread_local SpareTexts spares;
  return spares;
}

std::string copiedText(std::string_view text) {
  if (text.size() < SpareTexts::kMinBytes || SpareTexts::gone) return std::string(text);
  return spareTexts().take(text);
}

}  // namespace

Regex::Subject::Subject(std::string_view text) : text_(copiedText(text)), utf8_(isValidUtf8(text_)) {}

Regex::Subject::~Subject() {
  if (!SpareTexts::gone) spareTexts().giveBack(std::move(text_));
}

std::optional<Match> Regex::matchAt(std::string_view s, bool utf8, std::size_t pos, unsigned options) const {
  pos = nextCharacterStart(s, std::min(pos, s.size()));
  const MatchData md(impl_->code);
  const int rc = exec(*impl_, s, pos, options | matchOptions(utf8), md);
  if (rc == 0) return std::nullopt;
  return makeMatch(s, md.ovector(), rc);
}

std::optional<Match> Regex::search(std::string_view s, std::size_t pos) const {
  return matchAt(s, isValidUtf8(s), pos, 0);
}

std::optional<Match> Regex::search(const Subject& s, std::size_t pos) const {
  return matchAt(s.text(), s.utf8(), pos, 0);
}

std::optional<Match> Regex::match(std::string_view s, std::size_t pos) const {
  return matchAt(s, isValidUtf8(s), pos, PCRE2_ANCHORED);
}

std::optional<Match> Regex::fullmatch(std::string_view s, std::size_t pos) const {
  // PCRE2 matches a subject that is not UTF-8 in the pieces between its ill-formed bytes, and a
  // match anchored at the end may end where its piece ends. No character matches those bytes, so
  // a match short of the subject's end is no full match, and there is none.
  auto m = matchAt(s, isValidUtf8(s), pos, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  if (m && static_cast<std::size_t>(m->end()) != s.size()) return std::nullopt;
  return m;
}

// Calls onMatch(ovector, pairs) for successive matches as Python's finditer() finds them:
// after an empty match the next one may start at the same place only if it is not empty.
// Stops after `limit` matches when limit > 0; returns the number of matches.
template <class OnMatch>
std::size_t Regex::forEach(std::string_view s, std::size_t limit, OnMatch&& onMatch) const {
  const MatchData md(impl_->code);
  std::size_t pos = 0;
  std::size_t count = 0;
  const std::uint32_t subjectOptions = matchOptions(isValidUtf8(s));
  std::uint32_t options = 0;
  while (pos <= s.size()) {
    const int rc = exec(*impl_, s, pos, options | subjectOptions, md);
    if (rc == 0) break;
    const std::size_t* ov = md.ovector();
    onMatch(ov, rc);
    if (++count == limit) break;
    options = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
    pos = ov[1];
  }
  return count;
}

std::vector<std::string> Regex::findall(std::string_view s) const {
  if (impl_->groups > 1)
    throw std::logic_error("Regex::findall: pattern has several groups; use findallTuples()");
  std::vector<std::string> out;
  const int g = impl_->groups;
  forEach(s, 0, [&](const std::size_t* ov, int pairs) {
    if (g < pairs && ov[2 * g] != PCRE2_UNSET) out.emplace_back(s.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
    else out.emplace_back();
  });
  return out;
}

std::vector<std::vector<std::string>> Regex::findallTuples(std::string_view s) const {
  std::vector<std::vector<std::string>> out;
  const int g = impl_->groups;
  forEach(s, 0, [&](const std::size_t* ov, int pairs) {
    std::vector<std::string> row;
    for (int k = g == 0 ? 0 : 1; k <= g; ++k) {
      if (k < pairs && ov[2 * k] != PCRE2_UNSET) row.emplace_back(s.substr(ov[2 * k], ov[2 * k + 1] - ov[2 * k]));
      else row.emplace_back();
    }
    out.push_back(std::move(row));
  });
  return out;
}

std::vector<Match> Regex::finditer(std::string_view s) const {
  std::vector<Match> out;
  forEach(s, 0, [&](const std::size_t* ov, int pairs) { out.push_back(makeMatch(s, ov, pairs)); });
  return out;
}

std::pair<std::string, std::size_t> Regex::subn(std::string_view repl, std::string_view s, std::size_t count) const {
  const Template t = repl.find('\\') == std::string_view::npos ? Template{{{std::string(repl), -1}}}
                                                                : parseTemplate(repl, *impl_);
  std::string out;
  std::size_t last = 0;
  const std::size_t n = forEach(s, count, [&](const std::size_t* ov, int pairs) {
    out += s.substr(last, ov[0] - last);
    expandInto(out, t, s, ov, pairs);
    last = ov[1];
  });
  out += s.substr(last);
  return {std::move(out), n};
}

std::string Regex::sub(std::string_view repl, std::string_view s, std::size_t count) const {
  return subn(repl, s, count).first;
}

std::string Regex::sub(const std::function<std::string(const Match&)>& repl, std::string_view s,
                       std::size_t count) const {
  std::string out;
  std::size_t last = 0;
  forEach(s, count, [&](const std::size_t* ov, int pairs) {
    out += s.substr(last, ov[0] - last);
    out += repl(makeMatch(s, ov, pairs));
    last = ov[1];
  });
  out += s.substr(last);
  return out;
}

std::vector<std::string> Regex::split(std::string_view s, std::size_t maxsplit) const {
  std::vector<std::string> out;
  std::size_t last = 0;
  const int g = impl_->groups;
  forEach(s, maxsplit, [&](const std::size_t* ov, int pairs) {
    out.emplace_back(s.substr(last, ov[0] - last));
    for (int k = 1; k <= g; ++k) {
      if (k < pairs && ov[2 * k] != PCRE2_UNSET) out.emplace_back(s.substr(ov[2 * k], ov[2 * k + 1] - ov[2 * k]));
      else out.emplace_back();
    }
    last = ov[1];
  });
  out.emplace_back(s.substr(last));
  return out;
}

// ---- re:: module functions ----

namespace re {

Regex compile(std::string_view pattern, RegexFlag flags) {
  constexpr std::size_t kCapacity = 64;
  static std::mutex mutex;
  static std::list<std::pair<RegexFlag, Regex>> recent;  // most recently used first
  {
    const std::lock_guard lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
      if (it->first == flags && it->second.pattern() == pattern) {
        recent.splice(recent.begin(), recent, it);
        return recent.front().second;
      }
    }
  }
  Regex compiled(pattern, flags);  // compile outside the lock
  const std::lock_guard lock(mutex);
  recent.emplace_front(flags, compiled);
  if (recent.size() > kCapacity) recent.pop_back();
  return compiled;
}

std::optional<Match> search(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).search(s);
}
std::optional<Match> match(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).match(s);
}
std::optional<Match> fullmatch(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).fullmatch(s);
}
std::vector<std::string> findall(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).findall(s);
}
std::vector<std::vector<std::string>> findallTuples(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).findallTuples(s);
}
std::vector<Match> finditer(std::string_view pattern, std::string_view s, RegexFlag flags) {
  return compile(pattern, flags).finditer(s);
}
std::string sub(std::string_view pattern, std::string_view repl, std::string_view s, std::size_t count,
                RegexFlag flags) {
  return compile(pattern, flags).sub(repl, s, count);
}
std::string sub(std::string_view pattern, const std::function<std::string(const Match&)>& repl, std::string_view s,
                std::size_t count, RegexFlag flags) {
  return compile(pattern, flags).sub(repl, s, count);
}
std::vector<std::string> split(std::string_view pattern, std::string_view s, std::size_t maxsplit, RegexFlag flags) {
  return compile(pattern, flags).split(s, maxsplit);
}

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c != '\0' && std::strchr("()[]{}?*+-|^$\\.&~# \t\n\r\v\f", c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace re
}  // namespace e2::text
