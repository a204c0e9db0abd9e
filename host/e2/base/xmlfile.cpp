/*
 * Reads XML text into pugixml trees by two routes that share one result. A scan of a padded copy
 * decides first: a plain text goes to pugixml with options fitted to what the scan found, and
 * joinTexts then merges its split texts where needed; other text goes through expat, whose events
 * TreeBuilder turns into nodes. XmlOutline makes the same choice but keeps a plain text as spans
 * and parses a child when asked. Places come from recorded positions after expat, and from offsets
 * after pugixml.
 */
#include "e2/base/xmlfile.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "e2/base/files.hpp"
#include "e2/base/xmlplain.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {
namespace {

// XML's four white space characters, whatever the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// An empty text counts as blank.
bool isBlank(std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return isBlank(c); }); }

bool keepsBlanks(unsigned options) { return (options & pugi::parse_ws_pcdata) != 0; }

// Builds ElementTree's tree of what expat reads: an element's character data gathered into one
// text before its first child, and one after each child (its tail).
class TreeBuilder final : public XmlReader::Handler {
 public:
  TreeBuilder(pugi::xml_document& doc, bool keepBlank, std::vector<XmlPlace>& places)
      : current_(doc), keepBlank_(keepBlank), places_(places) {}

  // The reader is constructed with this handler, so it can be set only afterwards, and must be
  // before the first event.
  void setReader(XmlReader& reader) { reader_ = &reader; }

  void startElement(const char* name, const char** attributes) override {
    if (stopped_) return;
    // Text gathered so far stands before this element, so it has to be placed before the element
    // is appended.
    placeText();
    std::size_t count = 0;
    while (attributes[2 * count]) ++count;
    // Attributes count as nodes: an element with two attributes adds 3. Both bounds are tested
    // before anything is allocated for the element.
    nodes_ += 1 + count;
    if (++depth_ > kXmlDepthMax) return stop("elements nested deeper than " + std::to_string(kXmlDepthMax));
    if (nodes_ > kXmlNodesMax) return stop("more than " + std::to_string(kXmlNodesMax) + " elements and attributes");
    pugi::xml_node element = current_.append_child(pugi::node_element);
    if (!element || !element.set_name(universal(name))) return stop("out of memory");
    // Recorded now, while the reader still stands at this start tag.
    places_.push_back({element.internal_object(), reader_->line(), reader_->column()});
    for (const char** a = attributes; *a; a += 2) {
      pugi::xml_attribute attribute = element.append_attribute(universal(a[0]));
      if (!attribute || !attribute.set_value(a[1])) return stop("out of memory");
    }
    current_ = element;
  }

  void endElement(const char*) override {
    if (stopped_) return;
    placeText();
    current_ = current_.parent();
    --depth_;
  }

  void characters(const char* data, std::size_t length) override {
    // Character data may arrive in several pieces for one run, so it is gathered here and placed
    // at the next tag.
    if (!stopped_) text_.append(data, length);
  }

 private:
  // ElementTree's name: "{uri}local" for what expat gives as "uri}local".
  const char* universal(const char* name) {
    if (!std::strchr(name, '}')) return name;
    name_.assign(1, '{');
    name_ += name;
    return name_.c_str();
  }

  // The character data gathered so far becomes the current element's text or its last child's tail.
  void placeText() {
    if (text_.empty()) return;
    if (keepBlank_ || !isBlank(text_)) {
      if (!current_.append_child(pugi::node_pcdata).set_value(text_.data(), text_.size())) stop("out of memory");
    }
    text_.clear();
  }

  // Each stop is for what the text costs: its depth, its size, the memory it takes.
  void stop(std::string why) {
    // Events that still arrive after this are ignored, so the unfinished tree is not touched
    // again.
    stopped_ = true;
    reader_->refuse(why + ": " + reader_->place(), true);
  }

  XmlReader* reader_ = nullptr;
  pugi::xml_node current_;
  bool keepBlank_;
  std::vector<XmlPlace>& places_;
  std::string text_, name_;
  std::size_t depth_ = 0, nodes_ = 0;
  bool stopped_ = false;
};

