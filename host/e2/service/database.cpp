/*
 * Answers questions about services, transponders, bouquets, satellites and tuners, loading each
 * from its file when first asked and keeping it in memory. Loading goes through follow(), which
 * drops everything once the box root has changed, so pointers and references handed out last only
 * until the next reset or reload. A list request goes from list() to query(), which takes the
 * entries of a bouquet or filters the service list. BouquetEditor changes the shared bouquet in
 * memory, and saveBouquet writes it, first merging in a file that changed on disk meanwhile.
 */
#include "e2/service/database.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "e2/base/boxpath.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/service/query.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace {

constexpr const char* kEnigmaFolder = "/etc/enigma2/";

// Callers ask this before a lookup by ids, so a reference with a path, such as a stream or a
// bouquet, is answered without loading the service list.
bool isDvbService(const eServiceReference& ref) {
  return ref.type == eServiceReference::idDVB && ref.getPath().empty() &&
         (ref.flags & (eServiceReference::isDirectory | eServiceReference::isMarker)) == 0;
}

// A reference to a service of the database.
eServiceReference referenceOf(const LamedbService& s) {
  eServiceReference ref(eServiceReference::idDVB, 0);
  ref.setData(eServiceReference::dStype, s.serviceType);
  ref.setData(eServiceReference::dSid, s.sid);
  ref.setData(eServiceReference::dTsid, s.tsid);
  ref.setData(eServiceReference::dOnid, s.onid);
  ref.setData(eServiceReference::dNamespace, s.dvbNamespace);
  return ref;
}

// A folder of a query list ("FROM SATELLITES", "FROM PROVIDERS"): the query ref's kind, a path.
eServiceReference folder(const eServiceReference& parent, std::string path, std::string name) {
  eServiceReference ref(eServiceReference::idDVB, eServiceReference::flagDirectory, std::move(path));
  ref.setData(0, parent.getUnsignedData(0));
  ref.setName(std::move(name));
  return ref;
}

// "(a) && (filter)" or "(a)" when there is no filter.
std::string narrowed(const std::string& condition, const std::string& filter) {
  // The filter gets parentheses of its own because && binds tighter than ||: the filter "a || b"
  // has to become "(c) && (a || b)", or b alone would match outside the condition.
  return filter.empty() ? condition : condition + " && (" + filter + ")";
}

// The system of a tuner that receives a transponder.
const char* systemOf(const Transponder& tp) {
  switch (tp.kind) {
    case Transponder::Kind::Satellite: return tp.system == dvb::SystemDvbS2 ? "DVB-S2" : "DVB-S";
    case Transponder::Kind::Cable: return "DVB-C";
    case Transponder::Kind::Terrestrial: return tp.system == dvb::SystemDvbT2 ? "DVB-T2" : "DVB-T";
    case Transponder::Kind::Atsc: return "ATSC";
  }
  return "";
}

}  // namespace

ServiceDatabase& ServiceDatabase::instance() {
  static ServiceDatabase db;
  return db;
}

void ServiceDatabase::follow() {
  if (rootKnown_ && boxRoot() == root_) return;
  // The order matters: reset() clears rootKnown_, so the new root is noted after it. Set before,
  // the flag would be lost and each later call would throw the loaded data away again.
  reset();
  root_ = boxRoot();
  rootKnown_ = true;
}

void ServiceDatabase::reset() {
  servicesLoaded_ = false;
  lamedb_ = Lamedb{};
  lamedbPath_.clear();
  lamedbUnreadable_ = false;
  lamedbSeen_ = FileSeen{};
  serviceIndex_.clear();
  transponderIndex_.clear();
  bouquets_.clear();
  unreadBouquets_.clear();
  bouquetsSeen_.clear();
  bouquetsText_.clear();
  saveErrors_.clear();
  satellitesLoaded_ = false;
  satellites_.clear();
  satelliteNames_.clear();
  tunersLoaded_ = false;
  tuners_.clear();
  // Makes the next follow() take up the root anew, even when it is still the same one.
  rootKnown_ = false;
}

// ---- the service list ----

