// parseXml's shortcut against expat: a text the host's scan finds plain is read by pugixml, and
// what it reads must be what expat's reading gives (parseXmlByExpat), the reference: the same
// answer and message, the same tree, each element at the same place. And whichever read it, the
// tree is ElementTree's: its document element alone at the top, names and texts in UTF-8, one
// text between two elements at most and never an empty one, a blank one only when asked for,
// and the refusals name their place. An outline of the text (XmlOutline) holds what the tree holds.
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
  // A declared encoding Python's codecs do not read is refused as Python words it, with no place.
  return error.starts_with("unknown encoding: ") || error == "multi-byte encodings are not supported" ||
         error.find("is not a text encoding") != std::string::npos || error.starts_with("decoding with ") ||
         std::regex_match(error, place);
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\n\r") == std::string_view::npos; }

[[noreturn]] void fail(const char* what, e2::XmlFrom from, unsigned options) {
  std::fprintf(stderr, "%s (%s, blanks %s)\n", what, from == e2::XmlFrom::Bytes ? "bytes" : "str",
               options & pugi::parse_ws_pcdata ? "kept" : "left out");
  std::abort();
}

// The two trees alike node by node, each sound; the places of their elements the same.
bool same(std::string_view text, const e2::XmlLoad& load, pugi::xml_node a, const e2::XmlLoad& reference,
          pugi::xml_node b, bool keepBlank) {
  if (a.type() != b.type() || std::string_view(a.name()) != b.name() || std::string_view(a.value()) != b.value()) {
    return false;
  }
  if (!e2::text::isValidUtf8(a.name()) || !e2::text::isValidUtf8(a.value())) return false;
  if (a.type() == pugi::node_pcdata) {
    return *a.value() != '\0' && (keepBlank || !blank(a.value())) && a.next_sibling().type() != pugi::node_pcdata;
  }
  if (a.type() != pugi::node_element) return false;
  const std::string place = load.placeOf(text, a);
  if (place != reference.placeOf(text, b) || !placed("x: " + place)) return false;
  auto y = b.first_attribute();
  for (auto x = a.first_attribute(); x; x = x.next_attribute(), y = y.next_attribute()) {
    if (!y || std::string_view(x.name()) != y.name() || std::string_view(x.value()) != y.value()) return false;
    if (!e2::text::isValidUtf8(x.name()) || !e2::text::isValidUtf8(x.value())) return false;
  }
  if (y) return false;
  auto d = b.first_child();
  for (auto c = a.first_child(); c; c = c.next_sibling(), d = d.next_sibling()) {
    if (!d || !same(text, load, c, reference, d, keepBlank)) return false;
  }
  return !d;
}

// Two trees alike node by node, places aside.
bool alike(pugi::xml_node a, pugi::xml_node b) {
  if (a.type() != b.type() || std::string_view(a.name()) != b.name() || std::string_view(a.value()) != b.value()) {
    return false;
  }
  auto y = b.first_attribute();
  for (auto x = a.first_attribute(); x; x = x.next_attribute(), y = y.next_attribute()) {
    if (!y || std::string_view(x.name()) != y.name() || std::string_view(x.value()) != y.value()) return false;
  }
  if (y) return false;
  auto d = b.first_child();
  for (auto c = a.first_child(); c; c = c.next_sibling(), d = d.next_sibling()) {
    if (!d || !alike(c, d)) return false;
  }
  return !d;
}

// The outline of the text holds what the tree holds: the document element's name, and each of
// its children's name, attributes, place and tree.
bool outlined(std::string_view text, const e2::XmlOutline& outline, const e2::XmlLoad& load, pugi::xml_node root) {
  if (outline.rootName() != root.name()) return false;
  std::size_t i = 0;
  for (auto child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (i == outline.size() || outline.name(i) != child.name()) return false;
    for (auto a = child.first_attribute(); a; a = a.next_attribute()) {
      if (outline.attribute(i, a.name()) != std::string(a.value())) return false;
    }
    if (outline.placeOf(text, i) != load.placeOf(text, child) || !alike(outline.tree(i).element, child)) return false;
    ++i;
  }
  return i == outline.size();
}

void check(std::string_view text, e2::XmlFrom from, unsigned options) {
  pugi::xml_document doc, expatDoc;
  const e2::XmlLoad load = e2::parseXml(doc, text, options, from);
  const e2::XmlLoad reference = e2::parseXmlByExpat(expatDoc, text, options, from);
  if (load.ok != reference.ok || load.error != reference.error) fail("the shortcut and expat answer apart", from, options);
  if (e2::xmlRefusal(text, from).has_value() == load.ok) fail("the check and the tree answer apart", from, options);
  e2::XmlOutline outline;
  const e2::XmlLoad outlineLoad = outline.read(text, options, from);
  if (outlineLoad.ok != load.ok || outlineLoad.error != load.error) fail("the outline and the tree answer apart", from, options);
  if (!load) {
    if (!placed(load.error) || doc.first_child()) fail("a refusal without its place, or a tree", from, options);
    return;
  }
  kelvo::fuzz::parsed(true);
  const auto root = doc.document_element();
  if (doc.first_child() != root || root.next_sibling()) fail("more than the document element at the top", from, options);
  if (!same(text, load, root, reference, expatDoc.document_element(), options & pugi::parse_ws_pcdata)) {
    fail("the trees differ, or one is not sound", from, options);
  }
  if (!outlined(text, outline, load, root)) fail("the outline does not hold what the tree holds", from, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto text = kelvo::fuzz::text(data, size);
  for (const unsigned options : {unsigned{pugi::parse_default}, pugi::parse_default | pugi::parse_ws_pcdata}) {
    check(text, e2::XmlFrom::Bytes, options);
    // A Python str comes as UTF-8, always well-formed.
    if (e2::text::isValidUtf8(text)) check(text, e2::XmlFrom::PythonStr, options);
  }
  return 0;
}
