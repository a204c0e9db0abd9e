#include "e2/base/xmlplainstream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "e2/base/xmlscan.hpp"
#include "e2/text/unicode.hpp"

namespace e2::xmlplain {
namespace {

using namespace xmlscan;

// What a construct cut at the end of the text held may read before it fails: a failure within
// this many bytes of that end may be a construct cut short, read again once more has come.
constexpr std::size_t kMargin = 16;
// Elements nested deeper, or with more attributes, are left to expat.
constexpr std::size_t kDepthMax = 1024;
constexpr std::size_t kAttributesMax = 64;

// The namespaces of the prefixes xml and xmlns, which no declaration binds.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// How a piece of the text read: to its end, cut short by the end of what is held, or with
// something in it the reader does not vouch for.
enum class Step { Read, More, NotPlain, Stopped };

std::string_view view(const Byte* from, const Byte* to) {
  return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
}

#if KELVO_XMLSCAN_SSE2
inline __m128i load16(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// How many bytes of [p, end) `flag` flags (its answer for the sixteen bytes at a place: 0xFF for
// each byte counted, else 0): four blocks of sixteen a turn, their flags added up in bytes of their
// own, at most four a turn, and those added up every 63 turns. p is left before the last bytes,
// fewer than 64, which the caller counts.
template <typename Flag>
std::uint64_t countFlagged(const Byte*& p, const Byte* end, Flag flag) {
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t n = 0;
  while (end - p >= 64) {
    const Byte* to = p + 64 * std::min<std::ptrdiff_t>(63, (end - p) / 64);
    __m128i counts = zero;
    for (; p < to; p += 64) {
      // Each flag is -1 as a byte: the counts are kept negated until they are added up.
      const __m128i turn = _mm_add_epi8(_mm_add_epi8(flag(p), flag(p + 16)), _mm_add_epi8(flag(p + 32), flag(p + 48)));
      counts = _mm_add_epi8(counts, turn);
    }
    const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, counts), zero);
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
  return n;
}
#endif

// The line ends in [p, end) of UTF-8, as expat counts them: a line feed, a carriage return, the
// two together (every line feed counted, and each carriage return with no line feed after it).
// The byte at `end` may be read. The line feeds are counted sixteen bytes at a time where there is
// SSE2, else eight; the carriage returns alone so too, where the text holds a carriage return at
// all (most hold none).
std::uint64_t lineEnds(const Byte* p, const Byte* end) {
  const Byte* const from = p;
  std::uint64_t n = 0;
#if KELVO_XMLSCAN_SSE2
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  n += countFlagged(p, end, [&lf](const Byte* q) { return _mm_cmpeq_epi8(load16(q), lf); });
#else
  for (; end - p >= 8; p += 8) n += static_cast<std::uint64_t>(std::popcount(equalBytes(load8(p), '\n')));
#endif
  for (; p < end; ++p) n += *p == '\n';
  p = from;
  if (!std::memchr(p, '\r', static_cast<std::size_t>(end - p))) return n;
#if KELVO_XMLSCAN_SSE2
  n += countFlagged(p, end, [&lf, &cr](const Byte* q) {
    return _mm_andnot_si128(_mm_cmpeq_epi8(load16(q + 1), lf), _mm_cmpeq_epi8(load16(q), cr));
  });
#else
  for (; end - p >= 8; p += 8) {
    n += static_cast<std::uint64_t>(std::popcount(equalBytes(load8(p), '\r') & ~equalBytes(load8(p + 1), '\n')));
  }
#endif
  for (; p < end; ++p) n += *p == '\r' && p[1] != '\n';
  return n;
}

// The characters in the UTF-8 [p, end): its bytes but those that go on a character (10xxxxxx),
// counted sixteen bytes at a time where there is SSE2, else eight.
std::uint64_t characters(const Byte* p, const Byte* end) {
  const auto bytes = static_cast<std::uint64_t>(end - p);
  std::uint64_t goOn = 0;
#if KELVO_XMLSCAN_SSE2
  // Its top two bits 10.
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0)), goesOn = _mm_set1_epi8(static_cast<char>(0x80));
  goOn += countFlagged(p, end, [&](const Byte* q) { return _mm_cmpeq_epi8(_mm_and_si128(load16(q), top), goesOn); });
#else
  // A byte that goes on a character has its top bit set and the next one clear.
  for (; end - p >= 8; p += 8) {
    const std::uint64_t w = load8(p);
    goOn += static_cast<std::uint64_t>(std::popcount(w & ~(w << 1) & kHighBits));
  }
#endif
  for (; p < end; ++p) goOn += (*p & 0xC0) == 0x80;
  return bytes - goOn;
}

