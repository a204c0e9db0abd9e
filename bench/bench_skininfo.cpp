// A skin screen of the suite's information widgets (the extended service information, the
// recording, the next event, the volume, the timer indicator, the age rating, a picture by
// name, the reception line, memory, processor and address, the updates list, a front-display
// picture), every one of them showing something (the channel records, its event is rated, the
// skin has the rating's badge and the channel its picon, the box its list of updates), updated
// once, beside a screen of as many widgets over the host's standard converters
// (service name and provider, event names, times and progress, the clock, the front-end and
// transponder, the orbital position, the record state). One update is what a zap or a new event
// does: every source the screens share (the playing service, the events now and next, the
// record state, the front end, the clock) tells its change once, and every widget below it
// reads again. Only one of the two screens is open at a time; they take turns (A B A B), and the
// per-update cost of each and their ratio are printed at the end.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Plugins/suite.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/element.hpp"
#include "e2/system/host_modules.hpp"
#include "benchbox.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace py = pybind11;

constexpr std::time_t kNow = 1767258000;  // 2026-01-01 10:00 local (CET)
const e2::eServiceReference kChannel("1:0:19:1001:401:1:C00000:0:0:0:");

// Both screens as another party's Python screens with their skins; `SOURCES` names the sources
// an update tells.
constexpr const char* kScreens = R"PY(
from Screens.Screen import Screen

def widget(source, convert, render="Label", extra=""):
    chain = "".join('<convert type="%s">%s</convert>' % c for c in convert)
    return '<widget source="%s" render="%s" position="0,0" size="400,30" font="Regular;20" %s>%s</widget>' % (
        source, render, extra, chain)

SUITE = [
    widget("session.CurrentService", [("svcdossier", "Number")]),
    widget("session.CurrentService", [("svcdossier", "TunerInfo")]),
    widget("session.CurrentService", [("svcdossier", "CamName")]),
    widget("session.CurrentService", [("svcdossier", "ServiceName")]),
    widget("session.RecordState", [("recbadge", "NombreyCanal")]),
    widget("session.RecordState", [("timertally", "")], "FixedLabel", 'text="TIMER"'),
    widget("session.CurrentService", [("volgauge", "volume")]),
    widget("session.CurrentService", [("nextline", "NextEventFull")]),
    widget("session.Event_Now", [], "agebadge"),
    widget("session.CurrentService", [("ServicePicon", "")], "glyphpane", 'path="/usr/share/enigma2/picon/"'),
    widget("session.CurrentService", [("signalsage", "ExpertInfo")]),
    widget("session.CurrentService", [("boxgauge", "MemTotal")]),
    widget("session.CurrentService", [("boxgauge", "CpuUsage")]),
    widget("session.CurrentService", [("boxgauge", "Net")]),
    widget("session.newsfeedsrc", [("newsbadge", "message,horizontal,max=120")]),
    widget("session.newsfeedsrc", [("newsbadge", "message,date")]),
    widget("session.CurrentService", [("ServicePicon", "")], "glyphlcd"),
]
HOST = [
    widget("session.CurrentService", [("ServiceName", "Name")]),
    widget("session.CurrentService", [("ServiceName", "Provider")]),
    widget("session.CurrentService", [("ServiceName", "Reference")]),
    widget("session.CurrentService", [("ServiceOrbitalPosition", "")]),
    widget("session.Event_Now", [("EventName", "Name")]),
    widget("session.Event_Now", [("EventName", "Description")]),
    widget("session.Event_Now", [("EventTime", "Progress")], "Progress"),
    widget("session.Event_Now", [("EventTime", "StartTime"), ("ClockToText", "Default")]),
    widget("session.Event_Next", [("EventName", "Name")]),
    widget("global.CurrentTime", [("ClockToText", "Default")]),
    widget("session.FrontendInfo", [("FrontendInfo", "SNR")]),
    widget("session.FrontendInfo", [("FrontendInfo", "AGC")]),
    widget("session.CurrentService", [("TransponderInfo", "")]),
    widget("session.CurrentService", [("ServiceInfo", "VideoWidth")]),
    widget("session.Event_Now", [("EventTime", "Remaining"), ("RemainingToText", "")]),
    widget("session.Event_Next", [("EventName", "Description")]),
    widget("session.CurrentService", [("ServiceName", "Reference")], "Picon"),
]

def screen(name, widgets):
    class S(Screen):
        skin = '<screen name="%s" position="0,0" size="1280,720">%s</screen>' % (name, "".join(widgets))
        def __init__(self, session):
            Screen.__init__(self, session)
    S.__name__ = name
    return S

SuiteInfo = screen("SuiteInfo", SUITE)
HostInfo = screen("HostInfo", HOST)
)PY";

