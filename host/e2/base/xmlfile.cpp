#include "e2/base/xmlfile.hpp"

#include <algorithm>

#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/str.hpp"

namespace e2 {
namespace {

// Takes nothing from the text: a reading that only decides whether ElementTree reads it.
class NoHandler final : public XmlReader::Handler {
 public:
  void startElement(const char*, const char**) override {}
  void endElement(const char*) override {}
  void characters(const char*, std::size_t) override {}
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

std::optional<std::string> xmlRefusal(std::string_view text, XmlFrom from) {
  NoHandler none;
  return XmlReader(none, from).readAll(text);
}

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
