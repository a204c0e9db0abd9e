#include "e2/base/xmlplain.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "e2/base/xmlscan.hpp"

namespace e2::xmlplain {
namespace {

using namespace xmlscan;

// What a reference stands for, to the joining of texts.
enum class Reference { Blank, Other };

// The run of character data being read between two tags: whether it has a byte other than a
// blank, blanks, a character other than a blank once references are read, a CDATA section.
struct Run {
  bool raw = false, blanks = false, expanded = false, cdata = false;
};

class Scanner {
 public:
  Scanner(char* text, std::size_t size, XmlFrom from, Outline* outline, bool keepBlank, std::size_t maxDepth,
          std::size_t maxNodes)
      : begin_(reinterpret_cast<Byte*>(text)),
        p_(begin_),
        end_(begin_ + size),
        piece_(begin_),
        from_(from),
        outline_(outline),
        keepBlank_(keepBlank),
        maxDepth_(maxDepth),
        maxNodes_(maxNodes) {}

  Scan run() {
    Scan out;
    // What may follow the document element: blanks, comments, processing instructions.
    if (!prolog() || !content() || !misc() || p_ != end_) return out;
    out.plain = true;
    out.join = join_;
    out.references = references_;
    out.carriageReturns = std::memchr(begin_, '\r', static_cast<std::size_t>(end_ - begin_)) != nullptr;
    out.valueBreaks = valueBreaks_;
    return out;
  }

 private:
  // ---- Moving comments and instructions out of the way.

  // Markup ends at p_: the text read from here on starts a piece of its own.
  void markupEnds() { piece_ = begin_ + (p_ - begin_); }

  // A comment or an instruction read, from `from` to p_, within the element: moved before the
  // text read since the last markup, so that the character data on either side of it is one
  // text to pugixml too, as it is to ElementTree (the text moves, the tags stay where they are).
  // Unless a carriage return before it would meet a line feed after it (one line end to pugixml,
  // two to expat, which reads each where it stands), or the text before it is long (so that no
  // text moves more than a few times its length): then it stays, and pugixml's texts are joined.
  void moveAside(const Byte* from) {
    const auto text = static_cast<std::size_t>(from - piece_);
    const auto markup = static_cast<std::size_t>(p_ - from);
    if ((from[-1] == '\r' && *p_ == '\n') || text > kMovedTextMax) {
      join_ = true;
      markupEnds();
      return;
    }
    Byte* const after = begin_ + (p_ - begin_);
    if (text != 0 && markup <= kBlock && end_ + kPadding - p_ >= static_cast<std::ptrdiff_t>(kBlock)) {
      // Both short, as most are: each moved as a whole block, without a call, and the bytes after
      // the markup that the blocks reach put back (all three read before anything is written).
      Byte held[kBlock], moved[kBlock], kept[kBlock];
      std::memcpy(held, piece_, kBlock);
      std::memcpy(moved, from, kBlock);
      std::memcpy(kept, after, kBlock);
      std::memcpy(piece_, moved, kBlock);
      std::memcpy(piece_ + markup, held, kBlock);
      std::memcpy(after, kept, kBlock);
    } else if (text != 0) {
      Byte held[kMovedTextMax];
      std::memcpy(held, piece_, text);
      std::memmove(piece_, from, markup);
      std::memcpy(piece_ + markup, held, text);
    }
    piece_ += markup;
  }

  // ---- Outside the document element.

  // What stands before the document element, up to its "<". A str is read as UTF-8 whatever
  // encoding it declares.
  bool prolog() { return xmlscan::prolog(p_, from_ == XmlFrom::PythonStr) && *p_ == '<'; }

  // Blanks, comments and processing instructions, after the document element.
  bool misc() { return xmlscan::misc(p_); }

  // ---- Pieces of XML.

  bool comment() { return xmlscan::comment(p_); }
  bool instruction() { return xmlscan::instruction(p_); }
  bool cdata() { return xmlscan::cdata(p_); }

