#pragma once
// XMLTV guides and the channel maps of the EPG import tools, as the EPG cache reads them.
//
// A channel map names the service references of each XMLTV channel id:
//   <channels>
//     <!-- comment --><channel id="kelvo.one">1:0:19:1001:401:1:C00000:0:0:0:</channel>
//   </channels>
// One id may name several references (each gets the channel's events); ids are compared as they
// are written; a reference's path may carry "%3a" for a colon. A guide is XMLTV:
//   <tv><programme start="20260101201500 +0100" stop="..." channel="kelvo.one">
//     <title lang="en">...</title><sub-title>...</sub-title><desc>...</desc>
//     <category>Comedy</category><rating system="FSK"><value>12</value></rating>
//   </programme></tv>
// Files declared ISO-8859-1 or windows-1252 are read as such, others as UTF-8.
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class ChannelMap {
 public:
  static constexpr std::size_t kMaxEntries = 200000;
  static constexpr std::size_t kMaxRefsPerId = 1000;

  // Reads the text of a map into this one (its entries added to those read before). An entry
  // without an id or with no valid reference is skipped with a log line; false when the text is
  // no channel map (logged).
  bool parse(std::string_view xml, std::string_view origin);
  // The same from a file (real path); false when it cannot be read or is no map.
  bool load(const std::filesystem::path& file);

  // The references of a channel id; nothing when the map has none.
  const std::vector<eServiceReference>* find(std::string_view id) const;
  std::size_t ids() const { return refs_.size(); }
  std::size_t entries() const { return entries_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<eServiceReference>, Hash, std::equal_to<>> refs_;
  std::size_t entries_ = 0;
};

// An XMLTV time "YYYYmmddHHMMSS +zzzz" as seconds since the epoch. The time of day may be cut
// after the hour or the minute; a missing zone is UTC; "Z", "UTC" and "GMT" are too. Nothing
// for anything else.
std::optional<std::time_t> parseXmltvTime(std::string_view text);

// The DVB content nibbles of an XMLTV category in English ("Comedy", "Current affairs",
// "Children's", ...; letter case ignored); nothing for a category without one.
std::optional<EpgEvent::Genre> genreOfCategory(std::string_view category);

// A programme of a guide, read well.
struct XmltvProgramme {
  std::string channel;
  EpgEvent event;     // id 0
  bool open = false;  // no stop time: it ends where the channel's next programme begins
};

struct XmltvRead {
  bool ok = false;  // the text is an XMLTV guide (error says why not)
  std::string error;
  std::size_t programmes = 0;  // handed over
  std::size_t skipped = 0;     // malformed, left out with a log line
};

// Reads the programmes of a guide's text in file order. Of several titles (sub-titles,
// descriptions) the one in `language` ("en"; by its lang attribute) is taken, else the first.
// A malformed programme (no channel, a bad or missing start, a bad stop, one that ends before it
// starts or lasts over a week, no title) is skipped with one log line (log::Repeats).
XmltvRead readXmltv(std::string_view guide, std::string_view origin, std::string_view language,
                    const std::function<void(XmltvProgramme&&)>& take);

}  // namespace e2
