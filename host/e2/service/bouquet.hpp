#pragma once
// A bouquet file of /etc/enigma2 (bouquets.tv, bouquets.radio, userbouquet.*, alternatives.*):
// "#NAME name", then per entry "#SERVICE reference" and an optional "#DESCRIPTION text" that
// names the entry before it. Entries are services, markers ("1:64:..."), nested bouquets and
// alternatives groups ("1:7:..." / "1:134:..." with FROM BOUQUET "file"), and streams
// ("4097:...:http%3a//...:Name").
//
// Every line is kept in its place: lines that are no entry (and entries that do not read) are
// written back as they were, as are the entries nobody changed, with the file's line ends.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/service/reference.hpp"

namespace e2 {

class Bouquet {
 public:
  // What one file may cost; a file over a bound loads what came before it, with a log line.
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
  static constexpr std::size_t kMaxEntries = 100000;
  static constexpr std::size_t kMaxLineLength = 16384;

  Bouquet() = default;
  // A bouquet read from the text of the file `file` (its name in /etc/enigma2).
  static Bouquet parse(std::string_view text, std::string file);

  const std::string& file() const { return file_; }
  const std::string& name() const { return name_; }
  // The entries in order, each with its description as its name.
  std::vector<eServiceReference> entries() const;
  std::size_t size() const { return entryCount_; }

  // Edits. addService puts the entry before `before` (at the end when `before` is invalid or no
  // entry); removeService and moveService (to the place `position` among the entries) give
  // false when the bouquet has no such entry (of equal entries, the first is meant). An entry is
  // found by an index of the references, and adding at the end or removing costs no walk over
  // the bouquet, so a bouquet edited a service at a time costs as it grows.
  bool addService(const eServiceReference& ref, const eServiceReference& before = {});
  bool removeService(const eServiceReference& ref);
  bool moveService(const eServiceReference& ref, std::size_t position);
  void setName(std::string name);
  // Puts `services` in, in order, where addService puts one at the end, at once; invalid
  // references, and those past kMaxEntries, are left out. The number put in.
  std::size_t addServices(const std::vector<eServiceReference>& services);
  // Takes out every service (markers and nested bouquets stay where they are, as do the lines
  // that are no entry) and puts `services` in as addServices does: a refill in one pass.
  struct Replaced {
    std::size_t removed = 0;
    std::size_t added = 0;
  };
  Replaced replaceServices(const std::vector<eServiceReference>& services);

  // The file's text: every line kept, changed and new entries written as references.
  std::string format() const;

 private:
  struct Line {
    // Removed: an entry taken out, its place kept until such places are half the lines (so that
    // taking entries out one after another does not move the lines after them each time).
    enum class Kind { Name, Entry, Other, Removed };
    Kind kind = Kind::Other;
    std::string text;         // the line as read; for an entry its "#SERVICE" line, empty once changed
    std::string description;  // an entry's "#DESCRIPTION" line as read
    eServiceReference ref;    // an entry's reference
  };
  std::size_t findEntry(const eServiceReference& ref) const;  // index into lines_, or lines_.size()
  // Where an entry goes at the end: after the last entry (or the name), before the lines that
  // follow it, places of entries taken out among them.
  std::size_t endOfEntries() const;
  // Puts entries in at `at`; the lines from there on move.
  void insertEntries(std::size_t at, std::vector<Line>&& entries);
  void dropRemoved();

  std::string file_;
  std::string name_;
  bool nameChanged_ = false;
  bool crlf_ = false;
  std::size_t entryCount_ = 0;
  std::size_t removed_ = 0;  // lines of Kind::Removed
  std::vector<Line> lines_;
  // The entries' lines by the hash of their reference, made when an entry is first looked for and
  // kept while the entries keep their places.
  mutable std::unordered_multimap<std::size_t, std::size_t> index_;
  mutable bool indexed_ = false;
};

}  // namespace e2