  // A reference, at "&": one of the five entities, or a character XML has by its number.
  bool reference(Reference& kind) {
    references_ = true;
    std::uint32_t value = 0;
    if (!xmlscan::reference(p_, value)) [[unlikely]] return false;
    kind = value == ' ' || value == '\t' || value == '\n' || value == '\r' ? Reference::Blank : Reference::Other;
    return true;
  }

  // ---- Within the document element.

  // Character data up to the next "<" (or the end): what ElementTree and pugixml make of it is
  // counted into the current run.
  bool text(Run& run) {
    for (;;) {
      bool raw = false, blank = false;
      p_ = textStop(p_, raw, blank);
      run.raw = run.raw || raw;
      run.expanded = run.expanded || raw;
      run.blanks = run.blanks || blank;
      const Byte b = *p_;
      if (b == '<') return true;
      if (b == '&') {
        Reference kind = Reference::Other;
        if (!reference(kind)) [[unlikely]] return false;
        run.raw = true;
        run.expanded = run.expanded || kind == Reference::Other;
      } else if (b == ']') {
        if (p_[1] == ']' && p_[2] == '>') [[unlikely]] return false;
        ++p_;
        run.raw = run.expanded = true;
      } else if (b >= 0x80) {
        const std::size_t n = utf8Char(p_);
        if (n == 0) [[unlikely]] return false;
        p_ += n;
        run.raw = run.expanded = true;
      } else {
        return false;  // a control character, or the end of the text within the element
      }
    }
  }

  // The run of character data between two tags ends. pugixml keeps it when it has a byte other
  // than a blank (or always, with blanks kept), ElementTree when it has a character other than a
  // blank once its references are read: they must agree, and a CDATA section in it be joined.
  void endRun(Run& run) {
    const bool any = run.raw || run.blanks;
    const bool pugixml = keepBlank_ ? any : run.raw;
    const bool elementTree = keepBlank_ ? any : run.expanded;
    if (run.cdata || pugixml != elementTree) join_ = true;
    run = Run{};
  }

  // The rest of an attribute value quoted by `quote`, from p_ on (after its quote), past its
  // closing quote.
  bool value(Byte quote) {
    for (;;) {
      p_ = valueStop(p_, quote);
      const Byte b = *p_;
      if (b == quote) {
        ++p_;
        return true;
      }
      if (is(b, kValue)) {  // a tab or a line end
        valueBreaks_ = valueBreaks_ || b < 0x20;
        ++p_;
      } else if (b == '&') {
        Reference kind = Reference::Other;
        if (!reference(kind)) [[unlikely]] return false;
      } else if (b >= 0x80) {
        const std::size_t n = utf8Char(p_);
        if (n == 0) [[unlikely]] return false;
        p_ += n;
      } else {
        return false;  // "<", a control character, the end of the text
      }
    }
  }

