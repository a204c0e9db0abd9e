// The EPG cache's own file: read, decoded a service at a time, written, and the cache kept as one
// in memory after an import.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/epg/epgcache_state.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/text/controls.hpp"

namespace e2 {

std::optional<EpgCache::State::CacheFile> EpgCache::State::readCacheFile(const std::filesystem::path& path,
                                                                        std::size_t max, std::string& why) {
  CacheFile file;
  // Through a link the owner placed (a cache kept on a disk); a link that leads nowhere is a
  // missing file (`why` then says "No such file or directory").
  bool missing = false;
  file.fd = openForReading(path, why, missing);
  const int fd = file.fd.get();
  if (fd < 0) {
    if (missing) why = std::strerror(ENOENT);
    return std::nullopt;
  }
  struct stat& st = file.read;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) why = std::strerror(errno);
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    why = notRegularReason(st.st_mode);
  }
  if (ok && static_cast<std::uintmax_t>(st.st_size) > max) {
    ok = false;
    why = "larger than " + std::to_string(max) + " bytes";
  }
  if (ok) {
    const auto size = static_cast<std::size_t>(st.st_size);
    file.bytes.reset(static_cast<char*>(std::malloc(size + 1)));  // one more: a file grown since is seen
    if (!file.bytes) throw std::bad_alloc();
    while (ok && file.size <= size) {
      const ssize_t n = ::read(fd, file.bytes.get() + file.size, size + 1 - file.size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        why = std::strerror(errno);
      }
      if (n <= 0) break;
      file.size += static_cast<std::size_t>(n);
    }
    if (ok && file.size != size) {
      ok = false;
      why = "changed while it was read";
    }
  }
  if (!ok) return std::nullopt;
  return file;
}

bool EpgCache::State::open(CacheFile data, std::string& why) {
  const auto fail = [&] {
    clear();
    badReferences = textsCut = unfit = oldestDropped = leftOut = 0;
    return false;
  };
  const auto bytes = data.view();
  const std::uint32_t version = epgfile::versionOf(bytes);
  if (version == 1 || version == 2) {
    // An earlier version: decoded whole, as add() takes events.
    std::vector<std::pair<eServiceReference, std::vector<EpgEvent>>> spans;
    bool decoded = true;
    const bool ok = epgfile::index(
        bytes,
        [&](epgfile::Span& span) {
          std::vector<EpgEvent> events;
          decoded = decoded && epgfile::readEvents(bytes, span.offset, span.events, events);
          spans.emplace_back(std::move(span.ref), std::move(events));
        },
        imported, why);
    if (!ok || !decoded) {
      if (ok) why = "damaged (an event)";
      return fail();
    }
    data = CacheFile();
    for (auto& [ref, events] : spans) store(ref, std::move(events), {});
    reportBounds("cache file");
    return true;
  }
  if (version != 3 && version != 4) {
    why = version == 0 ? "not an EPG cache file" : fmt::format("version {}, not 1 to {}", version, epgfile::kVersion);
    return fail();
  }
  file = std::move(data);
  auto& layout = file.layout;
  if (!layout.open(file.view(), why)) return fail();
  imported = layout.imported();
  fileTitles.assign(layout.titles(), kNone);
  // A service whose events are not in the cache's order (a file no cache wrote), or that comes
  // twice, is decoded as add() takes events.
  std::vector<std::uint32_t> unordered;
  for (std::uint32_t k = 0; k < layout.services().size(); ++k) {
    const auto& span = layout.services()[k];
    std::string key = serviceKey(span.ref);
    if (key.empty() || span.ref.toString().size() > kMaxReferenceText) {
      badReferences += span.events;
      continue;
    }
    auto [it, fresh] = byKey.try_emplace(std::move(key), static_cast<std::uint32_t>(services.size()));
    if (fresh) services.push_back({span.ref, {}, {}});
    if (span.events == 0) continue;
    bool ordered = fresh;
    EpgEvent prev, cur;
    for (std::uint32_t i = 0; ordered && i < span.events; ++i) {
      cur.begin = static_cast<std::time_t>(layout.begin(span.first + i));
      cur.duration = layout.duration(span.first + i);
      if (i > 0 && (!earlier(prev, cur) || conflicts(prev, cur))) ordered = false;
      prev.begin = cur.begin;
      prev.duration = cur.duration;
    }
    if (!ordered) {
      unordered.push_back(k);
      continue;
    }
    Service& s = services[it->second];
    s.fileFirst = span.first;
    s.fileEvents = span.events;
    ++inFile;
    total += span.events;
  }
  // (All of them read before any is stored: the last service decoded lets the file go.)
  std::vector<std::pair<eServiceReference, std::vector<EpgEvent>>> spans;
  for (std::uint32_t k : unordered) {
    const auto& span = layout.services()[k];
    std::vector<EpgEvent> events(span.events);
    layout.read(span.first, span.events, events.data(), true);
    spans.emplace_back(span.ref, std::move(events));
  }
  for (auto& [ref, events] : spans) store(ref, std::move(events), {});
  if (inFile == 0) {
    dropFile();
  } else {
    file.keepStringsOnDisk();
  }
  reportBounds("cache file");
  return true;
}