// Where a reading that stood at `at` stands after the UTF-8 [p, end): each line end begins a
// line, each other character is a column. The last line end is found from the end back (a line
// feed, then a carriage return after it), so that a text on one line is read once, in blocks.
void advance(XmlReader::Place& at, const Byte* p, const Byte* end) {
  const Byte* line = p;
  if (const void* lf = ::memrchr(p, '\n', static_cast<std::size_t>(end - p))) line = static_cast<const Byte*>(lf) + 1;
  if (const void* cr = ::memrchr(line, '\r', static_cast<std::size_t>(end - line))) line = static_cast<const Byte*>(cr) + 1;
  if (line > p) {
    at.line += lineEnds(p, line);
    at.column = 0;
  }
  at.column += characters(line, end);
}

// A value in a start tag written back: quoted, its characters as they read.
void appendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (const char c : value) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  out += '"';
}

}  // namespace

struct StreamReader::State {
  State(XmlReader::Handler& h, std::size_t awaitBytes, Names n)
      : handler(h), awaitMin(awaitBytes), await(awaitBytes), names(n) {}

  XmlReader::Handler& handler;
  // What is awaited before reading on: at least awaitMin, and twice what is held of a construct
  // longer than that, so that no byte is read more than a few times.
  std::size_t awaitMin;
  std::size_t await;
  Names names;
  // The text held: [0, size) then kPadding bytes, the first a NUL. Everything before `safe`
  // was handed on; where [0, counted) ends in the text is countedAt.
  std::vector<Byte> buffer;
  std::size_t size = 0;
  std::size_t safe = 0;
  // Where each part that came ends in the buffer; where what follows the document element begins
  // in it (npos: not yet).
  std::vector<std::size_t> partEnds;
  std::size_t epilog = std::string::npos;
  std::size_t counted = 0;
  XmlReader::Place countedAt;
  enum class Stage { Prolog, Content, Epilog } stage = Stage::Prolog;
  Status status = Status::Reading;
  bool stopped = false;

  // During a reading: the end of the text held, and whether it is the end of the text.
  const Byte* end = nullptr;
  bool last = false;

  // What stands before the document element, as read; the elements whose attributes the
  // internal subset gives defaults or types (by their names as written).
  std::string prologText;
  std::vector<std::string> defaulted;

  // The open elements: their names as written (for their end tags) and, where a namespace makes
  // them other, as handed on, each ended by a NUL, in `openNames`; the namespace declarations in
  // scope outside each.
  struct Open {
    std::size_t written, writtenLength, name;
    std::size_t bindings;
  };
  std::vector<Open> open;
  std::string openNames;
  // The namespace declarations in scope, innermost last: a prefix ("" the default namespace)
  // and its namespace ("" for the default: none).
  struct Binding {
    std::string prefix, uri;
  };
  std::vector<Binding> bindings;
  // The document element once it ended, as an empty element with its declarations.
  std::string ended;

  // A start tag as read: its name, then each attribute's name and value, each ended by a NUL,
  // as written but for the values, as expat reads them; what it says of each attribute. Where
  // namespaces count, the names as expat hands them on are written again into `named`.
  struct Attribute {
    std::size_t name, value;  // in `tag`
    std::size_t colon;        // where the prefix ends in the name, 0: none
    bool declaration;         // xmlns, xmlns:prefix
  };
  std::string tag, named;
  std::vector<Attribute> tagAttributes;
  std::vector<std::size_t> namedAt;
  // What is handed on of them, as expat hands them: each name and value, then a null.
  std::array<const char*, 2 * kAttributesMax + 1> attributes{};
  // A text whose references or carriage returns are read.
  std::string text;

