#pragma once
// XML files of the box, read through readFile: never through a link, never from a FIFO or a
// device, never more than a bound.
#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace e2 {

// The most an XML file may hold unless told otherwise (its tree costs several times that).
inline constexpr std::size_t kXmlFileMax = std::size_t{16} << 20;

struct XmlLoad {
  bool ok = false;
  // When not ok: why the file was not read (as readFile says, which has logged it unless the
  // file is missing), or what the parser found wrong and where ("line L, column C", as
  // text::linePosition names a place).
  std::string error;
  explicit operator bool() const { return ok; }
};

// Parses an XML text into `doc` (emptied first) as ElementTree reads one: what pugixml refuses is
// refused, and so is anything but blanks, comments and processing instructions around the
// document element, which pugixml would take or drop ("junk after document element"; text before
// it is "not well-formed (invalid token)").
XmlLoad parseXml(pugi::xml_document& doc, std::string_view text, unsigned options = pugi::parse_default);

// Reads the file and parses it into `doc` with parseXml.
XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options = pugi::parse_default,
                    std::size_t maxBytes = kXmlFileMax);

}  // namespace e2
