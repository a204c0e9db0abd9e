// The series auto-timers' daily run over a large guide: 100,000 events on 100 channels and 50
// series definitions (every tenth event an episode of one of them, the other programmes repeating
// as a channel's do: a fifth of all titles distinct), beside a
// Python baseline that makes the same search as a plain loop over the same records, as a
// plug-in written in Python would: for each series the events whose title holds its name
// (case ignored), in begin order, season and episode out of the texts with the same six
// patterns, the window and the season rule, and the repeats. Nothing falls in the window, so
// neither side sets a timer: what is measured is the search. The two run in alternation (A B A
// B ...), both counts of events looked at are checked to be the same, and the ratio
// baseline / run is printed at the end (aim: at least 10).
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

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "Plugins/suite.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/system/host_modules.hpp"
#include "benchbox.hpp"
#include "tests/support/seasonmarks.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace py = pybind11;
namespace tw = kelvo::taskwarden;

constexpr std::time_t kNow = 1767258000;  // 2026-01-01 10:00 local (CET)
constexpr int kChannels = 100;
constexpr int kEventsPerChannel = 1000;
constexpr int kSeries = 50;

std::string seriesName(int i) { return fmt::format("Serie numero {} del canal", i); }

// The same search in Python over the records (service, id, title, begin, duration, short, extended).
const std::string kBaseline = std::string(kelvo::test::kPythonSeasonMarks) + R"PY(
from time import time

def search(records, name, season_wanted, begindate, limit, done):
    key = name.casefold()
    matches = [r for r in records if key in r[2].casefold()][:1000]
    matches.sort(key=lambda r: r[3])
    looked = 0
    now = time()
    for ref, eit, title, begin, duration, short, ext in matches:
        s, e = season_episode(title, short + ' ' + ext)
        if e == 0:
            continue
        looked += 1
        if (s, e) in done:
            continue
        if season_wanted > 0 and s != season_wanted:
            continue
        if begin < now or begin > limit or begin < begindate:
            continue
        done.add((s, e))
    return looked

def run(records, series, limit):
    return sum(search(records, name, 0, 0, limit, set()) for name in series)
)PY";

struct Fixture {
  std::filesystem::path dir;
  e2::ManualClock clock{kNow};
  e2::EpgCache epg;
  std::unique_ptr<tw::SeriesTasker> tasker;
  py::object baseline, records, names;
  double baselineSeconds = 0;
  double runSeconds = 0;

  Fixture() {
    dir = makeStagedBox(clock);
    std::filesystem::create_directories(dir / "home/root/logs");
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    e2::registerHostModules();
    kelvo::registerSuite();
    e2::python::start();
    auto& plugins = e2::config().emplace<e2::ConfigSubsection>("plugins");
    plugins.emplace<e2::ConfigSubsection>("VyxTimerEntry").emplace<e2::ConfigClock>("time").setValue({6, 0});
    e2::defineRecordingSettings();

    // Every tenth event of a channel is an episode of one of the series, the rest other
    // programmes; all of them end before now, so nothing is recorded.
    py::list all;
    std::string file = "<vyxtimers>";
    for (int s = 0; s < kSeries; ++s) {
      file += fmt::format(
          "<vyxtimer><name>{}</name><StartDate>0</StartDate><Serviceref /><Season>0</Season>"
          "<justplay>record</justplay><type>episodes</type><path>/media/hdd/movie/</path>"
          "<afterevent>auto</afterevent><recordtype>normal</recordtype><servicetypemax>25</servicetypemax>"
          "</vyxtimer>",
          seriesName(s));
    }
    e2::writeFileAtomic(e2::boxPath(tw::kSeriesFile), file + "</vyxtimers>");
    for (int c = 0; c < kChannels; ++c) {
      const e2::eServiceReference ref(fmt::format("1:0:19:{:X}:401:1:C00000:0:0:0:", 0x2000 + c));
      std::vector<e2::EpgEvent> events;
      std::time_t t = kNow - 400 * 86400;
      for (int i = 0; i < kEventsPerChannel; ++i) {
        e2::EpgEvent e;
        e.id = i + 1;
        e.begin = t;
        e.duration = 1800;
        t += 1800;
        if (i % 10 == 0) {
          const int series = (c + i / 10) % kSeries;
          e.name = seriesName(series) + fmt::format(" (T{})", 1 + i % 3);
          e.shortDescription = fmt::format("Ep.{} ", 1 + i / 10);
          e.extendedDescription = "Un nuevo caso para el equipo.";
        } else {
          // A channel repeats its programmes, as real guides do: a fifth of the titles are
          // distinct (a real week of a UK guide: 1964 programmes, 435 titles).
          e.name = fmt::format("Programa {} del canal {}", i % 200, c);
          e.shortDescription = "Informativo";
          e.extendedDescription = "Noticias del dia.";
        }
        all.append(py::make_tuple(ref.toString(), e.id, e.name, static_cast<long long>(e.begin), e.duration,
                                  e.shortDescription, e.extendedDescription));
        events.push_back(std::move(e));
      }
      epg.add(ref, std::move(events));
    }
    records = all;
    py::list series;
    for (int s = 0; s < kSeries; ++s) series.append(seriesName(s));
    names = series;
    baseline = e2::python::definePython("bench_series", kBaseline)["run"];
    tasker = std::make_unique<tw::SeriesTasker>();
    tasker->epg = &epg;
  }

  ~Fixture() {
    tasker.reset();
    baseline = records = names = py::object();
    e2::RecordTimer::instance().reset();
    e2::python::stop();
    e2::setClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The events the daily run looked at: the lines of the log that name an event.
  std::size_t lookedAt() const {
    const auto text = e2::readFile(e2::boxPath(tw::kSeriesLog)).value_or("");
    std::size_t n = 0;
    for (std::size_t at = text.find("Event found."); at != std::string::npos; at = text.find("Event found.", at + 1)) ++n;
    return n;
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

void DailyRun100kEvents50Series(benchmark::State& state) {
  auto& f = fixture();
  f.baselineSeconds = f.runSeconds = 0;
  const long long limit = tw::windowEnd(kNow, 6, 0, 6, 0);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const auto python = f.baseline(f.records, f.names, limit).cast<std::size_t>();
    const double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove(e2::boxPath(tw::kSeriesLog));
    t0 = std::chrono::steady_clock::now();
    f.tasker->runAll();
    const double r = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t looked = f.lookedAt();
    if (python != looked) {
      state.SkipWithError(fmt::format("the run looked at {} events, the Python loop at {}", looked, python).c_str());
      return;
    }
    state.counters["events"] = static_cast<double>(looked);
    f.baselineSeconds += b;
    f.runSeconds += r;
    state.SetIterationTime(b + r);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["python_ms"] = benchmark::Counter(f.baselineSeconds * 1e3 / n);
  state.counters["run_ms"] = benchmark::Counter(f.runSeconds * 1e3 / n);
}

BENCHMARK(DailyRun100kEvents50Series)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    if (f.runSeconds > 0) std::printf("Python loop / daily run: %.2fx\n", f.baselineSeconds / f.runSeconds);
  });
}
