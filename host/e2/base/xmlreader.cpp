#include "e2/base/xmlreader.hpp"

// The system's expat is built with DTD support, which its bound on entity expansion belongs to.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "e2/base/log.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {
namespace {

// The longest refusal of a declared encoding given whole (it names the encoding as declared).
constexpr std::size_t kEncodingRefusalMax = 300;
// How much a text with its entities expanded may be read unchecked, and then how many times the
// text it may come to.
constexpr unsigned long long kExpansionUnbounded = 1ull << 20;
constexpr float kExpansionMax = 5.0f;
// The longest entity reference a refusal names whole, as ElementTree cuts it.
constexpr std::size_t kReferenceMax = 100;
// The largest part expat's length can count.
constexpr std::size_t kPartMax = std::size_t{1} << 30;

}  // namespace

struct XmlReader::Parser {
  Parser(Handler& h, XmlFrom from, const char* encoding)
      // A str is fed as UTF-8, the encoding its reader names; ElementTree's separator of a
      // namespace and a local name, so that names with prefixes read as its names do.
      : handler(h), expat(XML_ParserCreateNS(from == XmlFrom::PythonStr ? "UTF-8" : encoding, '}')) {
    if (!expat) throw std::bad_alloc();
    XML_SetUserData(expat, this);
    XML_SetElementHandler(expat, &Parser::onStart, &Parser::onEnd);
    XML_SetCharacterDataHandler(expat, &Parser::onText);
    XML_SetSkippedEntityHandler(expat, &Parser::onSkippedEntity);
    XML_SetEntityDeclHandler(expat, &Parser::onEntityDeclaration);
    XML_SetUnknownEncodingHandler(expat, &Parser::onUnknownEncoding, this);
    // What declared entities may expand to, tighter than ElementTree's bound (a hundredfold once
    // past 8 MiB, seconds of work for a 16 MiB text on the box's main loop): past 1 MiB, at most
    // five times the text. No receiver's file declares entities that expand that far.
    if (!XML_SetBillionLaughsAttackProtectionActivationThreshold(expat, kExpansionUnbounded) ||
        !XML_SetBillionLaughsAttackProtectionMaximumAmplification(expat, kExpansionMax)) {
      XML_ParserFree(expat);
      throw std::logic_error("expat refused its bound on entity expansion");
    }
  }
  ~Parser() { XML_ParserFree(expat); }

  static Parser& self(void* data) { return *static_cast<Parser*>(data); }

  // Where expat is, in the text whose places are asked for.
  Place where() const {
    const Place read{XML_GetCurrentLineNumber(expat), XML_GetCurrentColumnNumber(expat)};
    if (read.line < shiftRead.line || (read.line == shiftRead.line && read.column < shiftRead.column)) return read;
    if (read.line == shiftRead.line) return {shiftText.line, shiftText.column + read.column - shiftRead.column};
    return {shiftText.line + read.line - shiftRead.line, read.column};
  }

  std::string place() const {
    const Place at = where();
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
  }

  std::string refusalText() {
    const XML_Error code = XML_GetErrorCode(expat);
    if (code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH) overBound = true;
    if (code == XML_ERROR_ABORTED && !refusal.empty()) return refusal;
    if (code == XML_ERROR_UNKNOWN_ENCODING && !encodingRefusal.empty()) return encodingRefusal;
    return std::string(XML_ErrorString(code)) + ": " + place();
  }

  void stop(std::string why, bool pastBound = false) {
    if (!refusal.empty()) return;
    refusal = std::move(why);
    overBound = pastBound;
    XML_StopParser(expat, XML_FALSE);
  }