void EpgCache::State::readFromFile(const Service& s, std::uint32_t i, std::uint32_t n, EpgEvent* out) const {
  file.layout.read(s.fileFirst + i, n, out, false);
  takeFileTitles({{s.fileFirst + i, n}});
  noteLostTexts();
  for (std::uint32_t k = 0; k < n; ++k) {
    EpgEvent& e = out[k];
    e.name = titles.plain(fileTitles[file.layout.title(s.fileFirst + i + k)]);
    text::dropControls(e.shortDescription, true);
    text::dropControls(e.extendedDescription, true);
    fitText(e.shortDescription, kMaxShortDescription);
    fitText(e.extendedDescription, kMaxExtendedDescription);
    for (auto& r : e.parentalRatings) fitText(r.country, kMaxCode);
    for (auto& c : e.components) {
      fitText(c.language, kMaxCode);
      fitText(c.text, epgfile::kMaxComponentText);
    }
  }
}

void EpgCache::State::noteLostTexts() const {
  if (!file.layout.stringsLost() || fileChanged) return;
  fileChanged = true;
  log::error("EPG cache: its file changed on the box while the texts of events not decoded yet were still read "
             "from it; those events go on without their texts, and the file is not written over until it is "
             "read again");
}

std::string EpgCache::State::write(bool ontoFile) const {
  epgfile::Source source;
  source.services = services.size();
  source.service = [&](std::size_t s) { return std::pair(&services[s].ref, services[s].size()); };
  std::vector<EpgEvent> read;  // the events of service `readOf` from the file
  std::size_t readOf = services.size();
  source.event = [&](std::size_t s, std::size_t i, EpgEvent&) -> const EpgEvent& {
    const Service& service = services[s];
    if (service.fileEvents == 0) return service.events[i];
    if (readOf != s) {
      read.resize(service.fileEvents);
      readFromFile(service, 0, service.fileEvents, read.data());
      readOf = s;
    }
    return read[i];
  };
  if (!ontoFile || inFile == 0) return epgfile::write(source, imported);
  source.kept = [&](std::size_t s) -> std::optional<std::uint32_t> {
    const Service& service = services[s];
    return service.fileEvents > 0 ? std::optional(service.fileFirst) : std::nullopt;
  };
  return epgfile::write(source, file.layout, imported);
}

void EpgCache::State::decode(Service& s) {
  std::vector<EpgEvent> events(s.fileEvents);
  std::vector<std::uint32_t> titles(s.fileEvents);
  readFromFile(s, 0, s.fileEvents, events.data());
  for (std::uint32_t i = 0; i < s.fileEvents; ++i) titles[i] = fileTitle(file.layout.title(s.fileFirst + i));
  s.events = std::move(events);
  s.titles = std::move(titles);
  s.fileEvents = 0;
  if (--inFile == 0) dropFile();
}

std::size_t EpgCache::State::decodedEvents() const {
  std::size_t n = 0;
  for (const auto& s : services) n += s.fileEvents == 0 ? s.events.size() : 0;
  return n;
}

void EpgCache::State::compact() {
  std::size_t decoded = 0, kept = 0;
  for (const auto& s : services) {
    decoded += s.fileEvents == 0 ? s.events.size() : 0;
    kept += s.fileEvents;
  }
  if (decoded == 0) return;
  std::string bytes = write(inFile > 0 && kept * 2 >= file.layout.events());
  const bool wasLoaded = loaded;
  const std::string root = loadedRoot;
  auto keptCursor = std::move(cursor);
  const auto keptNext = cursorNext;
  clear();
  cursor = std::move(keptCursor);
  cursorNext = keptNext;
  CacheFile made = CacheFile::of(bytes);
  std::string().swap(bytes);
  std::string why;
  if (!open(std::move(made), why)) log::error("EPG cache: its events could not be kept as a file: {}", why);
  loaded = wasLoaded;
  loadedRoot = root;
}

void EpgCache::State::dropFile() {
  file = CacheFile();
  std::vector<std::uint32_t>().swap(fileTitles);
  inFile = 0;
}

std::uint32_t EpgCache::State::fileTitle(std::uint32_t t) const {
  if (fileTitles[t] == kNone) {
    takeFileTitle(t, file.layout.titleText(t));
    noteLostTexts();
  }
  return fileTitles[t];
}

void EpgCache::State::takeFileTitle(std::uint32_t t, std::string title) const {
  text::dropControls(title);
  fitText(title, kMaxTitle);
  fileTitles[t] = intern(std::move(title));
}

