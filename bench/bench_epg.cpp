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
//
// Then what a box pays at a receiver's full size (`bench_epg --box`, or after the runs above unless
// --no-box): 200 services with a guide of 100,000 and of 400,000 events, written as XMLTV guides
// and a channel map. Each figure is taken in a fresh process (this program run again as a child),
// so that cold costs show (but the first):
// - the same 200,000 events in 4 guide files and in 40, imported by the box's cache at its start, in
//   alternation (aim: 40 files at most 1.3 times 4 files; `bench_epg --guide-files` runs this alone);
// - import: the guides imported by the cache, beside Python's ElementTree iterparse into a
//   dictionary of lists (peak resident memory above the started interpreter, and time), in
//   alternation;
// - boot: the cache's file read as at boot and the playing service's now event, then the resident
//   memory per event held above a box with a small guide (the cache holds at most 500,000 events,
//   whatever larger sizes `--box 800000` asks for); then, each in a boot of its own, the first
//   exact and the first partial title search after boot (the first search makes the search's
//   index), with the resident memory per event held above the small box after the partial one
//   (aims: at most 200 ms, at most 64 bytes an event);
// - searches from Python with full rows (RIBDT), beside a Python scan that builds and sorts the
//   same rows: a broad one (a short text most titles hold) and a selective one (one title), each
//   without and with a limit of 10, in alternation.
//
// `bench_epg --large-guide OTHER [ROUNDS [FORM...]]` imports a guide of almost 64 MiB (the most
// the cache reads from a file) in its forms (UTF-8; declared ISO-8859-1 but written in UTF-8;
// ISO-8859-1; with what a plain reading of guides once left to expat: xml:lang, a namespace,
// names beyond ASCII, an internal subset; cut before its end; on one line; see writeLargeGuide)
// by this build and by OTHER, a build of this program at another commit, each import in a fresh
// process, in alternation: the time and the peak resident memory of the import, and their ratios
// (aims: time at most 1.0x, peak memory at most 0.5x of the build before reading became
// streaming, whether the plain reading vouches for the guide or not). `--write-large-guide DIR
// FORM` writes one. `bench_epg --large-guide-instructions OTHER [FORM...]` counts the import's
// instructions in each form by both builds with callgrind (aim: at most 1.00x 7a86f42).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/epg/xmltv.hpp"
#include "e2/python/python.hpp"
#include "e2/system/host_modules.hpp"
#include "e2/text/codec.hpp"
#include "interpreterfixture.hpp"
#include "alternation.hpp"
#include "benchfolder.hpp"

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
    dir = makeBenchFolder();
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
    bool wholeRead = whole.deserialize(f.file, why);
    std::size_t decoded = 0;
    for (int s = 0; s < kServices; ++s) {
      decoded += whole.window(e2::eServiceReference(fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x1000 + s)), 0).size();
    }
    wholeRead = wholeRead && decoded == kEvents;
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

// ---- A receiver's full size, each figure in a fresh process --------------------------------------

namespace box {

constexpr int kBoxServices = 200;
constexpr int kSmallEvents = 400;  // the small box: 2 events a service
constexpr int kGuidesServices = 50;  // services per guide file (each within the cache's bound)

std::string refOf(int s) { return fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x2000 + s); }

std::string xmltvTime(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// The box of `events` events: `files` guides box-NN.xml (50 services each unless said), the map
// box.channels.xml, in `dir`. A programme has a title (about 5,000 distinct), an episode as its
// sub-title and a description of about 100 bytes (one of 8 for each title: a repeat is told as it
// was).
void writeGuides(const std::filesystem::path& dir, int events, int files = kBoxServices / kGuidesServices) {
  std::filesystem::create_directories(dir);
  std::string map = "<channels>\n";
  for (int s = 0; s < kBoxServices; ++s) map += fmt::format("<channel id=\"ch{}\">{}</channel>\n", s, refOf(s));
  map += "</channels>\n";
  e2::writeFileAtomic(dir / "box.channels.xml", map);
  const int perService = events / kBoxServices;
  Numbers numbers(11);
  const int servicesPerFile = kBoxServices / files;
  for (int g = 0; g < files; ++g) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int s = g * servicesPerFile; s < (g + 1) * servicesPerFile; ++s) {
      std::time_t t = kStart;
      for (int i = 0; i < perService; ++i) {
        const int duration = 300 + 60 * numbers.below(16);
        const std::string title = titleOf(numbers);
        const int episode = numbers.below(8);
        std::string desc = fmt::format("{} ({}): ", title, episode + 1);
        Numbers words(static_cast<std::uint32_t>(std::hash<std::string>{}(title)) + static_cast<std::uint32_t>(episode));
        while (desc.size() < 100) desc += std::string(kWords[words.below(kWordCount)]) + " ";
        xml += fmt::format(
            "<programme start=\"{}\" stop=\"{}\" channel=\"ch{}\"><title lang=\"en\">{}</title>"
            "<sub-title lang=\"en\">Episode {}</sub-title><desc lang=\"en\">{}</desc><category>News</category>"
            "</programme>\n",
            xmltvTime(t), xmltvTime(t + duration), s, escaped(title), episode + 1, escaped(desc));
        t += duration;
      }
    }
    xml += "</tv>\n";
    e2::writeFileAtomic(dir / fmt::format("box-{:02}.xml", g), xml);
  }
}

