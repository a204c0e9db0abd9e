#pragma once
// XML files of the box, read through readFile: never through a link, never from a FIFO or a
// device, never more than a bound.
#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <string>

namespace e2 {

// The most an XML file may hold unless told otherwise (its tree costs several times that).
inline constexpr std::size_t kXmlFileMax = std::size_t{16} << 20;

struct XmlLoad {
  bool ok = false;
  // When not ok: why the file was not read (as readFile says, which has logged it unless the
  // file is missing), or what the parser found wrong and at which byte offset.
  std::string error;
  explicit operator bool() const { return ok; }
};

// Parses the file into `doc` (emptied first).
XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options = pugi::parse_default,
                    std::size_t maxBytes = kXmlFileMax);

}  // namespace e2