  // The line ends in [from, to) of the buffer that expat counts twice when it reads the text in
  // the parts it came in: after the document element, a carriage return among blanks that ends a
  // part, and the line feed that begins the next (expat takes the first for the end of a blank
  // that may be the text's last). [from, to) holds what follows the document element whole:
  // blanks, comments, instructions.
  std::uint64_t partLineEnds(std::size_t from, std::size_t to) const {
    std::uint64_t n = 0;
    if (epilog == std::string::npos) return n;
    const Byte* text = buffer.data();
    for (std::size_t i = std::max(from, epilog); i < to;) {
      if (is(text[i], kSpace)) {
        if (text[i] == '\r' && text[i + 1] == '\n' && std::binary_search(partEnds.begin(), partEnds.end(), i + 1)) ++n;
        ++i;
      } else {
        // A comment or an instruction, read before: to its end.
        const std::string_view close = text[i + 1] == '!' ? "-->" : "?>";
        const auto at = view(text + i, text + to).find(close);
        if (at == std::string_view::npos) break;
        i += at + close.size();
      }
    }
    return n;
  }

  Step fail(const Byte* p) const {
    return !last && p + kMargin >= end ? Step::More : Step::NotPlain;
  }

  // ---- Pieces of XML, each read from p and, read, left past it. On failure p is where the
  // reading stopped.

