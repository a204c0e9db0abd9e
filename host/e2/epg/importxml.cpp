#include "e2/epg/importxml.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
// As the plain reading's loops (xmlscan.hpp): KELVO_NO_SSE2 builds the portable ones.
#if defined(__SSE2__) && !defined(KELVO_NO_SSE2)
#define KELVO_MENDER_SSE2 1
#include <emmintrin.h>
#else
#define KELVO_MENDER_SSE2 0
#endif

#include "e2/base/files.hpp"
#include "e2/base/xmlplainstream.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// How much of a text's start is held to find its form: its XML declaration ends within it.
constexpr std::size_t kHeadMax = std::size_t{64} << 10;
// How much of a text's end is looked at to tell whether it is cut: blanks and the NULs a power
// cut leaves may stand after its last ">".
constexpr std::size_t kEndBytes = std::size_t{4} << 10;
// The most the mending looks ahead to decide on a byte: a character reference (but for its
// leading zeros, which are counted as they come, however many).
constexpr std::size_t kLookahead = 64;

// How a text's bytes are read.
enum class Form {
  Raw,         // as they are, by expat alone: it takes or refuses them as ElementTree does
  Utf8,        // as UTF-8 whatever is declared, mended
  SingleByte,  // in the single-byte encoding declared, which expat reads through its table: made
               // UTF-8 through that table, then mended
  // Made UTF-8 and mended, and for expat made their own bytes again: its own readers of
  // ISO-8859-1 and UTF-16 take U+00AA, U+00B5 and U+00BA for letters of a name, its reader of
  // UTF-8 does not.
  Latin1,   // declared ISO-8859-1
  Utf16Le,  // whatever it declares
  Utf16Be,
};

// The form of a text that is not written in bytes of ASCII, by its first four bytes: UTF-16 as
// expat finds it (a byte order mark, or "<" written in two bytes, a NUL beside it); anything else
// with a NUL among its first bytes (UTF-32, which expat does not read) is read as it comes.
std::optional<Form> wideForm(std::string_view start) {
  if (start.size() < 2) return std::nullopt;
  const auto b = [&](std::size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100u; };
  const bool utf32 = (b(0) == 0 && b(1) == 0) || (b(2) == 0 && b(3) == 0 && (b(0) == 0 || b(1) == 0)) ||
                     (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0);
  if (utf32) return Form::Raw;
  if (b(0) == 0xFE && b(1) == 0xFF) return Form::Utf16Be;
  if (b(0) == 0xFF && b(1) == 0xFE) return Form::Utf16Le;
  if (b(0) == 0 && b(1) != 0) return Form::Utf16Be;
  if (b(0) != 0 && b(1) == 0) return Form::Utf16Le;
  return std::nullopt;
}

