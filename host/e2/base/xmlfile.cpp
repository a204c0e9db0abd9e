#include "e2/base/xmlfile.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {
namespace {

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The byte offset where a node the document holds beside its element starts in the text, or
// nothing when it is blank text (what pugixml keeps of the text outside the element).
std::optional<std::size_t> startOf(const pugi::xml_node& node, std::string_view text) {
  const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
  switch (node.type()) {
    case pugi::node_pcdata: {
      const std::string_view value = node.value();
      if (std::all_of(value.begin(), value.end(), isXmlBlank)) return std::nullopt;
      // Its first character that is no blank (blanks before it may have been read as fewer).
      const auto it = std::find_if_not(text.begin() + std::min(at, text.size()), text.end(), isXmlBlank);
      return static_cast<std::size_t>(it - text.begin());
    }
    case pugi::node_element: return at - std::min<std::size_t>(at, 1);  // its "<" before its name
    case pugi::node_cdata: return at - std::min<std::size_t>(at, 9);    // "<![CDATA[" before its text
    default: return at;
  }
}

}  // namespace

XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options) {
  doc.reset();
  XmlLoad load;
  // As a fragment, so that the text outside the document element is kept to be looked at.
  const auto result = doc.load_buffer(text.data(), text.size(), options | pugi::parse_fragment);
  if (!result) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    load.error = std::string(result.description()) + ": " + text::linePosition(text, offset);
    return load;
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) {
    doc.reset();
    load.error = "No document element found: " + text::linePosition(text, text.size());
    return load;
  }
  std::vector<pugi::xml_node> outside;
  bool after = false;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    if (node == root) {
      after = true;
      continue;
    }
    const bool allowed = node.type() == pugi::node_comment || node.type() == pugi::node_pi;
    if (allowed) continue;
    if (auto at = startOf(node, text)) {
      doc.reset();
      if (after) {
        load.error = "junk after document element: " + text::linePosition(text, *at);
      } else {
        // Text before the element: the reader names the place past its first character.
        load.error = "not well-formed (invalid token): " +
                     text::linePosition(text, *at + std::max<std::size_t>(text::decodeAt(text, *at).len, 1));
      }
      return load;
    }
    outside.push_back(node);
  }
  // The tree as a whole document gives it: no text outside the element.
  for (const auto& node : outside) doc.remove_child(node);
  load.ok = true;
  return load;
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