  // A character beyond ASCII at p, taken (p past it) where expat takes it in a name: `first`,
  // where it begins one.
  bool wideNameChar(const Byte*& p, bool first) const {
    const std::size_t n = utf8Char(p);
    if (n == 0) return false;
    char32_t c = p[0] & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3F);
    XmlReader::NameChar kind;
    if (names == Names::Latin1 && (c == 0xAA || c == 0xB5 || c == 0xBA)) kind = XmlReader::NameChar::Start;
    else kind = XmlReader::nameChar(c);
    if (kind == XmlReader::NameChar::None || (first && kind != XmlReader::NameChar::Start)) return false;
    p += n;
    return true;
  }

  // A name without a colon: letters, digits, ".", "-", "_" and what expat takes beyond ASCII,
  // not beginning with a digit, "." or "-".
  bool localName(const Byte*& p) const {
    if (is(*p, kNameStart)) ++p;
    else if (*p < 0x80 || !wideNameChar(p, true)) return false;
    for (;;) {
      p = nameEnd(p);
      if (*p < 0x80) return true;
      if (!wideNameChar(p, false)) return false;
    }
  }

  // A name as expat reads it with namespaces: a local name, or a prefix, ":" and a local name;
  // `colon` where its ":" is (0: none).
  bool qualifiedName(const Byte*& p, std::size_t& colon) const {
    const Byte* start = p;
    colon = 0;
    if (!localName(p)) return false;
    if (*p != ':') return true;
    colon = static_cast<std::size_t>(p - start);
    ++p;
    return localName(p) && *p != ':';
  }

  // The namespace a prefix is bound to where the reading is; nothing when none is.
  const std::string* namespaceOf(std::string_view prefix) const {
    for (auto b = bindings.rbegin(); b != bindings.rend(); ++b) {
      if (b->prefix == prefix) return &b->uri;
    }
    return nullptr;
  }

  // The name of an element, or (`attribute`) of an attribute, as expat hands it on, appended to
  // `named`: "uri}local" in a namespace, else as written. False for a prefix no declaration binds,
  // which expat refuses, and for xmlns, which it does not take for an element's.
  bool appendName(std::string_view name, std::size_t colon, bool attribute) {
    std::string_view uri;
    if (colon == 0) {
      const std::string* d = attribute || bindings.empty() ? nullptr : namespaceOf("");
      if (d) uri = *d;
    } else {
      const std::string_view prefix = name.substr(0, colon);
      name.remove_prefix(colon + 1);
      if (prefix == "xml") {
        uri = kXmlNamespace;
      } else {
        const std::string* bound = prefix == "xmlns" ? nullptr : namespaceOf(prefix);
        if (!bound) return false;
        uri = *bound;
      }
    }
    if (!uri.empty()) (named += uri) += '}';
    named += name;
    named.push_back('\0');
    return true;
  }

  // The namespace declarations of a start tag, bound. False for one expat refuses or reads
  // otherwise: a prefix xml or xmlns, a prefix undeclared, a reserved namespace, a namespace
  // with the "}" that ends one in the names it hands on.
  bool declare() {
    for (const Attribute& a : tagAttributes) {
      if (!a.declaration) continue;
      const std::string_view prefix = a.colon ? std::string_view(tag.c_str() + a.name + a.colon + 1) : std::string_view();
      const std::string_view uri(tag.c_str() + a.value);
      if (prefix == "xml" || prefix == "xmlns" || (!prefix.empty() && uri.empty()) || uri == kXmlNamespace ||
          uri == kXmlnsNamespace || uri.find('}') != std::string_view::npos) {
        return false;
      }
      bindings.push_back({std::string(prefix), std::string(uri)});
    }
    return true;
  }

  // A quoted literal of a document type declaration: any characters but the quote, or, public,
  // those a public identifier has.
  bool literal(const Byte*& p, bool pub) const {
    const Byte quote = *p;
    if (quote != '"' && quote != '\'') return false;
    ++p;
    if (!pub) {
      if (!chars(p, quote)) return false;
      ++p;
      return true;
    }
    static constexpr std::string_view kPublic = " \r\n-'()+,./:=?;!*#@$_%";
    for (;; ++p) {
      const Byte b = *p;
      if (b == quote) {
        ++p;
        return true;
      }
      const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
      if (!alnum && (b == 0 || kPublic.find(static_cast<char>(b)) == std::string_view::npos)) return false;
    }
  }

  // An internal subset, after its "[", to its "]": skimmed for where it ends (comments,
  // instructions, declarations to their ">" outside their quotes, parameter entities' references),
  // what it declares read by expat.
  static bool internalSubset(const Byte*& p) {
    for (;;) {
      p = skipBlanks(p);
      if (*p == ']') {
        ++p;
        return true;
      }
      if (at(p, "<!--")) {
        if (!comment(p)) return false;
      } else if (at(p, "<?")) {
        if (!instruction(p)) return false;
      } else if (at(p, "<!")) {
        for (p += 2; *p != '>'; ++p) {
          if (*p == '"' || *p == '\'') {
            const Byte quote = *p;
            for (++p; *p != quote; ++p) {
              if (*p == 0) return false;
            }
          } else if (*p == 0 || *p == '<') {
            return false;
          }
        }
        ++p;
      } else if (*p == '%') {
        ++p;
        if (!is(*p, kNameStart)) return false;
        p = nameEnd(p + 1);
        if (*p != ';') return false;
        ++p;
      } else {
        return false;
      }
    }
  }

  // "<!DOCTYPE name", a system or public identifier, an internal subset (`subset`), ">".
  bool doctype(const Byte*& p, bool& subset) const {
    p += 9;
    if (!is(*p, kSpace)) return false;
    p = skipBlanks(p);
    if (!is(*p, kNameStart)) return false;
    p = nameEnd(p + 1);
    if (*p == ':' || *p >= 0x80) return false;
    bool space = is(*p, kSpace);
    p = skipBlanks(p);
    if (space && (at(p, "SYSTEM") || at(p, "PUBLIC"))) {
      const bool pub = *p == 'P';
      p += 6;
      if (!is(*p, kSpace)) return false;
      p = skipBlanks(p);
      if (pub) {
        if (!literal(p, true) || !is(*p, kSpace)) return false;
        p = skipBlanks(p);
      }
      if (!literal(p, false)) return false;
      p = skipBlanks(p);
    }
    subset = *p == '[';
    if (subset) {
      ++p;
      if (!internalSubset(p)) return false;
      p = skipBlanks(p);
    }
    if (*p != '>') return false;
    ++p;
    return true;
  }

  // The rest of an attribute value quoted by `quote`, from p on, appended to `tag` as expat
  // gives it: references read, tabs and line ends (a carriage return and line feed as one) made
  // spaces.
  bool value(const Byte*& p, Byte quote) {
    for (;;) {
      const Byte* run = p;
      p = valueStop(p, quote);
      tag.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      const Byte b = *p;
      if (b == quote) {
        ++p;
        return true;
      }
      if (b == '\t' || b == '\n' || b == '\r') {
        tag.push_back(' ');
        p += b == '\r' && p[1] == '\n' ? 2 : 1;
      } else if (b == '&') {
        std::uint32_t c;
        if (!reference(p, c)) return false;
        text::appendUtf8(tag, c);
      } else if (b >= 0x80) {
        const std::size_t n = utf8Char(p);
        if (n == 0) return false;
        tag.append(reinterpret_cast<const char*>(p), n);
        p += n;
      } else {
        return false;  // "<", a control character, the NUL after the text
      }
    }
  }

  // The start tag of an element as the prefix of a resumed reading writes it: its name as
  // written, its namespace declarations ([from, to) of bindings), then `close`.
  std::string startTagOf(std::string_view name, std::size_t from, std::size_t to, std::string_view close) const {
    std::string out = "<";
    out += name;
    for (std::size_t i = from; i < to; ++i) {
      out += bindings[i].prefix.empty() ? " xmlns=" : " xmlns:" + bindings[i].prefix + "=";
      appendQuoted(out, bindings[i].uri);
    }
    return out += close;
  }

  // A start tag, at "<", handed on (with the end of an empty element).
  Step startTag(const Byte*& p) {
    const Byte* name = ++p;
    std::size_t colon = 0;
    if (!qualifiedName(p, colon)) return fail(p);
    const std::string_view elementName = view(name, p);
    tag.assign(elementName).push_back('\0');
    tagAttributes.clear();
    bool empty = false, declares = false, prefixed = colon != 0;
    for (;;) {
      const bool space = is(*p, kSpace);
      p = skipBlanks(p);
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (p[1] != '>') return fail(p + 1);
        p += 2;
        empty = true;
        break;
      }
      if (!space) return fail(p);
      const Byte* attribute = p;
      std::size_t attributeColon = 0;
      if (!qualifiedName(p, attributeColon)) return fail(p);
      const std::string_view attributeName = view(attribute, p);
      if (tagAttributes.size() == kAttributesMax) return fail(p);
      for (const Attribute& a : tagAttributes) {
        if (attributeName == tag.c_str() + a.name) return fail(p);
      }
      const bool declaration = attributeName == "xmlns" || (attributeColon == 5 && attributeName.starts_with("xmlns"));
      declares = declares || declaration;
      prefixed = prefixed || (attributeColon != 0 && !declaration);
      const std::size_t at = tag.size();
      tag.append(attributeName).push_back('\0');
      p = skipBlanks(p);
      if (*p != '=') return fail(p);
      p = skipBlanks(p + 1);
      const Byte quote = *p;
      if (quote != '"' && quote != '\'') return fail(p);
      ++p;
      tagAttributes.push_back({at, tag.size(), attributeColon, declaration});
      if (!value(p, quote)) return fail(p);
      tag.push_back('\0');
    }
    if (!empty && open.size() == kDepthMax) return fail(p);
    if (!defaulted.empty() && std::find(defaulted.begin(), defaulted.end(), elementName) != defaulted.end()) {
      return fail(p);
    }
    // Its names as expat hands them on, in the namespaces its declarations and its elements'
    // bind: the declarations bound first, as they count for the element itself.
    const std::size_t outer = bindings.size();
    const char* handed = tag.c_str();
    if (declares || prefixed || outer != 0) {
      const auto unbind = [&] {
        bindings.resize(outer);
        return fail(p);
      };
      if (declares && !declare()) return unbind();
      named.clear();
      std::vector<std::size_t>& at = namedAt;
      at.clear();
      if (!appendName(elementName, colon, false)) return unbind();
      for (const Attribute& a : tagAttributes) {
        if (a.declaration) continue;
        at.push_back(named.size());
        if (!appendName(tag.c_str() + a.name, a.colon, true)) return unbind();
        at.push_back(named.size());
        named.append(tag.c_str() + a.value).push_back('\0');
      }
      // Two prefixes bound to one namespace make one name of two: expat refuses it.
      for (std::size_t i = 0; i < at.size(); i += 2) {
        for (std::size_t j = i + 2; j < at.size(); j += 2) {
          if (std::strcmp(named.c_str() + at[i], named.c_str() + at[j]) == 0) return unbind();
        }
      }
      handed = named.c_str();
      for (std::size_t i = 0; i < at.size(); ++i) attributes[i] = handed + at[i];
      attributes[at.size()] = nullptr;
    } else {
      for (std::size_t i = 0; i < tagAttributes.size(); ++i) {
        attributes[2 * i] = handed + tagAttributes[i].name;
        attributes[2 * i + 1] = handed + tagAttributes[i].value;
      }
      attributes[2 * tagAttributes.size()] = nullptr;
    }
    handler.startElement(handed, attributes.data());
    if (stopped) return Step::Stopped;
    if (empty) {
      handler.endElement(handed);
      if (open.empty()) ended = startTagOf(elementName, outer, bindings.size(), "/>");
      bindings.resize(outer);
      if (stopped) return Step::Stopped;
    } else {
      const std::size_t at = openNames.size();
      openNames.append(elementName).push_back('\0');
      std::size_t name = at;
      if (handed != tag.c_str()) {
        name = openNames.size();
        openNames.append(handed).push_back('\0');
      }
      open.push_back({at, elementName.size(), name, outer});
    }
    return Step::Read;
  }

  // An end tag, at "</", of the element open, handed on.
  Step endTag(const Byte*& p) {
    p += 2;
    const Open& element = open.back();
    const char* name = openNames.c_str() + element.written;
    const std::size_t n = element.writtenLength;
    if (static_cast<std::size_t>(end - p) < n) return fail(end);  // cut within the name
    if (std::memcmp(p, name, n) != 0) return fail(p);
    p += n;
    if (is(*p, kName) || *p == ':' || *p >= 0x80) return fail(p);
    p = skipBlanks(p);
    if (*p != '>') return fail(p);
    ++p;
    handler.endElement(openNames.c_str() + element.name);
    if (stopped) return Step::Stopped;
    if (open.size() == 1) ended = startTagOf(std::string_view(name, n), element.bindings, bindings.size(), "/>");
    bindings.resize(element.bindings);
    openNames.resize(element.written);
    open.pop_back();
    return Step::Read;
  }

  // Character data, handed on with its line ends made line feeds and, with `references`, its
  // references read.
  Step characters(const Byte* from, const Byte* to, bool references) {
    const auto n = static_cast<std::size_t>(to - from);
    if (n == 0) return Step::Read;
    const char* data = reinterpret_cast<const char*>(from);
    if (!references && !std::memchr(data, '\r', n)) {
      handler.characters(data, n);
    } else {
      text.clear();
      for (const Byte* p = from; p < to;) {
        if (*p == '&' && references) {
          std::uint32_t c = 0;
          reference(p, c);  // read before
          text::appendUtf8(text, c);
        } else if (*p == '\r') {
          text.push_back('\n');
          p += p[1] == '\n' ? 2 : 1;
        } else {
          text.push_back(static_cast<char>(*p++));
        }
      }
      handler.characters(text.data(), text.size());
    }
    return stopped ? Step::Stopped : Step::Read;
  }

  // Character data up to the next "<", handed on.
  Step content(const Byte*& p) {
    const Byte* from = p;
    bool references = false;
    for (;;) {
      bool raw, blank;
      p = textStop(p, raw, blank);
      const Byte b = *p;
      if (b == '<') break;
      if (b == '&') {
        std::uint32_t c;
        if (!reference(p, c)) return fail(p);
        references = true;
      } else if (b == ']') {
        if (p[1] == ']' && p[2] == '>') return fail(p);
        ++p;
      } else if (b >= 0x80) {
        const std::size_t n = utf8Char(p);
        if (n == 0) return fail(p);
        p += n;
      } else {
        return fail(p);  // a control character, the NUL after the text
      }
    }
    return characters(from, p, references);
  }

  // What stands before the document element, and its start tag. A document type declaration's
  // internal subset is read by expat, as the rest of the prolog: one that declares an entity is
  // not vouched for (what entities expand to counts against the text as a whole).
  Step prolog(const Byte*& p) {
    // The text is read as UTF-8 whatever encoding it declares.
    if (!xmlscan::prolog(p, true)) return fail(p);
    if (at(p, "<!DOCTYPE")) {
      bool subset = false;
      if (!doctype(p, subset) || !misc(p)) return fail(p);
      if (subset) {
        const Byte* start = buffer.data();
        // expat's reader of UTF-8 takes what the subset names as UTF-8 names.
        if (names == Names::Latin1 && std::any_of(start, p, [](Byte b) { return b >= 0x80; })) return fail(p);
        const auto read = XmlReader::readProlog(view(start, p));
        if (!read || read->entities) return fail(p);
        defaulted = read->defaultedElements;
      }
    }
    if (*p != '<') return fail(p);
    prologText.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(p - buffer.data()));
    return startTag(p);
  }

  // Reads on from `safe`, up to `end`.
  Step readOn() {
    const Byte* p = buffer.data() + safe;
    auto mark = [&] { safe = static_cast<std::size_t>(p - buffer.data()); };
    Step step = Step::Read;
    if (stage == Stage::Prolog) {
      if ((step = prolog(p)) != Step::Read) return step;
      mark();
      stage = open.empty() ? Stage::Epilog : Stage::Content;
    }
    while (stage == Stage::Content) {
      if ((step = content(p)) != Step::Read) return step;
      mark();
      // At "<".
      if (p[1] == '/') {
        step = endTag(p);
        if (step == Step::Read && open.empty()) stage = Stage::Epilog;
      } else if (p[1] == '!') {
        if (at(p, "<!--")) {
          step = comment(p) ? Step::Read : fail(p);
        } else if (at(p, "<![CDATA[")) {
          const Byte* from = p + 9;
          step = cdata(p) ? characters(from, p - 3, false) : fail(p);
        } else {
          step = fail(p);
        }
      } else if (p[1] == '?') {
        step = instruction(p) ? Step::Read : fail(p);
      } else {
        step = startTag(p);
      }
      if (step != Step::Read) return step;
      mark();
    }
    if (epilog == std::string::npos) epilog = static_cast<std::size_t>(p - buffer.data());
    if (!misc(p)) return fail(p);
    mark();
    // Anything but blanks, comments and instructions after the document element is not plain.
    if (p < end) return fail(p);
    return last ? Step::Read : Step::More;
  }
};