  // A start tag, at "<": its attributes, each once. False when not plain; `empty` for "/>".
  // Read through a local pointer, p_ set where it ends.
  bool startTag(bool& empty) {
    const Byte* p = p_ + 1;
    const Byte* tag = p;
    if (!is(*p, kNameStart)) [[unlikely]] return false;
    p = nameEnd(p + 1);
    // A colon or a character beyond ASCII goes on with the name: not plain.
    if (*p == ':' || *p >= 0x80) [[unlikely]] return false;
    open_.push_back({tag, static_cast<std::size_t>(p - tag)});
    if (open_.size() > maxDepth_ || ++nodes_ > maxNodes_) [[unlikely]] return false;
    std::size_t attributes = 0;
    std::uint64_t seen = 0;
    // An attribute's name, plain: not xmlns, each name once; an element with many attributes is
    // left to expat, which hashes them. A name is compared with the others only when one of them
    // has its bit in `seen`, of its first and last letters and its length.
    const auto named = [&](const Byte* attribute, std::size_t length) {
      if (length == 5 && std::memcmp(attribute, "xmlns", 5) == 0) [[unlikely]] return false;
      if (attributes == kAttributesCompared || ++nodes_ > maxNodes_) [[unlikely]] return false;
      const std::uint64_t bit = std::uint64_t{1} << ((attribute[0] * 7u + attribute[length - 1] * 3u + length) & 63);
      if (seen & bit) {
        for (std::size_t i = 0; i < attributes; ++i) {
          const auto& other = attributes_[i];
          if (other.second == length && std::memcmp(other.first, attribute, length) == 0) [[unlikely]] return false;
        }
      }
      seen |= bit;
      attributes_[attributes++] = {attribute, length};
      return true;
    };
    for (;;) {
      // Blanks, then the tag's end, or an attribute after at least one blank.
      const bool space = is(*p, kSpace);
      while (is(*p, kSpace)) ++p;
      if (*p == '>') {
        p_ = p + 1;
        empty = false;
        return true;
      }
      if (*p == '/') {
        if (p[1] != '>') [[unlikely]] return false;
        p_ = p + 2;
        empty = true;
        return true;
      }
      if (!space || !is(*p, kNameStart)) [[unlikely]] return false;
      const Byte* attribute = p;
      std::size_t length = 0;
      if (const std::size_t read = shortAttribute(p, length)) {
        if (!named(attribute, length)) [[unlikely]] return false;
        p += read;
        continue;
      }
      p = nameEnd(p + 1);
      if (*p == ':' || *p >= 0x80) [[unlikely]] return false;
      length = static_cast<std::size_t>(p - attribute);
      if (!named(attribute, length)) [[unlikely]] return false;
      while (is(*p, kSpace)) ++p;
      if (*p != '=') [[unlikely]] return false;
      ++p;
      while (is(*p, kSpace)) ++p;
      const Byte quote = *p;
      if (quote != '"' && quote != '\'') [[unlikely]] return false;
      p = valueStop(p + 1, quote);
      if (*p == quote) {
        ++p;
      } else {
        p_ = p;
        if (!value(quote)) [[unlikely]] return false;
        p = p_;
      }
    }
  }

  // The most common attribute, name="value" with its name and value plain ASCII (no reference,
  // no tab or line end) in the 32 bytes at p (after its name's first letter, which the caller
  // has checked), read from those bytes at once: how many bytes it takes, past its closing
  // quote, and its name's `length`; 0 when it is another one, for the general reading.
  std::size_t shortAttribute(const Byte* p, std::size_t& length) const {
#if KELVO_XMLSCAN_SSE2
    if (end_ - p < 32) return 0;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // Bytes that end a name, in the first sixteen (signed comparisons: a byte beyond ASCII is
    // below every bound).
    const __m128i lower = _mm_or_si128(low, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(low, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(low, _mm_set1_epi8('9' + 1)));
    const __m128i mark = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(low, _mm_set1_epi8('.')),
                                                   _mm_cmpeq_epi8(low, _mm_set1_epi8('-'))),
                                      _mm_cmpeq_epi8(low, _mm_set1_epi8('_')));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), mark);
    const unsigned ends = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFF;
    if (ends == 0) return 0;
    const unsigned n = static_cast<unsigned>(__builtin_ctz(ends));
    // "=", '"', and the bytes a value quoted so does not take as they stand: the quote, "<",
    // "&", control characters (tab and line ends among them), bytes beyond ASCII.
    const auto bits = [](__m128i a, __m128i b) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16;
    };
    const __m128i eq = _mm_set1_epi8('='), dq = _mm_set1_epi8('"'), lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&'), space = _mm_set1_epi8(' ');
    const std::uint32_t equals = bits(_mm_cmpeq_epi8(low, eq), _mm_cmpeq_epi8(high, eq));
    const std::uint32_t quotes = bits(_mm_cmpeq_epi8(low, dq), _mm_cmpeq_epi8(high, dq));
    const auto others = [&](__m128i v) {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)), _mm_cmplt_epi8(v, space));
    };
    const std::uint32_t stops = quotes | bits(others(low), others(high));
    if (((equals >> n) & (quotes >> (n + 1)) & 1u) == 0) return 0;
    const std::uint32_t value = stops >> (n + 2);
    if (value == 0) return 0;
    const unsigned end = n + 2 + static_cast<unsigned>(__builtin_ctz(value));
    if (((quotes >> end) & 1u) == 0) return 0;
    length = n;
    return end + 1;
