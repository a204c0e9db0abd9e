// The EPG cache's search: the index of the titles' events, title searches and similar broadcasts.
#include <string.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "e2/epg/epgcache.hpp"
#include "e2/epg/epgcache_state.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

void EpgCache::State::sortByBegin(std::vector<Found>& found) {
  const auto byBegin = [](const Found& a, const Found& b) { return a.begin < b.begin; };
  if (found.size() < 4096) {
    std::stable_sort(found.begin(), found.end(), byBegin);
    return;
  }
  const auto [low, high] = std::minmax_element(found.begin(), found.end(), byBegin);
  const std::int64_t first = low->begin;
  if (static_cast<std::uint64_t>(high->begin - first) > std::numeric_limits<std::uint32_t>::max()) {
    std::stable_sort(found.begin(), found.end(), byBegin);
    return;
  }
  std::vector<Found> sorted(found.size());
  for (const int shift : {0, 16}) {
    std::vector<std::size_t> count(0x10001, 0);
    const auto digit = [&](const Found& f) { return (static_cast<std::uint64_t>(f.begin - first) >> shift) & 0xFFFF; };
    for (const Found& f : found) ++count[digit(f) + 1];
    for (std::size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
    for (const Found& f : found) sorted[count[digit(f)]++] = f;
    found.swap(sorted);
  }
}

std::uint32_t EpgCache::State::titleOf(const Service& service, std::uint32_t i) const {
  return service.fileEvents > 0 ? fileTitle(file.layout.title(service.fileFirst + i)) : service.titles[i];
}

void EpgCache::State::collectPostings() {
  if (inFile > 0) {  // the file's titles are taken in now, most of them at once
    titles.reserve(fileTitles.size());
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const Service& s : services) {
      if (s.fileEvents > 0) spans.emplace_back(s.fileFirst, s.fileEvents);
    }
    takeFileTitles(spans);
    noteLostTexts();
  }
  eventStart.assign(services.size() + 1, 0);
  for (std::size_t s = 0; s < services.size(); ++s) {
    eventStart[s + 1] = eventStart[s] + static_cast<std::uint32_t>(services[s].size());
  }
  // Two passes over the events' titles, the first taking them in (no copy of them all is made).
  // (The titles of the file's events are all that can come in meanwhile.)
  std::vector<std::uint32_t> count(titles.size() + (inFile > 0 ? fileTitles.size() : 0), 0);
  for (const auto& service : services) {
    for (std::uint32_t i = 0; i < service.size(); ++i) ++count[titleOf(service, i)];
  }
  postingStart.assign(titles.size() + 1, 0);
  for (std::size_t t = 0; t < titles.size(); ++t) postingStart[t + 1] = postingStart[t] + count[t];
  std::copy(postingStart.begin(), postingStart.end() - 1, count.begin());  // where each title's go next
  postings.resize(eventStart.back());
  for (std::uint32_t s = 0; s < services.size(); ++s) {
    for (std::uint32_t i = 0; i < services[s].size(); ++i) {
      postings[count[titleOf(services[s], i)]++] = eventStart[s] + i;
    }
  }
}

void EpgCache::State::compactTitles() {
  std::size_t inUse = 0;
  for (std::uint32_t t = 0; t < titles.size(); ++t) inUse += used(t) ? 1 : 0;
  if (titles.size() < 4096 || inUse * 2 >= titles.size()) return;
  const auto renumber = titles.keepOnly([&](std::uint32_t t) { return used(t); });
  // (The postings stay as they are: the titles keep their order.)
  std::vector<std::uint32_t> start(titles.size() + 1, 0);
  for (std::uint32_t t = 0; t < renumber.size(); ++t) {
    if (renumber[t] != kNone) start[renumber[t] + 1] = postingStart[t + 1];
  }
  postingStart = std::move(start);
  for (auto& service : services) {
    for (auto& t : service.titles) t = renumber[t];
  }
  for (auto& t : fileTitles) {
    if (t != kNone) t = renumber[t];  // a title no event has any more is taken in again when read
  }
}

void EpgCache::State::buildIndex() {
  if (indexFresh) return;
  collectPostings();
  compactTitles();
  indexFresh = true;
}

