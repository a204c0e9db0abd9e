#include "e2/base/xmlplainstream.hpp"

#include <algorithm>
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

// How a piece of the text read: to its end, cut short by the end of what is held, or with
// something in it the reader does not vouch for.
enum class Step { Read, More, NotPlain, Stopped };

}  // namespace

struct StreamReader::State {
  State(XmlReader::Handler& h, std::size_t awaitBytes) : handler(h), awaitMin(awaitBytes), await(awaitBytes) {}

  XmlReader::Handler& handler;
  // What is awaited before reading on: at least awaitMin, and twice what is held of a construct
  // longer than that, so that no byte is read more than a few times.
  std::size_t awaitMin;
  std::size_t await;
  // The text held: [0, size) then kPadding bytes, the first a NUL. Everything before `safe`
  // was handed on.
  std::vector<Byte> buffer;
  std::size_t size = 0;
  std::size_t safe = 0;
  HandedOn handedOn;
  enum class Stage { Prolog, Content, Epilog } stage = Stage::Prolog;
  Status status = Status::Reading;
  bool stopped = false;

  // During a reading: the end of the text held, and whether it is the end of the text.
  const Byte* end = nullptr;
  bool last = false;

  // The open elements' names, each ended by a NUL, and where each begins.
  std::string names;
  std::vector<std::size_t> nameAt;
  // A start tag's name and attributes, each ended by a NUL, and expat's array of them.
  std::string tag;
  std::vector<std::size_t> attributeAt;
  std::vector<const char*> attributes;
  // A text whose references or carriage returns are read.
  std::string text;

  Step fail(const Byte* p) const {
    return !last && p + kMargin >= end ? Step::More : Step::NotPlain;
  }

  // ---- Pieces of XML, each read from p and, read, left past it. On failure p is where the
  // reading stopped.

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

  // "<!DOCTYPE name", a system or public identifier, ">": no internal subset.
  bool doctype(const Byte*& p) const {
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

  // A start tag, at "<", handed on (with the end of an empty element).
  Step startTag(const Byte*& p) {
    const Byte* name = ++p;
    if (!is(*p, kNameStart)) return fail(p);
    p = nameEnd(p + 1);
    if (*p == ':' || *p >= 0x80) return fail(p);
    tag.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(p - name));
    tag.push_back('\0');
    attributeAt.clear();
    bool empty = false;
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
      if (!space || !is(*p, kNameStart)) return fail(p);
      const Byte* attribute = p;
      p = nameEnd(p + 1);
      if (*p == ':' || *p >= 0x80) return fail(p);
      const auto length = static_cast<std::size_t>(p - attribute);
      const std::string_view written(reinterpret_cast<const char*>(attribute), length);
      if (written == "xmlns" || attributeAt.size() == 2 * kAttributesMax) return fail(p);
      for (std::size_t i = 0; i < attributeAt.size(); i += 2) {
        if (written == tag.c_str() + attributeAt[i]) return fail(p);
      }
      attributeAt.push_back(tag.size());
      tag.append(written).push_back('\0');
      p = skipBlanks(p);
      if (*p != '=') return fail(p);
      p = skipBlanks(p + 1);
      const Byte quote = *p;
      if (quote != '"' && quote != '\'') return fail(p);
      attributeAt.push_back(tag.size());
      ++p;
      if (!value(p, quote)) return fail(p);
      tag.push_back('\0');
    }
    if (!empty && nameAt.size() == kDepthMax) return fail(p);
    attributes.clear();
    for (const std::size_t i : attributeAt) attributes.push_back(tag.c_str() + i);
    attributes.push_back(nullptr);
    handler.startElement(tag.c_str(), attributes.data());
    ++handedOn.elementEvents;
    if (stopped) return Step::Stopped;
    if (empty) {
      handler.endElement(tag.c_str());
      ++handedOn.elementEvents;
      if (stopped) return Step::Stopped;
    } else {
      nameAt.push_back(names.size());
      names.append(tag.c_str()).push_back('\0');
    }
    return Step::Read;
  }

  // An end tag, at "</", of the element open, handed on.
  Step endTag(const Byte*& p) {
    p += 2;
    const char* name = names.c_str() + nameAt.back();
    const std::size_t n = names.size() - nameAt.back() - 1;
    if (static_cast<std::size_t>(end - p) < n) return fail(end);  // cut within the name
    if (std::memcmp(p, name, n) != 0) return fail(p);
    p += n;
    if (is(*p, kName) || *p == ':' || *p >= 0x80) return fail(p);
    p = skipBlanks(p);
    if (*p != '>') return fail(p);
    ++p;
    handler.endElement(name);
    ++handedOn.elementEvents;
    if (stopped) return Step::Stopped;
    names.resize(nameAt.back());
    nameAt.pop_back();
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
      handedOn.characters += n;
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
      handedOn.characters += text.size();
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

  // What stands before the document element, and its start tag.
  Step prolog(const Byte*& p) {
    // The text is read as UTF-8 whatever encoding it declares.
    if (!xmlscan::prolog(p, true)) return fail(p);
    if (at(p, "<!DOCTYPE")) {
      if (!doctype(p) || !misc(p)) return fail(p);
    }
    if (*p != '<') return fail(p);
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
      stage = nameAt.empty() ? Stage::Epilog : Stage::Content;
    }
    while (stage == Stage::Content) {
      if ((step = content(p)) != Step::Read) return step;
      mark();
      // At "<".
      if (p[1] == '/') {
        step = endTag(p);
        if (step == Step::Read && nameAt.empty()) stage = Stage::Epilog;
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
    if (!misc(p)) return fail(p);
    mark();
    // Anything but blanks, comments and instructions after the document element is not plain.
    if (p < end) return fail(p);
    return last ? Step::Read : Step::More;
  }
};

StreamReader::StreamReader(XmlReader::Handler& handler, std::size_t awaitBytes)
    : state_(std::make_unique<State>(handler, awaitBytes)) {}

StreamReader::~StreamReader() = default;

StreamReader::HandedOn StreamReader::handedOn() const { return state_->handedOn; }

StreamReader::Status StreamReader::status() const { return state_->status; }

void StreamReader::stop() { state_->stopped = true; }

StreamReader::Status StreamReader::read(std::string_view part, bool last) {
  State& s = *state_;
  if (s.status != Status::Reading) return s.status;
  if (s.stopped) return s.status = Status::Stopped;
  if (s.buffer.size() < s.size + part.size() + kPadding) {
    s.buffer.resize(std::max(s.size + part.size() + kPadding, s.buffer.size() * 3 / 2));
  }
  if (!part.empty()) std::memcpy(s.buffer.data() + s.size, part.data(), part.size());
  s.size += part.size();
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
  // What was handed on makes room; twice what is left is awaited before the next reading.
  const std::size_t left = s.size - s.safe;
  std::memmove(s.buffer.data(), s.buffer.data() + s.safe, left);
  s.safe = 0;
  s.size = left;
  s.await = std::max(s.awaitMin, 2 * left);
  return Status::Reading;
}

}  // namespace e2::xmlplain