// ElementTree's runs of character data in a tree pugixml read with blank texts kept: the texts
// and CDATA sections side by side (comments and processing instructions between them not kept)
// become one text, and a run of blanks alone is left out unless `keepBlank`.
void joinTexts(pugi::xml_node root, bool keepBlank) {
  const auto isText = [](const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
  };
  std::string run;
  std::vector<pugi::xml_node> elements{root};
  while (!elements.empty()) {
    pugi::xml_node element = elements.back();
    elements.pop_back();
    for (pugi::xml_node child = element.first_child(); child;) {
      if (!isText(child)) {
        if (child.type() == pugi::node_element) elements.push_back(child);
        child = child.next_sibling();
        continue;
      }
      pugi::xml_node last = child;
      while (isText(last.next_sibling())) last = last.next_sibling();
      // Taken before any node is removed: it is both the place to insert the joined text and where
      // the walk goes on.
      const pugi::xml_node after = last.next_sibling();
      // A lone ordinary text is already in its final form. A lone CDATA section is not, and goes
      // through the other branch to become an ordinary text node.
      if (child == last && child.type() == pugi::node_pcdata) {
        if (!keepBlank && isBlank(child.value())) element.remove_child(child);
      } else {
        run.clear();
        for (pugi::xml_node n = child; n != after;) {
          run += n.value();
          // The next sibling has to be read before the node is removed.
          const pugi::xml_node next = n.next_sibling();
          element.remove_child(n);
          n = next;
        }
        // An empty CDATA section leaves no node even when blanks are kept.
        if (keepBlank ? !run.empty() : !isBlank(run)) {
          (after ? element.insert_child_before(pugi::node_pcdata, after) : element.append_child(pugi::node_pcdata))
              .set_value(run.data(), run.size());
        }
      }
      child = after;
    }
  }
}

// Empties the document so that a refused text leaves no partial tree behind.
XmlLoad refused(pugi::xml_document& doc, std::string error) {
  doc.reset();
  XmlLoad load;
  load.error = std::move(error);
  return load;
}

// pugixml's options for a plain text: its default (CDATA sections, references, line ends,
// attribute values' blanks), but what the text does not hold is not looked for.
unsigned plainOptions(const xmlplain::Scan& plain, bool keepBlank) {
  // Blank texts are also kept when texts will be joined: in " <![CDATA[x]]>" the leading blank is
  // part of the run. joinTexts drops the runs that turn out blank.
  return pugi::parse_cdata | (plain.references ? pugi::parse_escapes : 0u) |
         (plain.carriageReturns ? pugi::parse_eol : 0u) | (plain.valueBreaks ? pugi::parse_wconv_attribute : 0u) |
         (keepBlank || plain.join ? pugi::parse_ws_pcdata : 0u);
}

// The value of the attribute `name` of the start tag at `tag` (its "<") in a plain text, as
// XML reads it: its references read, each line end and tab a space; nothing when it has none.
std::optional<std::string> plainAttribute(const xmlscan::Byte* tag, std::string_view name) {
  using namespace xmlscan;
  // The name starts at tag + 1, so the search for its end can begin one character later. No step
  // here checks for the end of the text: the scan must have found the tag well formed.
  const Byte* p = nameEnd(tag + 2);
  for (;;) {
    p = skipBlanks(p);
    if (*p == '>' || *p == '/') return std::nullopt;
    const Byte* attribute = p;
    p = nameEnd(p + 1);
    const bool wanted = name == std::string_view(reinterpret_cast<const char*>(attribute),
                                                 static_cast<std::size_t>(p - attribute));
    p = skipBlanks(skipBlanks(p) + 1);  // past "="
    const Byte quote = *p++;
    if (!wanted) {
      while (*p != quote) ++p;
      ++p;
      continue;
    }
    std::string value;
    while (*p != quote) {
      const Byte b = *p;
      if (b == '&') {
        // A character written as a reference is appended as it is, so &#10; stays a line feed
        // while a literal one becomes a space.
        std::uint32_t c = 0;
        reference(p, c);
        text::appendUtf8(value, static_cast<char32_t>(c));
      } else if (b == '\r' || b == '\n' || b == '\t') {
        value += ' ';
        // A carriage return and line feed together make one space: "a\r\nb" gives "a b".
        p += b == '\r' && p[1] == '\n' ? 2 : 1;
      } else {
        value += static_cast<char>(b);
        ++p;
      }
    }
    return value;
  }
}