void EpgCache::State::takeFileTitles(const std::vector<std::pair<std::size_t, std::size_t>>& spans) const {
  std::size_t events = 0;
  for (const auto& span : spans) events += span.second;
  // (A few events, as one event's row asks for: their titles looked for among those taken.)
  std::vector<std::uint8_t> asked(events > 64 ? fileTitles.size() : 0, 0);
  std::vector<std::uint32_t> which;
  for (const auto& [first, count] : spans) {
    for (std::size_t i = first; i < first + count; ++i) {
      const std::uint32_t t = file.layout.title(i);
      if (fileTitles[t] != kNone) continue;
      if (asked.empty() ? std::find(which.begin(), which.end(), t) != which.end() : asked[t] != 0) continue;
      if (!asked.empty()) asked[t] = 1;
      which.push_back(t);
    }
  }
  file.layout.titleTexts(which, [&](std::uint32_t t, std::string_view text) { takeFileTitle(t, std::string(text)); });
}

std::filesystem::path EpgCache::cacheFile() { return boxPath(epgCacheFilename()); }

std::string epgCacheFilename() {
  static constexpr std::string_view kDefault = "/etc/enigma2/epg.dat";
  auto& misc = config().misc();
  std::string value;
  if (auto* node = misc.find("epgcache_filename")) {
    if (auto* element = dynamic_cast<ConfigElement*>(node)) value = element->valueText();
  } else {
    value = misc.emplace<ConfigText>("epgcache_filename", std::string(kDefault)).value();
  }
  if (value.empty() || value.front() != '/') return std::string(kDefault);
  return value;
}

namespace {

// Whether the cache may write its file where `file` leads: only over a file in its own format (its
// header as the loader knows it) or an empty one, or where nothing is. `seen` then holds what is
// there (its look: the write follows at once), so that a file put in its place before the write
// is kept aside rather than replaced; else `why` says what stands there, which the cache leaves
// as it is (`told` the same for the user). What is no regular file (a device, a FIFO, a folder, a
// link that is not followed) is left to the writer, which refuses it (and writes nothing where
// the owner's link leads to the null device).
bool mayWriteOver(const std::filesystem::path& file, FileSeen& seen, std::string& why, NoticeReason& told) {
  bool missing = false;
  FileDescriptor fd = openForReading(file, why, missing, seen);
  if (missing) return true;
  if (fd.get() < 0) {
    const auto there = fileStatus(file);
    if (there && S_ISREG(there->st_mode)) {
      why = "it cannot be read (" + why + "), so it cannot be told to be an EPG cache file";
      told = {"%s cannot be read, so it cannot be told to be an EPG cache file.", {log::quotePath(file)}};
      return false;
    }
    seen = FileSeen();
    return true;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    told = NoticeReason::madeText(log::quotePath(file) + ": " + why);
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > EpgCache::kMaxCacheFileBytes) {
    why = fmt::format("larger than {} bytes, not an EPG cache file", EpgCache::kMaxCacheFileBytes);
    told = {"%s is larger than an EPG cache file is, so it is not one.", {log::quotePath(file)}};
    return false;
  }
  if (st.st_size == 0) return true;
  char header[16];
  std::size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::pread(fd.get(), header + got, sizeof header - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      told = NoticeReason::madeText(log::quotePath(file) + ": " + why);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (epgfile::versionOf(std::string_view(header, got)) == 0) {
    why = "not an EPG cache file";
    told = {"%s is not an EPG cache file.", {log::quotePath(file)}};
    return false;
  }
  return true;
}

}  // namespace

bool EpgCache::save() {
  ensureLoaded();
  const auto file = cacheFile();
  try {
    const std::string bytes = serialize();
    if (state_->fileChanged) {
      log::error("EPG cache file {} not written: it changed on the box since it was read, and is kept as it is",
                 log::quotePath(file));
      return false;
    }
    // The box's own cache, made again from the guides: one found in its place (a disk mounted
    // after the start) is replaced, not kept aside at every start. Anything else there (a
    // recording, the service list, a file past the cache's bound: the name is a setting) is
    // the user's, and kept as it is. What stands there is looked at now, not at the start, and
    // held: a file put there since is kept aside by the write.
    FileSeen seen;
    std::string why;
    NoticeReason told;
    if (!mayWriteOver(file, seen, why, told)) {
      log::error("EPG cache file {} not written: {}, and is kept as it is", log::quotePath(file), why);
      if (state_->refusalsTold.insert(file.native()).second) {
        tellUserTranslated("EPG cache not saved " + file.native(),
                           {{"The EPG cache was not saved, so as not to replace a file that is not one:"}, told.line()});
      }
      return false;
    }
    if (!writeFileAtomic(file, bytes, 0644, &seen)) {
      changed_ = false;  // the owner keeps no such file (said once)
      return true;
    }
  } catch (const std::exception& e) {
    log::error("EPG cache file {} cannot be written: {}", log::quotePath(file), e.what());
    return false;
  }
  log::info("EPG cache: {} events of {} services written to {}", state_->total, state_->services.size(),
            log::quotePath(file));
  changed_ = false;
  return true;
}

std::string EpgCache::serialize() const {
  return state_->write();
}

bool EpgCache::deserialize(std::string_view data, std::string& why) {
  auto& st = *state_;
  st.clear();
  st.fileChanged = false;
  st.loaded = true;
  st.loadedRoot = boxRoot().native();
  return st.open(State::CacheFile::of(data), why);
}

}  // namespace e2