StreamReader::StreamReader(XmlReader::Handler& handler, std::size_t awaitBytes, Names names)
    : state_(std::make_unique<State>(handler, awaitBytes, names)) {}

StreamReader::~StreamReader() = default;

StreamReader::Status StreamReader::status() const { return state_->status; }

void StreamReader::stop() { state_->stopped = true; }

StreamReader::Resume StreamReader::resume() const {
  const State& s = *state_;
  Resume r;
  const Byte* text = s.buffer.data();
  std::size_t from = s.safe;
  for (const std::size_t end : s.partEnds) {
    if (end <= from) continue;
    r.rest.push_back(view(text + from, text + end));
    from = end;
  }
  r.restAt = s.countedAt;
  advance(r.restAt, text + s.counted, text + s.safe);
  r.restAt.line += s.partLineEnds(s.counted, s.safe);
  if (s.stage == State::Stage::Prolog) return r;  // nothing handed on: from the text's start
  r.prefix = s.prologText;
  if (s.stage == State::Stage::Content) {
    for (std::size_t i = 0; i < s.open.size(); ++i) {
      const auto& element = s.open[i];
      const std::size_t to = i + 1 < s.open.size() ? s.open[i + 1].bindings : s.bindings.size();
      r.prefix += s.startTagOf(std::string_view(s.openNames.c_str() + element.written, element.writtenLength),
                               element.bindings, to, ">");
    }
    r.prefixEvents = s.open.size();
  } else {
    r.prefix += s.ended;
    r.prefixEvents = 2;
  }
  const auto* prefix = reinterpret_cast<const Byte*>(r.prefix.data());
  advance(r.prefixEnd, prefix, prefix + r.prefix.size());
  return r;
}