struct Fixture {
  std::filesystem::path dir;
  e2::ManualClock clock{kNow};
  std::unique_ptr<e2::Session> session;
  py::object screens;  // a dict once the interpreter runs
  std::vector<e2::render::Element*> sources;  // what an update tells, in the session's order
  double suiteSeconds = 0;
  double hostSeconds = 0;
  std::size_t suiteUpdates = 0;
  std::size_t hostUpdates = 0;
  std::set<std::string> shown;  // the screens printed once, as the first update left them

  Fixture() {
    dir = makeBenchFolder();
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", dir, options);
    std::filesystem::copy(KELVO_STAGE_DIR, dir, options);
    e2::setBoxRoot(dir);
    e2::setClock(&clock);
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    startOnTheSampleSkin();
    // The main plug-in's settings (the updates lines follow two of them), as at the box's start.
    e2::python::importModule("Plugins.Extensions.kelvoMenu.plugin");
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
    session->startServices();

    // The event now (rated, described) and three after it on the playing channel.
    std::vector<e2::EpgEvent> events;
    for (int i = 0; i < 4; ++i) {
      e2::EpgEvent e;
      e.begin = kNow - 600 + i * 3600;
      e.duration = 3600;
      e.name = fmt::format("Programme {}", i);
      e.shortDescription = "Film ab 12";
      e.extendedDescription = "A story told in an hour.";
      events.push_back(std::move(e));
    }
    e2::EpgCache::instance().flush();
    e2::EpgCache::instance().add(kChannel, events);
    e2::Navigation::instance().playService(kChannel);
    // The channel records from a second on, for an hour: the recording widget has a recording.
    auto recording = std::make_shared<e2::RecordTimerEntry>(kChannel, kNow + 1, kNow + 3601, "Programme 0", "", std::nullopt);
    if (e2::RecordTimer::instance().record(recording, true)) throw std::runtime_error("the recording was refused");
    e2::MainLoop::instance().advance(2000);

    screens = e2::python::definePython("bench_skininfo", kScreens);
    py::object globals = e2::python::object(session->globals());
    for (const char* name : {"CurrentService", "Event_Now", "Event_Next", "RecordState", "FrontendInfo"}) {
      sources.push_back(&globals.attr("__getitem__")(name).cast<e2::render::Element&>());
    }
    sources.push_back(
        &e2::python::object(session->globalScreen()).attr("__getitem__")("CurrentTime").cast<e2::render::Element&>());
  }

  ~Fixture() {
    screens = py::object();
    session->clear();
    session.reset();
    e2::RecordTimer::instance().reset();
    e2::EpgCache::instance().flush();
    e2::python::stop();
    e2::setClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Opens the screen, updates it `rounds` times (timed) and closes it; gives the seconds.
  double updates(const char* name, int rounds) {
    py::object cls = screens[name];
    const e2::python::Ref opened =
        session->open(e2::python::ref(cls), e2::python::Ref::steal(PyTuple_New(0)), e2::python::Ref::steal(PyDict_New()));
    if (!opened) throw std::runtime_error(fmt::format("the screen {} did not open", name));
    py::object screen = e2::python::object(opened);
    // The rating's badge is looked for 100 ms after its event changes, as on the box.
    e2::MainLoop::instance().advance(150);
    if (shown.insert(name).second) std::fprintf(stderr, "%s", e2::renderStack(*session).c_str());
    const e2::python::Ref all = e2::python::ref(py::make_tuple(int(e2::render::CHANGED_ALL)));
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
      for (e2::render::Element* source : sources) source->changed(all);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    screen.cast<e2::Screen&>().close(e2::python::Ref::steal(PyTuple_New(0)));
    e2::MainLoop::instance().advance(0);
    return seconds;
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

// One iteration: the host's screen, then the suite's, each updated a hundred times.
void UpdateInfoScreens(benchmark::State& state) {
  auto& f = fixture();
  constexpr int kRounds = 100;
  for (auto _ : state) {
    const double host = f.updates("HostInfo", kRounds);
    const double suite = f.updates("SuiteInfo", kRounds);
    f.hostSeconds += host;
    f.suiteSeconds += suite;
    f.hostUpdates += kRounds;
    f.suiteUpdates += kRounds;
    state.SetIterationTime(host + suite);
  }
  state.counters["host_us"] = benchmark::Counter(f.hostSeconds * 1e6 / static_cast<double>(f.hostUpdates));
  state.counters["suite_us"] = benchmark::Counter(f.suiteSeconds * 1e6 / static_cast<double>(f.suiteUpdates));
}

BENCHMARK(UpdateInfoScreens)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    if (f.hostUpdates == 0 || f.suiteUpdates == 0) return;
    const double host = f.hostSeconds * 1e6 / static_cast<double>(f.hostUpdates);
    const double suite = f.suiteSeconds * 1e6 / static_cast<double>(f.suiteUpdates);
    std::printf("one update: host's converters %.1f us, suite's widgets %.1f us; suite / host: %.2fx\n", host, suite,
                suite / host);
  });
}
