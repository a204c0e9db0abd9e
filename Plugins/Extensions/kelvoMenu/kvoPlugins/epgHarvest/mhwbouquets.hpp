#pragma once
// The TV bouquets the scheduled EPG download fills from the MHW2 grabber's channel lists: the
// bouquet root (the bouquet list, or the favourites bouquet alone when the box keeps one list),
// its bouquets by name, a new bouquet, and the refill of one bouquet from a channel list. Every
// change goes through the host's service database and its bouquet editor; a refill is one edit
// written once.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "e2/service/database.hpp"
#include "e2/service/reference.hpp"

namespace kelvo::epgharvest {

// The TV service types of the box's bouquet queries.
inline constexpr const char* kServiceTypesTv =
    "1:7:1:0:0:0:0:0:0:0:(type == 1) || (type == 17) || (type == 22) || (type == 25) || (type == 134) || (type == "
    "195)";

// (display name, reference) of a bouquet or of a service in one.
using NamedReference = std::pair<std::string, e2::eServiceReference>;

struct BouquetRoot {
  std::string text;              // the root reference's text
  e2::eServiceReference ref;     // made from it
};

// The root new bouquets go into: "bouquets.tv" when the box keeps a bouquet list, else the
// favourites bouquet.
BouquetRoot bouquetRoot(bool multibouquet);
// The TV bouquets of the root: each bouquet of the list (multi-bouquet), or the favourites
// bouquet alone; empty when the root cannot be listed.
std::vector<NamedReference> tvBouquets(const BouquetRoot& root, bool multibouquet);
// The first bouquet of `bouquets` named exactly `name`.
std::optional<e2::eServiceReference> findBouquet(const std::vector<NamedReference>& bouquets, std::string_view name);
// The file id of a bouquet's name: each character lower-cased, kept when that is an ASCII letter
// or digit, else "_" (one "_" a character, whatever its length in UTF-8).
std::string bouquetId(std::string_view name);
// The reference text of the bouquet file of an id.
std::string bouquetReferenceText(std::string_view id);
// Adds a bouquet named `name` to the root (its file "userbouquet.<id>.tv"); false when the name
// is empty or the host refused it. The new bouquet's file is written (with its name) before the
// root that names it, so a stop between the two never leaves a name without its file.
bool addBouquet(const BouquetRoot& root, const std::string& name);
// The editor of a bouquet's list, as the service center hands it out; nothing for a reference
// that is no bouquet.
std::optional<e2::BouquetEditor> mutableList(const e2::eServiceReference& bouquet);
// One service added to (removed from) a bouquet in an edit of its own, written at once; false
// when the bouquet has no editor, the editor refused it or the file could not be written.
bool addServiceToBouquet(const e2::eServiceReference& bouquet, const e2::eServiceReference& service);
bool removeServiceFromBouquet(const e2::eServiceReference& bouquet, const e2::eServiceReference& service);
// The services of a bouquet in order (markers and nested bouquets left out), names without the
// broadcast's emphasis marks.
std::vector<NamedReference> bouquetServices(const e2::eServiceReference& bouquet);

// What a refill did.
struct Refill {
  bool done = false;        // the bouquet now holds the list's services
  std::size_t removed = 0;  // services taken out
  std::size_t added = 0;    // services put in
  std::string why;          // why it was left as it was (when not done)
};
// Adds one service per usable channel of `channels` to `bouquet`, in list order, in one edit
// written once: the services added (0 when the file could not be written).
std::size_t appendServices(const e2::eServiceReference& bouquet, const MhwChannelList& channels);
// Replaces the services of `bouquet` (markers and nested bouquets stay in place) with one service
// per usable channel of `channels`, in list order, in one edit written once (one pass over the
// bouquet and the list). A list with no
// usable channel leaves the bouquet as it was: a grab that found nothing never empties it.
Refill refillBouquet(const e2::eServiceReference& bouquet, const MhwChannelList& channels);

// The bouquet files the box's bouquet indexes (bouquets.tv, bouquets.radio) name and that are
// not there, each "index: file"; every one is warned about in the log.
std::vector<std::string> missingBouquetFiles();

}  // namespace kelvo::epgharvest