// The shortcut: pugixml reads a text the scan found plain, in the copy the scan read (which the
// document then owns). Nothing when pugixml refuses it after all, which the scan is there to
// prevent.
std::optional<XmlLoad> parsePlain(pugi::xml_document& doc, std::string_view text, bool keepBlank, XmlFrom from) {
  // Taken from pugixml's allocator because the document will free it with the matching function.
  // The zeroed padding lies past the text's size and is not handed to pugixml as text.
  auto* copy = static_cast<char*>(pugi::get_memory_allocation_function()(text.size() + xmlplain::kPadding));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text.data(), text.size());
  std::memset(copy + text.size(), 0, xmlplain::kPadding);
  auto plain = xmlplain::scan(copy, text.size(), from, keepBlank, kXmlDepthMax, kXmlNodesMax);
  if (!plain.plain) {
    // Not yet handed over, so it is freed here. From load_buffer_inplace_own on the document owns
    // it, even when parsing fails.
    pugi::get_memory_deallocation_function()(copy);
    return std::nullopt;
  }
  if (!doc.load_buffer_inplace_own(copy, text.size(), plainOptions(plain, keepBlank), pugi::encoding_utf8)) {
    return std::nullopt;
  }
  if (plain.join) joinTexts(doc.document_element(), keepBlank);
  XmlLoad load;
  load.ok = true;
  return load;
}

}  // namespace

// `text` has to be the text this tree was read from, since the tree keeps positions and not lines
// of its own. A text node is placed by its parent element.
std::string XmlLoad::placeOf(std::string_view text, const pugi::xml_node& node) const {
  pugi::xml_node element = node;
  if (element.type() != pugi::node_element) element = element.parent();
  if (!places.empty()) {
    // The order compares node addresses alone, so the zero line and column do not matter. A node
    // without a record, such as the document itself, gives the start of the text.
    const XmlPlace key{element.internal_object(), 0, 0};
    const auto it = std::lower_bound(places.begin(), places.end(), key);
    if (it == places.end() || it->node != key.node) return "line 1, column 0";
    return "line " + std::to_string(it->line) + ", column " + std::to_string(it->column);
  }
  // Its name's offset in the text pugixml read, after its "<": the scan moved no tag.
  const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(element.offset_debug(), 1)) - 1;
  // The offset is that of the name: for "<a>" at the very start it is 1, less 1 for the "<" gives
  // 0. An unknown offset, -1, is raised to 1 and also gives 0.
  return text::linePosition(text, offset);
}

// The handler builds nothing, so the depth and node bounds kept by TreeBuilder do not apply: a
// text accepted here may still be refused by parseXml.
std::optional<std::string> xmlRefusal(std::string_view text, XmlFrom from) {
  XmlReader::Unheard none;
  return XmlReader(none, from).readAll(text);
}

XmlLoad parseXmlByExpat(pugi::xml_document& doc, std::string_view text, unsigned options, XmlFrom from) {
  doc.reset();
  XmlLoad load;
  TreeBuilder builder(doc, keepsBlanks(options), load.places);
  XmlReader reader(builder, from);
  builder.setReader(reader);
  if (auto refusal = reader.readAll(text)) {
    auto load = refused(doc, std::move(*refusal));
    load.overBound = reader.refusedPastBound();
    return load;
  }
  // Elements were recorded in document order, but placeOf searches by node address.
  std::sort(load.places.begin(), load.places.end());
  load.ok = true;
  return load;
}

bool readsAsPlainXml(std::string_view text, unsigned options, XmlFrom from) {
  // The scan takes a writable buffer with zeroed padding after the text, which a view cannot
  // promise. Its arguments must match those in parsePlain, or this answer would differ from the
  // route parseXml takes.
  std::string copy(text);
  copy.resize(text.size() + xmlplain::kPadding, '\0');
  return xmlplain::scan(copy.data(), text.size(), from, keepsBlanks(options), kXmlDepthMax, kXmlNodesMax).plain;
}

XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options, XmlFrom from) {
  // An attempt that gives nothing may leave the document partly filled; parseXmlByExpat resets it
  // before reading.
  if (auto load = parsePlain(doc, text, keepsBlanks(options), from)) return std::move(*load);
  return parseXmlByExpat(doc, text, options, from);
}

XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options,
                    std::size_t maxBytes) {
  // Emptied before the file is read, so a failed read does not leave the previous tree in place.
  doc.reset();
  XmlLoad load;
  const auto data = readFile(path, load.error, maxBytes);
  if (!data) return load;
  return parseXml(doc, *data, options);
}

