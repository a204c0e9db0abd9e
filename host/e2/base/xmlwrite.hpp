#pragma once
// A tree read by parseXml written back as XML text. The tree names what is in a namespace as
// ElementTree does, "{uri}local", which is no XML name: written so, the text would not read
// again. Each such name is written with a prefix, declared on the element written, as
// ElementTree's writer writes it, so that the text reads back to the names it was read with.
//
// Names are written in UTF-8. expat takes a few characters as name characters in a text in
// Latin-1 or UTF-16 that it does not take in UTF-8 (U+00AA, U+00B5, U+00BA): a tree with such a
// name cannot be written so that it reads back, and a writer that would have to leaves the file
// as it is.
#include <pugixml.hpp>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2 {

// The prefixes of the namespaces an element written as XML uses, given as ElementTree's writer
// gives them: "xml" for the XML namespace (XML declares it itself), the prefixes ElementTree
// knows for a few others ("html", "rdf", "wsdl", "xs", "xsi", "dc"), else "ns0", "ns1", ... in
// the order the names are met.
class XmlPrefixes {
 public:
  XmlPrefixes() = default;
  // The namespaces of `element`'s name and its attributes' names, then those of every element
  // within it, in the order of the text (ElementTree's order).
  explicit XmlPrefixes(const pugi::xml_node& element);

  // Takes the namespace of `name` when it is "{uri}local".
  void add(std::string_view name);
  // Whether a name taken is in a namespace (and is written otherwise than the tree holds it).
  bool any() const { return any_; }
  // The first name taken that would not read back once written (xmlNameReadsBack), or "".
  const std::string& unwritable() const { return unwritable_; }

  // `name` as written: "prefix:local" for "{uri}local" (its namespace taken), any other name as
  // it is.
  std::string name(std::string_view name) const;
  void appendName(std::string& out, std::string_view name) const;

  // The attributes that declare the prefixes given, in ElementTree's order (by prefix): a name
  // ("xmlns:ns0") and a value (the URI), which the writer escapes as it escapes any value.
  std::vector<std::pair<std::string, std::string>> declarations() const;

 private:
  // Each namespace taken but XML's, in the order met: its URI and its prefix.
  std::vector<std::pair<std::string, std::string>> namespaces_;
  bool any_ = false;
  std::string unwritable_;
  std::set<std::string, std::less<>> readBack_;  // names beyond ASCII found to read back
};

// Whether a name of a tree read by parseXml, written in UTF-8 (a name in a namespace with a prefix),
// reads back as that name.
bool xmlNameReadsBack(std::string_view name);

// An element's XML text on one line, as pugixml prints it (pugi::format_raw), its names written
// as XmlPrefixes writes them with their declarations on it, and a carriage return in its
// character data as a reference (written raw, a reader would take it for a line end): it reads
// back to the element as it stands (unless one of its names does not: XmlPrefixes::unwritable).
// An element without a name in a namespace is printed as it is. `names`: the element's prefixes,
// when the caller made them already.
std::string xmlElementText(const pugi::xml_node& element);
std::string xmlElementText(const pugi::xml_node& element, const XmlPrefixes& names);

}  // namespace e2
