#pragma once
// The EPG cache's own file (config.misc.epgcache_filename): binary, little-endian.
//
// Versions 4 and 3, laid out so that the cache works on the file's bytes as they were read: the
// fixed fields of all events side by side in arrays, the texts once each in a string table.
//   "KELVOEPG"  u32 version  u32 services  u32 events  u32 titles  u32 string bytes  u32 0
//   (version 4:) i64 first begin
//   per service: u32 reference (string), u32 first event, u32 events   (then zeros to 8 bytes)
//   version 4: u32 begin[events] (from the first begin); version 3: i64 begin[events]
//   i32 duration[events]  u32 title[events] (into the titles)
//   u32 short description[events]  u32 extended description[events] (strings)
//   u32 extras[events] (from the start of the strings: the lists below)  u16 id[events]
//   (zeros to 8 bytes)  u32 title[titles] (strings)  the strings: each u32 length, then that
//   many bytes of UTF-8; the lists of an event:
//       u8 ratings    { str8 country, u8 rating },
//       u8 genres     { u8 level1 << 4 | level2, u8 user1 << 4 | user2 },
//       u8 components { u8 stream content, u8 type, u8 tag, str8 language, str16 text }
//   u32 imported files, per file: str16 name, u64 size, i64 modification time in nanoseconds
//   u64 FNV-1a of everything before it
// The services follow one another in the event arrays, each one's events by begin and never in
// conflict; every offset is checked when the file is opened. A file is written in version 4,
// unless its begins lie too far apart for it (over 136 years): then in version 3.
//
// Versions 1 and 2 (read too, and decoded whole when read):
//   "KELVOEPG"  u32 version  u32 services
//   per service: str16 reference text, u32 events
//   per event:   u16 id, i64 begin, i32 duration, str16 title, str16 short description,
//                str32 extended description, then the lists as above
//   (version 2:) u32 imported files, per file as above
//   u64 FNV-1a of everything before it
// strN is a length of N bits and that many bytes of UTF-8.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2::epgfile {

inline constexpr std::uint32_t kVersion = 4;  // the newest
inline constexpr std::size_t kMaxComponentText = 255;
inline constexpr std::size_t kMaxImportedFiles = 4096;

// A guide or channel map whose events the cache holds, as it was when it was imported.
struct ImportedFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  bool operator==(const ImportedFile&) const = default;
};

using View = std::vector<std::pair<const eServiceReference*, std::vector<const EpgEvent*>>>;

// Where one service's events lie in a file.
struct Span {
  eServiceReference ref;
  std::size_t offset = 0;    // of its first event, from the start of the file
  std::uint32_t events = 0;  // how many
};

// The file's bytes for these services and imported files (each value cut to what its field
// holds; at most kMaxImportedFiles files). The events of a service are to be in the cache's order
// (by begin, none in conflict), as the cache keeps them.
std::string write(const View& services, const std::vector<ImportedFile>& imported = {});
// The same from services and events handed over one at a time: service(s) gives the reference and
// event count of service s, event(s, i, scratch) its event i (made in `scratch`, or one of its own).
struct Source {
  std::size_t services = 0;
  std::function<std::pair<const eServiceReference*, std::size_t>(std::size_t)> service;
  std::function<const EpgEvent&(std::size_t, std::size_t, EpgEvent&)> event;
  // Only when written onto a file (below): the first event in it of the events of service s that
  // are kept as they lie there, or nothing (its events are given by event()).
  std::function<std::optional<std::uint32_t>(std::size_t)> kept;
};
std::string write(const Source& source, const std::vector<ImportedFile>& imported = {});
class Layout;
// The same onto the file that `base` was opened on (which is to stay as it was meanwhile): its
// strings and titles are kept whole ahead of those of the events given, and the services that
// `source.kept` names are copied from it as they lie, much faster than decoding and writing their
// events anew; the events given share its strings and titles. The strings of its events not kept
// stay in the file unused, until the file is written anew without a base. A base whose strings
// cannot be read any more (its file changed) is not used: every event is given by event().
std::string write(const Source& source, const Layout& base, const std::vector<ImportedFile>& imported = {});
// The same as a file of version 2, as boxes wrote it before (the events as they are given).
std::string writeVersion2(const View& services, const std::vector<ImportedFile>& imported = {});

// The version a file says it is (0: not a file of ours).
std::uint32_t versionOf(std::string_view data);

// A file of version 3 or 4 as opened: where its parts lie. The accessors read the bytes it was opened
// on, which are to stay as they were; once opened, the strings may be read from the file itself
// instead (readStringsFrom()), so that only the bytes before them stay in memory.
class Layout {
 public:
  // It reads through the bytes and the descriptor it is given, which are not its own: it moves
  // with them and is never copied (a copy could outlive them and read another file through the
  // same descriptor number).
  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  Layout(Layout&&) noexcept = default;
  Layout& operator=(Layout&&) noexcept = default;

  struct Service {
    eServiceReference ref;
    std::uint32_t first = 0;  // its first event
    std::uint32_t events = 0;
  };

