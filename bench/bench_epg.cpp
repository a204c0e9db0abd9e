// The EPG cache with 100,000 events (50 services, 7 days of events of 4 to 6 minutes, about
// 5,000 distinct titles), asked from Python as plug-ins ask it, beside a Python baseline that
// scans the same records (a list of (ref, id, begin, duration, title) tuples in the embedded
// interpreter) with a plain loop, as a plug-in would write it. Each pair runs in alternation (baseline, cache, baseline,
// cache, ...), both results are checked to have the same length, and the ratio
// baseline / cache is printed at the end. Aims: substring title search at least 3x, exact title
// search and the time window at least 25x.
//
// Then the cache's file of those events read as the box reads it at boot (checked whole, the
// playing service's events decoded for the info bar) beside the baseline of the same file decoded
// whole, as every read of it did before services were decoded on first use; in alternation too.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/python/python.hpp"
#include "e2/system/host_modules.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace py = pybind11;

constexpr int kServices = 50;
constexpr int kEventsPerService = 2000;
constexpr std::time_t kStart = 1767225600;  // 2026-01-01 00:00 UTC

class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed) {}
  int below(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(n));
  }

 private:
  std::uint32_t state_;
};

const char* const kWords[] = {
    "Silent", "Valley",    "Kitchen",  "Stories",  "City",   "Detectives", "Quiz",    "Night",  "Evening", "News",
    "Garden", "Hour",      "Harbour",  "Lane",     "Family", "Matters",    "Science", "Now",    "Old",     "Roads",
    "World",  "Report",    "Football", "Live",     "Tennis", "Motor",      "Sport",   "Weekly", "Cartoon", "Club",
    "Little", "Explorers", "Puppet",   "Town",     "Rain",   "Paris",      "Last",    "Train",  "West",    "Galaxy",
    "Road",   "Quiet",     "Comedy",   "Morning",  "Light",  "Jazz",       "Blue",    "Notes",  "Talk",    "Radio",
    "Summer", "Winter",    "Island",   "Mountain", "River",  "Castle",     "Secret",  "Doctor", "Police",  "Market"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

std::string titleOf(Numbers& n) {
  // About 5,000 distinct titles: two words, some with a third.
  std::string t = std::string(kWords[n.below(kWordCount)]) + " " + kWords[n.below(kWordCount)];
  if (n.below(4) == 0) t += std::string(" ") + kWords[n.below(kWordCount)];
  return t;
}

struct Pair {
  const char* name;
  py::object baseline;
  py::object cache;
  double baselineSeconds = 0;
  double cacheSeconds = 0;
};

struct Fixture {
  std::filesystem::path dir;
  py::object recs;
  std::vector<Pair> pairs;
  std::string file;  // the cache's file of the events
  double wholeSeconds = 0, bootSeconds = 0;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    dir = tmpl;
    e2::setBoxRoot(dir);
    e2::registerHostModules();
    e2::python::start();

    auto& cache = e2::EpgCache::instance();
    cache.flush();
    py::list records;
    Numbers numbers(7);
    for (int s = 0; s < kServices; ++s) {
      const std::string ref = fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x1000 + s);
      std::vector<e2::EpgEvent> events;
      std::time_t t = kStart;
      for (int i = 0; i < kEventsPerService; ++i) {
        e2::EpgEvent e;
        e.begin = t;
        e.duration = 240 + 10 * numbers.below(13);
        e.name = titleOf(numbers);
        t += e.duration;
        events.push_back(std::move(e));
      }
      cache.add(e2::eServiceReference(ref), events, ref);
      for (const auto& e : cache.schedule(e2::eServiceReference(ref))) {
        records.append(py::make_tuple(ref, e.id, static_cast<long long>(e.begin), e.duration, e.name));
      }
    }
    recs = records;
    if (py::len(recs) != kServices * kEventsPerService) throw std::runtime_error("events went missing");
    file = cache.serialize();

    py::dict names;
    names["recs"] = recs;
    names["PRIME"] = static_cast<long long>(kStart + 3 * 86400 + 20 * 3600);  // day 4, 20:00
    names["SERVICES"] = [] {
      py::list l;
      for (int s = 0; s < kServices; ++s) l.append(fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x1000 + s));
      return l;
    }();
    auto ns = e2::python::definePython("bench_epg", R"PY(
from enigma import eEPGCache
c = eEPGCache.getInstance()
PARTIAL, EXACT = eEPGCache.PARTIAL_TITLE_SEARCH, eEPGCache.EXAKT_TITLE_SEARCH
NOCASE, CASE = eEPGCache.NO_CASE_CHECK, eEPGCache.CASE_CHECK
EXACT_TITLE = recs[len(recs) // 2][4]
CHANNEL = SERVICES[17]

def base_partial():
    q = 'valley'.lower()
    out = []
    for r in recs:
        if q in r[4].lower():
            out.append(r)
    return out
def cache_partial():
    return c.search(('RIBDT', 0, PARTIAL, 'valley', NOCASE))

def base_exact():
    out = []
    for r in recs:
        if r[4] == EXACT_TITLE:
            out.append(r)
    return out
def cache_exact():
    return c.search(('RIBDT', 0, EXACT, EXACT_TITLE, CASE))

def base_window():
    start, end = PRIME, PRIME + 3600
    out = []
    for r in recs:
        if r[2] < end and r[2] + r[3] > start:
            out.append(r)
    return out
WINDOW = ['RIBDT'] + [(s, 0, PRIME, 60) for s in SERVICES]  # the question, made once as for the baseline
def cache_window():
    return c.lookupEvent(WINDOW)

def base_channel():
    out = []
    for r in recs:
        if r[0] == CHANNEL:
            out.append((r[1], r[2], r[3], r[4]))
    return out
def cache_channel():
    return c.lookupEvent(['IBDT', (CHANNEL, 0, 0, -1)])
)PY",
                                       names);
    for (const char* what : {"partial", "exact", "window", "channel"}) {
      pairs.push_back({what, ns[("base_" + std::string(what)).c_str()], ns[("cache_" + std::string(what)).c_str()]});
    }
  }

  ~Fixture() {
    pairs.clear();
    recs = py::object();
    e2::EpgCache::instance().flush();
    e2::python::stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

double secondsOf(const py::object& fn, std::size_t& length) {
  const auto t0 = std::chrono::steady_clock::now();
  py::object result = fn();
  const auto t1 = std::chrono::steady_clock::now();
  length = py::len(result);
  return std::chrono::duration<double>(t1 - t0).count();
}

// One pair in alternation: each iteration runs the baseline, then the cache.
void Alternate(benchmark::State& state, std::size_t index) {
  auto& p = fixture().pairs[index];
  // The figures of the last run (the library runs a benchmark more than once to size it).
  p.baselineSeconds = p.cacheSeconds = 0;
  for (auto _ : state) {
    std::size_t baseLength = 0, cacheLength = 0;
    const double b = secondsOf(p.baseline, baseLength);
    const double c = secondsOf(p.cache, cacheLength);
    if (baseLength != cacheLength) {
      state.SkipWithError(fmt::format("{}: {} results against {}", p.name, cacheLength, baseLength).c_str());
      return;
    }
    state.counters["results"] = static_cast<double>(cacheLength);
    p.baselineSeconds += b;
    p.cacheSeconds += c;
    state.SetIterationTime(b + c);
  }
  state.counters["python_ms"] = benchmark::Counter(p.baselineSeconds * 1e3 / static_cast<double>(state.iterations()));
  state.counters["cache_ms"] = benchmark::Counter(p.cacheSeconds * 1e3 / static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(Alternate, SubstringTitleSearch, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Alternate, ExactTitleSearch, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Alternate, TimeWindowAllServices, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Alternate, LookupEventOneChannel7Days, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Each iteration reads the file into a cache of its own and decodes it whole (the baseline), then
// reads it into another and asks for the now event of one service; the caches are dropped
// outside the time taken.
void CacheFileAtBoot(benchmark::State& state) {
  auto& f = fixture();
  const e2::eServiceReference playing(fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x1000 + 17));
  const std::time_t prime = kStart + 3 * 86400 + 20 * 3600;
  f.wholeSeconds = f.bootSeconds = 0;
  constexpr std::size_t kEvents = kServices * kEventsPerService;
  for (auto _ : state) {
    e2::EpgCache whole, boot;
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    const bool wholeRead = whole.deserialize(f.file, why) && whole.eventCount() == kEvents;
    const auto t1 = std::chrono::steady_clock::now();
    const bool bootRead = boot.deserialize(f.file, why) && boot.find(playing, prime, 0) != nullptr;
    const auto t2 = std::chrono::steady_clock::now();
    if (!wholeRead || !bootRead) {
      state.SkipWithError("the cache's file was not read");
      return;
    }
    const double w = std::chrono::duration<double>(t1 - t0).count();
    const double b = std::chrono::duration<double>(t2 - t1).count();
    f.wholeSeconds += w;
    f.bootSeconds += b;
    state.SetIterationTime(w + b);
  }
  state.counters["whole_ms"] = benchmark::Counter(f.wholeSeconds * 1e3 / static_cast<double>(state.iterations()));
  state.counters["boot_ms"] = benchmark::Counter(f.bootSeconds * 1e3 / static_cast<double>(state.iterations()));
}

BENCHMARK(CacheFileAtBoot)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    const char* aims[] = {"aim 3x", "aim 25x", "aim 25x", "no aim"};
    std::size_t i = 0;
    for (const auto& p : f.pairs) {
      if (p.cacheSeconds > 0) {
        std::printf("%-8s Python scan / EPG cache: %6.1fx (%s)\n", p.name, p.baselineSeconds / p.cacheSeconds, aims[i]);
      }
      ++i;
    }
    if (f.bootSeconds > 0) {
      std::printf("file     decoded whole / read as at boot: %6.1fx (no aim)\n", f.wholeSeconds / f.bootSeconds);
    }
  });
}
