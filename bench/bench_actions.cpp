// Looking an action up in an actions file of 500 actions (read, parse, find the id, make the
// program text), beside a baseline that only reads and parses the same file. The lookup reads
// the file anew on every call, so it should cost little more than the parse. After Google
// Benchmark's runs, the three run in alternation (baseline, last, missing, baseline, ...), each
// a batch timed in processor time, and the medians of the per-round ratios lookup / baseline are
// printed (aim: at most 1.5).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "benchfolder.hpp"

namespace {

constexpr int kActions = 500;

struct Fixture {
  std::filesystem::path dir;
  std::filesystem::path file;
  kelvo::plugin::ActionsHost host = kelvo::plugin::hostActions();

  Fixture() {
    // Keep freed memory in the process: otherwise every round gives the document's pages back
    // and faults them in again, and on a virtual machine that cost hides the parse itself.
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    dir = makeBenchFolder();
    e2::setBoxRoot(dir);
    // Every kind of action, with the texts and comments an actions file carries.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    for (int i = 0; i < kActions; ++i) {
      std::string child;
      switch (i % 5) {
        case 0: child = fmt::format("<plugin>Plugin{},main</plugin>", i); break;
        case 1: child = fmt::format("<systemplugin>System{}</systemplugin>", i); break;
        case 2: child = fmt::format("<screen>Screens.Screen{},Screen{}</screen>", i, i); break;
        case 3: child = fmt::format("<menu>menu{},Menu number {}</menu>", i, i); break;
        default:
          child = fmt::format("<code>from Screens.MessageBox import MessageBox\n"
                              "InfoBar.instance.session.open(MessageBox, 'Action {}', MessageBox.TYPE_INFO)</code>",
                              i);
          break;
      }
      text += fmt::format(
          "\t<!-- action {0} -->\n\t<menu id=\"{0}\">\n\t\t<accion>\n\t\t\t<texto>Action number {0}</texto>\n"
          "\t\t\t{1}\n\t\t\t<options>exit</options>\n\t\t</accion>\n\t</menu>\n",
          i, child);
    }
    text += "</actions>\n";
    file = e2::boxPath(kelvo::plugin::actionsFile("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml"));
    e2::writeFileAtomic(file, text);
  }

  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void parseOnce() {
  auto data = e2::readFile(fixture().file);
  pugi::xml_document doc;
  auto result = doc.load_buffer(data->data(), data->size(), pugi::parse_default | pugi::parse_ws_pcdata);
  benchmark::DoNotOptimize(result);
}

// The last action of the file: the whole list is gone through.
void lookUpLast() {
  auto code = kelvo::plugin::actionCode(std::to_string(kActions - 1), fixture().host);
  if (!code) std::fprintf(stderr, "no action found\n");
  benchmark::DoNotOptimize(code);
}

void lookUpMissing() {
  auto code = kelvo::plugin::actionCode("nothing", fixture().host);
  benchmark::DoNotOptimize(code);
}

void Baseline_Parse(benchmark::State& state) {
  for (auto _ : state) parseOnce();
}

void Actions_LookupLast(benchmark::State& state) {
  for (auto _ : state) lookUpLast();
}

void Actions_LookupMissing(benchmark::State& state) {
  for (auto _ : state) lookUpMissing();
}

BENCHMARK(Baseline_Parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(Actions_LookupLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(Actions_LookupMissing)->Unit(benchmark::kMicrosecond);

double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A batch of `runs` calls, in processor seconds.
double batch(const std::function<void()>& call, int runs) {
  const double start = processorSeconds();
  for (int i = 0; i < runs; ++i) call();
  return processorSeconds() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void alternating() {
  constexpr int kRounds = 21, kRuns = 50;
  std::vector<double> last, missing;
  for (int round = 0; round < kRounds; ++round) {
    const double base = batch(parseOnce, kRuns);
    last.push_back(batch(lookUpLast, kRuns) / base);
    missing.push_back(batch(lookUpMissing, kRuns) / base);
  }
  std::printf("lookup / plain parse, in alternation (median of %d rounds of %d runs): last %.2fx, missing %.2fx "
              "(aim: at most 1.5x)\n",
              kRounds, kRuns, median(last), median(missing));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  alternating();
  return 0;
}
