#include "e2/python/etree.hpp"

#include <unordered_map>

namespace e2::python {

namespace {

std::string typeName(const py::handle& h) { return py::str(py::type::handle_of(h).attr("__name__")); }

// str(value), which an XML document can hold.
std::string xmlText(const py::handle& value, const char* what) {
  std::string text = py::str(value).cast<std::string>();
  if (text.find('\0') != std::string::npos) {
    throw py::value_error(std::string("an element's ") + what + " holds a NUL character");
  }
  return text;
}

std::optional<std::string> optionalText(const py::handle& value, const char* what) {
  if (value.is_none()) return std::nullopt;
  return xmlText(value, what);
}

bool isCharacterData(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The character data of a run of nodes from `from` on, up to the first node of another kind;
// nothing when `from` is no character data. pugixml may hold ElementTree's one text in several
// nodes (C++ code that added data beside data).
std::optional<std::string> characterDataFrom(pugi::xml_node from) {
  if (!from || !isCharacterData(from)) return std::nullopt;
  std::string data;
  for (; from && isCharacterData(from); from = from.next_sibling()) data += from.value();
  return data;
}

// ElementTree's text of an element as pugixml holds it: the character data before its first
// child of another kind.
std::optional<std::string> textOf(const pugi::xml_node& node) { return characterDataFrom(node.first_child()); }

// ElementTree's tail of a node: the character data after it, up to the next node of another kind.
std::optional<std::string> tailOf(const pugi::xml_node& node) { return characterDataFrom(node.next_sibling()); }

std::vector<std::pair<std::string, std::string>> attributesOf(const pugi::xml_node& node) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto a : node.attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

enum class Kind { Element, Comment, Instruction };

// What ElementTree makes of a tag: an element's name, or its comment and processing-instruction
// factories (the only other tags it serialises).
Kind kindOf(const py::handle& tag) {
  if (py::isinstance<py::str>(tag)) return Kind::Element;
  const py::module_ etree = importModule("xml.etree.ElementTree");
  if (tag.is(etree.attr("Comment"))) return Kind::Comment;
  if (tag.is(etree.attr("ProcessingInstruction"))) return Kind::Instruction;
  throw py::type_error("an element's tag must be a str, not " + typeName(tag));
}

void appendCharacterData(pugi::xml_node parent, const std::string& text) {
  parent.append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace

pugi::xml_node ElementCopy::append(pugi::xml_node parent, const py::handle& element) {
  if (!py::hasattr(element, "tag") || !py::hasattr(element, "attrib")) {
    throw py::type_error("an xml.etree element is needed, not " + typeName(element));
  }
  const py::object tag = element.attr("tag");
  const std::optional<std::string> text = optionalText(element.attr("text"), "text");
  switch (kindOf(tag)) {
    case Kind::Comment: {
      pugi::xml_node node = parent.append_child(pugi::node_comment);
      node.set_value(text.value_or("").c_str());
      return node;
    }
    case Kind::Instruction: {
      // ElementTree keeps the target and the instruction as one text.
      const std::string whole = text.value_or("");
      const auto blank = whole.find(' ');
      pugi::xml_node node = parent.append_child(pugi::node_pi);
      node.set_name(whole.substr(0, blank).c_str());
      node.set_value(blank == std::string::npos ? "" : whole.substr(blank + 1).c_str());
      return node;
    }
    case Kind::Element:
      break;
  }
  const std::string name = xmlText(tag, "tag");
  if (name.empty()) throw py::value_error("an element's tag is empty");
  pugi::xml_node node = parent.append_child(name.c_str());
  Copied copied{py::reinterpret_borrow<py::object>(element), node, {}, text};
  for (const auto item : element.attr("attrib").attr("items")()) {
    std::string attribute = xmlText(item[py::int_(0)], "attribute name");
    std::string value = xmlText(item[py::int_(1)], "attribute value");
    node.append_attribute(attribute.c_str()).set_value(value.c_str());
    copied.attributes.emplace_back(std::move(attribute), std::move(value));
  }
  if (text) appendCharacterData(node, *text);
  elements_.push_back(std::move(copied));
  return node;
}

pugi::xml_node ElementCopy::appendWithTail(pugi::xml_node parent, const py::handle& element) {
  const pugi::xml_node node = append(parent, element);
  std::optional<std::string> tail = optionalText(element.attr("tail"), "tail");
  if (tail) appendCharacterData(parent, *tail);
  tails_.push_back({py::reinterpret_borrow<py::object>(element), node, std::move(tail)});
  return node;
}

ElementCopy::ElementCopy(const py::handle& element) {
  root_ = appendWithTail(doc_, element);
  // Level by level, without recursion: however deep the element, the stack stays flat.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const py::object parent = elements_[i].element;
    const pugi::xml_node node = elements_[i].node;
    for (const auto child : parent) appendWithTail(node, child);
  }
}

void ElementCopy::writeBack() const {
  for (const auto& copied : elements_) {
    const Attributes now = attributesOf(copied.node);
    if (now != copied.attributes) {
      std::unordered_map<std::string_view, std::string_view> was;
      for (const auto& [name, value] : copied.attributes) was.emplace(name, value);
      std::unordered_map<std::string_view, std::string_view> kept;
      for (const auto& [name, value] : now) {
        kept.emplace(name, value);
        const auto it = was.find(name);
        if (it == was.end() || it->second != value) copied.element.attr("set")(name, value);
      }
      for (const auto& [name, value] : copied.attributes) {
        if (!kept.contains(name)) copied.element.attr("attrib").attr("pop")(name, py::none());
      }
    }
    const auto text = textOf(copied.node);
    if (text != copied.text) copied.element.attr("text") = text ? py::object(py::str(*text)) : py::none();
  }
  for (const auto& tailed : tails_) {
    const auto tail = tailOf(tailed.node);
    if (tail != tailed.tail) tailed.element.attr("tail") = tail ? py::object(py::str(*tail)) : py::none();
  }
}

}  // namespace e2::python