// The length of the XML declaration that begins a text written in bytes of ASCII, a byte-order
// mark before it included: 0 when the text begins with none, nothing when `start` does not hold
// all of it yet.
std::optional<std::size_t> declarationLength(std::string_view start) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::size_t i = 0;
  if (start.starts_with(kBom)) i = kBom.size();
  else if (kBom.starts_with(start)) return std::nullopt;
  // "<?xml" and a blank.
  static constexpr std::string_view kOpen = "<?xml";
  for (std::size_t k = 0; k <= kOpen.size(); ++k, ++i) {
    if (i >= start.size()) return std::nullopt;
    const char c = start[i];
    if (k < kOpen.size() ? c != kOpen[k] : !(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return 0;
  }
  const auto end = start.find("?>", i);
  if (end == std::string_view::npos) return std::nullopt;
  return end + 2;
}

// Whether a text, by its first four bytes and its last, is refused for sure: written in bytes of
// ASCII, it ends, but for blanks and the control characters the mending leaves out, with anything
// but the ">" that ends an element, a comment or an instruction. One that ends with ";" (maybe a
// control character's reference, which the mending leaves out too), or in blanks alone, is not
// told.
bool refusedAtTheEnd(std::string_view start, std::string_view end) {
  if (start.size() < 4 || wideForm(start)) return false;
  while (!end.empty() && static_cast<unsigned char>(end.back()) <= 0x20) end.remove_suffix(1);
  return !end.empty() && end.back() != '>' && end.back() != ';';
}

// Whether the start of a text tells its form: its first four bytes, and its XML declaration
// whole when it begins with one.
bool formKnown(std::string_view start) {
  if (start.size() >= kHeadMax) return true;
  if (start.size() < 4) return false;
  return wideForm(start) || declarationLength(start).has_value();
}

// How many bytes at the end of a part begin a UTF-8 sequence that the part cuts (0 to 3).
std::size_t cutSequence(std::string_view part) {
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, part.size()); ++k) {
    const auto b = static_cast<unsigned char>(part[part.size() - k]);
    if ((b & 0xC0) == 0x80) continue;
    return b >= 0xC0 && k < (b >= 0xF0 ? 4u : b >= 0xE0 ? 3u : 2u) ? k : 0;
  }
  return 0;
}

// Whether a text is well-formed UTF-8 with letters beyond ASCII, read in parts.
class Utf8Check {
 public:
  void feed(std::string_view part) {
    if (!valid_) return;
    if (!carry_.empty()) {
      // The rest of a sequence cut at the end of the last part.
      const std::size_t had = carry_.size();
      carry_.append(part.substr(0, std::min<std::size_t>(part.size(), 4 - had)));
      const text::Decoded d = text::decodeAt(carry_, 0);
      if (!d.valid) {
        if (d.len == carry_.size() && part.size() < 4 - had) return;  // still cut
        valid_ = false;
        return;
      }
      nonAscii_ = true;
      part.remove_prefix(d.len - had);
      carry_.clear();
    }
    // A sequence cut at the end waits for the next part.
    const std::size_t keep = cutSequence(part);
    const auto whole = part.substr(0, part.size() - keep);
    if (!text::isValidUtf8(whole)) {
      valid_ = false;
      return;
    }
    if (!nonAscii_) nonAscii_ = !text::isAscii(whole);
    carry_.assign(part.substr(part.size() - keep));
  }
  bool valid() const { return valid_; }
  // At the end of the text.
  bool utf8WithLetters() const { return valid_ && carry_.empty() && nonAscii_; }

 private:
  std::string carry_;
  bool valid_ = true;
  bool nonAscii_ = false;
};

// UTF-16 made UTF-8 as it comes.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : decoder_(bigEndian) {}
  std::string_view convert(std::string_view part, bool last) { return decoder_.decodeInto(part, out_, last); }

 private:
  text::Utf16Decoder decoder_;
  std::string out_;
};

// A single-byte encoding made UTF-8 as it comes, through the table expat would read it with (as
// ElementTree has it read): each byte the character it stands for. A byte the table leaves out
// is made 0xFF, a byte that is never UTF-8, which expat refuses where it stands as it refuses the
// byte itself read through the table ("not well-formed (invalid token)", at the same place).
class SingleByteDecoder {
 public:
  explicit SingleByteDecoder(const int table[256]) : decoder_(table, "\xFF") {}
  std::string_view convert(std::string_view part) { return decoder_.decodeInto(part, out_); }

 private:
  text::SingleByteDecoder decoder_;
  std::string out_;
};

// Where mended bytes go: false once nothing more is taken.
class Sink {
 public:
  virtual bool take(std::string_view part) = 0;

 protected:
  ~Sink() = default;
};

