// The refill of an MHW2 bouquet after the EPG download, for channel lists of 100, 1,000, 10,000
// and 20,000 channels (the bound of the grabber's lists): the bouquet holds the last refill's
// services, the list brings as many others, and the bouquet file is written once. The refill as
// the download makes it (every service out and the list's in, in one pass) beside a baseline of
// the same edit made a service at a time through the bouquet editor (a removeService for each
// service of the bouquet, then an addService for each channel), as Enigma2's list editing does
// it. The two run in alternation, round after round, at each size; the ratio baseline / refill
// and the refill's time per channel against that at 100 channels are printed at the end. Then the
// edit a service at a time alone at 4,000 and 16,000 channels, in alternation: the time at 16,000
// against that at 4,000 (aim: at most 8 times, the edit growing as the bouquet does).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/mhwbouquets.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/service/database.hpp"
#include "benchfolder.hpp"

namespace {

namespace eh = kelvo::epgharvest;

constexpr int kSizes[] = {100, 1000, 10000, 20000};
// The edit a service at a time alone, at two sizes in alternation: its time is to grow as the
// channels do (16,000 at most 8 times 4,000).
constexpr int kGrowthSizes[] = {4000, 16000};
constexpr int kRounds = 3;
constexpr const char* kBouquet = "userbouquet.mhw2_sd.tv";

// A channel list of `count` channels, the ids starting at `first`.
kelvo::MhwChannelList channelList(int count, int first) {
  kelvo::MhwChannelList list;
  for (int i = 0; i < count; ++i) {
    kelvo::MhwChannel channel;
    channel.name = fmt::format("Canal {}", first + i);
    channel.id = fmt::format("{:x}:41a:1", first + i);
    channel.reference = fmt::format("1:0:1:{:X}:41A:1:C00000:0:0:0:", first + i);
    list.channels.push_back(std::move(channel));
  }
  return list;
}

struct Fixture {
  std::filesystem::path root;
  e2::eServiceReference bouquet{std::string("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"") + kBouquet + "\" ORDER BY bouquet"};
  // Per size: two lists that take turns, so that every refill changes every service.
  std::map<int, std::pair<kelvo::MhwChannelList, kelvo::MhwChannelList>> lists;
  std::map<int, int> turn;
  std::map<int, double> seconds[2];  // baseline, refill
  std::map<int, std::int64_t> runs[2];

  Fixture() {
    root = makeBenchFolder();
    e2::log::setSink([](e2::log::Level, std::string_view) {});
    e2::setBoxRoot(root);
    e2::setFlushToDisk(false);
    for (int size : kSizes) lists[size] = {channelList(size, 1), channelList(size, 0x10000)};
    for (int size : kGrowthSizes) lists[size] = {channelList(size, 1), channelList(size, 0x10000)};
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A bouquet holding the first list's services, as the last refill left it.
  void lay(int size) {
    e2::writeFileAtomic(e2::boxPath(std::string("/etc/enigma2/") + kBouquet), "#NAME MHW2 SD\n");
    e2::ServiceDatabase::instance().reset();
    eh::refillBouquet(bouquet, lists[size].first);
    turn[size] = 1;
  }
  const kelvo::MhwChannelList& next(int size) {
    const int t = turn[size]++;
    return t % 2 ? lists[size].second : lists[size].first;
  }
};

std::unique_ptr<Fixture> current;

Fixture& fixture() {
  if (!current) current = std::make_unique<Fixture>();
  return *current;
}

// The edit a service at a time, written once.
std::size_t refillByService(const e2::eServiceReference& bouquet, const kelvo::MhwChannelList& channels) {
  e2::BouquetEditor edit(kBouquet);
  std::size_t changed = 0;
  for (const auto& [name, ref] : eh::bouquetServices(bouquet)) changed += edit.removeService(ref) == 0;
  for (const auto& channel : channels.channels) {
    changed += edit.addService(e2::eServiceReference(*channel.reference)) == 0;
  }
  edit.flushChanges();
  return changed;
}

// The edit a service at a time at each of kGrowthSizes, round after round; the time at the larger
// against that at the smaller.
void growthByService() {
  auto& f = fixture();
  constexpr int kRounds = 3;
  double seconds[2] = {0, 0};
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int size = kGrowthSizes[k];
      f.lay(size);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(refillByService(f.bouquet, f.next(size)));
      seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::printf("a service at a time: %d channels / %d: %.1fx for %dx the channels (aim 8x; %.1f ms / %.1f ms)\n",
              kGrowthSizes[1], kGrowthSizes[0], seconds[1] / seconds[0], kGrowthSizes[1] / kGrowthSizes[0],
              seconds[1] * 1000 / kRounds, seconds[0] * 1000 / kRounds);
}

void run(benchmark::State& state, int side, int size) {
  auto& f = fixture();
  f.lay(size);
  for (auto _ : state) {
    const auto& list = f.next(size);
    const auto start = std::chrono::steady_clock::now();
    if (side == 0) {
      benchmark::DoNotOptimize(refillByService(f.bouquet, list));
    } else {
      benchmark::DoNotOptimize(eh::refillBouquet(f.bouquet, list).added);
    }
    f.seconds[side][size] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++f.runs[side][size];
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int size : kSizes) {
    for (int round = 1; round <= kRounds; ++round) {
      benchmark::RegisterBenchmark(fmt::format("Baseline_ByService/channels:{}/round:{}", size, round).c_str(),
                                   [size](benchmark::State& s) { run(s, 0, size); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
      benchmark::RegisterBenchmark(fmt::format("Refill/channels:{}/round:{}", size, round).c_str(),
                                   [size](benchmark::State& s) { run(s, 1, size); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
  }
  // Both sides leave the same bouquet file.
  {
    auto& f = fixture();
    const auto path = e2::boxPath(std::string("/etc/enigma2/") + kBouquet);
    f.lay(100);
    refillByService(f.bouquet, f.lists[100].second);
    const auto byService = e2::readFile(path);
    f.lay(100);
    eh::refillBouquet(f.bouquet, f.lists[100].second);
    if (!byService || byService != e2::readFile(path)) {
      std::printf("bench_bouquets: the two refills leave different bouquets\n");
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& f = fixture();
  const auto mean = [&](int side, int size) {
    return f.runs[side][size] > 0 ? f.seconds[side][size] / static_cast<double>(f.runs[side][size]) : 0.0;
  };
  const double perChannelAt100 = mean(1, kSizes[0]) / kSizes[0];
  for (int size : kSizes) {
    const double baseline = mean(0, size), refill = mean(1, size);
    if (refill <= 0 || baseline <= 0) continue;
    std::printf("%6d channels: baseline / refill %.1fx (%.2f ms / %.2f ms); refill per channel %.2fx that at %d\n", size,
                baseline / refill, baseline * 1000, refill * 1000, refill / size / perChannelAt100, kSizes[0]);
  }
  growthByService();
  current.reset();
  return 0;
}
