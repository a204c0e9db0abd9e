#pragma once
// The series definitions file (/etc/enigma2/vyx_autotimers.xml): a root (its tag is not checked)
// whose `vyxtimer` children are the series, each with the texts of its definition (name,
// StartDate, Serviceref, Season, justplay, type, path, afterevent, recordtype, servicetypemax)
// and one `entry` (serviceref, name, begin, duration, season, episode) for every event the
// series asked to record. Elements only, every value is element text; a child is looked up by
// tag (the first of that tag), so the order of children and unknown children do not matter.
//
// Read as ElementTree reads a file (with expat, its own parser): any well-formed document, UTF-8
// unless it declares another encoding (UTF-16, ISO-8859-1, ISO-8859-15, US-ASCII, windows-1252
// and their other names; a name the host has no codec for is refused); texts and the white space
// between elements kept as they are; comments, processing instructions and the DOCTYPE dropped;
// only the XML entities and character references expanded (a document that declares an entity, or
// names one declared nowhere, is refused). Namespaces as ElementTree has them: a name in one is
// "{uri}local".
//
// Written back as ElementTree writes the element tree it was read, with what was added: no XML
// declaration, ASCII only (every other character of a text or attribute as a decimal character
// reference), an element without text or children as an empty-element tag "<tag />", a name in
// a namespace with a prefix declared on the root (e2::XmlPrefixes: "ns0", "ns1", ...); the text
// and layout of what was read are kept, new elements get no line breaks or indentation. Unlike
// ElementTree, a carriage return in a text is written as "&#13;" (raw it would read back as a
// line feed) and names beyond ASCII stay UTF-8 (as references they would not read at all; a
// document with a name that expat takes in its encoding but not in UTF-8 is refused), so what
// is written always reads back as the same tree.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "e2/base/files.hpp"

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
// The element an entry is, and its children (tag, text) in the file's order.
inline constexpr const char* kEntryElement = "entry";
std::vector<std::pair<const char*, std::string>> entryChildren(const SeriesEntry& entry);

class SeriesBook {
 public:
  // Bounds of what one file may cost: its size, its series, the entries of one series, the
  // nesting of its elements and their number (an entry as the search writes it is seven elements
  // in some 190 bytes: 8 MiB of them are some 300,000 elements). A file over one is not read; a
  // book is not let grow over one (add, addEntry, save throw), so what is saved reads back.
  static constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxSeries = 5000;
  static constexpr std::size_t kMaxEntriesPerSeries = 20000;
  static constexpr std::size_t kMaxDepth = 32;
  static constexpr std::size_t kMaxElements = 500000;

  // A series of the book; valid while the book lives.
  using Item = pugi::xml_node;

  // The book of a missing file: a root `vyxtimers` whose text is a line break.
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
  // A name is compared as it would be stored (see add).
  std::optional<Item> find(std::string_view name) const;
  // Appends a series as the last child of the root, its ten children in the file's order. Texts
  // are stored as XML can hold them: bytes that are not UTF-8 become U+FFFD, control characters
  // (but tab, line feed, carriage return) are left out. Throws SeriesFileError when the book
  // holds kMaxSeries series (or kMaxElements elements) already.
  Item add(const NewSeries& series);
  // The series has an entry with that episode and season (as decimal texts); entries without
  // those children are no match.
  bool hasEntry(Item item, long long season, long long episode) const;
  // Appends an entry as the last child of the series. Throws SeriesFileError when the series
  // holds kMaxEntriesPerSeries entries (or the book kMaxElements elements) already, and
  // std::invalid_argument when `item` is no child of this book's root.
  void addEntry(Item item, const SeriesEntry& entry);
  // addEntry would take one more entry for the series (no bound reached).
  bool hasRoomForEntry(Item item) const;

  // The file's text as written back.
  std::string text() const;
  // Writes the text to the box path atomically; throws std::runtime_error when it cannot (and
  // SeriesFileError when the text is over kMaxFileBytes: the file is then left as it was). A file
  // there that is not the one this book was read from (one that appeared, or changed since) is
  // kept aside first (e2::writeFileAtomic).
  // A book unchanged since it was read (or saved) whose file is there unchanged too writes
  // nothing.
  void save(const std::filesystem::path& boxPath);
  // What load would give now: this book, unchanged since it was read or saved, its file at the
  // box path unchanged since too (or still missing).
  bool isTheFileAt(const std::filesystem::path& boxPath);

 private:
  // Counts `count` more elements, or throws when that passes kMaxElements.
  void reserveElements(std::size_t count);

  pugi::xml_document doc_;
  std::size_t elements_ = 1;
  // What the read of the file (or the last save) found at its place.
  e2::FileSeen seen_;
  // A series or an entry was added since the read or the last save.
  bool changed_ = false;
};

}  // namespace kelvo::taskwarden
