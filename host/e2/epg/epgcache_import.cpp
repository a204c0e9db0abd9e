// The EPG cache's imports: XMLTV guides, and the sources read on first use (the cache's file, then
// the guides of /etc/epgimport).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/epg/epgcache_state.hpp"
#include "e2/epg/epgfile.hpp"
#include "e2/epg/xmltv.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/interrupted.hpp"

namespace e2 {

namespace {

constexpr std::size_t kMaxSourceFiles = 64;
// The guides of the box's folder are imported as one batch: the cache keeps itself as a file
// again once this many events came in as events (and at the end), not after every guide, which
// would cost every event held once per guide.
constexpr std::size_t kImportBatch = 50000;

// A file of /etc/epgimport as the cache's file records it.
epgfile::ImportedFile importedFile(const std::filesystem::path& path) {
  epgfile::ImportedFile f{path.filename().string(), 0, 0};
  // Through a link the owner placed: the file it leads to, whose changes are the guide's.
  if (const auto st = fileStatus(path)) {
    f.size = static_cast<std::uint64_t>(st->st_size);
    f.modified = static_cast<std::int64_t>(st->st_mtim.tv_sec) * 1000000000 + st->st_mtim.tv_nsec;
  }
  return f;
}

}  // namespace

bool EpgCache::readSources() {
  auto& st = *state_;
  st.clear();
  st.fileChanged = false;
  st.loaded = true;
  st.loadedRoot = boxRoot().native();

  const auto file = cacheFile();
  std::string why;
  if (auto data = State::readCacheFile(file, kMaxCacheFileBytes, why)) {
    // Held open for its texts only on the box's own file system: one on a medium mounted into it
    // (a hard disk, a USB stick) is kept whole, so that the medium can be unmounted meanwhile.
    struct stat root {};
    if (::stat(boxRoot().c_str(), &root) != 0 || root.st_dev != data->read.st_dev) data->fd = {};
    if (st.open(std::move(*data), why)) {
      log::info("EPG cache: {} events of {} services read from {}", st.total, st.services.size(), log::quotePath(file));
    } else {
      log::warning("EPG cache file {} not read: {}; the cache starts empty (the guides are imported again)",
                   log::quotePath(file), why);
    }
  } else if (why != std::strerror(ENOENT)) {
    log::warning("EPG cache file {} cannot be read: {}; the cache starts empty (the guides are imported again)",
                 log::quotePath(file), why);
  }

  // The XMLTV guides and channel maps of the EPG import tools.
  const auto folder = boxPath("/etc/epgimport");
  std::vector<std::filesystem::path> maps, guides;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const std::string name = it->path().filename().string();
    if (it->symlink_status(sec).type() != std::filesystem::file_type::regular) {
      // A guide or channel map is only ever read from a regular file, through a link the owner
      // placed too: say what stands there instead (a link that leads nowhere is no file).
      const auto target = fileStatus(it->path());
      if (!target || !S_ISREG(target->st_mode)) {
        if (!fileIsMissing(it->path()) && name.ends_with(".xml") && !name.ends_with(".sources.xml")) {
          log::warning("EPG: {} skipped: {}", log::quotePath(it->path()), notRegularReason(it->path()));
        }
        continue;
      }
    }
    if (name.ends_with(".channels.xml"))
      maps.push_back(it->path());
    else if (name.ends_with(".xml") && !name.ends_with(".sources.xml"))
      guides.push_back(it->path());
  }
  if (guides.empty()) return false;
  std::sort(maps.begin(), maps.end());
  std::sort(guides.begin(), guides.end());
  for (auto* list : {&maps, &guides}) {
    if (list->size() > kMaxSourceFiles) {
      log::warning("EPG: over {} files in {}; only the first are read", kMaxSourceFiles, log::quotePath(folder));
      list->resize(kMaxSourceFiles);
    }
  }
  std::vector<epgfile::ImportedFile> sources;
  for (const auto* list : {&maps, &guides}) {
    for (const auto& path : *list) sources.push_back(importedFile(path));
  }
  if (sources == st.imported) {
    log::info("EPG: the guides of {} are as they were imported", log::quotePath(folder));
    return false;
  }
  ChannelMap map;
  for (const auto& m : maps) map.load(m);
  if (map.ids() == 0) {
    log::warning("EPG: {} holds guides but no channel map names a service", log::quotePath(folder));
    return false;
  }
  log::info("EPG: importing the guides of {}", log::quotePath(folder));
  for (const auto& g : guides) {
    if (python::interruptRequested()) break;
    importFile(g, map);
    if (st.decodedEvents() >= kImportBatch) st.compact();
  }
  st.compact();
  // A stop of the receiver ends the import: the cache is not saved with what it got so far, and
  // the guides are imported again at the next start.
  if (python::interruptRequested()) {
    log::info("EPG: the import of the guides of {} was stopped; they are imported at the next start",
              log::quotePath(folder));
    return false;
  }
  st.imported = std::move(sources);
  return true;
}

EpgImport EpgCache::importXmltv(const std::filesystem::path& guide, const std::filesystem::path& channels) {
  ChannelMap map;
  if (!map.load(channels)) return {};
  return importXmltv(guide, map);
}

EpgImport EpgCache::importXmltv(const std::filesystem::path& guide, const ChannelMap& map) {
  auto result = importFile(guide, map);
  if (result) state_->compact();
  return result.value_or(EpgImport{});
}