  // Checks the bytes of a file of version 3 or 4 whole: its check sum, sizes and the offsets of every
  // event. False with `why` when they are no good file (or pass a bound of the cache).
  bool open(std::string_view data, std::string& why);
  // After open(): the texts are read from `fd` when they are asked for, not from the bytes, of
  // which only the first keptBytes() stay (`kept`, at a place of their own). `fd` is the file
  // that the bytes were read from, as `read` found it then; the caller keeps it open. A file
  // replaced since (as the cache saves its file) is read as it was; one changed in place (seen by
  // its size, modification time or status-change time) gives no texts any more (stringsLost()).
  std::size_t keptBytes() const { return strings_; }
  void readStringsFrom(std::string_view kept, int fd, const struct stat& read);
  bool stringsLost() const { return stringsLost_; }

  const std::vector<Service>& services() const { return services_; }
  const std::vector<ImportedFile>& imported() const { return imported_; }
  std::size_t events() const { return events_; }
  std::size_t titles() const { return titles_; }

  std::int64_t begin(std::size_t i) const {
    return firstBegin_ ? *firstBegin_ + get<std::uint32_t>(begins_, i) : get<std::int64_t>(begins_, i);
  }
  std::uint32_t version() const { return firstBegin_ ? 4 : 3; }
  int duration(std::size_t i) const { return get<std::int32_t>(durations_, i); }
  int id(std::size_t i) const { return get<std::uint16_t>(ids_, i); }
  std::uint32_t title(std::size_t i) const { return get<std::uint32_t>(titleOf_, i); }
  // The texts (empty when they cannot be read any more).
  std::string titleText(std::uint32_t t) const;
  std::string shortDescription(std::size_t i) const;
  std::string extendedDescription(std::size_t i) const;
  // The titles `which` (numbers in the title table), each given to take(t, text), in the order
  // they lie in the file.
  void titleTexts(const std::vector<std::uint32_t>& which,
                  const std::function<void(std::uint32_t, std::string_view)>& take) const;
  // Events first to first + count - 1 whole into out[0] to out[count - 1], their titles as the
  // file has them when `titles` (else left as they were): their texts read once each, in the
  // order they lie in the file.
  void read(std::size_t first, std::size_t count, EpgEvent* out, bool titles) const;

  // The fields that are places in the strings, and the strings (for writing a file onto this one;
  // read into `scratch` when they are not in memory; nothing when they cannot be read any more).
  std::uint32_t titleAt(std::uint32_t t) const { return get<std::uint32_t>(titleTable_, t); }
  std::uint32_t shortAt(std::size_t i) const { return get<std::uint32_t>(shorts_, i); }
  std::uint32_t extendedAt(std::size_t i) const { return get<std::uint32_t>(extendeds_, i); }
  std::uint32_t extrasAt(std::size_t i) const { return get<std::uint32_t>(extras_, i); }
  std::optional<std::string_view> strings(std::string& scratch) const;

 private:
  // A text looked for: where it lies in the strings, and the most bytes it may hold.
  struct Place {
    std::uint32_t at = 0, max = 0;
  };
  template <typename T>
  T get(std::size_t array, std::size_t i) const {
    T v;
    std::memcpy(&v, data_.data() + array + i * sizeof(T), sizeof(T));
    return v;
  }
  // A text of the bytes opened (while they are whole).
  std::string_view text(std::uint32_t at) const {
    const auto n = get<std::uint32_t>(strings_ + at, 0);
    return data_.substr(strings_ + at + 4, n);
  }
  // The texts at `places`, each given to take(k, text) with its number k among them (an empty
  // text when it cannot be read); from the file in the order they lie there.
  void textsAt(const std::vector<Place>& places, const std::function<void(std::size_t, std::string_view)>& take) const;
  // Whether the file is as it was read (its size, modification and status-change times); when
  // not, the strings are lost.
  bool fileAsRead() const;
  // Bytes of the strings from the file into `out`; false (and the strings lost) when they cannot
  // be read.
  bool readStrings(std::size_t at, std::size_t n, std::string& out) const;

  std::string_view data_;
  std::optional<std::int64_t> firstBegin_;  // version 4: the begins from it
  std::vector<Service> services_;
  std::vector<ImportedFile> imported_;
  std::size_t events_ = 0, titles_ = 0;
  std::size_t begins_ = 0, durations_ = 0, titleOf_ = 0, shorts_ = 0, extendeds_ = 0, extras_ = 0, ids_ = 0,
              titleTable_ = 0, strings_ = 0, stringBytes_ = 0;
  // The strings read from a file: its descriptor, its size, modification and status-change times
  // when it was read.
  int stringsFd_ = -1;
  std::int64_t readSize_ = 0, readModified_ = 0, readStatusChanged_ = 0;
  mutable bool stringsLost_ = false;
};

// Version 1 and 2 files. Checks a whole file, every event in it, without keeping the events: gives `service` the span
// of each service in the file's order (the spans given before a failure are to be dropped) and
// fills `imported`; false with `why` when the bytes are no good file of a version this reads or
// pass a bound of the cache (events per service, events in all, the length of a text,
// kMaxImportedFiles).
bool index(std::string_view data, const std::function<void(Span&)>& service, std::vector<ImportedFile>& imported,
           std::string& why);
// The events of a span of a file that index() took, appended to `out` (bounds-checked all the
// same: false, and `out` as it was, when they do not decode, as for bytes other than those).
bool readEvents(std::string_view data, std::size_t offset, std::uint32_t events, std::vector<EpgEvent>& out);

}  // namespace e2::epgfile
