/*
 * Finds, creates and fills TV bouquets. The usual path starts with bouquetRoot, whose result
 * tvBouquets lists; findBouquet then picks a reference by name, and that reference goes to the
 * functions that edit a bouquet. An edit is staged in a BouquetEditor and reaches the file with
 * flushChanges; editor calls return 0 on success. The whole-bouquet edits reload the database
 * after a failed write, so that memory matches the files again. The same multibouquet value has to
 * be given to bouquetRoot and tvBouquets, since it decides whether the root is an index or itself
 * a bouquet.
 */
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/mhwbouquets.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/service/database.hpp"
#include "e2/service/query.hpp"
#include "e2/service/servicelist.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::epgharvest {

namespace {

constexpr const char* kBouquetList = "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet";

// One of the two bits is enough, so a reference that is only a marker is caught as well.
bool isBouquetOrMarker(const e2::eServiceReference& ref) {
  return (ref.flags & (e2::eServiceReference::isDirectory | e2::eServiceReference::isMarker)) != 0;
}

}  // namespace

BouquetRoot bouquetRoot(bool multibouquet) {
  std::string text = multibouquet
                         ? std::string(kBouquetList)
                         : fmt::format("{} FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet", kServiceTypesTv);
  // Made from the text before the text is moved into the result; the other way round it would be
  // parsed from a moved-from string.
  e2::eServiceReference ref(text);
  return {std::move(text), std::move(ref)};
}

std::vector<NamedReference> tvBouquets(const BouquetRoot& root, bool multibouquet) {
  auto& db = e2::ServiceDatabase::instance();
  std::vector<NamedReference> out;
  if (!multibouquet) {
    // Here the root is itself the only bouquet, so it is returned instead of being listed: its
    // entries would be services, not bouquets.
    if (e2::bouquetFileOf(root.ref)) out.emplace_back(db.name(root.ref), root.ref);
    return out;
  }
  for (const auto& entry : db.list(root.ref)) {
    // An index can also hold entries that are not directories, such as markers; they are left out.
    if (entry.flags & e2::eServiceReference::isDirectory) out.emplace_back(db.name(entry), entry);
  }
  return out;
}

// The comparison is exact, so case and spaces count. The reference is returned as a copy and stays
// usable after the list is rebuilt.
std::optional<e2::eServiceReference> findBouquet(const std::vector<NamedReference>& bouquets, std::string_view name) {
  for (const auto& [bouquetName, ref] : bouquets) {
    if (bouquetName == name) return ref;
  }
  return std::nullopt;
}