StreamReader::Status StreamReader::read(std::string_view part, bool last) {
  State& s = *state_;
  if (s.status != Status::Reading) return s.status;
  if (s.stopped) return s.status = Status::Stopped;
  if (s.buffer.size() < s.size + part.size() + kPadding) {
    s.buffer.resize(std::max(s.size + part.size() + kPadding, s.buffer.size() * 3 / 2));
  }
  if (!part.empty()) {
    std::memcpy(s.buffer.data() + s.size, part.data(), part.size());
    s.size += part.size();
    s.partEnds.push_back(s.size);
  }
  if (!last && s.size - s.safe < s.await) return Status::Reading;
  std::memset(s.buffer.data() + s.size, 0, kPadding);
  s.end = s.buffer.data() + s.size;
  s.last = last;
  switch (s.readOn()) {
    case Step::Read:
      return s.status = Status::Done;
    case Step::Stopped:
      return s.status = Status::Stopped;
    case Step::NotPlain:
      return s.status = Status::NotPlain;
    case Step::More:
      break;
  }
  if (last) return s.status = Status::NotPlain;
  // What was handed on makes room, its places counted; twice what is left is awaited before the
  // next reading.
  advance(s.countedAt, s.buffer.data() + s.counted, s.buffer.data() + s.safe);
  s.countedAt.line += s.partLineEnds(s.counted, s.safe);
  if (s.epilog != std::string::npos) s.epilog = 0;
  const std::size_t left = s.size - s.safe;
  std::memmove(s.buffer.data(), s.buffer.data() + s.safe, left);
  std::erase_if(s.partEnds, [&](std::size_t end) { return end <= s.safe; });
  for (auto& end : s.partEnds) end -= s.safe;
  s.safe = s.counted = 0;
  s.size = left;
  s.await = std::max(s.awaitMin, 2 * left);
  return Status::Reading;
}

}  // namespace e2::xmlplain