std::vector<std::filesystem::path> guidesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (int g = 0; g < kBoxServices / kGuidesServices; ++g) out.push_back(dir / fmt::format("box-{:02}.xml", g));
  return out;
}

// Kilobytes of the process's status line (VmRSS, VmHWM).
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return 0;
}
void resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void startInterpreter(const std::filesystem::path& root) {
  e2::setBoxRoot(root);
  e2::registerHostModules();
  e2::python::start();
}

// The children: each prints one line of "name=value" figures.
int childImport(const std::filesystem::path& dir, bool python, const std::filesystem::path& root) {
  startInterpreter(root);
  resetPeak();
  const long base = statusKb("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t count = 0;
  if (python) {
    py::dict names;
    py::list files;
    for (const auto& g : guidesIn(dir)) files.append(g.string());
    names["FILES"] = files;
    auto ns = e2::python::definePython("bench_epg_import", R"PY(
import xml.etree.ElementTree as ET
guide = {}
for f in FILES:
    for event, elem in ET.iterparse(f):
        if elem.tag == 'programme':
            guide.setdefault(elem.get('channel'), []).append(
                (elem.get('start'), elem.get('stop'), elem.findtext('title'), elem.findtext('sub-title'),
                 elem.findtext('desc'), elem.findtext('category')))
            elem.clear()
COUNT = sum(len(v) for v in guide.values())
)PY",
                                       names);
    count = ns["COUNT"].cast<std::size_t>();
  } else {
    e2::EpgCache cache;
    e2::ChannelMap map;
    map.load(dir / "box.channels.xml");
    for (const auto& g : guidesIn(dir)) count += cache.importXmltv(g, map).events;
  }
  const double ms = msSince(t0);
  std::printf("events=%zu ms=%.1f peak_kb=%ld\n", count, ms, statusKb("VmHWM") - base);
  std::fflush(stdout);
  std::_Exit(0);
}