// UTF-8 made what expat takes, as it is handed on: a control character XML does not allow (a
// byte or a character reference outside CDATA sections) left out, and, with `checkUtf8` (for
// bytes as read, not made UTF-8 here), each ill-formed run of bytes read as U+FFFD (Python's
// maximal subparts, as text::decodeUtf8 replaces them). What is decided on a byte needs at most
// kLookahead bytes after it: fewer at the end of a part are held back for the next.
class Mender {
 public:
  Mender(Sink& sink, bool checkUtf8) : sink_(sink), utf8_(checkUtf8) {}

  // False once the sink takes nothing more.
  bool feed(std::string_view part) { return push(part, false); }
  // The end of the text: what is held back is handed on.
  void finish() { push({}, true); }

 private:
  enum Lex { kText, kCdata, kComment, kPi, kLexes };
  using Table = std::array<bool, 256>;

  // The bytes the scan stops at, by what it is in and whether it reads UTF-8.
  static const std::array<std::array<Table, kLexes>, 2>& tables() {
    static const auto made = [] {
      std::array<std::array<Table, kLexes>, 2> t{};
      for (int utf8 = 0; utf8 < 2; ++utf8) {
        for (int lex = 0; lex < kLexes; ++lex) {
          auto& table = t[utf8][lex];
          for (int b = 0; b < 0x20; ++b) table[b] = b != '\t' && b != '\n' && b != '\r';
          for (int b = 0x80; b < 0x100; ++b) table[b] = utf8 != 0;
          const char* stops = lex == kText ? "&<" : lex == kCdata ? "]" : lex == kComment ? "-" : "?";
          for (const char* s = stops; *s; ++s) table[static_cast<unsigned char>(*s)] = true;
        }
      }
      return t;
    }();
    return made;
  }

  enum class Match { No, Yes, More };
  // Whether `literal` stands at p (More: what there is so far begins it, and more may come).
  static Match matchAt(const char* p, std::size_t avail, std::string_view literal, bool last) {
    const std::size_t n = std::min(avail, literal.size());
    if (std::memcmp(p, literal.data(), n) != 0) return Match::No;
    if (n == literal.size()) return Match::Yes;
    return last ? Match::No : Match::More;
  }

  // What a character reference is to the mending: one to a control character XML does not allow
  // (left out, `length` bytes), anything else (handed on as it is), or not told yet: more of the
  // text must come, or (Zeros) its leading zeros run on to the end of what came (`length` bytes
  // of it read, "&#", "x" and the zeros).
  enum class Kind { Other, Control, More, Zeros };
  struct Reference {
    Kind kind;
    std::size_t length = 0;
  };

  // The reference at p ("&#27;", "&#x1b;", "&#x00001b;").
  static Reference reference(const char* p, std::size_t avail, bool last) {
    const Reference more{last ? Kind::Other : Kind::More};
    if (avail < 2) return more;
    if (p[1] != '#') return {Kind::Other};
    if (avail < 3) return more;
    const bool hex = p[2] == 'x';
    std::size_t k = hex ? 3 : 2;
    const std::size_t digits = k;
    while (k < avail && p[k] == '0') ++k;
    if (k == avail && !last) return k > digits ? Reference{Kind::Zeros, k} : more;
    const Reference rest = afterZeros(p + k, avail - k, hex, k > digits, last);
    return rest.kind == Kind::Control ? Reference{Kind::Control, k + rest.length} : rest;
  }

  // The rest of a reference after its leading zeros (`zeros`: it had some): its digits and ";".
  // A value past the controls is told within two digits, so this looks a few bytes ahead.
  static Reference afterZeros(const char* p, std::size_t avail, bool hex, bool zeros, bool last) {
    unsigned value = 0;
    std::size_t k = 0;
    for (;; ++k) {
      if (k >= avail) return {last ? Kind::Other : Kind::More};
      const char c = p[k];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
      if (value >= 0x20) return {Kind::Other};
    }
    if ((k == 0 && !zeros) || p[k] != ';' || value == '\t' || value == '\n' || value == '\r') return {Kind::Other};
    return {Kind::Control, k + 1};
  }

