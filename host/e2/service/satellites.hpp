#pragma once
// The satellites of /etc/tuxbox/satellites.xml: <satellites><sat name="Astra 19.2E" flags="1"
// position="192">, positions in tenths of a degree, west negative. Transponders are not read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

namespace e2 {

struct Satellite {
  int position = 0;  // tenths of a degree within 0..3599 (west as 3600 - degrees)
  std::string name;
  int flags = 0;
};

// What one file may hold; the rest is left out with a log line.
inline constexpr std::size_t kMaxSatellites = 4000;

// The satellites of the XML text, sorted by position (stable, so the file's order within one
// position); `source` names the file in log lines. A <sat> without a name or with a position
// that does not read (or lies outside -1800..3600) is skipped with a log line; text that is no
// XML gives none.
std::vector<Satellite> parseSatellites(std::string_view xml, std::string_view source = "satellites.xml");
// The same of a parsed document.
std::vector<Satellite> readSatellites(const pugi::xml_document& doc, std::string_view source = "satellites.xml");

}  // namespace e2
