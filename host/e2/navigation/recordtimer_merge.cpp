#include "e2/navigation/recordtimer_merge.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "e2/navigation/recordtimer_file.hpp"

namespace e2 {

std::string timerIdentity(const RecordTimerEntry& e) {
  return fmt::format("{}|{}|{}|{}|{}", e.serviceRef.toCompareString(), e.begin, e.end, e.justplay, e.repeated);
}

namespace {

constexpr std::size_t kUnpaired = std::numeric_limits<std::size_t>::max();

std::vector<std::string> writtenTexts(const std::vector<RecordTimerEntryPtr>& timers) {
  std::vector<std::string> texts;
  texts.reserve(timers.size());
  for (const auto& t : timers) texts.push_back(timerXml(*t));
  return texts;
}

// Which timer of the file found each base timer became, and the other way round, paired in
// passes from the surest to the loosest key.
class Pairing {
 public:
  Pairing(const std::vector<RecordTimerEntryPtr>& base, const std::vector<std::string>& baseTexts,
          const std::vector<RecordTimerEntryPtr>& found, const std::vector<std::string>& foundTexts)
      : base_(base), baseTexts_(baseTexts), found_(found), foundTexts_(foundTexts),
        foundOf(base.size(), kUnpaired), baseOf(found.size(), kUnpaired) {}

  // Pairs the timers not paired yet whose `key` (of the timer and its written text) is the same:
  // each found timer, in file order, with the base timer of its key nearest to it in time (the
  // first in file order of those as near).
  template <typename Key>
  void by(const Key& key) {
    std::unordered_map<std::string, std::vector<std::size_t>> waiting;
    for (std::size_t i = 0; i < base_.size(); ++i) {
      if (foundOf[i] == kUnpaired) waiting[key(*base_[i], baseTexts_[i])].push_back(i);
    }
    if (waiting.empty()) return;
    for (std::size_t j = 0; j < found_.size(); ++j) {
      if (baseOf[j] != kUnpaired) continue;
      auto it = waiting.find(key(*found_[j], foundTexts_[j]));
      if (it == waiting.end() || it->second.empty()) continue;
      auto& candidates = it->second;
      auto nearest = candidates.begin();
      long long best = std::numeric_limits<long long>::max();
      for (auto c = candidates.begin(); c != candidates.end() && best > 0; ++c) {
        const long long apart = std::llabs(static_cast<long long>(base_[*c]->begin - found_[j]->begin)) +
                                std::llabs(static_cast<long long>(base_[*c]->end - found_[j]->end));
        if (apart < best) {
          best = apart;
          nearest = c;
        }
      }
      foundOf[*nearest] = j;
      baseOf[j] = *nearest;
      candidates.erase(nearest);
    }
  }

 private:
  const std::vector<RecordTimerEntryPtr>& base_;
  const std::vector<std::string>& baseTexts_;
  const std::vector<RecordTimerEntryPtr>& found_;
  const std::vector<std::string>& foundTexts_;

 public:
  std::vector<std::size_t> foundOf, baseOf;
};

std::string serviceAnd(const RecordTimerEntry& e, std::string_view what) {
  std::string key = e.serviceRef.toCompareString();
  key += '|';
  key += what;
  return key;
}

}  // namespace

TimersReadIn mergeLaterVersion(const std::vector<RecordTimerEntryPtr>& box, unsigned baseText,
                               const std::vector<RecordTimerEntryPtr>& base,
                               const std::vector<RecordTimerEntryPtr>& found) {
  TimersReadIn out;
  const auto baseTexts = writtenTexts(base), foundTexts = writtenTexts(found);
  Pairing pairs(base, baseTexts, found, foundTexts);
  pairs.by([](const RecordTimerEntry&, const std::string& text) { return text; });
  pairs.by([](const RecordTimerEntry& e, const std::string&) { return timerIdentity(e); });
  pairs.by([](const RecordTimerEntry& e, const std::string&) { return serviceAnd(e, "b" + std::to_string(e.begin)); });
  pairs.by([](const RecordTimerEntry& e, const std::string&) { return serviceAnd(e, "e" + std::to_string(e.end)); });
  pairs.by([](const RecordTimerEntry& e, const std::string&) { return serviceAnd(e, "n" + e.name); });

  // The box's timer that stands on each base timer (none: the box removed it).
  std::unordered_map<std::uint32_t, std::size_t> baseAt;
  for (std::size_t i = 0; i < base.size(); ++i) baseAt.emplace(base[i]->inFile.element, i);
  std::vector<RecordTimerEntryPtr> boxOf(base.size());
  if (baseText != 0) {
    for (const auto& e : box) {
      if (e->inFile.text != baseText) continue;
      const auto at = baseAt.find(e->inFile.element);
      if (at != baseAt.end() && !boxOf[at->second]) boxOf[at->second] = e;
    }
  }

  std::unordered_map<const RecordTimerEntry*, const RecordTimerEntry*> editedTo;
  std::unordered_set<const RecordTimerEntry*> removed;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const std::size_t j = pairs.foundOf[i];
    const auto& mine = boxOf[i];
    if (j != kUnpaired && foundTexts[j] == baseTexts[i]) {
      // The file kept it as it was: the box's own stands, changed or removed.
      if (mine) out.standOn.emplace_back(mine, found[j]->inFile.element);
      continue;
    }
    const std::string mineText = mine ? timerXml(*mine) : std::string();
    if (mine && mineText == baseTexts[i]) {
      // The box kept it as it was: the file's change stands.
      if (j == kUnpaired) {
        out.removed.push_back(mine);
        removed.insert(mine.get());
      } else {
        out.edited.emplace_back(mine, found[j]);
        out.standOn.emplace_back(mine, found[j]->inFile.element);
        editedTo[mine.get()] = found[j].get();
      }
      continue;
    }
    if (!mine && j == kUnpaired) continue;  // both removed it
    if (mine && j != kUnpaired) {
      out.standOn.emplace_back(mine, found[j]->inFile.element);
      if (foundTexts[j] == mineText) continue;  // both made the same change
    }
    ++out.bothChanged;
  }

  // The file's new timers, but for one the box holds (by identity, as the merge leaves it).
  std::unordered_set<std::string> held;
  for (const auto& e : box) {
    if (removed.count(e.get())) continue;
    const auto to = editedTo.find(e.get());
    held.insert(timerIdentity(to == editedTo.end() ? *e : *to->second));
  }
  for (std::size_t j = 0; j < found.size(); ++j) {
    if (pairs.baseOf[j] == kUnpaired && held.insert(timerIdentity(*found[j])).second) out.added.push_back(found[j]);
  }
  return out;
}

TimersReadIn mergeFromElsewhere(const std::vector<RecordTimerEntryPtr>& box, const std::set<std::string>& known,
                                const std::vector<RecordTimerEntryPtr>& found) {
  TimersReadIn out;
  std::unordered_set<std::string> held;
  for (const auto& e : box) held.insert(timerIdentity(*e));
  for (const auto& f : found) {
    auto identity = timerIdentity(*f);
    if (!known.count(identity) && held.insert(std::move(identity)).second) out.added.push_back(f);
  }
  return out;
}

}  // namespace e2
