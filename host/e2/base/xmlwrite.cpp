/*
 * Writes a pugixml element as XML text, turning names of the form "{uri}local" into prefixed ones.
 * An XmlPrefixes first gathers the namespaces of the element and what it holds, giving each a
 * prefix in order of first appearance. The writer then renames a copy of the tree by those
 * prefixes and declares them on its top element. A namespace must be gathered before a name in it
 * is asked for, or appendName throws.
 */
#include "e2/base/xmlwrite.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The prefixes ElementTree's writer knows without being told (its registered namespaces).
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKnownPrefixes{{
    {"http://www.w3.org/1999/xhtml", "html"},
    {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"},
    {"http://schemas.xmlsoap.org/wsdl/", "wsdl"},
    {"http://www.w3.org/2001/XMLSchema", "xs"},
    {"http://www.w3.org/2001/XMLSchema-instance", "xsi"},
    {"http://purl.org/dc/elements/1.1/", "dc"},
}};

// A name "{uri}local" as its URI and local part; nothing for a name in no namespace.
struct Qualified {
  std::string_view uri, local;
};
// The last "}" ends the URI, so "{a}b}c" gives "a}b" and "c". Both parts are views into `name` and
// live no longer than its bytes.
std::optional<Qualified> qualified(std::string_view name) {
  if (name.empty() || name.front() != '{') return std::nullopt;
  const auto end = name.rfind('}');
  if (end == std::string_view::npos) return std::nullopt;
  return Qualified{name.substr(1, end - 1), name.substr(end + 1)};
}

// Calls f on `top` and every element within it, in the order of the text.
template <class F>
void forEachElement(pugi::xml_node top, F&& f) {
  // Walks by parent and sibling links rather than by recursion, so deep nesting costs no stack.
  // Climbing stops at `top`, which keeps the walk out of its siblings; a null `top` calls nothing.
  for (pugi::xml_node node = top; node;) {
    if (node.type() == pugi::node_element) f(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != top && !node.next_sibling()) node = node.parent();
    if (node == top) break;
    node = node.next_sibling();
  }
}

}  // namespace

XmlPrefixes::XmlPrefixes(const pugi::xml_node& element) {
  forEachElement(element, [this](pugi::xml_node e) {
    add(e.name());
    for (const auto attribute : e.attributes()) add(attribute.name());
  });
}

bool xmlNameReadsBack(std::string_view name) {
  // The URI never stands in a written tag, so just the local part counts.
  if (const auto q = qualified(name)) name = q->local;
  if (text::isAscii(name)) return true;
  const std::string probe = "<" + std::string(name) + "/>";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) throw std::bad_alloc();
  const bool ok = XML_Parse(parser, probe.data(), static_cast<int>(probe.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

void XmlPrefixes::add(std::string_view name) {
  // Names that pass are remembered, so a repeated one is parsed once. After the first failure that
  // name is kept and no more are tried.
  if (unwritable_.empty() && !text::isAscii(name) && !readBack_.contains(name)) {
    if (xmlNameReadsBack(name)) readBack_.emplace(name);
    else unwritable_ = name;
  }
  const auto q = qualified(name);
  if (!q) return;
  any_ = true;
  // XML itself binds the prefix "xml", so this namespace needs no entry; any_ is already set,
  // since such names must still be rewritten.
  if (q->uri == kXmlNamespace) return;
  for (const auto& [uri, prefix] : namespaces_) {
    if (uri == q->uri) return;
  }
  std::string prefix;
  for (const auto& [uri, known] : kKnownPrefixes) {
    if (uri == q->uri) prefix = known;
  }
  // The number counts all namespaces taken so far, known ones too: after "xs", the next unknown
  // one becomes "ns1".
  if (prefix.empty()) prefix = "ns" + std::to_string(namespaces_.size());
  namespaces_.emplace_back(q->uri, std::move(prefix));
}

void XmlPrefixes::appendName(std::string& out, std::string_view name) const {
  const auto q = qualified(name);
  if (!q) {
    out += name;
    return;
  }
  std::string_view prefix = "xml";
  if (q->uri != kXmlNamespace) {
    const auto taken = std::find_if(namespaces_.begin(), namespaces_.end(),
                                    [&](const auto& n) { return n.first == q->uri; });
    if (taken == namespaces_.end()) throw std::logic_error("XmlPrefixes: the namespace of a name written was not taken");
    prefix = taken->second;
  }
  out += prefix;
  out += ':';
  out += q->local;
}

std::string XmlPrefixes::name(std::string_view name) const {
  std::string out;
  appendName(out, name);
  return out;
}

// The order is that of strings, so "xmlns:ns10" comes before "xmlns:ns2".
std::vector<std::pair<std::string, std::string>> XmlPrefixes::declarations() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(namespaces_.size());
  for (const auto& [uri, prefix] : namespaces_) out.emplace_back("xmlns:" + prefix, uri);
  std::sort(out.begin(), out.end());  // by prefix, as ElementTree orders them
  return out;
}

std::string xmlElementText(const pugi::xml_node& element) { return xmlElementText(element, XmlPrefixes(element)); }

// All namespaces in `prefixes` are declared, even those this element does not use.
std::string xmlElementText(const pugi::xml_node& element, const XmlPrefixes& prefixes) {
  std::ostringstream out;
  if (!prefixes.any()) {
    element.print(out, "", pugi::format_raw);
  } else {
    // Renaming works on a copy, leaving the caller's tree as it was.
    pugi::xml_document copy;
    auto top = copy.append_copy(element);
    forEachElement(top, [&](pugi::xml_node e) {
      e.set_name(prefixes.name(e.name()).c_str());
      for (auto attribute : e.attributes()) attribute.set_name(prefixes.name(attribute.name()).c_str());
    });
    const auto declarations = prefixes.declarations();
    // Each declaration goes in front of the last, so going backwards leaves them sorted, ahead of
    // the element's own attributes.
    for (auto d = declarations.rbegin(); d != declarations.rend(); ++d) {
      top.prepend_attribute(d->first.c_str()).set_value(d->second.c_str());
    }
    top.print(out, "", pugi::format_raw);
  }
  std::string text = std::move(out).str();
  // An XML reader turns a bare carriage return into a line feed; a character reference keeps it.
  if (text.find('\r') == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\r') escaped += "&#13;";
    else escaped += c;
  }
  return escaped;
}

}  // namespace e2
