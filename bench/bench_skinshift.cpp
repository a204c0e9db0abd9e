// Loading a real skin laid out for 1280x720 (PLi-HD: skin.xml with its included templates and
// plug-in screens) on a 1920x1080 box, as the host does it: the files read and registered, then
// every screen prepared for a screen (copied, the skin loader's hooks run) and read into its
// layout. Three ways, in alternation within each round (A B C A B C ...):
//   A  the conversion on, every screen forced (each one rewritten),
//   B  the conversion off (the hook is there and returns at once),
//   C  a bare pugixml parse of the same three files.
// Judge by the ratios printed at the end: A / B is what the conversion adds (aim: at most 1.5).
// Skipped when the real files are not on this machine.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "benchfolder.hpp"

namespace {

namespace fs = std::filesystem;
namespace ss = kelvo::skinshift;

const fs::path kRealSkin = fs::path(KELVO_REALDATA) / "skins/PLi-HD";
constexpr const char* kFiles[] = {"skin.xml", "skin_templates.xml", "skin_plugins.xml"};

struct Fixture {
  fs::path dir;
  bool ready = false;

  Fixture() {
    if (!fs::is_directory(kRealSkin)) return;
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    dir = makeBenchFolder();
    e2::setBoxRoot(dir);
    fs::create_directories(e2::boxPath("/usr/share/enigma2/PLi-HD"));
    for (const char* f : kFiles) fs::copy_file(fs::path(kRealSkin) / f, e2::boxPath("/usr/share/enigma2/PLi-HD") / f);
    e2::log::setSink([](e2::log::Level, std::string_view) {});  // the real skin names sources no box has
    e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "PLi-HD/skin.xml");
    e2::setCurrentSkin("PLi-HD/skin.xml");
    e2::skin::setDesktopSize({1920, 1080});
    ss::createSettings();
    ss::registerScreenHook();
    ss::SkinShift& c = ss::conversion();
    c.reset();
    c.start(true);
    if (!e2::skin::loadPrimarySkin()) throw std::runtime_error("the real skin does not load");
    c.lists.force = ",";
    for (const auto& name : e2::skin::screenNames()) c.lists.force += name + ",";
    ready = true;
  }
  ~Fixture() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The host's load of the skin and of every screen in it; returns the widgets laid out.
std::size_t loadSkin() {
  e2::skin::clearSkins();
  e2::skin::loadPrimarySkin();
  std::size_t widgets = 0;
  for (const auto& name : e2::skin::screenNames()) {
    const auto prepared = e2::skin::prepareScreen(e2::skin::findScreen({name}), {name}, {}, name);
    widgets += e2::skin::readScreen(prepared.element, {1920, 1080}, prepared.path).widgets.size();
  }
  return widgets;
}

std::size_t parseOnly() {
  std::size_t nodes = 0;
  for (const char* f : kFiles) {
    const auto data = e2::readFile(e2::boxPath("/usr/share/enigma2/PLi-HD") / f);
    pugi::xml_document doc;
    doc.load_buffer(data->data(), data->size(), pugi::parse_default | pugi::parse_ws_pcdata);
    nodes += static_cast<std::size_t>(std::distance(doc.begin(), doc.end()));
  }
  return nodes;
}

double seconds[3] = {0, 0, 0};
std::int64_t rounds = 0;

template <typename Fn>
double timed(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(fn());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SkinLoad_OnOffParse(benchmark::State& state) {
  auto& f = fixture();
  if (!f.ready) {
    state.SkipWithError("the real PLi-HD skin is not on this machine");
    return;
  }
  auto& enable = e2::configAt<e2::ConfigYesNo>("config.plugins.sdhdmaster.enable");
  for (auto _ : state) {
    enable.setValue(true);
    seconds[0] += timed(loadSkin);
    enable.setValue(false);
    seconds[1] += timed(loadSkin);
    seconds[2] += timed(parseOnly);
    ++rounds;
  }
  state.counters["on_ms"] = seconds[0] * 1000 / static_cast<double>(rounds);
  state.counters["off_ms"] = seconds[1] * 1000 / static_cast<double>(rounds);
  state.counters["parse_ms"] = seconds[2] * 1000 / static_cast<double>(rounds);
}

BENCHMARK(SkinLoad_OnOffParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (rounds > 0 && seconds[1] > 0 && seconds[2] > 0) {
    const double on = seconds[0] / static_cast<double>(rounds) * 1000;
    const double off = seconds[1] / static_cast<double>(rounds) * 1000;
    const double parse = seconds[2] / static_cast<double>(rounds) * 1000;
    std::printf("conversion on / off: %.2fx (%.2f ms / %.2f ms per load, %lld rounds)\n", on / off, on, off,
                static_cast<long long>(rounds));
    std::printf("conversion on / bare parse: %.2fx; off / bare parse: %.2fx (parse %.2f ms)\n", on / parse,
                off / parse, parse);
  }
  return 0;
}