void ServiceDatabase::loadServices() {
  // Comes before the test of servicesLoaded_, since a changed root clears that flag.
  follow();
  if (servicesLoaded_) return;
  // Set before the read, so a file that fails is not tried again at each lookup; reloadServicelist
  // clears the flag to force another try.
  servicesLoaded_ = true;
  lamedb_ = Lamedb{};
  serviceIndex_.clear();
  transponderIndex_.clear();
  lamedbUnreadable_ = false;

  lamedbPath_ = boxPath("/etc/enigma2/lamedb");
  // The lamedb5 file is used only where lamedb is missing. With neither there, the path stays at
  // lamedb, and a save creates that file.
  if (fileIsMissing(lamedbPath_)) {
    const auto five = boxPath("/etc/enigma2/lamedb5");
    if (!fileIsMissing(five)) lamedbPath_ = five;
  }
  std::string why;
  const auto text = readFile(lamedbPath_, why, lamedbSeen_, Lamedb::kMaxBytes);
  if (!text) {
    const bool present = !fileIsMissing(lamedbPath_);
    // Tells a missing file from one that is there but cannot be read. The first leaves an empty
    // list that may be saved; the second blocks saveServicelist, which would otherwise replace the
    // user's list with an empty one.
    lamedbUnreadable_ = present;
    if (present) {
      log::warning("no services: {} cannot be read ({}), and is left as it is", log::quotePath(lamedbPath_), why);
    } else {
      log::info("no services: {} cannot be read ({})", log::quotePath(lamedbPath_), why);
    }
    return;
  }
  lamedb_ = parseLamedb(*text, lamedbPath_.string());
  // Version 0 marks a text that did not parse as a service list. It is treated like an unreadable
  // file, so that no save overwrites it.
  if (lamedb_.version == 0) {
    lamedbUnreadable_ = true;
    lamedb_ = Lamedb{};
    return;
  }
  for (std::size_t i = 0; i < lamedb_.transponders.size(); ++i) {
    const auto& d = lamedb_.transponders[i].data;
    // The indexes hold positions in the vectors of lamedb_, not pointers, so they have to be
    // rebuilt whenever those vectors change. Of transponders with equal keys the last one counts.
    transponderIndex_.insert_or_assign(TransponderKey{d.dvbNamespace, d.tsid, d.onid}, i);
  }
  for (std::size_t i = 0; i < lamedb_.services.size(); ++i) {
    const auto& s = lamedb_.services[i];
    serviceIndex_.insert_or_assign(ServiceKey{s.sid, s.tsid, s.onid, s.dvbNamespace, s.serviceType}, i);  // the last counts
  }
  log::info("service list {}: version {}, {} transponders, {} services", log::quotePath(lamedbPath_), lamedb_.version,
            lamedb_.transponders.size(), lamedb_.services.size());
}

const Lamedb& ServiceDatabase::lamedb() {
  loadServices();
  return lamedb_;
}

void ServiceDatabase::reloadServicelist() {
  follow();
  // Only the flag is cleared here: loadServices then empties the list and its indexes itself.
  // Pointers that service() gave out before this call no longer hold.
  servicesLoaded_ = false;
  loadServices();
}

bool ServiceDatabase::saveServicelist() {
  // Loads first even though this is a save: only the load finds the path to write to and whether
  // the file there may be replaced.
  loadServices();
  if (lamedbUnreadable_) {
    log::warning("the service list is not saved: {} is there but did not read as one, and is left as it is",
                 log::quotePath(lamedbPath_));
    tellNotSaved(lamedbPath_, {"%s: it did not read as a service list, and is left as it is.", {lamedbPath_.native()}});
    return false;
  }
  try {
    writeFileAtomic(lamedbPath_, formatLamedb(lamedb_), 0644, &lamedbSeen_);
  } catch (const std::exception& e) {
    log::error("the service list could not be written to {}: {}", log::quotePath(lamedbPath_),
               log::quote(e.what(), log::kQuoteMessageMax));
    tellNotSaved(lamedbPath_, reasonOf(e));
    // A failed write is logged, told to the user and returned as false; the exception does not
    // reach the caller, and the list in memory stays as it is.
    return false;
  }
  savedWell(lamedbPath_);
  return true;
}