  // The leading zeros of a reference that ran on past the last part, as they go on: counted, and
  // once its digits tell, left out with it or handed on before them. Where it reads on to; p is
  // past the zeros read, with `decided` false while more must come.
  std::size_t zerosGoOn(const char* data, std::size_t i, std::size_t n, bool last, bool& decided) {
    while (i < n && data[i] == '0') {
      ++zeros_.count;
      ++i;
    }
    decided = false;
    if (i == n && !last) return i;
    const Reference rest = afterZeros(data + i, n - i, zeros_.hex, true, last);
    if (rest.kind == Kind::More) return i;
    decided = true;
    zeros_.open = false;
    if (rest.kind == Kind::Control) return i + rest.length;
    // Not left out: handed on as it was written.
    static constexpr char kZeros[] = "0000000000000000000000000000000000000000000000000000000000000000";
    emit(zeros_.hex ? "&#x" : "&#", zeros_.hex ? 3 : 2);
    for (std::uint64_t left = zeros_.count; left > 0;) {
      const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros - 1));
      emit(kZeros, k);
      left -= k;
    }
    return i;
  }

  bool push(std::string_view part, bool last) {
    if (!carry_.empty()) {
      // The bytes held back, with enough of this part to decide on each of them.
      const std::size_t take = std::min(part.size(), kLookahead);
      scratch_.assign(carry_).append(part.substr(0, take));
      const std::size_t used = scan(scratch_.data(), scratch_.size(), last && take == part.size());
      if (used >= carry_.size()) {
        part.remove_prefix(used - carry_.size());
        carry_.clear();
      } else {
        // Only when the part was too short to decide: it is all in the scratch.
        carry_.assign(scratch_, used);
        part = {};
      }
    }
    if (!part.empty()) carry_.assign(part.substr(scan(part.data(), part.size(), last)));
    return !ended_;
  }

  void emit(const char* data, std::size_t size) {
    if (size == 0 || ended_) return;
    ended_ = !sink_.take(std::string_view(data, size));
  }

  // The first byte from i on that may stop the scan: sixteen bytes looked at a time where the
  // processor can. In text a "<" stops it only before "!" or "?".
  std::size_t candidate(const unsigned char* p, std::size_t i, std::size_t n) const {
#if KELVO_MENDER_SSE2
    static constexpr char kStops[kLexes] = {'&', ']', '-', '?'};
    const __m128i stop = _mm_set1_epi8(kStops[lex_]), space = _mm_set1_epi8(0x20);
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xE0)), lt = _mm_set1_epi8('<');
    const __m128i bang = _mm_set1_epi8('!'), question = _mm_set1_epi8('?');
    const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 17 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // Below 0x20 but a tab and line ends (and, as signed bytes, from 0x80 on when UTF-8 is
      // checked).
      const __m128i low = utf8_ ? _mm_cmplt_epi8(v, space) : _mm_cmpeq_epi8(_mm_and_si128(v, high), _mm_setzero_si128());
      const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
      __m128i hit = _mm_or_si128(_mm_andnot_si128(blank, low), _mm_cmpeq_epi8(v, stop));
      if (lex_ == kText) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(next, bang), _mm_cmpeq_epi8(next, question));
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(v, lt), markup));
      }
      if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#else
    (void)p;
    (void)n;
