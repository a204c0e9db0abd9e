#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/channelnames.hpp"

#include <algorithm>
#include <memory>

#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"
#include "e2/service/database.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::chanpairs {

namespace {

std::string notFound(const Translate& tr) {
  const std::string text = "*** CHANNEL NOT FOUND ***";
  return tr ? tr(text) : text;
}

// The id fields of a reference text: fields 3 to 5 ("1:0:1:7D4:41A:1:C00000:..." gives
// "7D4:41A:1"), with the service type before them for a type other than 1 ("19:7D4:41A:1"), as
// they stand: the channels' ids are upper case, and a reference in lower case names none.
std::string idFields(std::string_view reference) {
  const std::vector<std::string> f = e2::text::split(reference, ":");
  if (f.size() < 6) return {};
  std::string id = f[3] + ":" + f[4] + ":" + f[5];
  if (f[2] != "1") id = f[2] + ":" + id;
  return id;
}

// A channel line as the editor lists it, in one pass: every "(" taken out, then every ") " made
// " --> " (the blanks just inside the parentheses stay the name's), and its line end kept.
std::string entryText(std::string_view line, bool lineEnd) {
  std::string out;
  out.reserve(line.size() + 8);
  for (const char c : line) {
    if (c == '(') continue;
    if (c == ' ' && !out.empty() && out.back() == ')') {
      out.back() = ' ';
      out += "--> ";
      continue;
    }
    out += c;
  }
  if (lineEnd) out += '\n';
  return out;
}

}  // namespace

Translate translatingOnce(Translate tr) {
  if (!tr) return tr;
  auto told = std::make_shared<std::unordered_map<std::string, std::string>>();
  return [tr = std::move(tr), told](const std::string& text) {
    auto it = told->find(text);
    if (it == told->end()) it = told->emplace(text, tr(text)).first;
    return it->second;
  };
}

ChannelCatalog& ChannelCatalog::instance() {
  static ChannelCatalog catalog;
  return catalog;
}

void ChannelCatalog::clear() {
  channels_.clear();
  byId_.clear();
  error_.clear();
}

std::size_t ChannelCatalog::load(const std::string& boxPath) {
  clear();
  const auto list = readMhwChannels(boxPath);
  if (!list) {
    error_ = "the channel list cannot be read";
    return 0;
  }
  for (const auto& c : list->channels) {
    if (!c.reference) continue;  // an id that stands for no service
    Channel ch;
    ch.entry = e2::text::upper(entryText(c.line, c.lineEnd));
    // The name: the text before the entry's last " --> ", the pieces before it joined.
    const std::size_t last = ch.entry.rfind(" --> ");
    if (last != std::string::npos) ch.name = e2::text::replace(std::string_view(ch.entry).substr(0, last), " --> ", "");
    ch.id = e2::text::upper(c.id);
    ch.reference = e2::text::upper(*c.reference);
    channels_.push_back(std::move(ch));
  }
  std::stable_sort(channels_.begin(), channels_.end(),
                   [](const Channel& a, const Channel& b) { return a.entry < b.entry; });
  byId_.reserve(channels_.size());
  for (std::size_t i = 0; i < channels_.size(); ++i) byId_[channels_[i].id] = i;
  return channels_.size();
}

const Channel* ChannelCatalog::find(std::string_view sourceReference) const {
  const std::string id = idFields(sourceReference);
  if (id.empty()) return nullptr;
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &channels_[it->second];
}

std::string referenceOf(std::string_view text) {
  std::string_view t = text;
  // The reference runs to the first " (" that follows it: a name may hold " (" itself.
  const std::size_t lead = t.find_first_not_of(" \t");
  if (lead != std::string_view::npos && t.substr(lead).starts_with("-->")) t = t.substr(lead + 3);
  const std::size_t start = t.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t cut = t.find(" (", start);
  return e2::text::strip(cut == std::string_view::npos ? t : t.substr(0, cut));
}

std::string withServiceName(std::string_view text, const Translate& tr) {
  const std::string reference = referenceOf(text);
  std::string name;
  if (!reference.empty()) {
    const e2::eServiceReference ref(reference);
    if (ref.valid()) name = e2::withoutEmphasis(e2::ServiceDatabase::instance().name(ref));
  }
  // The service list's bytes, shown: what is not UTF-8 as U+FFFD.
  name = e2::text::decodeUtf8(name, e2::text::Errors::Replace);
  if (name.empty()) name = notFound(tr);
  return reference + " (" + name + ")";
}

std::string withChannelName(std::string_view reference, const Translate& tr, const ChannelCatalog& catalog) {
  const Channel* channel = catalog.find(reference);
  const std::string name = channel ? channel->name : notFound(tr);
  const bool user = reference.find("[User]") != std::string_view::npos;
  return std::string(reference) + " (" + name + ")" + (user ? " - [User]" : "");
}

}  // namespace kelvo::chanpairs
