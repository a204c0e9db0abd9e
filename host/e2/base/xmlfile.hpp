#pragma once
// XML files of the box, read through readFile: never through a link, never from a FIFO or a
// device, never more than a bound; taken or refused as ElementTree takes or refuses them.
#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "e2/base/xmlreader.hpp"

namespace e2 {

// The most an XML file may hold unless told otherwise (its tree costs several times that).
inline constexpr std::size_t kXmlFileMax = std::size_t{16} << 20;

struct XmlLoad {
  bool ok = false;
  // When not ok: why the file was not read (as readFile says, which has logged it unless the
  // file is missing), or what is wrong with the text and where, as xmlRefusal words it.
  std::string error;
  // How pugixml read the text, which its offsets count in (see placeOf).
  pugi::xml_encoding encoding = pugi::encoding_auto;
  explicit operator bool() const { return ok; }
  // Where `node`, a node of the tree read from `text`, starts in that text: "line L, column C",
  // counted in the text as read, as the refusals count (the "<" of an element).
  std::string placeOf(std::string_view text, const pugi::xml_node& node) const;
};

// ElementTree's refusal of an XML text, as its ParseError words it ("junk after document element:
// line 3, column 0", "no element found: line 1, column 0"), or nothing when ElementTree reads the
// text. expat, the parser ElementTree reads with, decides, with namespaces as ElementTree has
// them; a declared encoding expat does not know itself is read through text::singleByteTable, and
// one the host has no codec for is "unknown encoding: NAME" (Python's LookupError, no place).
// What entities may expand to is bounded tighter than ElementTree bounds it (see xmlfile.cpp).
std::optional<std::string> xmlRefusal(std::string_view text, XmlFrom from = XmlFrom::Bytes);

// The tree of a text that xmlRefusal took (`doc` emptied first), read by pugixml with `options` as
// `encoding`, for a reader with encoding rules of its own; what pugixml still refuses is its
// description with the place of the fault ("line L, column C").
XmlLoad buildXmlTree(pugi::xml_document& doc, std::string_view text, unsigned options,
                     pugi::xml_encoding encoding = pugi::encoding_auto);

// Parses an XML text into `doc` (emptied first) as ElementTree reads one: what xmlRefusal refuses
// is refused with its message and place; what it takes is built by buildXmlTree (a Python str's
// text as UTF-8). The tree holds the document element alone at its top: nothing of the text
// around it.
XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options = pugi::parse_default,
                 XmlFrom from = XmlFrom::Bytes);

// Reads the file and parses it into `doc` with parseXml.
XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options = pugi::parse_default,
                    std::size_t maxBytes = kXmlFileMax);

}  // namespace e2
