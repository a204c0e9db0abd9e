// Opening the programme guide on a channel with a week of events (about 300 programmes of 20 to
// 45 minutes): the screen made, its skin applied, the list filled from the EPG cache and every
// row built (the first draw), beside a Python baseline that builds the same rows in the embedded
// interpreter with a plain loop (the day separators, the begin, the duration, the title, the
// clock lookup, the genre icon, as MultiContent entries), as a plug-in written in Python would.
// The two run in alternation (baseline, guide, baseline, guide, ...), both row counts are
// checked to be the same, and the ratio baseline / guide is printed at the end.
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

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "Plugins/suite.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/system/host_modules.hpp"
#include "benchbox.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace py = pybind11;

constexpr std::time_t kNow = 1767258000;  // 2026-01-01 10:00 local (CET)
const e2::eServiceReference kChannel("1:0:19:1001:401:1:C00000:0:0:0:");

// The constructor writes this text into the box as EPGSearch.py. The baseline imports
// geticonogenero from it, so code 8 gives /usr/share/enigma2/genre/8.png; the other functions
// return only empty values or None.
constexpr const char* kSearchModule = R"PY(
from Screens.Screen import Screen
class EPGSearch(Screen):
    pass
def rutapiconS(ref):
    return ''
def isInTimer(*args):
    return None
def getgenero(event, size):
    return ('', '', '')
def geticonogenero(code, size):
    return '/usr/share/enigma2/genre/%d.png' % code
def getBouquetServices():
    return []
)PY";

// The rows a Python guide would build for the same channel: the same query, the same cells.
constexpr const char* kBaseline = R"PY(
from enigma import eEPGCache, RT_HALIGN_LEFT, RT_HALIGN_RIGHT, RT_VALIGN_CENTER, BT_SCALE, BT_KEEP_ASPECT_RATIO
from Components.MultiContent import MultiContentEntryText, MultiContentEntryPixmapAlphaBlend
from Tools.LoadPixmap import LoadPixmap
from time import localtime, strftime, time
from Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch import geticonogenero
from RecordTimer import RecordTimer

cache = eEPGCache.getInstance()
CAL = LoadPixmap('/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/calendario.png')
LINE = ' ' + '-' * 153

def duration_text(t, sign=False):
    p = '+' if sign else ''
    if t <= 60:
        return p + '%d s' % t
    if t / 60 < 60:
        return p + '%d min' % (t / 60)
    if t / 3600 > 24:
        return '>24h'
    h = p + '%dh' % (t / 3600)
    if t / 3600 > 9:
        return h
    m = ' %dm' % ((t % 3600) / 60)
    return h if m == ' 0m' else h + m

def build(service, eventId, begin, duration, name, genres=None):
    if service is None:
        return [None, (4, 0, 3, 21, 21, CAL), MultiContentEntryText(pos=(22, 0), size=(840, 25), font=2,
                flags=RT_HALIGN_LEFT | RT_VALIGN_CENTER, text=begin + LINE, color=0x53a9ff)]
    t = localtime(begin)
    now = time()
    if begin <= now <= begin + duration:
        d = duration_text(begin + duration - now, True)
    else:
        d = duration_text(duration)
    row = [None,
           MultiContentEntryText(pos=(14, 0), size=(288, 25), font=0, flags=RT_HALIGN_LEFT | RT_VALIGN_CENTER,
                                 text='%02d:%02d' % (t[3], t[4]), color=0xe5b243),
           MultiContentEntryText(pos=(65, 0), size=(90, 25), font=3, flags=RT_HALIGN_RIGHT | RT_VALIGN_CENTER,
                                 text=d, color=0x999999),
           MultiContentEntryText(pos=(185, 3), size=(1040, 25), font=1, flags=RT_HALIGN_LEFT | RT_VALIGN_CENTER,
                                 text=name, color=0xffffff)]
    if genres:
        icon = geticonogenero(genres[0][0], 23)
        if icon:
            row.append(MultiContentEntryPixmapAlphaBlend(pos=(793, 1), size=(23, 23),
                       png=LoadPixmap(cached=True, path=icon), flags=BT_SCALE | BT_KEEP_ASPECT_RATIO))
    return row

