/*
 * Keeps the rows of one bouquet, or of the list of bouquets, with a cursor, and turns cursor moves
 * into zaps. setRoot fills the rows and numbers them; the other methods move the cursor, look up
 * services across bouquets, or play through Navigation. A successful zap stores the service and
 * its root in the settings and in a history, which the back, next and recall methods replay.
 * restoreLastService reads those settings back and places the cursor, but leaves the playing to
 * its caller.
 */
#include "e2/navigation/navigation_channels.hpp"

#include <algorithm>

#include "e2/config/config.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/service/database.hpp"
#include "e2/service/servicenames.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace {

// An empty function means that list() asks the service database. Setting a lister replaces that
// source for every ChannelList, since this one is shared.
ChannelList::Lister& lister() {
  static ChannelList::Lister fn;
  return fn;
}

bool isFolder(const eServiceReference& ref) { return (ref.flags & eServiceReference::isDirectory) != 0; }

// Entries that take a service number.
bool numbered(const eServiceReference& ref) {
  // setRoot, firstNumberOf and serviceByNumber all count with this test. They must agree, or a
  // typed number would find another service than the row shows.
  return ref.valid() && !isFolder(ref) && !(ref.flags & eServiceReference::isMarker);
}

constexpr std::size_t kHistoryMax = 20;

}  // namespace

// saveChannel writes this same text as the first part of the lastroot setting, so a change here
// also changes what is saved.
eServiceReference ChannelList::bouquetsRoot(bool radio) {
  return eServiceReference(std::string("1:7:") + (radio ? "2" : "1") + ":0:0:0:0:0:0:0:FROM BOUQUET \"bouquets." +
                           (radio ? "radio" : "tv") + "\" ORDER BY bouquet");
}

eServiceReference ChannelList::allServicesRoot(bool radio) {
  return eServiceReference(radio ? "1:7:2:0:0:0:0:0:0:0:(type == 2) || (type == 10) ORDER BY name"
                                 : "1:7:1:0:0:0:0:0:0:0:(type == 1) || (type == 17) || (type == 22) || (type == 25) || "
                                   "(type == 31) || (type == 134) || (type == 195) ORDER BY name");
}

void ChannelList::setLister(Lister fn) { lister() = std::move(fn); }

std::vector<eServiceReference> ChannelList::list(const eServiceReference& root) {
  if (lister()) return lister()(root);
  return ServiceDatabase::instance().list(root);
}

std::string ChannelList::nameOf(const eServiceReference& ref) {
  std::string name = withoutEmphasis(ServiceDatabase::instance().name(ref));
  // Falls back to the name inside the reference when the database has none, or nothing is left of
  // it.
  return name.empty() ? ref.getName() : name;
}

ChannelList::ChannelList(bool radio) : radio_(radio) { setRoot(bouquetsRoot(radio)); }

bool ChannelList::radioModeKept() {
  const auto* mode = dynamic_cast<const ConfigText*>(configFind("config.servicelist.lastmode"));
  return mode && mode->value() == "radio";
}

void ChannelList::setMode(bool radio) {
  // Must come before setRoot, which numbers its rows by the bouquets of the current mode.
  radio_ = radio;
  setRoot(bouquetsRoot(radio));
  if (auto* mode = dynamic_cast<ConfigText*>(configFind("config.servicelist.lastmode"))) {
    mode->setValue(radio ? "radio" : "tv");
    mode->save();
  }
}

std::vector<eServiceReference> ChannelList::bouquets() const {
  std::vector<eServiceReference> out;
  for (auto& ref : list(bouquetsRoot(radio_))) {
    if (isFolder(ref)) out.push_back(ref);
  }
  return out;
}

int ChannelList::firstNumberOf(const eServiceReference& bouquet) const {
  // Numbers run on from bouquet to bouquet: after a first one with three services and a marker,
  // the second starts at 4. A root that is no bouquet gets 0, and setRoot then leaves its rows
  // without numbers.
  int number = 1;
  for (const auto& b : bouquets()) {
    if (b == bouquet) return number;
    for (const auto& ref : list(b)) number += numbered(ref) ? 1 : 0;
  }
  return 0;
}