  static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    self(data).handler.startElement(name, attributes);
  }
  static void XMLCALL onEnd(void* data, const XML_Char* name) { self(data).handler.endElement(name); }
  static void XMLCALL onText(void* data, const XML_Char* text, int length) {
    self(data).handler.characters(text, static_cast<std::size_t>(length));
  }

  // ElementTree's refusal of a reference in content to an entity whose text it has not: its
  // message names the reference as written, cut to 100 bytes (a character cut in two is U+FFFD).
  void undefinedEntity(std::string_view reference) {
    stop("undefined entity " + text::decodeUtf8(reference.substr(0, kReferenceMax), text::Errors::Replace) + ": " +
         place());
  }

  // A reference in content to an entity no declaration expat read names (a document with an
  // external DTD, which is not read): ElementTree refuses it where it stands.
  static void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int parameter) {
    if (parameter) return;  // "%name;" in the DTD: ElementTree passes over it
    self(data).undefinedEntity("&" + std::string(name) + ";");
  }

  // An external entity (<!ENTITY name SYSTEM "file">) is never read: a reference to it in content
  // is refused as ElementTree refuses it, as an undefined entity where it stands (expat refuses
  // one in an attribute itself). Expat hands such a reference, as written, to the default handler,
  // which only a text that declares one needs.
  static void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int parameter, const XML_Char* value, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*,
                                          const XML_Char* notation) {
    if (self(data).prolog) self(data).prolog->entities = true;
    if (parameter || value || notation) return;
    XML_SetDefaultHandlerExpand(self(data).expat, &Parser::onOther);
  }
  static void XMLCALL onOther(void* data, const XML_Char* text, int length) {
    if (length >= 2 && text[0] == '&') self(data).undefinedEntity(std::string_view(text, static_cast<std::size_t>(length)));
  }

  // An attribute list's declaration, read by readProlog.
  static void XMLCALL onAttributeList(void* data, const XML_Char* element, const XML_Char*, const XML_Char* type,
                                      const XML_Char* fallback, int) {
    if (!fallback && std::strcmp(type, "CDATA") == 0) return;
    auto& elements = self(data).prolog->defaultedElements;
    if (std::find(elements.begin(), elements.end(), element) == elements.end()) elements.emplace_back(element);
  }
  static void XMLCALL onDoctypeEnd(void* data) { self(data).doctypeEnded = true; }

  static void XMLCALL onDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding) self(data).declaration->encoding = encoding;
  }

  static int XMLCALL onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
    const auto codec = text::singleByteCodec(name, info->map);
    if (codec.found()) {
      info->data = nullptr;
      info->convert = nullptr;
      info->release = nullptr;
      return XML_STATUS_OK;
    }
    // What Python's codecs answer, with no place: ElementTree raises it as it stands ("unknown
    // encoding: NAME", "multi-byte encodings are not supported", ...). The name's characters are
    // letters, digits, ".", "_" and "-" (expat took the declaration); only its length is the
    // file's to choose.
    self(data).encodingRefusal = log::printable(codec.error, kEncodingRefusalMax);
    return XML_STATUS_ERROR;
  }

  Handler& handler;
  XML_Parser expat;
  std::string refusal;
  std::string encodingRefusal;
  Declaration* declaration = nullptr;
  Prolog* prolog = nullptr;
  bool doctypeEnded = false;
  // Where what is read from shiftRead on stands in the text whose places are asked for.
  Place shiftRead, shiftText;
  bool done = false;
  // The text was refused for what it would cost, past a bound of the box's, not for a fault.
  bool overBound = false;
};

XmlReader::XmlReader(Handler& handler, XmlFrom from, const char* encoding)
    : parser_(new Parser(handler, from, encoding)) {}

XmlReader::~XmlReader() { delete parser_; }

std::optional<std::string> XmlReader::read(std::string_view part, bool last) {
  auto& p = *parser_;
  if (p.done) return p.refusal.empty() ? std::nullopt : std::optional<std::string>(p.refusal);
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(part.size() - at, kPartMax);
    const bool final = last && at + size == part.size();
    if (XML_Parse(p.expat, part.data() + at, static_cast<int>(size), final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      p.refusal = p.refusalText();
      p.done = true;
      return p.refusal;
    }
    at += size;
  } while (at < part.size());
  if (last) p.done = true;
  return std::nullopt;
}

std::optional<std::string> XmlReader::readAll(std::string_view text) { return read(text, true); }

XmlReader::Declaration XmlReader::readDeclaration(std::string_view declaration) {
  Unheard none;
  XmlReader reader(none);
  Declaration answer;
  reader.parser_->declaration = &answer;
  XML_SetXmlDeclHandler(reader.parser_->expat, &Parser::onDeclaration);
  answer.refusal = reader.read(declaration, false);
  return answer;
}

void XmlReader::refuse(std::string why, bool pastBound) { parser_->stop(std::move(why), pastBound); }

bool XmlReader::refusedPastBound() const { return parser_->overBound; }

std::string XmlReader::place() const { return parser_->place(); }

unsigned long XmlReader::line() const { return parser_->where().line; }

unsigned long XmlReader::column() const { return parser_->where().column; }

void XmlReader::placeFrom(Place read, Place text) {
  parser_->shiftRead = read;
  parser_->shiftText = text;
}

XmlReader::NameChar XmlReader::nameChar(char32_t c) {
  const auto ask = [c] {
    Unheard none;
    std::string name;
    text::appendUtf8(name, c);
    if (!XmlReader(none, XmlFrom::Bytes, "UTF-8").readAll("<" + name + "/>")) return NameChar::Start;
    if (!XmlReader(none, XmlFrom::Bytes, "UTF-8").readAll("<a" + name + "/>")) return NameChar::Inner;
    return NameChar::None;
  };
  if (c < 0x80 || c > 0xFFFF) return c < 0x80 ? NameChar::None : ask();
  // Asked once for each character of the Basic Multilingual Plane, as names meet them; 0: not yet.
  static std::array<std::atomic<unsigned char>, 0x10000> known{};
  auto& entry = known[c];
  unsigned char answer = entry.load(std::memory_order_relaxed);
  if (answer == 0) {
    answer = static_cast<unsigned char>(ask());
    entry.store(answer, std::memory_order_relaxed);
  }
  return static_cast<NameChar>(answer);
}

std::optional<XmlReader::Prolog> XmlReader::readProlog(std::string_view prolog) {
  Unheard none;
  XmlReader reader(none, XmlFrom::Bytes, "UTF-8");
  Prolog answer;
  reader.parser_->prolog = &answer;
  XML_SetAttlistDeclHandler(reader.parser_->expat, &Parser::onAttributeList);
  XML_SetDoctypeDeclHandler(reader.parser_->expat, nullptr, &Parser::onDoctypeEnd);
  if (reader.read(prolog, false) || !reader.parser_->doctypeEnded) return std::nullopt;
  return answer;
}

long long XmlReader::byteIndex() const { return XML_GetCurrentByteIndex(parser_->expat); }

}  // namespace e2