// "Cine 4K+" becomes "cine_4k_". Different names can share an id: "A+B" and "A-B" both give "a_b",
// and so the same file name.
std::string bouquetId(std::string_view name) {
  std::string id;
  id.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto d = e2::text::decodeAt(name, i);
    // Steps by the character's length in bytes, so "é" with its two bytes takes one turn and gives
    // one "_".
    i += d.len;
    // Python's lower-case form of the character (the Kelvin sign is a "k"); kept when it is one
    // ASCII letter or digit.
    const std::string lower = d.cp < 0x80 ? std::string(1, static_cast<char>(d.cp)) : e2::text::lower(e2::text::chr(d.cp));
    // ASCII capitals are lowered here by arithmetic. A lower-case form longer than one byte
    // becomes '\0', which fails both range tests below and ends as "_".
    const char c = lower.size() == 1 ? (lower[0] >= 'A' && lower[0] <= 'Z' ? static_cast<char>(lower[0] - 'A' + 'a') : lower[0]) : '\0';
    id.push_back((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_');
  }
  return id;
}

std::string bouquetReferenceText(std::string_view id) {
  return fmt::format("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.{}.tv\" ORDER BY bouquet", id);
}

bool addBouquet(const BouquetRoot& root, const std::string& name) {
  if (name.empty()) return false;
  const auto rootFile = e2::bouquetFileOf(root.ref);
  if (!rootFile) return false;
  const e2::eServiceReference added(bouquetReferenceText(bouquetId(name)));
  const auto file = e2::bouquetFileOf(added);
  if (!file) return false;
  // The bouquet's own file first, then the index that names it: a stop between the two leaves a
  // file nothing names, never a name without its file.
  e2::BouquetEditor edit(*file);
  // A refused name stops the chain before the flush. The reload below then makes the database drop
  // what was staged.
  if (edit.setListName(name) != 0 || edit.flushChanges() != 0) {
    e2::log::warning("EPG download: the new bouquet {} could not be written", e2::log::quote(*file));
    e2::ServiceDatabase::instance().reloadBouquets();
    return false;
  }
  e2::BouquetEditor rootEdit(*rootFile);
  // If this fails, the new bouquet's file stays on disk but the index does not name it, and the
  // caller gets false.
  if (rootEdit.addService(added) != 0 || rootEdit.flushChanges() != 0) {
    e2::ServiceDatabase::instance().reloadBouquets();
    return false;
  }
  // Makes the database read the index again, so the new bouquet shows up in the next listing.
  e2::ServiceDatabase::instance().reloadBouquets();
  return true;
}

std::optional<e2::BouquetEditor> mutableList(const e2::eServiceReference& bouquet) {
  return e2::ServiceList(bouquet).startEdit();
}

bool addServiceToBouquet(const e2::eServiceReference& bouquet, const e2::eServiceReference& service) {
  auto edit = mutableList(bouquet);
  // The tests run left to right: without an editor nothing is called, and a refused service is not
  // followed by a write.
  return edit && edit->addService(service) == 0 && edit->flushChanges() == 0;
}

bool removeServiceFromBouquet(const e2::eServiceReference& bouquet, const e2::eServiceReference& service) {
  auto edit = mutableList(bouquet);
  return edit && edit->removeService(service) == 0 && edit->flushChanges() == 0;
}

std::vector<NamedReference> bouquetServices(const e2::eServiceReference& bouquet) {
  auto& db = e2::ServiceDatabase::instance();
  std::vector<NamedReference> out;
  for (const auto& entry : db.list(bouquet)) {
    if (isBouquetOrMarker(entry)) continue;
    // The emphasis marks are taken off the name only; the reference is passed on as listed.
    out.emplace_back(e2::withoutEmphasis(db.name(entry)), entry);
  }
  return out;
}

namespace {

// The services of the channels that make one.
std::vector<e2::eServiceReference> servicesOf(const MhwChannelList& channels) {
  std::vector<e2::eServiceReference> services;
  services.reserve(channels.channels.size());
  for (const auto& channel : channels.channels) {
    // A channel without a reference is skipped, so 40 channels of which 3 have none give 37
    // services.
    if (channel.reference) services.emplace_back(*channel.reference);
  }
  return services;
}

}  // namespace

std::size_t appendServices(const e2::eServiceReference& bouquet, const MhwChannelList& channels) {
  const auto file = e2::bouquetFileOf(bouquet);
  if (!file) return 0;
  e2::BouquetEditor edit(*file);
  std::size_t added = 0;
  // When nothing was added the function returns before the flush, and the file is not rewritten.
  if (edit.addServices(servicesOf(channels), &added) != 0 || added == 0) return 0;
  if (edit.flushChanges() != 0) {
    // Drops the staged services from memory too, so the returned 0 is true of the database as well
    // as of the file.
    e2::ServiceDatabase::instance().reloadBouquets();
    return 0;
  }
  return added;
}

Refill refillBouquet(const e2::eServiceReference& bouquet, const MhwChannelList& channels) {
  Refill r;
  const auto file = e2::bouquetFileOf(bouquet);
  if (!file) {
    r.why = "it is no bouquet file";
    return r;
  }
  const std::vector<e2::eServiceReference> wanted = servicesOf(channels);
  // Tested before an editor is made, so a list without usable channels cannot stage the removal of
  // the old services.
  if (wanted.empty()) {
    r.why = "the channel list has no channel";
    return r;
  }
  e2::BouquetEditor edit(*file);
  e2::Bouquet::Replaced replaced;
  if (edit.replaceServices(wanted, &replaced) != 0) {
    r.why = "it is no bouquet file";
    return r;
  }
  r.removed = replaced.removed;
  r.added = replaced.added;
  if (edit.flushChanges() != 0) {
    // Not written: what the database holds is read again from the file as it was.
    e2::ServiceDatabase::instance().reloadBouquets();
    r.why = "the bouquet file could not be written";
    // The counts were taken from the staged edit. None of it reached the file, so they go back to
    // zero.
    r.removed = r.added = 0;
    return r;
  }
  r.done = true;
  return r;
}

std::vector<std::string> missingBouquetFiles() {
  std::vector<std::string> missing;
  auto& db = e2::ServiceDatabase::instance();
  for (const char* index : {"bouquets.tv", "bouquets.radio"}) {
    const e2::Bouquet* bouquets = db.bouquet(index);
    // An index the database does not have is passed over without a warning; only files named by an
    // index are reported.
    if (!bouquets) continue;
    for (const auto& entry : bouquets->entries()) {
      if (!(entry.flags & e2::eServiceReference::isDirectory)) continue;
      const auto file = e2::bouquetFileOf(entry);
      // The order of the tests matters: the file name is read only once it is known to exist. An
      // entry that names no bouquet file is not counted as missing.
      if (!file || !e2::fileIsMissing(e2::boxPath("/etc/enigma2/" + *file))) {
        continue;
      }
      e2::log::warning("the bouquet index {} names {}, which is missing: that bouquet is empty", index, e2::log::quote(*file));
      missing.push_back(std::string(index) + ": " + *file);
    }
  }
  return missing;
}

}  // namespace kelvo::epgharvest