#endif
    return i;
  }

  // Hands on the bytes of data it can decide on (all of them when `last`); how many it took.
  std::size_t scan(const char* data, std::size_t n, bool last) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto& tablesOf = tables()[utf8_ ? 1 : 0];
    std::size_t i = 0, run = 0;  // run: where the bytes not handed on yet begin
    auto leaveOut = [&](std::size_t length, std::string_view instead = {}) {
      emit(data + run, i - run);
      emit(instead.data(), instead.size());
      i += length;
      run = i;
    };
    if (zeros_.open) {
      bool decided = false;
      i = run = zerosGoOn(data, 0, n, last, decided);
      if (!decided) return i;
    }
    while (i < n) {
      const Table& table = tablesOf[lex_];
      while ((i = candidate(p, i, n)) < n && !table[p[i]]) ++i;
      if (i == n) break;
      const unsigned c = p[i];
      if (c < 0x20) {
        leaveOut(1);
        continue;
      }
      if (c >= 0x80) {
        const text::Decoded d = text::decodeAt(std::string_view(data, n), i);
        if (d.valid) {
          i += d.len;
        } else if (!last && i + d.len == n && c >= 0xC2 && c <= 0xF4) {
          break;  // cut at the end of the part
        } else {
          leaveOut(d.len, kReplacement);
        }
        continue;
      }
      Match m = Match::No;
      switch (lex_) {
        case kText:
          if (c == '&') {
            const Reference r = reference(data + i, n - i, last);
            if (r.kind == Kind::More) {
              m = Match::More;
              break;
            }
            if (r.kind == Kind::Zeros) {
              // Counted as they come, not held: the part is read to its end.
              zeros_ = {true, data[i + 2] == 'x', r.length - (data[i + 2] == 'x' ? 3 : 2)};
              leaveOut(n - i);
              continue;
            }
            if (r.kind == Kind::Control) leaveOut(r.length);
            else ++i;
            continue;
          }
          // Most markup is a tag: only "<!" and "<?" can begin what is read otherwise.
          if (i + 1 < n && p[i + 1] != '!' && p[i + 1] != '?') {
            ++i;
            continue;
          }
          for (const auto& [literal, lex] : {std::pair<std::string_view, Lex>{"<?", kPi}, {"<!--", kComment},
                                             {"<![CDATA[", kCdata}}) {
            const Match found = matchAt(data + i, n - i, literal, last);
            if (found == Match::Yes) {
              lex_ = lex;
              i += literal.size();
              break;
            }
            if (found == Match::More) m = Match::More;
          }
          if (lex_ != kText) continue;
          break;
        case kCdata:
          m = matchAt(data + i, n - i, "]]>", last);
          break;
        case kComment:
          m = matchAt(data + i, n - i, "-->", last);
          break;
        case kPi:
          m = matchAt(data + i, n - i, "?>", last);
          break;
        default:
          break;
      }
      if (m == Match::More) break;
      if (m == Match::Yes) {
        i += lex_ == kPi ? 2 : 3;
        lex_ = kText;
      } else {
        ++i;
      }
    }
    emit(data + run, i - run);
    return i;
  }

  Sink& sink_;
  bool utf8_;
  Lex lex_ = kText;
  // A reference whose leading zeros ran on past a part: hexadecimal or not, and its zeros so far.
  struct {
    bool open = false, hex = false;
    std::uint64_t count = 0;
  } zeros_;
  std::string carry_, scratch_;
  bool ended_ = false;
};

// Hands on to a handler what an XmlReader that goes on from where the plain reading gave up
// reads: all but its first `skip` element events, those of the elements it was given open.
class After final : public XmlReader::Handler {
 public:
  After(XmlReader::Handler& handler, std::uint64_t skip) : handler_(handler), skip_(skip) {}

  void startElement(const char* name, const char** attributes) override {
    if (element()) handler_.startElement(name, attributes);
  }
  void endElement(const char* name) override {
    if (element()) handler_.endElement(name);
  }
  void characters(const char* data, std::size_t length) override { handler_.characters(data, length); }

 private:
  bool element() {
    if (skip_ == 0) return true;
    --skip_;
    return false;
  }
  XmlReader::Handler& handler_;
  std::uint64_t skip_;
};

// What expat is told a text in its form is, whatever it declares: what the text was made, or
// nothing (its own bytes, as it declares them).
const char* encodingOf(Form form) {
  switch (form) {
    case Form::Utf8:
    case Form::SingleByte:
      return "UTF-8";
    case Form::Latin1:
      return "ISO-8859-1";
    case Form::Utf16Le:
      return "UTF-16LE";
    case Form::Utf16Be:
      return "UTF-16BE";
    default:
      return nullptr;
  }
}