#else
    (void)p;
    (void)length;
    return 0;
#endif
  }

  // An end tag, at "</": the name of the element open.
  bool endTag() {
    p_ += 2;
    const Open& open = open_.back();
    // Its name, and nothing of a name after it: being a plain name, it is one here too.
    const Byte* name = open.at;
    const std::size_t n = open.length;
    if (static_cast<std::size_t>(end_ - p_) < n || !sameBytes(p_, name, n) || is(p_[n], kName) || p_[n] == ':' ||
        p_[n] >= 0x80) [[unlikely]] {
      return false;
    }
    p_ = xmlscan::skipBlanks(p_ + n);
    if (*p_ != '>') [[unlikely]] return false;
    ++p_;
    open_.pop_back();
    return true;
  }

  // The document element, at its "<", and everything in it.
  bool content() {
    bool empty = false;
    if (!startTag(empty)) [[unlikely]] return false;
    if (outline_) outline_->root = {offset(open_[0].at), open_[0].length};
    if (empty) return true;
    markupEnds();
    Run run;
    for (;;) {
      if (!text(run)) [[unlikely]] return false;
      // At "<".
      if (p_[1] == '/') {
        endRun(run);
        if (!endTag()) [[unlikely]] return false;
        if (open_.size() == 1 && outline_) outline_->children.back().second = offset(p_);
        if (open_.empty()) return true;
        markupEnds();
      } else if (p_[1] == '!' && xmlscan::at(p_, "<!--")) {
        const Byte* start = p_;
        if (!comment()) [[unlikely]] return false;
        moveAside(start);
      } else if (p_[1] == '?') {
        const Byte* start = p_;
        if (!instruction()) [[unlikely]] return false;
        moveAside(start);
      } else if (p_[1] == '!' && xmlscan::at(p_, "<![CDATA[")) {
        run.cdata = true;
        if (!cdata()) [[unlikely]] return false;
        markupEnds();
      } else {
        endRun(run);
        const Byte* start = p_;
        if (!startTag(empty)) [[unlikely]] return false;
        if (open_.size() == 2 && outline_) outline_->children.push_back({offset(start), empty ? offset(p_) : 0});
        if (empty) open_.pop_back();
        markupEnds();
      }
    }
  }

  // More attributes than this in one element are left to expat.
  static constexpr std::size_t kAttributesCompared = 64;

  // An element open: where its name is in the text.
  struct Open {
    const Byte* at;
    std::size_t length;
  };

  // The longest text moveAside moves after a comment or an instruction, and the block it moves
  // a short text and a short markup by.
  static constexpr std::size_t kMovedTextMax = 64;
  static constexpr std::size_t kBlock = 64;

  std::size_t offset(const Byte* at) const { return static_cast<std::size_t>(at - begin_); }

  Byte* begin_;
  const Byte* p_;
  const Byte* end_;
  // Where the text read since the last markup (or comment moved aside) starts.
  Byte* piece_;

  XmlFrom from_;
  Outline* outline_ = nullptr;
  bool keepBlank_;
  std::size_t maxDepth_, maxNodes_;
  std::size_t nodes_ = 0;
  std::vector<Open> open_;
  std::array<std::pair<const Byte*, std::size_t>, kAttributesCompared> attributes_;
  bool join_ = false;
  bool references_ = false, valueBreaks_ = false;
};

}  // namespace

Scan scan(char* text, std::size_t size, XmlFrom from, bool keepBlank, std::size_t maxDepth, std::size_t maxNodes,
          Outline* outline) {
  return Scanner(text, size, from, outline, keepBlank, maxDepth, maxNodes).run();
}

}  // namespace e2::xmlplain