const LamedbService* ServiceDatabase::service(const eServiceReference& ref) {
  if (ref.type != eServiceReference::idDVB || (ref.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) {
    return nullptr;
  }
  loadServices();
  const auto sid = ref.getUnsignedData(eServiceReference::dSid);
  const auto tsid = ref.getUnsignedData(eServiceReference::dTsid);
  const auto onid = ref.getUnsignedData(eServiceReference::dOnid);
  const auto ns = ref.getUnsignedData(eServiceReference::dNamespace);
  auto it = serviceIndex_.find(ServiceKey{sid, tsid, onid, ns, ref.getData(eServiceReference::dStype)});
  if (it == serviceIndex_.end()) {
    // Bouquets often name a service under another service type (or type 0).
    it = serviceIndex_.lower_bound(ServiceKey{sid, tsid, onid, ns, std::numeric_limits<int>::min()});
    // The type is the last part of the key, so searching with the lowest int lands on the first
    // entry with these four ids, or on some later service if there is none, which this test turns
    // away. With types 1 and 25 stored, a reference of type 0 gets the entry of type 1.
    if (it == serviceIndex_.end() || std::get<0>(it->first) != sid || std::get<1>(it->first) != tsid ||
        std::get<2>(it->first) != onid || std::get<3>(it->first) != ns) {
      return nullptr;
    }
  }
  return &lamedb_.services[it->second];
}

std::string ServiceDatabase::name(const eServiceReference& ref) {
  if (!ref.valid()) return {};
  // The sources are tried in a fixed order: the name the reference carries, the bouquet's name,
  // the name in the service list, then the last part of the path. "/media/film.ts" gives
  // "film.ts", a path without a slash is given whole, and a folder that is no bouquet gives
  // nothing.
  if (!ref.getName().empty()) return ref.getName();
  if (auto file = bouquetFileOf(ref)) {
    const Bouquet* b = bouquet(*file);
    return b ? b->name() : std::string();
  }
  if (const auto* s = isDvbService(ref) ? service(ref) : nullptr) return s->name;
  if (!(ref.flags & eServiceReference::isDirectory) && !ref.getPath().empty()) {
    const auto& path = ref.getPath();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return {};
}

std::string ServiceDatabase::provider(const eServiceReference& ref) {
  const auto* s = isDvbService(ref) ? service(ref) : nullptr;
  return s ? s->provider : std::string();
}

std::optional<Transponder> ServiceDatabase::transponder(const eServiceReference& ref) {
  if (!isDvbService(ref)) return std::nullopt;
  loadServices();
  auto it = transponderIndex_.find(TransponderKey{ref.getUnsignedData(eServiceReference::dNamespace),
                                                  ref.getUnsignedData(eServiceReference::dTsid),
                                                  ref.getUnsignedData(eServiceReference::dOnid)});
  if (it == transponderIndex_.end()) return std::nullopt;
  return lamedb_.transponders[it->second].data;
}

std::vector<int> ServiceDatabase::caids(const eServiceReference& ref) {
  const auto* s = isDvbService(ref) ? service(ref) : nullptr;
  return s ? s->caids : std::vector<int>{};
}

int ServiceDatabase::info(const eServiceReference& ref, int key) {
  using namespace info;
  // Works in three stages: string keys are announced for any valid reference, the ids are taken
  // from the reference itself, and only the keys after them need the service list. So the ids are
  // also given for a service the list lacks.
  if (!ref.valid()) return resNA;
  switch (key) {
    case sServiceref:
    case sProvider:
      return resIsString;
    default:
      break;
  }
  if (!isDvbService(ref)) return resNA;
  switch (key) {
    case sSID: return ref.getData(eServiceReference::dSid);
    case sTSID: return ref.getData(eServiceReference::dTsid);
    case sONID: return ref.getData(eServiceReference::dOnid);
    case sNamespace: return ref.getData(eServiceReference::dNamespace);
    case sTransponderData: return transponder(ref) ? resIsPyObject : resNA;
    default: break;
  }
  const auto* s = service(ref);
  if (!s) return resNA;
  auto pid = [s](std::initializer_list<int> kinds) {
    for (int kind : kinds) {
      // The kinds are tried in the order given and the first cached value from 0 up wins. For
      // sAudioPID, a service with only an AC3 pid of 257 cached gives 257; with none cached the
      // result is resNA.
      if (int p = s->cachedPid(kind); p >= 0) return p;
    }
    return int(resNA);
  };
  switch (key) {
    case sIsCrypted: return s->caids.empty() ? 0 : 1;
    // Says only that the answer is an object; the list itself comes from caids() and may be empty.
    case sCAIDs: return resIsPyObject;
    case sVideoPID: return pid({cache::VideoPid});
    case sAudioPID:
      return pid({cache::MpegAudioPid, cache::Ac3Pid, cache::DdpPid, cache::AacAudioPid, cache::AacHeAudioPid});
    case sPCRPID: return pid({cache::PcrPid});
    case sTXTPID: return pid({cache::TeletextPid});
    case sPMTPID: return pid({cache::PmtPid});
    case sVideoType: return pid({cache::VideoType});
    default: return resNA;
  }
}

std::string ServiceDatabase::infoString(const eServiceReference& ref, int key) {
  if (!ref.valid()) return {};
  switch (key) {
    case info::sServiceref: return ref.toString();
    case info::sProvider: return provider(ref);
    default: return {};
  }
}

bool ServiceDatabase::isPlayable(const eServiceReference& ref) {
  if (!ref.valid() || (ref.flags & (eServiceReference::isDirectory | eServiceReference::isMarker))) return false;
  // A reference with a path counts as playable without a look at what the path names. The service
  // list and the tuners decide only for broadcast services.
  if (!ref.getPath().empty()) return true;
  if (!service(ref)) return false;
  const auto tp = transponder(ref);
  if (!tp) return false;
  for (const auto& t : tuners()) {
    // One tuner of the right system is enough; whether it is free or can reach the satellite is
    // not asked here.
    if (t.isCompatible(systemOf(*tp))) return true;
  }
  return false;
}

int ServiceDatabase::satellitePosition(const LamedbService& s) {
  auto it = transponderIndex_.find(TransponderKey{s.dvbNamespace, s.tsid, s.onid});
  if (it != transponderIndex_.end()) {
    const auto& tp = lamedb_.transponders[it->second].data;
    // A cable, terrestrial or ATSC transponder gives -1, which query() takes as no satellite and
    // leaves out of the satellite folders.
    return tp.kind == Transponder::Kind::Satellite ? normalOrbitalPosition(tp.orbitalPosition) : -1;
  }
  // Without its transponder: the namespace holds the position of a satellite service.
  const auto upper = s.dvbNamespace >> 16;
  // The upper 16 bits count as tenths of a degree when below 3600: namespace 0x00C00000 gives 192,
  // while 0xFFFF0000 gives 65535 and so -1.
  return upper < 3600 ? static_cast<int>(upper) : -1;
}

// ---- lists ----

std::vector<eServiceReference> ServiceDatabase::list(const eServiceReference& ref) { return list(ref, false); }

std::vector<eServiceReference> ServiceDatabase::list(const eServiceReference& ref, bool sorted) {
  follow();
  // The query is held in the path, so a reference without one lists nothing.
  if (!ref.valid() || ref.getPath().empty()) return {};
  return query(ref, sorted);
}

std::vector<eServiceReference> ServiceDatabase::query(const eServiceReference& ref, bool sorted) {
  std::string why;
  const auto q = ServiceQuery::parse(ref.getPath(), &why);
  if (!q) {
    log::once(log::Level::Warning, "query " + ref.getPath(), "a service list of {} is empty: its query does not read ({})",
              log::quote(ref.toString()), why);
    return {};
  }
  if (q->source() == ServiceQuery::Source::Bouquet) {
    const Bouquet* b = bouquet(q->bouquet());
    // A bouquet is given in its own order, whatever sorted says, and the service list is not
    // loaded for it.
    return b ? b->entries() : std::vector<eServiceReference>{};
  }

  loadServices();
  // Keeps the sort keys beside each reference, as the references made for services carry no name,
  // position or provider text of their own.
  struct Row {
    eServiceReference ref;
    std::string name;
    int position = -1;
    std::string provider;
    int type = 0;
  };
  std::vector<Row> rows;
  auto record = [](const LamedbService& s, int position) {
    QueryRecord r;
    r.type = s.serviceType;
    r.name = s.name;
    r.provider = s.provider;
    r.satellitePosition = position;
    r.sid = s.sid;
    r.tsid = s.tsid;
    r.onid = s.onid;
    r.dvbNamespace = s.dvbNamespace;
    r.flags = s.flags;
    return r;
  };
  switch (q->source()) {
    case ServiceQuery::Source::Services:
      for (const auto& s : lamedb_.services) {
        const int position = satellitePosition(s);
        if (!q->matches(record(s, position))) continue;
        rows.push_back(Row{referenceOf(s), s.name, position, s.provider, s.serviceType});
      }
      break;
    case ServiceQuery::Source::Satellites: {
      // The set gives one folder for each position, in rising order, however many services share
      // it. Services without a position are left out.
      std::set<int> positions;
      for (const auto& s : lamedb_.services) {
        const int position = satellitePosition(s);
        if (position >= 0 && q->matches(record(s, position))) positions.insert(position);
      }
      for (int position : positions) {
        std::string title = satelliteName(position);
        if (title.empty()) title = orbitalPositionText(position);
        // The folder's path is a query itself, which list() runs when the folder is opened.
        // Position 192 under the filter "type == 1" gives "(satellitePosition == 192) && (type ==
        // 1) ORDER BY name".
        auto path = narrowed("(satellitePosition == " + std::to_string(position) + ")", q->filterText()) +
                    " ORDER BY name";
        rows.push_back(Row{folder(ref, std::move(path), title), title, position, {}, 0});
      }
      break;
    }
    case ServiceQuery::Source::Providers: {
      std::set<std::string> seen;
      for (const auto& s : lamedb_.services) {
        // A provider with a quote in its name is passed over, since the quote would end the string
        // in the query built below. Providers already listed are skipped before the costlier
        // match.
        if (s.provider.find('"') != std::string::npos || seen.count(s.provider)) continue;
        if (!q->matches(record(s, satellitePosition(s)))) continue;
        // Noted only after a match: a provider whose first service fails the filter can still be
        // listed by a later one.
        seen.insert(s.provider);
        auto path = narrowed("(provider == \"" + s.provider + "\")", q->filterText()) + " ORDER BY name";
        rows.push_back(Row{folder(ref, std::move(path), s.provider), s.provider, -1, s.provider, 0});
      }
      break;
    }
    case ServiceQuery::Source::Bouquet:
      break;
  }
  // Another order, or none, leaves the rows as they were gathered. The sorts are stable, so equal
  // keys keep that order too, and names are compared in lower case.
  if (sorted) {
    const auto& order = q->order();
    if (order == "name") {
      text::stableSort(rows, [](const Row& r) { return text::lower(r.name); });
    } else if (order == "satellitePosition") {
      text::stableSort(rows, [](const Row& r) { return r.position; });
    } else if (order == "provider") {
      text::stableSort(rows, [](const Row& r) { return text::lower(r.provider); });
    } else if (order == "type") {
      text::stableSort(rows, [](const Row& r) { return r.type; });
    }
  }
  std::vector<eServiceReference> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(std::move(r.ref));
  return out;
}

// ---- bouquets ----

Bouquet* ServiceDatabase::bouquet(const std::string& file) {
  follow();
  // The name is joined to the folder as it stands, so it has to be a plain file name before a path
  // is made of it.
  if (!isBouquetFileName(file)) {
    log::once(log::Level::Warning, "bouquet name " + file, "a bouquet named {} is refused: no plain file name",
              log::quote(file));
    return nullptr;
  }
  if (auto it = bouquets_.find(file); it != bouquets_.end()) return &it->second;
  // Bouquets already loaded are found above and stay usable; only files not yet loaded are refused
  // once the bound is reached.
  if (bouquets_.size() >= kMaxBouquetFiles) {
    log::once(log::Level::Warning, "bouquet files", "more than {} bouquet files: {} and later ones are empty",
              kMaxBouquetFiles, log::quote(file));
    return nullptr;
  }
  const auto path = boxPath(kEnigmaFolder + file);
  std::string why;
  Bouquet b;
  auto& texts = bouquetsText_[file];
  // Two texts are remembered for a later merge: first, as the box read the file, and last, as it
  // was last written or merged in. A fresh load has no last one yet.
  texts.last.reset();
  if (auto text = readFile(path, why, bouquetsSeen_[file], Bouquet::kMaxBytes)) {
    b = Bouquet::parse(*text, file);
    texts.first = std::move(*text);
  } else {
    texts.first.clear();
    if (!fileIsMissing(path)) {
      // Remembered so that saveBouquet leaves the file alone. A missing file is not noted here,
      // and a save may create it.
      unreadBouquets_.insert(file);
      log::warning("bouquet {} cannot be read ({}): it is empty, and the file is left as it is",
                   log::quotePath(path), why);
    } else {
      log::info("bouquet {} cannot be read ({}): it is empty", log::quote(file), why);
    }
    b = Bouquet::parse("", file);
  }
  // Kept after a failed read too, so an unreadable file is not tried again until reloadBouquets or
  // a changed root.
  return &bouquets_.emplace(file, std::move(b)).first->second;
}

void ServiceDatabase::reloadBouquets() {
  follow();
  // Edits not yet saved are lost here. The four are cleared together because the noted states and
  // texts describe the bouquets in memory; each file is read again when next asked for.
  bouquets_.clear();
  unreadBouquets_.clear();
  bouquetsSeen_.clear();
  bouquetsText_.clear();
}

bool ServiceDatabase::saveBouquet(const std::string& file) {
  Bouquet* b = bouquet(file);
  if (!b) return false;
  const auto path = boxPath(kEnigmaFolder + file);
  if (unreadBouquets_.count(file)) {
    log::warning("bouquet {} is not saved: the file could not be read, and is left as it is", log::quotePath(path));
    tellNotSaved(path, {"%s: the file could not be read, and is left as it is.", {path.native()}});
    return false;
  }
  // The merge runs only when the file on disk is not as last seen. It replaces the bouquet b
  // points to in place, so b still holds and the text has to be formatted after this step.
  if (NoticeReason whyNot; !fileStillAsSeen(path, bouquetsSeen_[file]) && !readInBouquetFound(file, path, *b, whyNot)) {
    tellNotSaved(path, whyNot);
    return false;
  }
  std::string text = b->format();
  try {
    writeFileAtomic(path, text, 0644, &bouquetsSeen_[file]);
  } catch (const std::exception& e) {
    log::error("bouquet {} could not be written: {}", log::quotePath(path), log::quote(e.what(), log::kQuoteMessageMax));
    tellNotSaved(path, reasonOf(e));
    return false;
  }
  // Noted only after the write succeeded: the next merge measures the box's changes from this
  // text, which has to be what the file really held.
  bouquetsText_[file].last = std::move(text);
  savedWell(path);
  return true;
}

// Merges three versions: the text the box started from, its bouquet now and the file found. What
// the box changed since the first is applied to the last. True means the save may go on, false
// that it must not, with whyNot filled in.
bool ServiceDatabase::readInBouquetFound(const std::string& file, const std::filesystem::path& path, Bouquet& bouquet,
                                         NoticeReason& whyNot) {
  std::string why;
  FileSeen found;
  auto text = readFile(path, why, found, Bouquet::kMaxBytes);
  if (!text) {
    if (!readRefusedAsTooLarge(why)) return true;  // gone, or no file a save may replace: the save says so
    // From here on saveBouquet stops at its first check for this file; reloadBouquets lifts that.
    unreadBouquets_.insert(file);
    log::error("bouquet {} changed since the box read it and is more than the box reads of a bouquet ({}): it is "
               "left as it is (changes to it are not saved in this run)",
               log::quotePath(path), why);
    whyNot = {"%s: the file could not be read, and is left as it is.", {path.native()}};
    return false;
  }
  // Another program's edit of the file the box read or wrote last: the changes since then; a
  // file from elsewhere never held what the box wrote: every change since the box read it first.
  auto& seen = bouquetsSeen_[file];
  auto& texts = bouquetsText_[file];
  const bool later = mayBeLaterVersion(seen, found);
  // The base decides what counts as a change. If the box found no file at first, that base is
  // empty, and every entry it holds now counts as put in.
  const Bouquet before = Bouquet::parse(later ? texts.lastOrFirst() : texts.first, file);
  Bouquet merged = Bouquet::parse(*text, file);
  // Both renamed it, each its own way: the box's name stands.
  const bool bothChanged = later && bouquet.name() != before.name() && merged.name() != before.name() &&
                           merged.name() != bouquet.name();
  // The name is carried over only if the box changed it. This comes after bothChanged is worked
  // out, as that compares the name the found file had.
  if (bouquet.name() != before.name()) merged.setName(bouquet.name());
  // How often each entry stands in the bouquet as read, as it is now, and in the file found.
  std::map<eServiceReference, std::ptrdiff_t> wasThere, isThere, inFound;
  for (const auto& ref : before.entries()) ++wasThere[ref];
  const auto now = bouquet.entries();
  for (const auto& ref : now) ++isThere[ref];
  for (const auto& ref : merged.entries()) ++inFound[ref];
  // Taken out by this run: taken out of the file found as often.
  for (const auto& [ref, count] : wasThere) {
    // With an entry twice in the base and once now, gone is 1, so one of the copies found is
    // removed. The loop also ends when the found file has no copy left.
    for (auto gone = count - isThere[ref]; gone > 0 && merged.removeService(ref); --gone) --inFound[ref];
  }
  // Put in by this run: put in as often as the file found lacks them, each before the entry that
  // follows it here where the file found holds that one, else at the end.
  for (std::size_t i = 0; i < now.size(); ++i) {
    const auto& ref = now[i];
    // Counts are compared, so duplicates are kept apart. With base A B, now A X B and found A B C,
    // X counts 1 against 0 and 0, goes in before B, and the result is A X B C.
    if (isThere[ref] <= wasThere[ref] || inFound[ref] >= isThere[ref]) continue;
    merged.addService(ref, i + 1 < now.size() ? now[i + 1] : eServiceReference());
    ++inFound[ref];
  }
  std::filesystem::path keptAs;
  if (bothChanged) {
    try {
      // Done before the box's bouquet is touched: if the copy cannot be made, the function leaves
      // with the bouquet and the noted state unchanged, and the next save tries the merge again.
      keptAs = keepAside(path, kFoundSuffix, *text);
    } catch (const std::exception& e) {
      log::error("bouquet {} changed since the box read it, and it and the box renamed it each its own way; it cannot "
                 "be kept aside ({}): it is not saved now",
                 log::quotePath(path), e.what());
      whyNot = reasonOf(e);
      return false;
    }
  }
  if (!later) {
    log::warning("bouquet {} is not a version of the file the box read or wrote (it {}): its entries are kept, with "
                 "every change of this run over them",
                 log::quotePath(path),
                 seen.kind == FileSeen::Kind::File ? "is on another file system" : "appeared where the box found none");
  } else if (!bothChanged) {
    log::warning("bouquet {} changed since the box read or wrote it (another program's edit): read in, with the box's "
                 "changes since",
                 log::quotePath(path));
  } else {
    log::warning("bouquet {} changed since the box read or wrote it (another program's edit): read in, with the box's "
                 "changes since; both renamed it, the box's name stands, and the file found is kept as {}",
                 log::quotePath(path), log::quotePath(keptAs));
  }
  tellReadIn("bouquet read in " + path.native(),
             {"A bouquet file from elsewhere is in its place (a disk mounted since, or a file where the box "
              "found none):",
              "A bouquet file was changed by another program while the box was using it:"},
             path.native(), !later, keptAs.native());
  // Everything is taken over together at the end. The found text becomes the new base, so if the
  // write that follows fails, a later merge counts changes from it and does not apply the same
  // ones twice.
  bouquet = std::move(merged);
  seen = found;
  texts.last = std::move(*text);
  return true;
}

void ServiceDatabase::tellNotSaved(const std::filesystem::path& path, const NoticeReason& why) {
  auto& said = saveErrors_[path.native()];
  // The same reason for the same file is told once, not at each attempt to save; another reason is
  // told again.
  if (said == why) return;
  said = why;
  tellUserTranslated("not saved " + path.native(), {{"A change to the channel lists cannot be saved:"}, why.line()});
}

std::vector<eServiceReference> ServiceDatabase::bouquetServices(const eServiceReference& ref) {
  std::vector<eServiceReference> out;
  const auto file = bouquetFileOf(ref);
  if (!file) return out;
  std::vector<std::string> stack;
  walk(*file, stack, out);
  return out;
}

void ServiceDatabase::walk(const std::string& file, std::vector<std::string>& stack,
                           std::vector<eServiceReference>& out) {
  // The stack holds only the files open on the way down, not all those visited. A bouquet nested
  // twice side by side is therefore listed twice, and only one nested in itself is cut off.
  if (std::find(stack.begin(), stack.end(), file) != stack.end()) {
    log::once(log::Level::Warning, "bouquet loop " + file, "bouquet {} nests itself (through {}): empty there",
              log::quote(file), log::quote(stack.back()));
    return;
  }
  if (static_cast<int>(stack.size()) >= kMaxBouquetDepth) {
    log::once(log::Level::Warning, "bouquet depth " + file, "bouquet {} nests deeper than {} bouquets: empty there",
              log::quote(file), kMaxBouquetDepth);
    return;
  }
  const Bouquet* b = bouquet(file);
  if (!b) return;
  stack.push_back(file);
  // entries() returns a copy that lives as long as the loop, so entries can be moved out of it and
  // the nested calls, which may load more bouquets, do not disturb it.
  for (auto& entry : b->entries()) {
    if (entry.flags & eServiceReference::isMarker) continue;
    // A group is not opened, even with the directory bit: it goes out as one entry, and
    // bestPlayable picks among its members.
    if ((entry.flags & eServiceReference::isDirectory) && !(entry.flags & eServiceReference::isGroup)) {
      if (auto nested = bouquetFileOf(entry)) walk(*nested, stack, out);
      continue;
    }
    out.push_back(std::move(entry));
  }
  stack.pop_back();
}

// ---- satellites and tuners ----

const std::vector<Satellite>& ServiceDatabase::satellites() {
  follow();
  if (!satellitesLoaded_) {
    // Set before the read, so a missing or broken file is not tried again until reset().
    satellitesLoaded_ = true;
    const auto path = boxPath("/etc/tuxbox/satellites.xml");
    // A file that is there but does not parse is a warning of parseSatellites'; one that cannot
    // be read, readFile's.
    std::string why;
    if (auto xml = readFile(path, why, kXmlFileMax)) {
      satellites_ = parseSatellites(*xml, path.string());
    } else {
      log::info("no satellites: {} cannot be read ({})", log::quotePath(path), why);
    }
    // Of satellites at the same position, the name of the last one stands.
    for (const auto& s : satellites_) satelliteNames_[s.position] = s.name;
  }
  return satellites_;
}

std::string ServiceDatabase::satelliteName(int position) {
  // Called for its side effect: it fills satelliteNames_ before the search.
  satellites();
  auto it = satelliteNames_.find(normalOrbitalPosition(position));
  return it == satelliteNames_.end() ? std::string() : it->second;
}

const std::vector<Tuner>& ServiceDatabase::tuners() {
  follow();
  if (!tunersLoaded_) {
    tunersLoaded_ = true;
    const auto path = boxPath("/proc/bus/nim_sockets");
    if (auto text = readFile(path, std::size_t{1} << 20)) {
      tuners_ = parseNimSockets(*text, path.string());
    } else {
      // Without the file of the tuner sockets a default set stands in, so isPlayable still has
      // tuners to ask.
      tuners_ = defaultTuners();
    }
  }
  return tuners_;
}

// ---- the bouquet editor ----

int BouquetEditor::addService(const eServiceReference& ref, const eServiceReference& before) {
  // The editor keeps only the file name and asks for the bouquet at each call, so a reload between
  // two edits leaves it no stale pointer. The edit stays in memory until flushChanges.
  Bouquet* b = ServiceDatabase::instance().bouquet(file_);
  return b && b->addService(ref, before) ? 0 : -1;
}

int BouquetEditor::removeService(const eServiceReference& ref) {
  Bouquet* b = ServiceDatabase::instance().bouquet(file_);
  return b && b->removeService(ref) ? 0 : -1;
}

int BouquetEditor::moveService(const eServiceReference& ref, int position) {
  Bouquet* b = ServiceDatabase::instance().bouquet(file_);
  // A negative position is refused before the cast, which would turn -1 into a huge number and so
  // move the entry to the end.
  return b && position >= 0 && b->moveService(ref, static_cast<std::size_t>(position)) ? 0 : -1;
}

namespace {

// Runs an edit on the bouquet of a file: -1 when the database has none for it, else 0.
template <typename Edit>
int editBouquet(const std::string& file, Edit&& edit) {
  Bouquet* b = ServiceDatabase::instance().bouquet(file);
  if (!b) return -1;
  edit(*b);
  return 0;
}

}  // namespace

int BouquetEditor::setListName(const std::string& name) {
  return editBouquet(file_, [&](Bouquet& b) { b.setName(name); });
}

int BouquetEditor::addServices(const std::vector<eServiceReference>& services, std::size_t* added) {
  return editBouquet(file_, [&](Bouquet& b) {
    // The result is 0 even when nothing was put in, as with invalid references only; the count
    // tells. Without a bouquet the count is left untouched.
    const std::size_t n = b.addServices(services);
    if (added) *added = n;
  });
}

int BouquetEditor::replaceServices(const std::vector<eServiceReference>& services, Bouquet::Replaced* done) {
  return editBouquet(file_, [&](Bouquet& b) {
    const Bouquet::Replaced r = b.replaceServices(services);
    if (done) *done = r;
  });
}

int BouquetEditor::flushChanges() { return ServiceDatabase::instance().saveBouquet(file_) ? 0 : -1; }

eServiceReference ServiceDatabase::bestPlayable(const eServiceReference& ref, const eServiceReference& ignore) {
  // A reference that is no group comes back as it is, without a test whether it plays.
  if (!(ref.flags & eServiceReference::isGroup)) return ref;
  for (const auto& member : bouquetServices(ref)) {
    if (member.flags & (eServiceReference::isMarker | eServiceReference::isDirectory)) continue;
    // Lets a caller pass over one member, for instance to get the next alternative. If no other
    // member plays, the result is an invalid reference, which callers have to test for.
    if (ignore.valid() && member == ignore) continue;
    if (isPlayable(member)) return member;
  }
  return eServiceReference();
}

}  // namespace e2