def rows(ref):
    events = cache.lookupEvent(['RIBDTW', (ref, 0, -1, -1)])
    out = []
    last = ''
    today = strftime('%d %m %Y', localtime(time()))
    for e in events:
        t = localtime(e[2])
        key = '%2d.%02d' % (t[2], t[1])
        if key != last:
            last = key
            text = strftime('%A, %d of %B of %Y', t)
            if strftime('%d %m %Y', t) == today:
                text = 'Today ' + text
            out.append((None, None, text, None, None))
        out.append(e)
    return [build(*r) for r in out]
)PY";

// Holds the staged box, the open session and both contenders. The two sums of seconds are written
// by OpenGuideWeek and read by main for the closing ratio, so they have to outlive the benchmark
// function.
struct Fixture {
  std::filesystem::path dir;
  e2::ManualClock clock{kNow};
  std::unique_ptr<e2::Session> session;
  py::object baseline;
  py::object guideClass;
  double baselineSeconds = 0;
  double guideSeconds = 0;

  // The order matters: EPGSearch.py must be on disk before the baseline's source runs, because its
  // top-level import reads it, and the time zone is set before anything turns a begin into a local
  // day.
  Fixture() {
    dir = makeStagedBox(clock);
    e2::writeFileAtomic(e2::boxPath("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/EPGSearch.py"),
                        kSearchModule);
    // The week below uses only codes 2, 4, 6, 8 and 10, so each genre icon a row asks for has a
    // file here.
    for (int code = 1; code < 16; ++code) {
      e2::writeFileAtomic(e2::boxPath(fmt::format("/usr/share/enigma2/genre/{}.png", code)), "png");
    }
    // POSIX counts the offset westwards, so CET-1 means one hour ahead of UTC. Day separators and
    // begin times come from local time; a fixed zone keeps the rows the same on a host set to
    // another one.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    startOnTheSampleSkin();
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});

    // A week of programmes of 20 to 45 minutes, every other one with a genre.
    std::vector<e2::EpgEvent> week;
    // A fixed seed gives the same programmes in every run, so timings stay comparable. The
    // unsigned arithmetic wraps at 32 bits by definition.
    std::uint32_t state = 7;
    // Programmes follow each other without a gap, and the step is taken at the end of the body.
    // The first begins at 09:30 local, half an hour before kNow; the begins span eight local
    // dates, 1 to 8 January, and the last programme may run past the end of the week.
    for (std::time_t t = kNow - 1800; t < kNow + 7 * 86400;) {
      state = state * 1664525u + 1013904223u;
      e2::EpgEvent e;
      e.begin = t;
      // The shift skips the generator's low bits, which repeat in short cycles. The first state is
      // 1025555898; shifted it is 4006077, which leaves 3 modulo 6, so the programme lasts 35
      // minutes and is still running at 10:00.
      e.duration = 60 * (20 + 5 * static_cast<int>((state >> 8) % 6));
      e.name = fmt::format("Programme {}", week.size());
      // The size before the push is the programme's index. Odd indexes get a genre: index 7 gives
      // code 8, index 9 gives code 10.
      if (week.size() % 2) e.genres.push_back({1 + static_cast<int>(week.size() % 10), 0, 0, 0});
      t += e.duration;
      week.push_back(std::move(e));
    }
    e2::EpgCache::instance().flush();
    e2::EpgCache::instance().add(kChannel, week);
    // openGuide passes the screen no arguments, so this is where the fixture puts the channel in
    // play. The baseline is handed the same channel as a string.
    e2::Navigation::instance().playService(kChannel);

    e2::python::importModule("Plugins.Extensions.kelvoMenu.plugin");
    guideClass = e2::python::importModule(kelvo::guidelet::kModuleName).attr("vyxEPGSelection");
    // Running the source here does its imports and loads the calendar pixmap once, so neither cost
    // falls into the timed calls of rows.
    baseline = e2::python::definePython("bench_guide", kBaseline)["rows"];
  }

  // The Python objects are dropped first, since releasing them after python::stop would touch an
  // interpreter that is gone. The clock is unset here because the clock member is destroyed right
  // after this body, and the folder goes last.
  ~Fixture() {
    baseline = guideClass = py::object();
    session->clear();
    session.reset();
    e2::EpgCache::instance().flush();
    e2::python::stop();
    e2::setClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Opens the guide and returns how many rows it drew; closes it afterwards (not timed).
  std::size_t openGuide(double& seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    py::object screen = py::reinterpret_steal<py::object>(
        session->open(e2::python::Ref::borrow(guideClass.ptr()), e2::python::Ref::steal(PyTuple_New(0)),
                      e2::python::Ref::steal(PyDict_New()))
            .get());
    // reinterpret_steal takes the pointer without counting it, so this adds the reference that
    // screen gives back when it goes out of scope.
    Py_XINCREF(screen.ptr());
    auto& guide = screen.cast<kelvo::guidelet::GuideScreen&>();
    // If the list has no eListbox behind it, the count stays 0 and the row check in OpenGuideWeek
    // ends the run instead of timing an empty screen.
    const auto* box = dynamic_cast<const e2::eListbox*>(guide.guideList().instance());
    const std::size_t drawn = box ? box->rows().size() : 0;
    // The time is taken after the rows are counted, so any building that rows() sets off is
    // included, and before the close, which is not.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    guide.close(e2::python::Ref::steal(PyTuple_New(0)));
    // Runs the main loop outside the timed part, so that work left by the close does not weigh on
    // the next opening.
    e2::MainLoop::instance().advance(0);
    return drawn;
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

// Google Benchmark may call this several times with growing iteration counts until the minimum
// time is reached. The sums are reset on entry, so they match the iterations of the latest call,
// and main prints the ratio of that call alone.
void OpenGuideWeek(benchmark::State& state) {
  auto& f = fixture();
  f.baselineSeconds = f.guideSeconds = 0;
  const py::str ref(kChannel.toString());
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The list of rows is a temporary freed at the end of this statement, so the baseline's time
    // includes releasing it.
    const std::size_t pythonRows = py::len(f.baseline(ref));
    const double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double g = 0;
    const std::size_t guideRows = f.openGuide(g);
    // A ratio means something only if both sides built the same rows, day separators included. On
    // a mismatch the run is marked as failed and the averages are not set.
    if (pythonRows != guideRows) {
      state.SkipWithError(fmt::format("{} rows drawn against {} built in Python", guideRows, pythonRows).c_str());
      return;
    }
    state.counters["rows"] = static_cast<double>(guideRows);
    f.baselineSeconds += b;
    f.guideSeconds += g;
    // UseManualTime needs a time for each iteration. The sum leaves out closing the guide, and the
    // two-second minimum counts this time: at 40 ms a pair, about 50 iterations.
    state.SetIterationTime(b + g);
  }
  // Turns the sums into milliseconds an iteration: 0.6 s over 20 iterations gives 30.
  const double n = static_cast<double>(state.iterations());
  state.counters["python_ms"] = benchmark::Counter(f.baselineSeconds * 1e3 / n);
  state.counters["guide_ms"] = benchmark::Counter(f.guideSeconds * 1e3 / n);
}

BENCHMARK(OpenGuideWeek)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    // The guide's sum stays 0 if the benchmark was filtered out or failed in its first iteration;
    // the test then avoids a division by zero. Above 1 the guide is faster: 0.9 s against 0.3 s
    // prints 3.00x.
    if (f.guideSeconds > 0) std::printf("Python rows / guide opened: %.2fx\n", f.baselineSeconds / f.guideSeconds);
  });
}