// `first`: the first search after boot ("exact", "partial"), or none ("-"), or the searches
// beside Python's ("compare").
int childBoot(const std::filesystem::path& root, int events, const std::string& first) {
  startInterpreter(root);
  py::dict names;
  names["PRIME"] = static_cast<long long>(kStart + 20 * 3600);
  names["PLAYING"] = refOf(17);
  py::list services;
  for (int s = 0; s < kBoxServices; ++s) services.append(refOf(s));
  names["SERVICES"] = services;
  auto ns = e2::python::definePython("bench_epg_box", R"PY(
import heapq
from enigma import eEPGCache
c = eEPGCache.getInstance()
PARTIAL, EXACT = eEPGCache.PARTIAL_TITLE_SEARCH, eEPGCache.EXAKT_TITLE_SEARCH
NOCASE, CASE = eEPGCache.NO_CASE_CHECK, eEPGCache.CASE_CHECK
BROAD = 'e'
def boot():
    return c.lookupEvent(['IBDT', (PLAYING, 0, PRIME)])
def first_exact():
    return c.search(('RIBDT', 0, EXACT, 'Silent Valley', CASE))
def first_partial():
    return c.search(('RIBDT', 0, PARTIAL, 'valley', NOCASE))
recs = None
def make_recs():
    global recs, SELECTIVE
    recs = [(r[0], r[1], r[2], r[3], r[4]) for r in c.lookupEvent(['RIBDT'] + [(s, 0, 0, -1) for s in SERVICES])]
    SELECTIVE = recs[len(recs) // 2][4]
def key(r):
    return r[2]
def base_broad():
    q = BROAD.lower()
    out = [(r[0], r[1], r[2], r[3], r[4]) for r in recs if q in r[4].lower()]
    out.sort(key=key)
    return out
def cache_broad():
    return c.search(('RIBDT', 0, PARTIAL, BROAD, NOCASE))
def base_broad10():
    q = BROAD.lower()
    return heapq.nsmallest(10, ((r[0], r[1], r[2], r[3], r[4]) for r in recs if q in r[4].lower()), key=key)
def cache_broad10():
    return c.search(('RIBDT', 10, PARTIAL, BROAD, NOCASE))
def base_selective():
    out = [(r[0], r[1], r[2], r[3], r[4]) for r in recs if r[4] == SELECTIVE]
    out.sort(key=key)
    return out
def cache_selective():
    return c.search(('RIBDT', 0, EXACT, SELECTIVE, CASE))
def base_selective10():
    return heapq.nsmallest(10, ((r[0], r[1], r[2], r[3], r[4]) for r in recs if r[4] == SELECTIVE), key=key)
def cache_selective10():
    return c.search(('RIBDT', 10, EXACT, SELECTIVE, CASE))
)PY",
                                       names);
  const long before = statusKb("VmRSS");
  auto t0 = std::chrono::steady_clock::now();
  const auto found = py::len(ns["boot"]());
  const double bootMs = msSince(t0);
  const long after = statusKb("VmRSS");
  std::printf("events=%d held=%zu boot_ms=%.1f rss_kb=%ld boot_rss_kb=%ld found=%zu", events,
              e2::EpgCache::instance().eventCount(), bootMs, after, after - before, found);
  if (first == "exact") {
    t0 = std::chrono::steady_clock::now();
    const auto found = py::len(ns["first_exact"]());
    std::printf(" first_search_ms=%.1f first_results=%zu", msSince(t0), found);
  }
  if (first == "partial") {
    t0 = std::chrono::steady_clock::now();
    const auto found = py::len(ns["first_partial"]());
    std::printf(" first_search_ms=%.1f first_results=%zu search_rss_kb=%ld", msSince(t0), found, statusKb("VmRSS"));
  }
  if (first == "compare") {
    ns["make_recs"]();
    for (const char* what : {"broad", "broad10", "selective", "selective10"}) {
      const py::object base = ns[("base_" + std::string(what)).c_str()];
      const py::object cache = ns[("cache_" + std::string(what)).c_str()];
      double b = 0, c = 0;
      std::size_t nb = 0, nc = 0;
      constexpr int kRounds = 5;
      for (int i = 0; i < kRounds; ++i) {
        b += secondsOf(base, nb);
        c += secondsOf(cache, nc);
      }
      if (nb != nc) std::printf(" %s_MISMATCH=%zu/%zu", what, nc, nb);
      std::printf(" %s_python_ms=%.2f %s_cache_ms=%.2f %s_results=%zu", what, b * 1e3 / kRounds, what,
                  c * 1e3 / kRounds, what, nc);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  std::_Exit(0);  // a child: nothing of it outlives it
}

// Runs a program (this one unless told) as a child with these arguments; its line of figures.
std::map<std::string, double> runChild(const std::vector<std::string>& args, const std::string& program = {}) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  char self[4096];
  const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("readlink");
  self[n] = '\0';
  const char* path = program.empty() ? self : program.c_str();
  if (posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t r; (r = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(r));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::map<std::string, double> figures;
  std::istringstream in(out);
  std::string item;
  while (in >> item) {
    const auto eq = item.find('=');
    if (eq != std::string::npos) figures[item.substr(0, eq)] = std::stod(item.substr(eq + 1));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || figures.empty()) {
    throw std::runtime_error("a child run failed: " + out);
  }
  return figures;
}

// The same 200,000 events in 4 guide files and in 40, imported by the box's cache at its start
// (its file not made yet), in alternation; the time of 40 files against that of 4.
void guideFiles(const std::filesystem::path& top) {
  constexpr int kEvents = 200000;
  constexpr int kFiles[] = {4, 40};
  constexpr int kRounds = 2;
  double ms[2] = {0, 0};
  for (int k = 0; k < 2; ++k) writeGuides(top / fmt::format("files-{}", kFiles[k]) / "etc/epgimport", kEvents, kFiles[k]);
  auto& cache = e2::EpgCache::instance();
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      e2::setBoxRoot(top / fmt::format("files-{}", kFiles[k]));
      const auto t0 = std::chrono::steady_clock::now();
      cache.load();
      ms[k] += msSince(t0) / kRounds;
      if (cache.eventCount() != kEvents) throw std::runtime_error(fmt::format("{} events imported", cache.eventCount()));
    }
  }
  cache.flush();
  std::printf("box %dk import at the start: %d guide files %.0f ms, %d files %.0f ms: %.2fx (aim 1.3x)\n",
              kEvents / 1000, kFiles[1], ms[1], kFiles[0], ms[0], ms[1] / ms[0]);
}