void ChannelList::setRoot(const eServiceReference& root) {
  root_ = root;
  rows_.clear();
  index_ = 0;
  const bool top = atBouquetList();
  int number = top ? 0 : firstNumberOf(root);
  for (auto& ref : list(root)) {
    // The list of bouquets shows folders only; inside a bouquet, markers and folders stay as rows
    // but take no number.
    if (!ref.valid() || (top && !isFolder(ref))) continue;
    ChannelRow row{ref, nameOf(ref), 0};
    if (number > 0 && numbered(ref)) row.number = number++;
    rows_.push_back(std::move(row));
  }
}

void ChannelList::reload() {
  // A copy, because setRoot clears the rows. If the service is gone after the reload, the cursor
  // stays on the first row.
  const eServiceReference at = current();
  setRoot(root_);
  if (at.valid()) setCurrent(at);
}

void ChannelList::moveToIndex(int index) {
  // std::clamp needs an upper bound no lower than 0, and an empty list would give -1. With ten
  // rows, 99 becomes 9 and -5 becomes 0.
  if (rows_.empty()) {
    index_ = 0;
    return;
  }
  index_ = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
}

void ChannelList::moveUp() {
  if (rows_.empty()) return;
  index_ = index_ > 0 ? index_ - 1 : static_cast<int>(rows_.size()) - 1;
}

void ChannelList::moveDown() {
  if (rows_.empty()) return;
  index_ = index_ + 1 < static_cast<int>(rows_.size()) ? index_ + 1 : 0;
}

eServiceReference ChannelList::current() const {
  if (rows_.empty()) return {};
  return rows_[static_cast<std::size_t>(index_)].ref;
}