// A text handed in its form to a reader: a plain reading where the text is made UTF-8, and from
// where it gives up on, expat; or expat alone.
class Feed final : public Sink {
 public:
  enum class Reader { Plain, Expat };
  // Each reader is told to `attach` as it starts.
  using Attach = std::function<void(XmlReader*, xmlplain::StreamReader*)>;

  Feed(XmlReader::Handler& handler, Form form, const int* table, Reader reader, Attach attach)
      : handler_(handler), form_(form), attach_(std::move(attach)), mender_(*this, form == Form::Utf8),
        utf16_(form == Form::Utf16Be) {
    if (form == Form::SingleByte || form == Form::Latin1) singleByte_.emplace(table);
    if (form == Form::Latin1) encoder_.emplace(text::Utf8Encoder::Target::Latin1);
    if (form == Form::Utf16Le) encoder_.emplace(text::Utf8Encoder::Target::Utf16Le);
    if (form == Form::Utf16Be) encoder_.emplace(text::Utf8Encoder::Target::Utf16Be);
    if (reader == Reader::Plain && form != Form::Raw) {
      plain_.emplace(handler, xmlplain::StreamReader::kAwaitBytes,
                     encoder_ ? xmlplain::StreamReader::Names::Latin1 : xmlplain::StreamReader::Names::Utf8);
      attach_(nullptr, &*plain_);
    } else {
      startExpat(handler);
    }
  }

  // False once the text is refused, or given up.
  bool feed(std::string_view part) {
    switch (form_) {
      case Form::Raw:
        return take(part);
      case Form::Utf16Le:
      case Form::Utf16Be:
        return mender_.feed(utf16_.convert(part, false));
      case Form::SingleByte:
      case Form::Latin1:
        return mender_.feed(singleByte_->convert(part));
      default:
        return mender_.feed(part);
    }
  }

  // The end of the text: ElementTree's refusal of it, or nothing.
  std::optional<std::string> finish() {
    if (form_ == Form::Utf16Le || form_ == Form::Utf16Be) mender_.feed(utf16_.convert({}, true));
    if (form_ != Form::Raw) mender_.finish();
    if (ended_) return refusal_;
    if (plain_) {
      if (plain_->read({}, true) != xmlplain::StreamReader::Status::NotPlain) return std::nullopt;
      goOn();
      if (ended_) return refusal_;
    }
    expat({}, true);
    return refusal_;
  }

  bool take(std::string_view part) override {
    if (!plain_) return expat(part, false);
    const auto status = plain_->read(part, false);
    if (status == xmlplain::StreamReader::Status::NotPlain) {
      goOn();
    } else {
      ended_ = status != xmlplain::StreamReader::Status::Reading;
    }
    return !ended_;
  }

 private:
  void startExpat(XmlReader::Handler& handler) {
    reader_.emplace(handler, XmlFrom::Bytes, encodingOf(form_));
    attach_(&*reader_, nullptr);
  }

  // The plain reading gave up: expat reads on from there, given what stood before.
  void goOn() {
    const auto resume = plain_->resume();
    after_.emplace(handler_, resume.prefixEvents);
    startExpat(*after_);
    reader_->placeFrom(resume.prefixEnd, resume.restAt);
    if (expat(resume.prefix, false)) {
      // In the parts it came in, as expat alone would read them.
      for (const auto part : resume.rest) {
        if (!expat(part, false)) break;
      }
    }
    plain_.reset();
  }

  bool expat(std::string_view part, bool last) {
    refusal_ = reader_->read(encoder_ ? encoder_->encodeInto(part, encoded_, last) : part, last);
    ended_ = refusal_.has_value();
    return !ended_;
  }

