// Opening the channel-equivalence editor on 10,000 pairs (one in ten protected; half of the
// targets known to the box, the others shown as not found): the screen made, its skin applied,
// the MHW2 channel list and the file read, every row built and drawn. Once beside 100 MHW2
// channels (the baseline) and once beside 20,000 (the bound of the grabber's lists), the two in
// alternation, round after round; the opening's time should not depend on the number of
// channels. Printed at the end: both times and their ratio (20,000 / 100), against the aim of
// 300 ms for an opening.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/chanpairs.hpp"
#include "Plugins/suite.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/widget.hpp"
#include "e2/python/python.hpp"
#include "e2/service/database.hpp"
#include "e2/system/host_modules.hpp"
#include "benchbox.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace cp = kelvo::chanpairs;

constexpr int kPairs = 10000;
constexpr int kFewChannels = 100;
constexpr int kManyChannels = 20000;
constexpr const char* kPackage = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/";

// The grabber's channel list of `count` channels (ISO-8859-1, as it writes it).
std::string channelList(int count) {
  std::string text = "# MHW2 channels: (NAME) sid:tsid:onid\n";
  for (int i = 0; i < count; ++i) text += fmt::format("(Canal {}) {:x}:41a:1\n", i, i + 1);
  return text;
}

struct Fixture {
  std::filesystem::path dir;
  e2::ManualClock clock{1767258000};  // the main loop's, for the closing
  std::unique_ptr<e2::Session> session;
  std::string fewChannels = channelList(kFewChannels);
  std::string manyChannels = channelList(kManyChannels);
  double seconds[2] = {0, 0};  // 100 channels, 20,000
  long long opened[2] = {0, 0};

  Fixture() {
    dir = makeStagedBox(clock);
    e2::setFlushToDisk(false);
    e2::log::setSink([](e2::log::Level, std::string_view) {});
    // The MHW2 timer plug-in's package (its `_` translates every text of the editor).
    std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box" + kPackage + "__init__.py", e2::boxPath(kPackage),
                          std::filesystem::copy_options::overwrite_existing);
    // The box's services: the targets of every other pair.
    std::string lamedb = "eDVB services /4/\ntransponders\n00c00000:0422:0001\n"
                         "\ts 10847000:22000000:1:3:192:2:0:1:2:0:2\n/\nend\nservices\n";
    for (int i = 0; i < kPairs; i += 2) {
      lamedb += fmt::format("{:04x}:00c00000:0422:0001:1:0:0\nServicio {}\np:Sat\n", i + 1, i);
    }
    lamedb += "end\n";
    e2::writeFileAtomic(e2::boxPath("/etc/enigma2/lamedb"), lamedb);
    std::string pairs;
    for (int i = 0; i < kPairs; ++i) {
      pairs += fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0: 1:0:1:{:X}:422:1:C00000:0:0:0: (Servicio {}){}\n", i + 1,
                           i % 2 ? i + 0x8000 : i + 1, i, i % 10 == 0 ? " - [User]" : "");
    }
    e2::writeFileAtomic(e2::boxPath(cp::kEquivFile), pairs);
    startOnTheSampleSkin();
    e2::ServiceDatabase::instance().reset();
    session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
    e2::python::importModule("Plugins.Extensions.kelvoMenu.plugin");
    // A first opening imports the editor's modules and loads its skin: not measured.
    double took = 0;
    open(fewChannels, took);
  }

  ~Fixture() {
    session->clear();
    session.reset();
    e2::python::stop();
    e2::setClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Opens the editor beside this channel list and returns how many rows it drew; closes it
  // afterwards (not timed).
  std::size_t open(const std::string& channels, double& took) {
    e2::writeFileAtomic(e2::boxPath("/etc/mhw_Chann.epg"), channels);
    const auto t0 = std::chrono::steady_clock::now();
    cp::EquivalenceList& editor = session->open<cp::EquivalenceList>();
    const auto* box = dynamic_cast<const e2::eListbox*>(editor.list().instance());
    const std::size_t drawn = box ? box->rows().size() : 0;
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    editor.leave();
    e2::MainLoop::instance().advance(0);
    return drawn;
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

void OpenEquivalences10k(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    double took[2];
    for (int side = 0; side < 2; ++side) {
      const std::size_t drawn = f.open(side ? f.manyChannels : f.fewChannels, took[side]);
      if (drawn != kPairs) {
        state.SkipWithError(fmt::format("{} rows drawn of {} pairs", drawn, kPairs).c_str());
        return;
      }
      f.seconds[side] += took[side];
      ++f.opened[side];
    }
    state.SetIterationTime(took[0] + took[1]);
  }
  state.counters["ms_100_channels"] = benchmark::Counter(f.seconds[0] * 1e3 / static_cast<double>(f.opened[0]));
  state.counters["ms_20000_channels"] = benchmark::Counter(f.seconds[1] * 1e3 / static_cast<double>(f.opened[1]));
}

BENCHMARK(OpenEquivalences10k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    if (f.opened[0] == 0 || f.opened[1] == 0) return;
    const double few = f.seconds[0] * 1e3 / static_cast<double>(f.opened[0]);
    const double many = f.seconds[1] * 1e3 / static_cast<double>(f.opened[1]);
    std::printf("10,000 pairs opened: %.0f ms beside 100 channels, %.0f ms beside 20,000 (aim: 300 ms); "
                "20,000 / 100 channels: %.2fx\n",
                few, many, many / few);
  });
}
