// Loading and saving a settings file of 5,000 lines, half of them settings of defined elements,
// beside a baseline that only reads and writes the same bytes (whole file, atomic write).
// Judge changes by the ratios Config_* / Baseline_* of one run. And the saves of a timers file of
// 10,000 timers, after a change of one and unchanged, as the box saves them at every change and at
// the shut-down.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "benchfolder.hpp"
#include "timersfile.hpp"

namespace {

constexpr int kPlugins = 50, kSections = 10, kKeys = 10;  // 5,000 lines
constexpr int kDefinedKeys = kKeys / 2;                     // k0..k4 of each section are defined

struct Fixture {
  std::filesystem::path dir;
  std::filesystem::path settings;
  std::filesystem::path out;
  std::string text;

  Fixture() {
    dir = makeBenchFolder();
    e2::setBoxRoot(dir);
    settings = dir / "settings";
    out = dir / "settings.out";

    // The file as the box writes it: sorted by key, only values that differ from the default.
    std::map<std::string, std::string> lines;
    for (int p = 0; p < kPlugins; ++p) {
      for (int s = 0; s < kSections; ++s) {
        for (int k = 0; k < kKeys; ++k) {
          std::string key = fmt::format("config.plugins.p{}.s{}.k{}", p, s, k);
          std::string value;
          switch (k % 5) {
            case 0: value = "true"; break;
            case 1: value = std::to_string(100 + p * s); break;
            case 2: value = fmt::format("Some text of plug-in {}", p); break;
            case 3: value = "hd"; break;
            default: value = fmt::format("{}:{}", p, s); break;
          }
          lines[key] = value;
        }
      }
    }
    for (const auto& [k, v] : lines) text += k + "=" + v + "\n";
    e2::writeFileAtomic(settings, text);
    define();
  }

  ~Fixture() {
    e2::config().reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static void define() {
    auto& plugins = e2::config().plugins();
    for (int p = 0; p < kPlugins; ++p) {
      auto& plugin = plugins.emplace<e2::ConfigSubsection>(fmt::format("p{}", p));
      for (int s = 0; s < kSections; ++s) {
        auto& section = plugin.emplace<e2::ConfigSubsection>(fmt::format("s{}", s));
        section.emplace<e2::ConfigYesNo>("k0");
        section.emplace<e2::ConfigInteger>("k1", 0, e2::ConfigInteger::Limits{0, 10000});
        section.emplace<e2::ConfigText>("k2");
        section.emplace<e2::ConfigSelection>("k3", e2::choicesOf({"sd", "hd", "uhd"}), e2::ConfigValue("sd"));
        section.emplace<e2::ConfigClock>("k4", std::time_t{0});
        static_assert(kDefinedKeys == 5);
      }
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void Baseline_Read(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto data = e2::readFile(f.settings);
    benchmark::DoNotOptimize(data);
  }
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

void Baseline_ReadWrite(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto data = e2::readFile(f.settings);
    e2::writeFileAtomic(f.out, *data);
  }
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

// Read the file into the store and give the 2,500 defined elements their values.
void Config_Load(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) e2::config().loadFrom(f.settings);
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

// Write the store out.
void Config_Save(benchmark::State& state) {
  auto& f = fixture();
  e2::config().loadFrom(f.settings);
  for (auto _ : state) e2::config().saveFileTo(f.out);
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

void Config_LoadSave(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    e2::config().loadFrom(f.settings);
    e2::config().saveFileTo(f.out);
  }
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

// In memory only: the text into the store, and the store into text.
void Config_ParseText(benchmark::State& state) {
  auto& f = fixture();
  e2::SettingsStore store;
  for (auto _ : state) store.parse(f.text);
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

void Config_SerializeText(benchmark::State& state) {
  auto& f = fixture();
  e2::SettingsStore store;
  store.parse(f.text);
  for (auto _ : state) {
    auto text = store.serialize();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kKeys);
}

// The store (already read) into the 2,500 defined elements.
void Config_ApplyStore(benchmark::State& state) {
  auto& f = fixture();
  e2::config().loadFrom(f.settings);
  for (auto _ : state) e2::config().plugins().load();
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kDefinedKeys);
}

// save() of the whole tree: every defined element writes its text into the store.
void Config_SaveElements(benchmark::State& state) {
  auto& f = fixture();
  e2::config().loadFrom(f.settings);
  for (auto _ : state) e2::config().save();
  state.SetItemsProcessed(state.iterations() * kPlugins * kSections * kDefinedKeys);
}

// The record timers of a timers file of 10,000 timers, loaded from the box root.
e2::RecordTimer& timers() {
  static e2::RecordTimer* loaded = [] {
    auto& f = fixture();
    std::filesystem::create_directories(f.dir / "etc/enigma2");
    e2::writeFileAtomic(f.dir / "etc/enigma2/timers.xml", kelvo::bench::timersFile(10000, 1893456000, 1767258000));
    e2::RecordTimer::instance().load();
    return &e2::RecordTimer::instance();
  }();
  return *loaded;
}

// A timer renamed, and the file saved: written whole.
void Timers_SaveAChange(benchmark::State& state) {
  auto& list = timers();
  auto& entry = *list.timerList().front();
  int n = 0;
  for (auto _ : state) {
    entry.name = (n++ % 2) ? "Programme 0" : "Programme zero";
    list.save();
  }
}

// Saved again unchanged: compared with the file, nothing written.
void Timers_SaveUnchanged(benchmark::State& state) {
  auto& list = timers();
  list.save();
  for (auto _ : state) list.save();
}

BENCHMARK(Baseline_Read)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline_ReadWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_LoadSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_ParseText)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_SerializeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_ApplyStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(Config_SaveElements)->Unit(benchmark::kMicrosecond);
BENCHMARK(Timers_SaveAChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(Timers_SaveUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
