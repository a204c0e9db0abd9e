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
//
// Both are read as ElementTree reads them (importxml.hpp), and never made a tree: a file is read
// from disk in parts, and the programmes (the map's entries) are taken one by one as they are read,
// as ElementTree's iterparse takes them; what an element's text is, is its text before its first
// child element (ElementTree's `text`), stripped. A text is taken or refused whole, as
// ElementTree takes or refuses it, but for what guides are known to carry and a reader can pass
// over without losing the rest (the text is mended before expat reads it):
// - a text read as UTF-8 (declared UTF-8 or nothing; or declared in a single-byte encoding but
//   well-formed UTF-8 with letters beyond ASCII, as grabbers often write) has each ill-formed
//   run of bytes read as U+FFFD;
// - a control character XML does not allow (C0 but tab, line feed and carriage return), as a
//   byte or as a character reference ("&#27;", "&#x1b;", however many zeros pad it), is left
//   out, as a receiver shows no control code of a DVB text either (in a CDATA section a
//   reference is text, and stays);
// - UTF-16 (a byte order mark, or "<?xml" so written) is read whatever it declares, a lone
//   surrogate as U+FFFD.
// The declaration is read by expat; another encoding declared is read as expat reads it
// (ISO-8859-1 itself, another through text::singleByteTable, as the XML check reads it).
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

class ImportSource;

class ChannelMap {
 public:
  static constexpr std::size_t kMaxEntries = 200000;
  static constexpr std::size_t kMaxRefsPerId = 1000;

  // Reads the text of a map into this one (its entries added to those read before). An entry
  // without an id or with no valid reference is skipped with a log line; false when the text is
  // no channel map (logged), which adds nothing.
  bool parse(std::string_view xml, std::string_view origin);
  // The same from a file (real path), read in parts under readFile's rules (at most
  // EpgCache::kMaxMapBytes); false when it cannot be read or is no map.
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
  // Reads a map's text into this one; `file`, when it is read from one, names it when it cannot
  // be read.
  bool read(const ImportSource& source, std::string_view origin, const std::filesystem::path* file = nullptr);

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
  bool unreadable = false;  // the file could not be read (error says why, as readFile words it)
  std::string error;
  std::size_t programmes = 0;  // handed over
  std::size_t skipped = 0;     // malformed, left out with a log line
};

// Reads the programmes of a guide's text in file order, handing each to `take` as it is read:
// a text refused at its end has handed programmes on all the same (the caller holds them until
// the answer is ok). Of several titles (sub-titles, descriptions) the one in `language` ("en";
// by its lang attribute) is taken, else the first. A malformed programme (no channel, a bad or
// missing start, a bad stop, one that ends before it starts or lasts over a week, no title) is
// skipped with one log line (log::Repeats). What `take` throws ends the reading and is thrown on.
XmltvRead readXmltv(std::string_view guide, std::string_view origin, std::string_view language,
                    const std::function<void(XmltvProgramme&&)>& take);
// The same from a file (real path), read in parts under readFile's rules, at most `maxBytes`.
XmltvRead readXmltvFile(const std::filesystem::path& file, std::size_t maxBytes, std::string_view origin,
                        std::string_view language, const std::function<void(XmltvProgramme&&)>& take);

}  // namespace e2
