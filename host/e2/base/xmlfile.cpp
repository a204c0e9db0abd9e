#include "e2/base/xmlfile.hpp"

// The system's expat is built with DTD support, which its bound on entity expansion belongs to.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"

namespace e2 {
namespace {

// The longest encoding name a refusal names whole.
constexpr std::size_t kEncodingNameMax = 200;
// How much a text with its entities expanded may be read unchecked, and then how many times the
// text it may come to.
constexpr unsigned long long kExpansionUnbounded = 1ull << 20;
constexpr float kExpansionMax = 5.0f;

// One run of expat over a text with no handlers but those through which ElementTree refuses
// more than expat itself: an encoding expat does not know, an entity it could not look up.
class Check {
 public:
  explicit Check(XmlFrom from)
      // A str is fed as UTF-8, the encoding its reader names; ElementTree's separator of a
      // namespace and a local name, so that names with prefixes read as its names do.
      : parser_(XML_ParserCreateNS(from == XmlFrom::PythonStr ? "UTF-8" : nullptr, '}')) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetSkippedEntityHandler(parser_, &Check::onSkippedEntity);
    XML_SetUnknownEncodingHandler(parser_, &Check::onUnknownEncoding, this);
    // What declared entities may expand to, tighter than ElementTree's bound (a hundredfold once
    // past 8 MiB, seconds of work for a 16 MiB text on the box's main loop): past 1 MiB, at most
    // five times the text. No receiver's file declares entities that expand that far.
    if (!XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, kExpansionUnbounded) ||
        !XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, kExpansionMax)) {
      XML_ParserFree(parser_);
      throw std::logic_error("expat refused its bound on entity expansion");
    }
  }
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;
  ~Check() { XML_ParserFree(parser_); }

  std::optional<std::string> run(std::string_view text) {
    // In parts expat's length can count, the last one final (an empty text is one empty part).
    constexpr std::size_t kPartMax = std::size_t{1} << 30;
    std::size_t at = 0;
    do {
      const std::size_t part = std::min(text.size() - at, kPartMax);
      const bool last = at + part == text.size();
      if (XML_Parse(parser_, text.data() + at, static_cast<int>(part), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        return refusal();
      }
      at += part;
    } while (at < text.size());
    return std::nullopt;
  }

 private:
  static Check& self(void* data) { return *static_cast<Check*>(data); }

  std::string place() const {
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser_));
  }

  std::string refusal() const {
    const XML_Error code = XML_GetErrorCode(parser_);
    if (code == XML_ERROR_ABORTED && !refusal_.empty()) return refusal_;
    if (code == XML_ERROR_UNKNOWN_ENCODING && !unknownEncoding_.empty()) return "unknown encoding: " + unknownEncoding_;
    return std::string(XML_ErrorString(code)) + ": " + place();
  }

  // A reference in content to an entity no declaration expat read names (a document with an
  // external DTD, which is not read): ElementTree refuses it where it stands.
  static void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int parameter) {
    if (parameter) return;  // "%name;" in the DTD: ElementTree passes over it
    auto& check = self(data);
    if (!check.refusal_.empty()) return;
    check.refusal_ = "undefined entity &" + std::string(name) + ";: " + check.place();
    XML_StopParser(check.parser_, XML_FALSE);
  }

  static int XMLCALL onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
    if (text::singleByteTable(name, info->map)) {
      info->data = nullptr;
      info->convert = nullptr;
      info->release = nullptr;
      return XML_STATUS_OK;
    }
    // Its characters are letters, digits, ".", "_" and "-" (expat took the declaration); only
    // its length is the file's to choose.
    self(data).unknownEncoding_ = log::printable(name, kEncodingNameMax);
    return XML_STATUS_ERROR;
  }

  XML_Parser parser_;
  std::string refusal_;
  std::string unknownEncoding_;
};

std::size_t utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The place of `offset` in the text pugixml parsed (in UTF-8, converted from `encoding`) as a
// place in `text` as read: lines end at "\n", "\r\n" or a lone "\r"; a column is a character.
std::string placeAt(std::string_view text, pugi::xml_encoding encoding, std::size_t offset) {
  std::size_t unit = 0;
  bool bigEndian = false;
  switch (encoding) {
    case pugi::encoding_latin1: unit = 1; break;
    case pugi::encoding_utf16_le: unit = 2; break;
    case pugi::encoding_utf32_le: unit = 4; break;
    case pugi::encoding_utf16_be:
      unit = 2;
      bigEndian = true;
      break;
    case pugi::encoding_utf32_be:
      unit = 4;
      bigEndian = true;
      break;
    default: return text::linePosition(text, offset);  // UTF-8, read as it is
  }
  const auto unitAt = [&](std::size_t i) {
    char32_t value = 0;
    for (std::size_t k = 0; k < unit; ++k) {
      const auto byte = static_cast<unsigned char>(text[bigEndian ? i + k : i + unit - 1 - k]);
      value = (value << 8) | byte;
    }
    return value;
  };
  std::size_t line = 1, column = 0, converted = 0;
  char32_t previous = 0;
  for (std::size_t i = 0; i + unit <= text.size() && converted < offset;) {
    char32_t cp = unitAt(i);
    i += unit;
    if (unit == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 2 <= text.size()) {
      if (const char32_t low = unitAt(i); low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    converted += utf8Length(cp);
    if (cp == '\n' && previous == '\r') {
      // the second half of one line break
    } else if (cp == '\n' || cp == '\r') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    previous = cp;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::string XmlLoad::placeOf(std::string_view text, const pugi::xml_node& node) const {
  auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
  if (node.type() == pugi::node_element && offset > 0) --offset;  // its "<" before its name
  return placeAt(text, encoding, offset);
}

std::optional<std::string> xmlRefusal(std::string_view text, XmlFrom from) { return Check(from).run(text); }

XmlLoad buildXmlTree(pugi::xml_document& doc, std::string_view text, unsigned options, pugi::xml_encoding encoding) {
  doc.reset();
  XmlLoad load;
  const auto result = doc.load_buffer(text.data(), text.size(), options, encoding);
  load.encoding = result.encoding;
  if (!result) {
    doc.reset();
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    load.error = std::string(result.description()) + ": " + placeAt(text, result.encoding, offset);
    return load;
  }
  load.ok = true;
  return load;
}

XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options, XmlFrom from) {
  if (auto refusal = xmlRefusal(text, from)) {
    doc.reset();
    XmlLoad load;
    load.error = std::move(*refusal);
    return load;
  }
  return buildXmlTree(doc, text, options, from == XmlFrom::PythonStr ? pugi::encoding_utf8 : pugi::encoding_auto);
}

XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options,
                    std::size_t maxBytes) {
  doc.reset();
  XmlLoad load;
  const auto data = readFile(path, load.error, maxBytes);
  if (!data) return load;
  return parseXml(doc, *data, options);
}

}  // namespace e2