// A guide of almost 64 MiB (the most the cache reads from one file) for the 200 services of the
// box, in one of its forms: UTF-8; declared ISO-8859-1 but written in UTF-8, as many grabbers
// write; ISO-8859-1 itself; and UTF-8 or ISO-8859-1 with what a plain reading of guides once left
// to expat (xml:lang on the last title, or on every one; a default namespace; an element of
// each programme named beyond ASCII; a document type declaration with an internal subset), or
// cut before its end, as a failed download leaves it (which imports nothing); or UTF-8 on one
// line, its line feeds taken out, as some grabbers write it. Titles and
// descriptions hold letters beyond ASCII, as European guides do. Laid as box-00.xml beside the
// box's channel map, where the import child reads it. The number of programmes.
enum class GuideForm {
  Utf8,
  Latin1DeclaredUtf8Written,
  Latin1,
  LangOnLastTitle,
  LangOnEveryTitle,
  Namespace,
  NameBeyondAscii,
  InternalSubset,
  Cut,
  Latin1LangOnLastTitle,
  OneLine,
  Count
};

struct GuideFormInfo {
  const char* name;
  bool latin1Declared, latin1Written;
};
constexpr GuideFormInfo kGuideForms[] = {
    {"UTF-8", false, false},
    {"ISO-8859-1 declared, UTF-8 written", true, false},
    {"ISO-8859-1", true, true},
    {"UTF-8, xml:lang on the last title", false, false},
    {"UTF-8, xml:lang on every title", false, false},
    {"UTF-8, a default namespace", false, false},
    {"UTF-8, an element named beyond ASCII in each programme", false, false},
    {"UTF-8, an internal subset", false, false},
    {"UTF-8, cut 700 bytes before its end", false, false},
    {"ISO-8859-1, xml:lang on the last title", true, true},
    {"UTF-8 on one line", false, false},
};
static_assert(std::size(kGuideForms) == static_cast<std::size_t>(GuideForm::Count));