bool ChannelList::setCurrent(const eServiceReference& ref) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].ref == ref) {
      index_ = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool ChannelList::stepPlayable(int direction) {
  // One step per row at most, wrapping at the ends. The last step lands on the starting row, so a
  // sole playable row finds itself, and a failed search leaves the cursor where it was.
  for (std::size_t n = 0; n < rows_.size(); ++n) {
    direction < 0 ? moveUp() : moveDown();
    if (Navigation::playable(current())) return true;
  }
  return false;
}

bool ChannelList::showPlaying() {
  const eServiceReference playing = Navigation::instance().currentlyPlayingOrGroup();
  if (!playing.valid()) return false;
  eServiceReference bouquet;
  // A service can be in several bouquets, so the one it was zapped from comes first, then the list
  // on show, then the first bouquet that holds it.
  if (historyPos_ < history_.size() && history_[historyPos_].second == playing) bouquet = history_[historyPos_].first;
  if (!bouquet.valid() && !atBouquetList() && setCurrent(playing)) return true;
  if (!bouquet.valid()) bouquet = bouquetOf(playing);
  if (!bouquet.valid()) return false;
  if (bouquet != root_) setRoot(bouquet);
  return setCurrent(playing);
}

std::optional<std::pair<eServiceReference, eServiceReference>> ChannelList::serviceByNumber(int number) const {
  if (number <= 0) return std::nullopt;
  int n = 1;
  for (const auto& b : bouquets()) {
    for (const auto& ref : list(b)) {
      if (!numbered(ref)) continue;
      // Compares before counting on: with three services in the first bouquet, number 4 is the
      // first of the second.
      if (n++ == number) return std::make_pair(ref, b);
    }
  }
  return std::nullopt;
}

eServiceReference ChannelList::bouquetOf(const eServiceReference& ref) const {
  for (const auto& b : bouquets()) {
    auto entries = list(b);
    if (std::find(entries.begin(), entries.end(), ref) != entries.end()) return b;
  }
  return {};
}

void ChannelList::saveChannel(const eServiceReference& ref) const {
  const std::string mode = radio_ ? "config.radio." : "config.tv.";
  auto* service = dynamic_cast<ConfigText*>(configFind(mode + "lastservice"));
  auto* root = dynamic_cast<ConfigText*>(configFind(mode + "lastroot"));
  // Written only when changed, which spares a save on each repeated zap.
  if (service && service->value() != ref.toString()) {
    service->setValue(ref.toString());
    service->save();
  }
  const std::string path = bouquetsRoot(radio_).toString() + ";" + (atBouquetList() ? "" : root_.toString() + ";");
  if (root && root->value() != path) {
    root->setValue(path);
    root->save();
  }
}

int ChannelList::zap() {
  const eServiceReference ref = current();
  if (!Navigation::playable(ref)) return 1;
  auto& nav = Navigation::instance();
  if (nav.currentlyPlayingOrGroup() == ref) return 1;
  const int result = nav.playService(ref);
  if (result != 0) return result;
  saveChannel(ref);
  // A new zap drops the entries after the one that played, then goes last.
  if (!history_.empty()) history_.resize(std::min(history_.size(), historyPos_ + 1));
  if (history_.empty() || history_.back().second != ref) history_.emplace_back(root_, ref);
  if (history_.size() > kHistoryMax) history_.erase(history_.begin());
  historyPos_ = history_.size() - 1;
  return 0;
}

bool ChannelList::historyGo(std::size_t position) {
  if (position >= history_.size()) return false;
  // A copy, so that changes to the history during playService cannot leave these names dangling.
  const auto [root, ref] = history_[position];
  if (root != root_) setRoot(root);
  setCurrent(ref);
  if (Navigation::instance().playService(ref) != 0) return false;
  historyPos_ = position;
  saveChannel(ref);
  return true;
}

bool ChannelList::historyBack() { return historyPos_ > 0 && historyGo(historyPos_ - 1); }

bool ChannelList::historyNext() { return historyGo(historyPos_ + 1); }

bool ChannelList::recallPrevious() {
  if (history_.size() < 2) return false;
  // The service before the one that plays comes last, and plays.
  const std::size_t last = history_.size() - 1;
  // Swapping makes repeated calls alternate: A, B, C becomes A, C, B and plays B; the next call
  // plays C again.
  std::swap(history_[last], history_[last - 1]);
  historyPos_ = last;
  return historyGo(last);
}

std::optional<eServiceReference> ChannelList::restoreLastService() {
  const std::string mode = radio_ ? "config.radio." : "config.tv.";
  auto* service = dynamic_cast<ConfigText*>(configFind(mode + "lastservice"));
  auto* root = dynamic_cast<ConfigText*>(configFind(mode + "lastroot"));
  eServiceReference last(service ? service->value() : std::string());
  if (Navigation::playable(last)) {
    // The bouquet the settings name, when it still holds the service.
    if (root) {
      auto path = text::split(root->value(), ";");
      while (!path.empty() && text::strip(path.back()).empty()) path.pop_back();
      if (!path.empty()) {
        eServiceReference bouquet(path.back());
        if (bouquet.valid() && isFolder(bouquet)) {
          setRoot(bouquet);
          if (setCurrent(last)) return last;
        }
      }
    }
    // The saved bouquet no longer holds the service, or none was saved. Without any bouquet
    // holding it, the bouquet list is shown and the service is still returned.
    eServiceReference bouquet = bouquetOf(last);
    setRoot(bouquet.valid() ? bouquet : bouquetsRoot(radio_));
    setCurrent(last);
    return last;
  }
  // No usable saved service: take the first playable row of the first bouquet that has one.
  for (const auto& b : bouquets()) {
    setRoot(b);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (Navigation::playable(rows_[i].ref)) {
        index_ = static_cast<int>(i);
        return rows_[i].ref;
      }
    }
  }
  setRoot(bouquetsRoot(radio_));
  return std::nullopt;
}

}  // namespace e2
