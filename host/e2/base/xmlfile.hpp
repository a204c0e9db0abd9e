#pragma once
// XML files of the box, read through readFile: never through a link, never from a FIFO or a
// device, never more than a bound; taken or refused as ElementTree takes or refuses them, and
// their tree what ElementTree's tree holds.
//
// How a text is read. expat, the parser ElementTree reads with (XmlReader), decides what a text
// is and what its tree holds: a text is read once, by expat, and the tree built from what it
// hands on. Most texts a box keeps are "plain" (xmlplain.hpp: UTF-8, no DTD, no namespaces, no
// entities of their own); expat is several times slower than pugixml, and building a pugixml
// tree node by node slower again, so for those a scan vouches that expat would take the text and
// read it as pugixml reads it, and pugixml builds the tree from the text itself. What the scan
// cannot vouch for (another encoding, a DTD, a namespace, a refusal, a text past the bounds) is
// read by expat alone. The two readings give the same tree and the same places for every plain
// text (tests/fuzz/xmltext.cpp holds the shortcut to expat's reading, parseXmlByExpat).
#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/base/xmlreader.hpp"

namespace e2 {

// The most an XML file may hold unless told otherwise (its tree costs several times that).
inline constexpr std::size_t kXmlFileMax = std::size_t{16} << 20;
// The most a tree may hold: its elements nested this deep, this many elements and attributes
// (a node of the tree costs 40 to 64 bytes beside its text, so a tree stays within about 130 MB
// however its text is made). Real files nest a few tens deep; 10,000 timers are 300,000 nodes.
// A text past them is refused with the place of the element that passes them.
inline constexpr std::size_t kXmlDepthMax = 256;
inline constexpr std::size_t kXmlNodesMax = 2'000'000;

// Where an element read by expat starts: its "<", as ElementTree counts places.
struct XmlPlace {
  const void* node;  // the element's pugi::xml_node::internal_object()
  unsigned long line, column;
  bool operator<(const XmlPlace& other) const { return node < other.node; }
};

struct XmlLoad {
  bool ok = false;
  // When not ok: why the file was not read (as readFile says, which has logged it unless the
  // file is missing), or what is wrong with the text and where, as xmlRefusal words it.
  std::string error;
  // Not read for what it would cost, past a bound of the box's (kXmlDepthMax, kXmlNodesMax, what
  // entities expand to): no fault of the text, which ElementTree may read. Whoever writes the
  // file back leaves it as it is.
  bool overBound = false;
  explicit operator bool() const { return ok; }
  // Where `node`, a node of the tree read from `text`, starts in that text: "line L, column C",
  // counted in the text as read, as the refusals count (an element's "<"; for a text, the
  // element it stands in).
  std::string placeOf(std::string_view text, const pugi::xml_node& node) const;

  // Where each element read by expat starts, by node; empty when pugixml read the text, whose
  // elements know their offset in it.
  std::vector<XmlPlace> places;
};

// ElementTree's refusal of an XML text, as its ParseError words it ("junk after document element:
// line 3, column 0", "no element found: line 1, column 0"), or nothing when ElementTree reads the
// text. expat, the parser ElementTree reads with, decides, with namespaces as ElementTree has
// them; a declared encoding expat does not know itself is read through text::singleByteTable, and
// one the host has no codec for is "unknown encoding: NAME" (Python's LookupError, no place).
// What entities may expand to is bounded tighter than ElementTree bounds it (see xmlreader.cpp).
std::optional<std::string> xmlRefusal(std::string_view text, XmlFrom from = XmlFrom::Bytes);

// Parses an XML text into `doc` (emptied first) as ElementTree reads one: what xmlRefusal refuses
// is refused with its message and place, as is a text past kXmlDepthMax or kXmlNodesMax
// ("elements nested deeper than 256: line L, column C"). The tree holds the document element
// alone at its top, as ElementTree's tree: names and texts in UTF-8 whatever the text's encoding
// ("{uri}local" for a name in a namespace), entities expanded, an element's text (the character
// data before its first child, CDATA sections included) one text node before its children and
// its tail one after it; comments, processing instructions and the DTD are not kept. Of
// `options` (pugixml's), only pugi::parse_ws_pcdata counts: with it, a text of blanks alone is
// kept, else left out.
XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options = pugi::parse_default,
                 XmlFrom from = XmlFrom::Bytes);

// A text read as parseXml reads it (taken or refused alike), of which only the document element
// and its children are looked at as it is read: each child becomes a tree when it is asked for,
// so that a reader that wants a few of many elements (a skin's screens, an actions file's menu)
// does not build the tree of every one. A plain text (xmlplain.hpp) is kept as it was scanned, a
// child read by pugixml from its own span of it; another text is read by expat into a tree, whose
// children are handed out as they stand. A child's tree is the tree parseXml builds of it.
class XmlOutline {
 public:
  // Reads `text`, forgetting what was read before. Of `options`, as for parseXml, only
  // pugi::parse_ws_pcdata counts.
  XmlLoad read(std::string_view text, unsigned options = pugi::parse_default, XmlFrom from = XmlFrom::Bytes);

  // The document element's name, and its child elements, in order.
  std::string_view rootName() const;
  std::size_t size() const;
  std::string_view name(std::size_t child) const;
  // The value of the child's attribute `name`, as the child's tree holds it; nothing when it has
  // none.
  std::optional<std::string> attribute(std::size_t child, std::string_view name) const;
  // Where the child starts in `text`, the text read: "line L, column C", as XmlLoad::placeOf.
  std::string placeOf(std::string_view text, std::size_t child) const;

  // The child's tree: its element, in a document kept alive with it (the whole text's, for a
  // text read by expat). An empty element when pugixml cannot build it.
  struct Tree {
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node element;
  };
  Tree tree(std::size_t child) const;

 private:
  // A plain text, as scanned (followed by its padding), and its outline.
  std::shared_ptr<const std::string> text_;
  std::pair<std::size_t, std::size_t> root_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  unsigned options_ = 0;
  bool join_ = false, keepBlank_ = false;
  // Another text, read by expat.
  std::shared_ptr<pugi::xml_document> document_;
  std::vector<pugi::xml_node> children_;
  XmlLoad load_;
};

// Reads the file and parses it into `doc` with parseXml.
XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options = pugi::parse_default,
                    std::size_t maxBytes = kXmlFileMax);

// parseXml by expat alone, without its shortcut: the reading that shortcut must agree with.
XmlLoad parseXmlByExpat(pugi::xml_document& doc, std::string_view text, unsigned options = pugi::parse_default,
                        XmlFrom from = XmlFrom::Bytes);
// Whether parseXml reads `text` by its shortcut.
bool readsAsPlainXml(std::string_view text, unsigned options = pugi::parse_default, XmlFrom from = XmlFrom::Bytes);

// The tree of a text that xmlRefusal took (`doc` emptied first), read by pugixml with `options` as
// `encoding`, for the guide's reader until it reads through XmlReader; what pugixml still refuses
// is its description with the place of the fault ("line L, column C").
XmlLoad buildXmlTree(pugi::xml_document& doc, std::string_view text, unsigned options,
                     pugi::xml_encoding encoding = pugi::encoding_auto);

}  // namespace e2