std::optional<EpgImport> EpgCache::importFile(const std::filesystem::path& guide, const ChannelMap& map) {
  ensureLoaded();
  const std::string origin = guide.string();
  // The file is read in parts, never whole: a guide of tens of megabytes costs its events.
  return importRead(map, origin, [&](const std::function<void(XmltvProgramme&&)>& take) {
    return readXmltvFile(guide, kMaxGuideBytes, origin, i18n::language(), take);
  });
}

EpgImport EpgCache::importXmltvText(std::string_view guide, const ChannelMap& map, std::string_view origin) {
  auto result = importText(guide, map, origin);
  state_->compact();
  return result;
}

EpgImport EpgCache::importText(std::string_view guide, const ChannelMap& map, std::string_view origin) {
  ensureLoaded();
  auto result = importRead(map, origin, [&](const std::function<void(XmltvProgramme&&)>& take) {
    return readXmltv(guide, origin, i18n::language(), take);
  });
  return result.value_or(EpgImport{});
}

std::optional<EpgImport> EpgCache::importRead(
    const ChannelMap& map, std::string_view origin,
    const std::function<XmltvRead(const std::function<void(XmltvProgramme&&)>&)>& readGuide) {
  auto& st = *state_;
  EpgImport result;
  std::vector<std::string> channels;  // in the order they first come
  // The programmes are held until the guide was read to its end: one refused there (cut, or
  // broken past what a reader passes over) imports nothing, as one refused at its start.
  std::unordered_map<std::string, std::vector<XmltvProgramme>> byChannel;
  std::unordered_set<std::string> unmapped;
  // A stop of the receiver ends a long import between two programmes; nothing of it is stored.
  struct Stopped {};
  std::size_t taken = 0;
  // A guide gives a channel's programmes one after another: the list of the last is at hand.
  const std::string* lastChannel = nullptr;
  std::vector<XmltvProgramme>* lastList = nullptr;
  XmltvRead read;
  try {
    read = readGuide([&](XmltvProgramme&& p) {
      if (++taken % 1024 == 0 && python::interruptRequested()) throw Stopped{};
      if (!map.find(p.channel)) {
        ++result.unmapped;
        if (unmapped.size() < ChannelMap::kMaxEntries) unmapped.insert(p.channel);
        return;
      }
      if (!lastChannel || *lastChannel != p.channel) {
        auto [it, fresh] = byChannel.try_emplace(p.channel);
        if (fresh) channels.push_back(p.channel);
        lastChannel = &it->first;
        lastList = &it->second;
      }
      lastList->push_back(std::move(p));
    });
  } catch (const Stopped&) {
    changed_ = true;
    log::info("XMLTV guide {}: import stopped, the receiver is stopping", log::quote(origin));
    return result;
  }
  if (read.unreadable) {
    log::warning("XMLTV guide {} cannot be read: {}", log::quotePath(std::filesystem::path(origin)), read.error);
    return std::nullopt;
  }
  changed_ = true;
  if (!read.ok) {
    log::warning("XMLTV guide {} not read: {}", log::quote(origin), read.error);
    return EpgImport{};
  }
  result.programmes = read.programmes - result.unmapped;
  result.skipped = read.skipped;
  log::Repeats repeats(log::Level::Warning, "XMLTV guide " + log::quote(origin));
  for (const auto& channel : channels) {
    auto& list = byChannel[channel];
    const auto earlier = [](const XmltvProgramme& a, const XmltvProgramme& b) { return a.event.begin < b.event.begin; };
    if (!std::is_sorted(list.begin(), list.end(), earlier)) std::stable_sort(list.begin(), list.end(), earlier);
    std::vector<EpgEvent> events;
    events.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto& p = list[i];
      if (p.open) {
        // No stop: it ends where the channel's next programme begins.
        std::size_t next = i + 1;
        while (next < list.size() && list[next].event.begin == p.event.begin) ++next;
        const auto length = next < list.size() ? list[next].event.begin - p.event.begin : 0;
        if (length <= 0 || length > kMaxDuration) {
          ++result.skipped;
          --result.programmes;
          repeats.log("open " + channel,
                      "XMLTV guide {}: a programme of {} at {} has no stop time and no next programme; skipped",
                      log::quote(origin), log::quote(channel), p.event.begin);
          continue;
        }
        p.event.duration = static_cast<int>(length);
      }
      events.push_back(std::move(p.event));
    }
    std::vector<XmltvProgramme>().swap(list);
    std::unordered_set<std::string> keys;
    std::vector<const eServiceReference*> refs;
    for (const auto& ref : *map.find(channel)) {
      if (keys.insert(serviceKey(ref)).second) refs.push_back(&ref);
    }
    for (std::size_t k = 0; k < refs.size(); ++k) {
      if (st.total >= kMaxEvents) {  // full: no copy made only to be left out
        st.leftOut += events.size();
        continue;
      }
      // The last service takes the events themselves, the others a copy.
      result.events += k + 1 < refs.size() ? st.store(*refs[k], events, channel)
                                           : st.store(*refs[k], std::move(events), channel);
    }
  }
  repeats.report();
  st.reportBounds("XMLTV guide " + log::quote(origin));
  if (result.unmapped) {
    log::info("XMLTV guide {}: {} programmes of {} channels that no channel map names were left out",
              log::quote(origin), result.unmapped, unmapped.size());
  }
  log::info("XMLTV guide {}: {} programmes read, {} events stored, {} malformed skipped", log::quote(origin),
            result.programmes, result.events, result.skipped);
  return result;
}

}  // namespace e2

