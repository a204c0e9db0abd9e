#pragma once
// The EPG cache's own file (config.misc.epgcache_filename): binary, little-endian.
//
//   "KELVOEPG"  u32 version (2)  u32 services
//   per service: str16 reference text, u32 events
//   per event:   u16 id, i64 begin, i32 duration, str16 title, str16 short description,
//                str32 extended description,
//                u8 ratings    { str8 country, u8 rating },
//                u8 genres     { u8 level1 << 4 | level2, u8 user1 << 4 | user2 },
//                u8 components { u8 stream content, u8 type, u8 tag, str8 language, str16 text }
//   u32 imported files, per file: str16 name, u64 size, i64 modification time in nanoseconds
//   u64 FNV-1a of everything before it
// Version 1 files (no imported files) are read too.
// strN is a length of N bits and that many bytes of UTF-8.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2::epgfile {

inline constexpr std::uint32_t kVersion = 2;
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
// holds; at most kMaxImportedFiles files).
std::string write(const View& services, const std::vector<ImportedFile>& imported = {});
// Checks a whole file, every event in it, without keeping the events: gives `service` the span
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
