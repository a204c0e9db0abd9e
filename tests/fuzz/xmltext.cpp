// The XML check every host reader goes through: what the check takes pugixml builds (a text
// ElementTree reads is never refused for the tree's sake) wherever the two read the same
// characters: in every text but UTF-16 and UTF-32 ones, the only ones with a NUL byte that expat
// may take (there expat takes a lone surrogate for half a pair, pugixml does not). The tree
// holds its document element alone at its top, a refusal names its place, and every node's
// place can be told.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "e2/base/xmlfile.hpp"
#include "e2/text/codec.hpp"
#include "fuzz.hpp"

namespace {

bool placed(const std::string& error) {
  static const std::regex place(".*: line [1-9][0-9]*, column [0-9]+");
  return error.starts_with("unknown encoding: ") || std::regex_match(error, place);
}

void check(std::string_view text, e2::XmlFrom from) {
  pugi::xml_document doc;
  const e2::XmlLoad load = e2::parseXml(doc, text, pugi::parse_default | pugi::parse_ws_pcdata, from);
  const bool refused = e2::xmlRefusal(text, from).has_value();
  const bool sameCharacters = text.find('\0') == std::string_view::npos;
  bool sound = (load.ok ? !refused && load.error.empty() : placed(load.error)) && (!sameCharacters || load.ok == !refused);
  if (load) {
    kelvo::fuzz::parsed(true);
    sound = sound && doc.first_child() == doc.document_element() && !doc.document_element().next_sibling();
    std::size_t nodes = 0;
    for (auto node = doc.document_element(); node && nodes < 1000; ++nodes) {
      sound = sound && placed("x: " + load.placeOf(text, node));
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      while (node && !node.next_sibling()) node = node.parent();
      if (node) node = node.next_sibling();
    }
  } else {
    sound = sound && !doc.first_child();
  }
  if (!sound) {
    std::fprintf(stderr, "%s: refused by the check %d, loaded %d (%s)\n", from == e2::XmlFrom::Bytes ? "bytes" : "str",
                 refused, load.ok, load.error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  check(text, e2::XmlFrom::Bytes);
  // A Python str comes as UTF-8, always well-formed.
  if (e2::text::isValidUtf8(text)) check(text, e2::XmlFrom::PythonStr);
  return 0;
}