std::vector<std::uint32_t> EpgCache::State::matchTitles(SearchType type, std::string_view query, bool folding) const {
  std::vector<std::uint32_t> out;
  if (type == EXAKT_TITLE_SEARCH && !folding) {
    if (auto t = titles.find(query); t && used(*t)) out.push_back(*t);
    return out;
  }
  if (query.find('\0') != std::string_view::npos) return out;  // no title holds one
  const std::string& joined = titles.text(folding);
  const std::vector<std::uint32_t>& start = titles.starts(folding);
  const auto endOf = [&](std::size_t t) { return titles.end(folding, t); };
  // What is looked for: the query with the NULs around it that the kind of search asks for.
  std::string needle;
  const bool atStart = type == EXAKT_TITLE_SEARCH || type == START_TITLE_SEARCH;
  const bool atEnd = type == EXAKT_TITLE_SEARCH || type == END_TITLE_SEARCH;
  if (atStart) needle += '\0';
  needle += query;
  if (atEnd) needle += '\0';
  const std::string_view text(joined);
  if (needle.empty()) {  // a partial search for "": every title
    for (std::uint32_t t = 0; t < start.size(); ++t) {
      if (used(t)) out.push_back(t);
    }
    return out;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const void* hit = ::memmem(text.data() + pos, text.size() - pos, needle.data(), needle.size());
    if (!hit) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + (atStart ? 1 : 0);
    // The title the match lies in.
    const auto t = static_cast<std::uint32_t>(std::upper_bound(start.begin(), start.end(), at) - start.begin()) - 1;
    if (at < start.front() || at + query.size() > endOf(t)) {  // on a NUL: not within one title
      pos = at - (atStart ? 1 : 0) + 1;
      continue;
    }
    if (used(t)) out.push_back(t);
    pos = endOf(t) + (atStart ? 0 : 1);  // the next title (its NUL first when the needle begins with one)
  }
  return out;
}

std::vector<EpgCache::Match> EpgCache::State::matches(
    const std::vector<std::uint32_t>& wanted, long max,
    const std::function<bool(std::uint32_t, std::uint32_t)>& keep) const {
  std::vector<Match> out;
  std::size_t count = 0;
  for (std::uint32_t t : wanted) count += postingCount(t);
  if (count == 0) return out;
  if (count * 32 <= postings.size()) {
    // A few: taken from their titles' postings in the services' order (the numbers' order),
    // then put in order by begin.
    std::vector<std::uint32_t> events;
    events.reserve(count);
    for (std::uint32_t t : wanted) {
      events.insert(events.end(), postings.begin() + postingStart[t], postings.begin() + postingStart[t + 1]);
    }
    if (wanted.size() > 1) std::sort(events.begin(), events.end());
    std::vector<Found> found;
    found.reserve(count);
    for (const std::uint32_t e : events) {
      const auto s = static_cast<std::uint32_t>(std::upper_bound(eventStart.begin(), eventStart.end(), e) -
                                                eventStart.begin() - 1);
      if (!keep || keep(s, e - eventStart[s])) found.push_back(foundAt(s, e - eventStart[s]));
    }
    sortByBegin(found);
    if (max > 0 && found.size() > static_cast<std::size_t>(max)) found.resize(static_cast<std::size_t>(max));
    out.reserve(found.size());
    for (const Found& f : found) out.push_back(matchOf(f));
    return out;
  }
  // Many: the services walked for them, by the title table's numbers and by the file's.
  std::vector<std::uint8_t> byTitle(titles.size(), 0), byFileTitle(fileTitles.size(), 0);
  for (std::uint32_t t : wanted) byTitle[t] = 1;
  for (std::uint32_t f = 0; f < fileTitles.size(); ++f) {
    if (fileTitles[f] != kNone) byFileTitle[f] = byTitle[fileTitles[f]];
  }
  const auto& layout = file.layout;
  // The first event of service s at or after i of a title wanted (that `keep` accepts), or the end.
  const auto next = [&](std::uint32_t s, std::uint32_t i) {
    const Service& service = services[s];
    const std::uint32_t n = static_cast<std::uint32_t>(service.size());
    for (;; ++i) {
      if (service.fileEvents > 0) {
        while (i < n && !byFileTitle[layout.title(service.fileFirst + i)]) ++i;
      } else {
        while (i < n && !byTitle[service.titles[i]]) ++i;
      }
      if (i >= n || !keep || keep(s, i)) return i;
    }
  };
  if (max <= 0) {
    // All of them: taken service by service, then put in order by begin (a stable sort keeps
    // the service's, then the event's order among equal begins).
    std::vector<Found> found;
    for (std::uint32_t s = 0; s < services.size(); ++s) {
      for (std::uint32_t i = next(s, 0); i < services[s].size(); i = next(s, i + 1)) found.push_back(foundAt(s, i));
    }
    sortByBegin(found);
    out.reserve(found.size());
    for (const Found& f : found) out.push_back(matchOf(f));
    return out;
  }
  // The next event of each service in a heap, the earliest (then the first service's) on top.
  std::vector<Found> heads;
  for (std::uint32_t s = 0; s < services.size(); ++s) {
    const std::uint32_t i = next(s, 0);
    if (i < services[s].size()) heads.push_back(foundAt(s, i));
  }
  const auto later = [](const Found& a, const Found& b) {
    return a.begin != b.begin ? a.begin > b.begin : a.service > b.service;
  };
  std::make_heap(heads.begin(), heads.end(), later);
  while (!heads.empty() && out.size() < static_cast<std::size_t>(max)) {
    std::pop_heap(heads.begin(), heads.end(), later);
    const Found f = heads.back();
    out.push_back(matchOf(f));
    const std::uint32_t after = next(f.service, f.index + 1);
    if (after < services[f.service].size()) {
      heads.back() = foundAt(f.service, after);
      std::push_heap(heads.begin(), heads.end(), later);
    } else {
      heads.pop_back();
    }
  }
  return out;
}

