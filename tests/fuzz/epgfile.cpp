// The EPG cache's own file: a file read well is written again, and that is read back to the same
// bytes; its services decoded one at a time, as lookups decode them, hold what the whole file
// decoded at once holds, and a search over the file as it lies finds what it finds over the
// decoded events. Its texts read from a file, as the box's cache reads them, are those it holds
// (and read empty, without a fault, once that file is changed in place). The input is tried as it
// is and with its check sum made right, so that the fuzzer reaches past the sum into the services
// and events. The decoding of one service's events of an earlier version is also tried on the raw
// input, at an offset and count taken from it. An import onto the file as it lies keeps every
// event of it.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2/epg/epgcache.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/epg/xmltv.hpp"
#include "fuzz.hpp"

namespace {

bool sameEvents(const std::vector<e2::EpgEvent>& a, const std::vector<e2::EpgEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].begin != b[i].begin || a[i].duration != b[i].duration || a[i].name != b[i].name) {
      return false;
    }
  }
  return true;
}

void roundTrip(std::string_view data) {
  e2::EpgCache cache;
  std::string why;
  if (!cache.deserialize(data, why)) return;
  const std::string written = cache.serialize();
  e2::EpgCache again;
  if (!again.deserialize(written, why) || again.serialize() != written) std::abort();

  // Every other service looked up, last first, then the rest decoded by the writing.
  std::vector<e2::eServiceReference> refs;
  if (e2::epgfile::versionOf(data) >= 3) {
    e2::epgfile::Layout layout;
    if (!layout.open(data, why)) std::abort();
    for (const auto& s : layout.services()) refs.push_back(s.ref);
  } else {
    std::vector<e2::epgfile::ImportedFile> imported;
    const auto note = [&](e2::epgfile::Span& s) { refs.push_back(s.ref); };
    if (!e2::epgfile::index(data, note, imported, why)) std::abort();
  }
  kelvo::fuzz::parsed(!refs.empty());
  e2::EpgCache lazy;
  if (!lazy.deserialize(data, why)) std::abort();
  // Every event by a search over the file as it lies, and over the events decoded.
  for (const auto& ref : refs) cache.schedule(ref);
  const auto inFile = lazy.search(e2::EpgCache::PARTIAL_TITLE_SEARCH, "", e2::EpgCache::NO_CASE_CHECK);
  const auto decoded = cache.search(e2::EpgCache::PARTIAL_TITLE_SEARCH, "", e2::EpgCache::NO_CASE_CHECK);
  if (inFile.size() != decoded.size() || inFile.size() != lazy.eventCount()) std::abort();
  for (std::size_t i = 0; i < inFile.size(); ++i) {
    const auto a = inFile[i].event();
    const auto b = decoded[i].event();
    if (!sameEvents({a}, {b}) || a.shortDescription != b.shortDescription ||
        a.extendedDescription != b.extendedDescription || inFile[i].title() != decoded[i].title() ||
        inFile[i].begin() != b.begin || inFile[i].id() != b.id) {
      std::abort();
    }
  }
  for (std::size_t i = refs.size(); i > 0; i -= std::min<std::size_t>(i, 2)) {
    const auto& ref = refs[i - 1];
    if (!sameEvents(lazy.schedule(ref), cache.schedule(ref))) std::abort();
  }
  if (lazy.serialize() != written) std::abort();

  // An import onto the file as it lies: the cache keeps what it holds as a file again, the
  // services the import left copied from the file as they lie, and holds what a cache of the
  // file decoded whole holds.
  if (refs.empty()) return;
  e2::EpgCache onto, whole;
  if (!onto.deserialize(data, why) || !whole.deserialize(written, why)) std::abort();
  e2::EpgEvent late;
  late.begin = 4000000000;
  late.duration = 60;
  late.name = "late";
  onto.add(refs.back(), {late});
  whole.add(refs.back(), {late});
  onto.importXmltvText("<tv/>", e2::ChannelMap(), "fuzz");
  if (onto.eventCount() != whole.eventCount()) std::abort();
  for (const auto& ref : refs) {
    if (!sameEvents(onto.schedule(ref), whole.schedule(ref))) std::abort();
  }
}

bool sameTexts(const e2::EpgEvent& a, const e2::EpgEvent& b) {
  return a.name == b.name && a.shortDescription == b.shortDescription &&
         a.extendedDescription == b.extendedDescription && a.genres == b.genres &&
         a.parentalRatings.size() == b.parentalRatings.size() && a.components.size() == b.components.size();
}

// The file's texts read from the file itself, as the box's cache reads them, hold what they hold
// in memory; once the file is changed in place, they read empty, without a fault.
void textsFromTheFile(std::string_view data) {
  if (e2::epgfile::versionOf(data) < 3) return;
  e2::epgfile::Layout layout;
  std::string why;
  if (!layout.open(data, why)) return;
  const int fd = ::memfd_create("epg", 0);
  if (fd < 0) return;
  struct stat st {};
  if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  const std::string kept(data.substr(0, layout.keptBytes()));
  e2::epgfile::Layout disk;
  if (!disk.open(data, why)) std::abort();
  disk.readStringsFrom(kept, fd, st);
  const std::size_t n = layout.events();
  std::vector<e2::EpgEvent> inMemory(n), fromFile(n);
  layout.read(0, n, inMemory.data(), true);
  disk.read(0, n, fromFile.data(), true);
  for (std::size_t i = 0; i < n; ++i) {
    if (!sameEvents({inMemory[i]}, {fromFile[i]}) || !sameTexts(inMemory[i], fromFile[i])) std::abort();
  }
  std::string a, b;
  const auto fromDisk = disk.strings(a);
  const auto inMem = layout.strings(b);
  if (!fromDisk || !inMem || *fromDisk != *inMem) std::abort();
  // Changed in place: every byte of the strings turned.
  std::string other(data);
  for (std::size_t i = layout.keptBytes(); i < other.size(); ++i) other[i] = static_cast<char>(~other[i]);
  if (n > 0 && ::pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size())) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 1, 0}};
    ::futimens(fd, times);
    disk.read(0, n, fromFile.data(), true);
    if (!disk.stringsLost()) std::abort();
    for (const auto& e : fromFile) {
      if (!e.name.empty() || !e.shortDescription.empty() || !e.genres.empty()) std::abort();
    }
  }
  ::close(fd);
}

void decodeAnywhere(std::string_view data) {
  if (data.size() < 4) return;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  const auto offset = static_cast<std::size_t>(byte(0) | byte(1) << 8);
  const auto count = static_cast<std::uint32_t>(byte(2) | byte(3) << 8);
  std::vector<e2::EpgEvent> events(1);
  const bool read = e2::epgfile::readEvents(data, offset, count, events);
  if (events.size() != (read ? 1 + count : 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto input = kelvo::fuzz::text(data, size);
  roundTrip(input);
  textsFromTheFile(input);
  decodeAnywhere(input);
  if (input.size() < 8) return 0;
  std::string summed(input);
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < summed.size() - 8; ++i) {
    h ^= static_cast<unsigned char>(summed[i]);
    h *= 0x100000001b3ULL;
  }
  for (int i = 0; i < 8; ++i)
    summed[summed.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>((h >> (8 * i)) & 0xFF);
  roundTrip(summed);
  textsFromTheFile(summed);
  return 0;
}
