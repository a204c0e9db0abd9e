// The EPG search's query text, on a small cache of titles in several scripts and cases: the first
// byte of the input chooses the kind of search, the case check and the most matches, the rest is
// the query. Every match must hold as the kind says (on the case folds without the case check),
// there are no more than asked for, and when all are asked for every event whose title holds is
// found. A search costs a pass over the titles per query byte at most (the query is folded once).
#include <algorithm>

#include "e2/epg/epgcache.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/unicode.hpp"
#include "fuzz.hpp"

namespace {
const char* const kTitles[] = {"Noticias",     "NOTICIAS 24h", "Été en France", "ÉTÉ",      "Straße",
                               "STRASSE",      "The News",     "news",          "ﬁlm de noche", "Δέλτα",
                               "a",            "",             "Noticias",      "  spaced  ", "x;y:z",
                               "Ünïcödé ✓",    "long title of the night"};

const e2::EpgCache& cache() {
  static const auto* made = [] {
    auto* c = new e2::EpgCache;
    std::vector<e2::EpgEvent> one, two;
    int n = 0;
    for (const char* t : kTitles) {
      e2::EpgEvent e;
      e.id = ++n;
      e.begin = 1767225600 + n * 3600;
      e.duration = 3000;
      e.name = t;
      (n % 2 ? one : two).push_back(e);
    }
    c->add(e2::eServiceReference(std::string_view("1:0:19:1:1:1:C00000:0:0:0:")), std::move(one), "a");
    c->add(e2::eServiceReference(std::string_view("1:0:19:2:1:1:C00000:0:0:0:")), std::move(two), "b");
    return c;
  }();
  return *made;
}

bool holds(e2::EpgCache::SearchType type, std::string_view title, std::string_view query) {
  switch (type) {
    case e2::EpgCache::EXAKT_TITLE_SEARCH: return title == query;
    case e2::EpgCache::PARTIAL_TITLE_SEARCH: return title.find(query) != std::string_view::npos;
    case e2::EpgCache::START_TITLE_SEARCH: return title.starts_with(query);
    default: return title.ends_with(query);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  if (size == 0) return 0;
  const auto type = static_cast<e2::EpgCache::SearchType>(1 + data[0] % 4);
  const bool folding = (data[0] >> 2) & 1;
  const long max = (data[0] >> 3) % 4;
  const std::string_view query = kelvo::fuzz::text(data + 1, size - 1);
  const auto found =
      cache().search(type, query, folding ? e2::EpgCache::NO_CASE_CHECK : e2::EpgCache::CASE_CHECK, max);
  if (max > 0 && found.size() > static_cast<std::size_t>(max)) __builtin_trap();
  const std::string folded = folding ? e2::text::casefold(query) : std::string();
  for (const auto& m : found) {
    const bool sound = folding ? holds(type, e2::text::casefold(m.title()), folded) : holds(type, m.title(), query);
    if (!sound) {
      std::fprintf(stderr, "\"%s\" found for \"%s\"\n", std::string(m.title()).c_str(), std::string(query).c_str());
      __builtin_trap();
    }
  }
  // And every event whose title holds is found (when all are asked for).
  if (max == 0) {
    std::size_t holding = 0;
    for (const char* t : kTitles) {
      holding += (folding ? holds(type, e2::text::casefold(t), folded) : holds(type, t, query)) ? 1 : 0;
    }
    if (found.size() != holding) {
      std::fprintf(stderr, "%zu found for \"%s\", %zu hold it\n", found.size(), std::string(query).c_str(), holding);
      __builtin_trap();
    }
  }
  kelvo::fuzz::parsed(!found.empty() && !query.empty());
  return 0;
}