EpgCache::State::Found EpgCache::State::foundAt(std::uint32_t s, std::uint32_t i) const {
  const Service& service = services[s];
  if (service.fileEvents > 0) {
    const std::size_t at = service.fileFirst + i;
    return {file.layout.begin(at), s, i, fileTitle(file.layout.title(at)), file.layout.duration(at),
            static_cast<std::uint16_t>(file.layout.id(at))};
  }
  const EpgEvent& e = service.events[i];
  return {static_cast<std::int64_t>(e.begin), s, i, service.titles[i], e.duration, static_cast<std::uint16_t>(e.id)};
}

EpgCache::Match EpgCache::State::matchOf(const Found& f) const {
  return Match(&services[f.service].ref, this, f.service, f.index, f.begin, f.duration, f.id, f.title);
}

std::vector<EpgCache::Match> EpgCache::search(SearchType type, std::string_view text, CaseCheck caseCheck,
                                              long max) const {
  ensureLoaded();
  auto& st = *state_;
  if (type == SIMILAR_BROADCASTINGS_SEARCH) return {};
  st.buildIndex();
  const bool folding = caseCheck == NO_CASE_CHECK;
  const std::string query = folding ? text::casefold(text) : std::string(text);
  return st.matches(st.matchTitles(type, query, folding), max);
}

std::vector<EpgCache::Match> EpgCache::similar(const eServiceReference& ref, int eventId, long max) const {
  ensureLoaded();
  auto& st = *state_;
  const State::Service* s = st.find(ref);
  if (!s) return {};
  const auto self =
      std::find_if(s->events.begin(), s->events.end(), [&](const EpgEvent& e) { return e.id == eventId; });
  if (self == s->events.end()) return {};
  st.buildIndex();  // may number the titles anew: the event's title number is read after it
  const auto index = static_cast<std::uint32_t>(self - s->events.begin());
  const auto selfService = static_cast<std::uint32_t>(s - st.services.data());
  return st.matches({s->titles[index]}, max, [&](std::uint32_t other, std::uint32_t i) {
    if (other == selfService && i == index) return false;
    const State::Service& service = st.services[other];
    return service.fileEvents > 0
               ? st.file.layout.shortDescription(service.fileFirst + i) == self->shortDescription &&
                     st.file.layout.extendedDescription(service.fileFirst + i) == self->extendedDescription
               : service.events[i].shortDescription == self->shortDescription &&
                     service.events[i].extendedDescription == self->extendedDescription;
  });
}

std::string_view EpgCache::Match::title() const { return state_->titles.plain(title_); }

const EpgEvent* EpgCache::Match::held() const {
  const State::Service& s = state_->services[service_];
  return s.fileEvents == 0 ? &s.events[index_] : nullptr;
}

EpgEvent EpgCache::Match::event() const {
  const State::Service& s = state_->services[service_];
  if (s.fileEvents == 0) return s.events[index_];
  EpgEvent e;
  state_->readFromFile(s, index_, e);
  return e;
}

}  // namespace e2

