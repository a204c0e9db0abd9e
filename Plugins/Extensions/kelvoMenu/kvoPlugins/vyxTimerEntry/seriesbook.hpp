#pragma once
// The series definitions file (/etc/enigma2/vyx_autotimers.xml): a root (its tag is not checked)
// whose `vyxtimer` children are the series, each with the texts of its definition (name,
// StartDate, Serviceref, Season, justplay, type, path, afterevent, recordtype, servicetypemax)
// and one `entry` (serviceref, name, begin, duration, season, episode) for every event the
// series asked to record. Elements only, every value is element text; a child is looked up by
// tag (the first of that tag), so the order of children and unknown children do not matter.
//
// Written back as the element tree it was read, with what was added: no XML declaration, ASCII
// only (every other character as a numeric character reference), an element without text as an
// empty-element tag; the text and layout of what was read are kept, new elements get no line
// breaks or indentation; comments and processing instructions are not kept.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace kelvo::taskwarden {

inline constexpr const char* kSeriesFile = "/etc/enigma2/vyx_autotimers.xml";

// A file that cannot be read as a definitions file: malformed, over a bound, not a regular file.
struct SeriesFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One series as the daily run reads it: each child's text as it stands; nothing for a missing
// child, and also for a child without text.
struct SeriesFields {
  std::optional<std::string> name, startDate, serviceRef, season, justPlay, type, path, afterEvent, recordType,
      maxServiceType;
};

// A series the search adds when the file has none of that name.
struct NewSeries {
  std::string name;
  long long startDate = 0;
  std::string serviceRef;  // empty: all channels
  long long season = 0;
  std::string justPlay, type, path, afterEvent, recordType;
  long long maxServiceType = 25;
};

// An event a series asked to record.
struct SeriesEntry {
  std::string serviceRef, name;
  long long begin = 0, duration = 0, season = 0, episode = 0;
};

class SeriesBook {
 public:
  // Bounds of what one file may cost: its size, its series and the entries of one series.
  static constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxSeries = 5000;
  static constexpr std::size_t kMaxEntriesPerSeries = 20000;
  static constexpr std::size_t kMaxDepth = 32;

  // A series of the book; valid while the book lives.
  using Item = pugi::xml_node;

  // The book of a missing file: an empty root `vyxtimers`.
  SeriesBook();
  SeriesBook(SeriesBook&&) noexcept;
  SeriesBook& operator=(SeriesBook&&) noexcept;
  ~SeriesBook();

  // Reads the file at a box path (never through a link, never blocking on a FIFO); a missing
  // file gives an empty book. Throws SeriesFileError saying why the file cannot be read.
  static SeriesBook load(const std::filesystem::path& boxPath);
  // The same from a file's text (`origin` names it in errors).
  static SeriesBook parse(std::string_view text, std::string_view origin = "series file");

  // The root has at least one child element.
  bool hasChildren() const;
  // The `vyxtimer` children in file order.
  std::vector<Item> series() const;
  SeriesFields fields(Item item) const;
  // The first series whose `name` text is `name` exactly (a series without a name is no match).
  std::optional<Item> find(std::string_view name) const;
  // Appends a series as the last child of the root, its ten children in the file's order.
  Item add(const NewSeries& series);
  // The series has an entry with that episode and season (as decimal texts); entries without
  // those children are no match.
  bool hasEntry(Item item, long long season, long long episode) const;
  // Appends an entry as the last child of the series.
  void addEntry(Item item, const SeriesEntry& entry);

  // The file's text as written back.
  std::string text() const;
  // Writes the text to the box path atomically; throws std::runtime_error when it cannot.
  void save(const std::filesystem::path& boxPath) const;

 private:
  pugi::xml_document doc_;
};

}  // namespace kelvo::taskwarden
