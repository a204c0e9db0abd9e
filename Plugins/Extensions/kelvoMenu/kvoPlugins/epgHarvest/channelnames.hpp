#pragma once
// The names the channel-equivalence editor puts behind references: the MHW2 channels of the
// grabber's channel list (/etc/mhw_Chann.epg, read by the shared reader mhwchannels.hpp, decoded
// in memory) and the box's own service names.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvo::chanpairs {

// The grabber's channel list (a box path).
inline constexpr const char* kChannelFile = "/etc/mhw_Chann.epg";

// The package's translation (`_`), for "*** CHANNEL NOT FOUND ***".
using Translate = std::function<std::string(const std::string&)>;
// A translation that asks `tr` once for each text and then answers from what it was told: for
// the many rows of one pass over the pairs (the package's `_` is Python, and may look for its
// catalogue's files at each call).
Translate translatingOnce(Translate tr);

// One MHW2 channel as the editor lists it.
struct Channel {
  std::string name;       // upper-cased as Python's str.upper() does ("TEST CHANNEL"; "( Pad )"
                          // gives " PAD "): the entry's text before its last " --> "
  std::string id;         // upper-cased: "7D4:41A:1" (or four fields, the service type first)
  std::string entry;      // "TEST CHANNEL --> 7D4:41A:1\n" (the line's end kept, if it had one):
                          // the chooser's row and listacanales' text
  std::string reference;  // the source reference: "1:0:1:" + id + ":C00000:0:0:0:" (three fields),
                          // "1:0:" + id + ":C00000:0:0:0:" (four)
};

// The channel list of the editor (listacanales): loaded anew each time the list screen builds
// its rows, emptied when it closes.
class ChannelCatalog {
 public:
  static ChannelCatalog& instance();
  // Reads /etc/mhw_Chann.epg: the channels sorted by their entry text (plain comparison, equal
  // ones kept), channel lines whose id is not hexadecimal fields left out. Returns the count;
  // 0 and error() set when the list cannot be read.
  std::size_t load(const std::string& boxPath = kChannelFile);
  void clear();
  const std::vector<Channel>& channels() const { return channels_; }
  const std::string& error() const { return error_; }
  // The channel whose id is exactly the id fields of `sourceReference` (a reference text;
  // compared case-sensitively, so hexadecimal digits in lower case match no channel), the last
  // such in list order; null when none (an empty id matches nothing). Looked up by the id,
  // whatever the number of channels.
  const Channel* find(std::string_view sourceReference) const;

 private:
  std::vector<Channel> channels_;
  std::unordered_map<std::string, std::size_t> byId_;  // the last channel of each id
  std::string error_;
};

// The reference in a row or line text (nombrelista with soloref): the text before " (" — the
// first " (" after the reference, so that a name holding " (" is no part of it — without a
// leading "-->", white space stripped; the whole text when it holds no " (".
std::string referenceOf(std::string_view text);
// The reference of `text`, " (", the box's name of that service (emphasis marks removed, bytes
// that are not UTF-8 as U+FFFD), ")";
// the translated "*** CHANNEL NOT FOUND ***" for a reference the box does not know (nombrelista).
std::string withServiceName(std::string_view text, const Translate& tr);
// The source reference, " (", its MHW2 channel's name (or the translated "*** CHANNEL NOT FOUND
// ***"), ")", and " - [User]" when `reference` holds "[User]" (nombrelista2).
std::string withChannelName(std::string_view reference, const Translate& tr,
                            const ChannelCatalog& catalog = ChannelCatalog::instance());

}  // namespace kelvo::chanpairs