XmlLoad buildXmlTree(pugi::xml_document& doc, std::string_view text, unsigned options, pugi::xml_encoding encoding) {
  doc.reset();
  XmlLoad load;
  // pugixml parses a copy of its own, so `text` may go away after this call.
  const auto result = doc.load_buffer(text.data(), text.size(), options, encoding);
  if (!result) {
    doc.reset();
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    load.error = std::string(result.description()) + ": " + text::linePosition(text, offset);
    return load;
  }
  load.ok = true;
  return load;
}

XmlLoad XmlOutline::read(std::string_view text, unsigned options, XmlFrom from) {
  *this = XmlOutline();
  keepBlank_ = keepsBlanks(options);
  // Held by a shared pointer to const once kept, since the spans are offsets into exactly these
  // bytes.
  auto scanned = std::make_shared<std::string>();
  scanned->reserve(text.size() + xmlplain::kPadding);
  scanned->assign(text);
  scanned->append(xmlplain::kPadding, '\0');
  xmlplain::Outline outline;
  const auto plain =
      xmlplain::scan(scanned->data(), text.size(), from, keepBlank_, kXmlDepthMax, kXmlNodesMax, &outline);
  XmlLoad load;
  if (plain.plain) {
    // From here on a set text_ is what tells every other method to use the spans instead of the
    // expat tree.
    text_ = std::move(scanned);
    root_ = outline.root;
    spans_ = std::move(outline.children);
    options_ = plainOptions(plain, keepBlank_);
    join_ = plain.join;
    load.ok = true;
    return load;
  }
  auto document = std::make_shared<pugi::xml_document>();
  load_ = parseXmlByExpat(*document, text, options, from);
  // With neither text_ nor document_ set, a refused text leaves an outline with an empty root name
  // and no children.
  if (!load_) return load_;
  document_ = std::move(document);
  // Texts between the children are passed over, so the indexes match those of a plain text's
  // spans.
  for (auto child : document_->document_element().children()) {
    if (child.type() == pugi::node_element) children_.push_back(child);
  }
  load.ok = true;
  return load;
}

std::string_view XmlOutline::rootName() const {
  // root_ is an offset and a length, unlike the entries of spans_, which are a start and an end.
  if (text_) return std::string_view(*text_).substr(root_.first, root_.second);
  return document_ ? document_->document_element().name() : "";
}

std::size_t XmlOutline::size() const { return text_ ? spans_.size() : children_.size(); }

// The view points into the kept text or document and is good until the outline is read again or
// destroyed. An index past the end throws std::out_of_range.
std::string_view XmlOutline::name(std::size_t child) const {
  if (!text_) return children_.at(child).name();
  const auto* tag = reinterpret_cast<const xmlscan::Byte*>(text_->data()) + spans_.at(child).first;
  return {reinterpret_cast<const char*>(tag + 1), static_cast<std::size_t>(xmlscan::nameEnd(tag + 2) - (tag + 1))};
}

std::optional<std::string> XmlOutline::attribute(std::size_t child, std::string_view name) const {
  if (text_) return plainAttribute(reinterpret_cast<const xmlscan::Byte*>(text_->data()) + spans_.at(child).first, name);
  // pugixml looks names up by a null-terminated string, which a view need not be.
  const std::string key(name);
  const auto attribute = children_.at(child).attribute(key.c_str());
  if (!attribute) return std::nullopt;
  return attribute.value();
}

std::string XmlOutline::placeOf(std::string_view text, std::size_t child) const {
  if (text_) return text::linePosition(text, spans_.at(child).first);
  return load_.placeOf(text, children_.at(child));
}

// For a text read by expat, each call returns a handle on the same shared document, so a change
// made through one is seen through the others. For a plain text, each call parses a new,
// independent document.
XmlOutline::Tree XmlOutline::tree(std::size_t child) const {
  if (!text_) return {document_, children_.at(child)};
  const auto [start, end] = spans_.at(child);
  // The end is exclusive: a child at 10 to 25 is 15 bytes, from its "<" on.
  const std::size_t size = end - start;
  auto* copy = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text_->data() + start, size);
  copy[size] = '\0';
  auto document = std::make_shared<pugi::xml_document>();
  if (!document->load_buffer_inplace_own(copy, size, options_, pugi::encoding_utf8)) return {};
  // The joining was decided for the whole text, so a child without split texts may be walked as
  // well, which leaves its texts as they should be.
  if (join_) joinTexts(document->document_element(), keepBlank_);
  const auto element = document->document_element();
  return {std::move(document), element};
}

}  // namespace e2