std::size_t writeLargeGuide(const std::filesystem::path& dir, GuideForm form) {
  constexpr std::size_t kTarget = (std::size_t{64} << 20) - (std::size_t{512} << 10);
  static const char* const kAccented[] = {"Caf\u00e9", "M\u00fcller", "Gr\u00f6\u00dfe", "Espa\u00f1a", "\u00c0 la carte",
                                          "Tr\u00e4ume", "Ni\u00f1os", "R\u00eaves"};
  const GuideFormInfo& info = kGuideForms[static_cast<int>(form)];
  std::filesystem::create_directories(dir);
  std::string map = "<channels>\n";
  for (int s = 0; s < kBoxServices; ++s) map += fmt::format("<channel id=\"ch{}\">{}</channel>\n", s, refOf(s));
  map += "</channels>\n";
  e2::writeFileAtomic(dir / "box.channels.xml", map);
  std::string xml = info.latin1Declared ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                        : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (form == GuideForm::InternalSubset) {
    xml += "<!DOCTYPE tv SYSTEM \"xmltv.dtd\" [\n<!-- the elements read -->\n<!ELEMENT tv (programme*)>\n"
           "<!ELEMENT programme (title+, sub-title*, desc*, category*)>\n"
           "<!ATTLIST programme start CDATA #REQUIRED stop CDATA #IMPLIED channel CDATA #REQUIRED>\n"
           "<!ATTLIST title lang CDATA #IMPLIED>\n]>\n";
  }
  xml += form == GuideForm::Namespace ? "<tv xmlns=\"urn:x-kelvo:guide\">\n" : "<tv>\n";
  xml.reserve(kTarget + (1 << 20));
  const char* const title = form == GuideForm::LangOnEveryTitle ? "title xml:lang" : "title lang";
  const char* const category = form == GuideForm::NameBeyondAscii ? "cat\u00e9gorie" : "category";
  Numbers numbers(13);
  std::vector<std::time_t> next(kBoxServices, kStart);
  std::size_t programmes = 0;
  std::size_t lastTitle = 0;
  // A day of one service after another, so that each service's programmes come in runs.
  for (int day = 0; xml.size() < kTarget; ++day) {
    for (int s = 0; s < kBoxServices && xml.size() < kTarget; ++s) {
      while (next[s] < kStart + (day + 1) * 86400 && xml.size() < kTarget) {
        const int duration = 300 + 60 * numbers.below(16);
        std::string name = titleOf(numbers);
        if (numbers.below(3) == 0) name += std::string(" ") + kAccented[numbers.below(8)];
        const int episode = numbers.below(8);
        std::string desc = fmt::format("{} ({}): ", name, episode + 1);
        Numbers words(static_cast<std::uint32_t>(std::hash<std::string>{}(name)) + static_cast<std::uint32_t>(episode));
        while (desc.size() < 200) {
          desc += words.below(6) == 0 ? kAccented[words.below(8)] : kWords[words.below(kWordCount)];
          desc += ' ';
        }
        xml += fmt::format("<programme start=\"{}\" stop=\"{}\" channel=\"ch{}\">\n  ", xmltvTime(next[s]),
                           xmltvTime(next[s] + duration), s);
        lastTitle = xml.size();
        xml += fmt::format(
            "<{}=\"de\">{}</title>\n  <sub-title lang=\"de\">Folge {}</sub-title>\n  <desc lang=\"de\">{}</desc>\n"
            "  <{} lang=\"en\">News</{}>\n</programme>\n",
            title, escaped(name), episode + 1, escaped(desc), category, category);
        next[s] += duration;
        ++programmes;
      }
    }
  }
  xml += "</tv>\n";
  if (form == GuideForm::LangOnLastTitle || form == GuideForm::Latin1LangOnLastTitle) {
    xml.replace(lastTitle, std::strlen("<title lang"), "<title xml:lang");
  }
  if (form == GuideForm::Cut) xml.resize(xml.size() - 700);
  if (form == GuideForm::OneLine) std::erase(xml, '\n');
  if (info.latin1Written) xml = e2::text::encodeLatin1(xml);
  e2::writeFileAtomic(dir / "box-00.xml", xml);
  return programmes;
}