  XmlReader::Handler& handler_;
  Form form_;
  Attach attach_;
  std::optional<After> after_;
  std::optional<XmlReader> reader_;
  std::optional<xmlplain::StreamReader> plain_;
  Mender mender_;
  Utf16Decoder utf16_;
  std::optional<SingleByteDecoder> singleByte_;
  std::optional<text::Utf8Encoder> encoder_;
  std::string encoded_;
  std::optional<std::string> refusal_;
  bool ended_ = false;
};

}  // namespace

// A reading of a text by its form, handing on to `events`; `owner`, the caller's handler where it
// is the one read to, is told each reader it is read by and has what it throws thrown on.
class ImportReader {
 public:
  static std::optional<std::string> read(const ImportSource& source, XmlReader::Handler& events, ImportHandler* owner,
                                         bool& unreadable, ImportReading reading);
};

ImportSource ImportSource::text(std::string_view text, std::size_t partBytes) {
  ImportSource s;
  s.text_ = text;
  s.partBytes_ = partBytes;
  return s;
}

ImportSource ImportSource::file(std::filesystem::path path, std::size_t maxBytes) {
  ImportSource s;
  s.file_ = std::move(path);
  s.maxBytes_ = maxBytes;
  return s;
}

bool ImportSource::read(const std::function<bool(std::string_view)>& part, std::string& why) const {
  if (file_) return readFileInParts(*file_, why, maxBytes_, part);
  const std::size_t size = partBytes_ ? partBytes_ : std::max<std::size_t>(text_.size(), 1);
  for (std::size_t at = 0; at < text_.size(); at += size) {
    if (!part(text_.substr(at, size))) break;
  }
  return true;
}

bool ImportSource::refusedAtItsEnd() const {
  std::string start, end;
  if (file_) {
    std::string why;
    bool missing = false;
    const FileDescriptor fd = openForReading(*file_, why, missing);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) > maxBytes_) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    start.resize(std::min<std::size_t>(size, 4));
    end.resize(std::min(size, kEndBytes));
    if (::pread(fd.get(), start.data(), start.size(), 0) != static_cast<ssize_t>(start.size()) ||
        ::pread(fd.get(), end.data(), end.size(), static_cast<off_t>(size - end.size())) != static_cast<ssize_t>(end.size())) {
      return false;
    }
  } else {
    start = text_.substr(0, 4);
    end = text_.substr(text_.size() - std::min(text_.size(), kEndBytes));
  }
  return refusedAtTheEnd(start, end);
}

void ImportHandler::startElement(const char* name, const char** attributes) {
  if (failure_) return;
  try {
    onStart(name, attributes);
  } catch (...) {
    failed();
  }
}

void ImportHandler::endElement(const char* name) {
  if (failure_) return;
  try {
    onEnd(name);
  } catch (...) {
    failed();
  }
}

void ImportHandler::characters(const char* data, std::size_t length) {
  if (failure_) return;
  try {
    onText(data, length);
  } catch (...) {
    failed();
  }
}

void ImportHandler::failed() {
  failure_ = std::current_exception();
  if (reader_) reader_->refuse("stopped");
  if (plain_) plain_->stop();
}

std::optional<std::string> ImportReader::read(const ImportSource& source, XmlReader::Handler& events,
                                             ImportHandler* owner, bool& unreadable, ImportReading reading) {
  unreadable = false;
  std::string why;
  enum class Stage { Start, Check, Read } stage = Stage::Start;
  std::string head;  // the start of the text, held while it does not tell the form yet
  Form form = Form::Raw, declaredForm = Form::Raw;
  int table[256];  // of the single-byte encoding declared
  Utf8Check check;
  std::unique_ptr<Feed> feed;
  struct Unhook {
    ImportHandler* owner;
    ~Unhook() {
      if (!owner) return;
      owner->reader_ = nullptr;
      owner->plain_ = nullptr;
    }
  } unhook{owner};
  auto start = [&] {
    feed = std::make_unique<Feed>(events, form, table,
                                  reading == ImportReading::PlainFirst ? Feed::Reader::Plain : Feed::Reader::Expat,
                                  [owner](XmlReader* reader, xmlplain::StreamReader* plain) {
                                    if (!owner) return;
                                    owner->reader_ = reader;
                                    owner->plain_ = plain;
                                  });
  };
  // The form of a text by its start: UTF-16 as expat finds it, whatever it declares; UTF-8 when
  // that or nothing is declared; a single-byte encoding declared is that encoding, unless the
  // whole text is well-formed UTF-8 with letters beyond ASCII (Check). A declaration is read by
  // expat itself, from the text's bytes: one it refuses (an encoding it does not take among them)
  // leaves the text to expat alone, which refuses it there.
  auto decide = [&](std::string_view text) {
    stage = Stage::Read;
    const auto wide = wideForm(text);
    if (wide && *wide == Form::Raw) {
      form = Form::Raw;
      return start();
    }
    if (wide) {
      form = *wide;
      return start();
    }
    std::optional<std::string> declared;
    const auto length = declarationLength(text);
    if (!length) {
      form = Form::Raw;  // a declaration that does not end where it may
      return start();
    }
    if (*length > 0) {
      auto declaration = XmlReader::readDeclaration(text.substr(0, *length));
      if (declaration.refusal) {
        form = Form::Raw;
        return start();
      }
      declared = std::move(declaration.encoding);
    }
    if (!declared || text::asciiEqualNoCase(*declared, "utf-8") || text::asciiEqualNoCase(*declared, "utf8")) {
      form = Form::Utf8;
    } else if (text::singleByteTable(*declared, table)) {
      // ISO-8859-1 expat reads itself, every other one through Python's table.
      declaredForm = text::asciiEqualNoCase(*declared, "iso-8859-1") ? Form::Latin1 : Form::SingleByte;
      stage = Stage::Check;
      return;
    } else {
      form = Form::Raw;
    }
    start();
  };
  auto take = [&](std::string_view part) -> bool {
    if (stage == Stage::Start) {
      std::string_view text = part;
      if (!head.empty() || !formKnown(part)) {
        head.append(part);
        if (!formKnown(head)) return true;
        text = head;
      }
      decide(text);
      part = text;
    }
    if (stage == Stage::Check) {
      check.feed(part);
      return check.valid();
    }
    const bool going = feed->feed(part);
    std::string().swap(head);
    return going;
  };
  if (!source.read(take, why)) {
    unreadable = true;
    return why;
  }
  if (stage == Stage::Start) {
    decide(head);
    if (stage == Stage::Check) check.feed(head);
    else feed->feed(head);
  }
  if (stage == Stage::Check) {
    form = check.utf8WithLetters() ? Form::Utf8 : declaredForm;
    stage = Stage::Read;
    start();
    if (!source.read([&](std::string_view part) { return feed->feed(part); }, why)) {
      unreadable = true;
      return why;
    }
  }
  auto refusal = feed->finish();
  if (owner && owner->failure_) std::rethrow_exception(owner->failure_);
  return refusal;
}

std::optional<std::string> readImportXml(const ImportSource& source, ImportHandler& handler, bool& unreadable,
                                         ImportReading reading) {
  // A text refused for sure (a download cut short) is read for its refusal alone, without
  // handing on what it holds; one taken after all (a file that grew meanwhile) is read again.
  if (source.refusedAtItsEnd()) {
    XmlReader::Unheard none;
    auto refusal = ImportReader::read(source, none, nullptr, unreadable, reading);
    if (refusal || unreadable) return refusal;
  }
  return ImportReader::read(source, handler, &handler, unreadable, reading);
}

}  // namespace e2

#undef KELVO_MENDER_SSE2