// The import of a 64 MiB guide in its forms by this build and by another build of this program
// (`bench_epg --large-guide OTHER [ROUNDS [FORM...]]`, the forms by their numbers, all unless
// given), each run in a fresh process, in alternation: time and peak resident memory above the
// started interpreter, and the ratios of this build to the other.
int largeGuide(const std::string& other, int rounds, std::vector<int> forms) {
  const std::filesystem::path top = makeBenchFolder("epglarge");
  const auto empty = top / "empty";
  std::filesystem::create_directories(empty);
  if (forms.empty()) {
    for (int f = 0; f < static_cast<int>(GuideForm::Count); ++f) forms.push_back(f);
  }
  for (const int f : forms) {
    const GuideFormInfo& info = kGuideForms[f];
    const auto dir = top / "guides";
    const std::size_t programmes = writeLargeGuide(dir, static_cast<GuideForm>(f));
    const auto bytes = std::filesystem::file_size(dir / "box-00.xml");
    std::vector<double> ms[2], peak[2];
    double events[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const auto figures = runChild({"--child-import-cache", dir.string(), empty.string()}, k == 0 ? other : "");
        ms[k].push_back(figures.at("ms"));
        peak[k].push_back(figures.at("peak_kb") / 1024);
        events[k] = figures.at("events");
      }
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("64 MiB guide, %s (%.1f MiB, %zu programmes): other build %.0f ms, peak %.1f MiB, %.0f events; "
                "this build %.0f ms, peak %.1f MiB, %.0f events%s\n",
                info.name, static_cast<double>(bytes) / (1 << 20), programmes, median(ms[0]), median(peak[0]), events[0],
                median(ms[1]), median(peak[1]), events[1], events[0] != events[1] ? " (EVENT COUNTS DIFFER)" : "");
    std::printf("64 MiB guide, %s: this build / other: time %.2fx (aim 1.0x), peak memory %.2fx (aim 0.5x); "
                "time ratios of the rounds:",
                info.name, median(ms[1]) / median(ms[0]), median(peak[1]) / median(peak[0]));
    for (int round = 0; round < rounds; ++round) std::printf(" %.2f", ms[1][round] / ms[0][round]);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(top, ec);
  return 0;
}

// The instructions of the import of the 64 MiB guide in its forms by this build and by OTHER
// (`bench_epg --large-guide-instructions OTHER [FORM...]`), counted by callgrind in the import
// alone (importXmltv and what it calls), the two builds' children run side by side: processor
// time on a shared machine varies by a few percent, a count of instructions does not.
int largeGuideInstructions(const std::string& other, std::vector<int> forms) {
  const std::filesystem::path top = makeBenchFolder("epginsns");
  const auto empty = top / "empty";
  std::filesystem::create_directories(empty);
  if (forms.empty()) {
    for (int f = 0; f < static_cast<int>(GuideForm::Count); ++f) forms.push_back(f);
  }
  char self[4096];
  const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("readlink");
  self[n] = '\0';
  for (const int f : forms) {
    const auto dir = top / "guides";
    writeLargeGuide(dir, static_cast<GuideForm>(f));
    double counted[2] = {0, 0};
    std::string failure;
    std::vector<std::thread> runs;
    for (int k = 0; k < 2; ++k) {
      runs.emplace_back([&, k] {
        const auto done = kelvo::bench::runProgram(
            {"valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=*EpgCache::importXmltv(*",
             "--callgrind-out-file=/dev/null", k == 0 ? other : std::string(self), "--child-import-cache", dir.string(),
             empty.string()});
        const auto at = done.err.find("Collected :");
        if (!done.ok() || at == std::string::npos) {
          failure = done.err;
        } else {
          counted[k] = std::stod(done.err.substr(at + std::strlen("Collected :")));
        }
      });
    }
    for (auto& r : runs) r.join();
    if (!failure.empty()) throw std::runtime_error("callgrind failed:\n" + failure);
    std::printf("64 MiB guide, form %d, %s: instructions of the import: other build %.0f, this build %.0f: %.4fx "
                "(aim 1.00x)\n",
                f, kGuideForms[f].name, counted[0], counted[1], counted[1] / counted[0]);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(top, ec);
  return 0;
}

int run(const std::vector<int>& sizes) {
  const std::filesystem::path top = makeBenchFolder("epgbox");
  const auto empty = top / "empty";
  std::filesystem::create_directories(empty);
  guideFiles(top);
  std::error_code ec;
  if (sizes.empty()) {
    std::filesystem::remove_all(top, ec);
    return 0;
  }
  // The small box: a cache's file of a few events.
  const auto small = top / "small";
  {
    writeGuides(top / "small-guides", kSmallEvents);
    e2::EpgCache cache;
    e2::ChannelMap map;
    map.load(top / "small-guides" / "box.channels.xml");
    for (const auto& g : guidesIn(top / "small-guides")) cache.importXmltv(g, map);
    e2::writeFileAtomic(small / "etc/enigma2/epg.dat", cache.serialize());
  }
  const auto smallRss = runChild({"--child-boot", small.string(), std::to_string(kSmallEvents), "-"});
  std::printf("box: the small box (%d events) boots at %.0f kB resident\n", kSmallEvents, smallRss.at("rss_kb"));
  for (int events : sizes) {
    const auto guides = top / fmt::format("guides-{}", events);
    const auto root = top / fmt::format("box-{}", events);
    writeGuides(guides, events);
    // Import, in alternation.
    double pyPeak = 0, cachePeak = 0, pyMs = 0, cacheMs = 0;
    constexpr int kImports = 2;
    for (int i = 0; i < kImports; ++i) {
      const auto p = runChild({"--child-import-python", guides.string(), empty.string()});
      const auto c = runChild({"--child-import-cache", guides.string(), empty.string()});
      pyPeak += p.at("peak_kb") / kImports;
      cachePeak += c.at("peak_kb") / kImports;
      pyMs += p.at("ms") / kImports;
      cacheMs += c.at("ms") / kImports;
    }
    std::printf("box %dk import: Python iterparse %.0f ms, peak %.1f MiB; cache %.0f ms, peak %.1f MiB "
                "(peak cache / Python: %.2f)\n",
                events / 1000, pyMs, pyPeak / 1024, cacheMs, cachePeak / 1024, cachePeak / pyPeak);
    {
      e2::EpgCache cache;
      e2::ChannelMap map;
      map.load(guides / "box.channels.xml");
      for (const auto& g : guidesIn(guides)) cache.importXmltv(g, map);
      const std::string file = cache.serialize();
      e2::writeFileAtomic(root / "etc/enigma2/epg.dat", file);
      std::printf("box %dk cache file: %.1f MiB, %.0f bytes an event held (%zu held)\n", events / 1000,
                  static_cast<double>(file.size()) / (1 << 20),
                  static_cast<double>(file.size()) / static_cast<double>(cache.eventCount()), cache.eventCount());
    }
    const auto exact = runChild({"--child-boot", root.string(), std::to_string(events), "exact"});
    const auto partial = runChild({"--child-boot", root.string(), std::to_string(events), "partial"});
    const auto b = runChild({"--child-boot", root.string(), std::to_string(events), "compare"});
    // Per event the cache holds (at most EpgCache::kMaxEvents, whatever the guides give).
    const auto perEvent = [&](double kb) {
      return (kb - smallRss.at("rss_kb")) * 1024 / (b.at("held") - smallRss.at("held"));
    };
    std::printf("box %dk boot: %.1f ms; resident %.1f bytes an event held above the small box (%.0f held)\n",
                events / 1000, b.at("boot_ms"), perEvent(b.at("rss_kb")), b.at("held"));
    std::printf("box %dk first exact title search after boot: %.1f ms (%.0f results)\n", events / 1000,
                exact.at("first_search_ms"), exact.at("first_results"));
    std::printf("box %dk first partial title search after boot: %.1f ms (%.0f results; aim 200 ms); then resident "
                "%.1f bytes an event held above the small box (aim 64)\n",
                events / 1000, partial.at("first_search_ms"), partial.at("first_results"),
                perEvent(partial.at("search_rss_kb")));
    for (const char* what : {"broad", "broad10", "selective", "selective10"}) {
      const std::string w = what;
      const double pyMsW = b.at(w + "_python_ms"), cacheMsW = b.at(w + "_cache_ms");
      std::printf("box %dk %-12s search (%6.0f results): Python scan %8.2f ms, cache %8.2f ms: %5.1fx%s\n",
                  events / 1000, what, b.at(w + "_results"), pyMsW, cacheMsW, pyMsW / cacheMsW,
                  b.count(w + "_MISMATCH") ? " (RESULT COUNTS DIFFER)" : "");
    }
  }
  std::filesystem::remove_all(top, ec);
  return 0;
}

}  // namespace box

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && (args[0] == "--child-import-python" || args[0] == "--child-import-cache")) {
    return box::childImport(args[1], args[0] == "--child-import-python", args[2]);
  }
  if (args.size() == 4 && args[0] == "--child-boot") return box::childBoot(args[1], std::stoi(args[2]), args[3]);
  if (!args.empty() && args[0] == "--box") {
    // Other sizes than the two: `bench_epg --box 800000`.
    std::vector<int> sizes;
    for (std::size_t i = 1; i < args.size(); ++i) sizes.push_back(std::stoi(args[i]));
    return box::run(sizes.empty() ? std::vector<int>{100000, 400000} : sizes);
  }
  if (!args.empty() && args[0] == "--guide-files") return box::run({});
  if (args.size() == 3 && args[0] == "--write-large-guide") {
    // The guide alone, for a profiler to follow its import (`--child-import-cache DIR ROOT`).
    const int form = std::stoi(args[2]);
    if (form < 0 || form >= static_cast<int>(box::GuideForm::Count)) return 2;
    box::writeLargeGuide(args[1], static_cast<box::GuideForm>(form));
    return 0;
  }
  if (args.size() >= 2 && args[0] == "--large-guide-instructions") {
    std::vector<int> forms;
    for (std::size_t i = 2; i < args.size(); ++i) forms.push_back(std::stoi(args[i]));
    return box::largeGuideInstructions(args[1], forms);
  }
  if (args.size() >= 2 && args[0] == "--large-guide") {
    std::vector<int> forms;
    for (std::size_t i = 3; i < args.size(); ++i) forms.push_back(std::stoi(args[i]));
    return box::largeGuide(args[1], args.size() > 2 ? std::stoi(args[2]) : 5, forms);
  }
  bool withBox = true;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-box") == 0)
      withBox = false;
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  const int rc = runBenchmarks<Fixture>(restCount, rest.data(), [](Fixture& f) {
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
  if (rc != 0 || !withBox) return rc;
  return box::run({100000, 400000});
}
