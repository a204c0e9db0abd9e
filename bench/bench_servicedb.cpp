// Loading the largest real channel list (openatv-defaultsat: lamedb version 4 with 1871 services
// and 142 transponders, bouquets.tv and its 30 bouquets) through the service database, beside a
// Python baseline: the embedded interpreter reading the same files and parsing them with plain
// string code, as a Python implementation would (services and transponders into dicts, each
// bouquet into its name and entries). The two run in alternation, round after round; judge by
// the ratio printed at the end. Skipped, with a message, when the real files are missing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/python/python.hpp"
#include "e2/service/database.hpp"
#include "e2/system/host_modules.hpp"
#include "benchfolder.hpp"

namespace {

namespace py = pybind11;

const std::filesystem::path kChannels = std::filesystem::path(KELVO_REALDATA) / "channels/openatv-defaultsat";
constexpr int kRounds = 5;

// What a Python implementation of the same load does.
constexpr const char* kPythonLoader = R"PY(
def load(folder):
    with open(folder + '/lamedb', encoding='utf-8', errors='surrogateescape') as f:
        lines = f.read().split('\n')
    transponders, services, read = {}, {}, 0
    i = lines.index('transponders') + 1
    while lines[i] != 'end':
        ns, tsid, onid = (int(x, 16) for x in lines[i].split(':'))
        kind, params = lines[i + 1].strip().split(' ', 1)
        transponders[(ns, tsid, onid)] = (kind, [int(x) for x in params.split(':')])
        i += 3
    i = lines.index('services', i) + 1
    while lines[i] != 'end':
        f = lines[i].split(':')
        key = (int(f[0], 16), int(f[1], 16), int(f[2], 16), int(f[3], 16), int(f[4]))
        provider, pids, caids = '', [], []
        for token in lines[i + 2].split(','):
            if token.startswith('p:'):
                provider = token[2:]
            elif token.startswith('c:'):
                pids.append((int(token[2:4]), int(token[4:], 16)))
            elif token.startswith('C:'):
                caids.append(int(token[2:], 16))
        services[key] = (lines[i + 1], provider, pids, caids)
        read += 1
        i += 3
    bouquets = {}
    def bouquet(name):
        with open(folder + '/' + name, encoding='utf-8', errors='surrogateescape') as f:
            title, entries = '', []
            for line in f.read().splitlines():
                if line.startswith('#NAME '):
                    title = line[6:]
                elif line.startswith('#SERVICE '):
                    entries.append(line[9:])
                elif line.startswith('#DESCRIPTION ') and entries:
                    entries[-1] += ':' + line[13:]
        bouquets[name] = (title, entries)
        return entries
    for entry in bouquet('bouquets.tv'):
        start = entry.find('FROM BOUQUET "')
        if start >= 0:
            bouquet(entry[start + 14:entry.index('"', start + 14)])
    return read, len(transponders), len(bouquets)
)PY";

struct Fixture {
  std::filesystem::path root;
  py::object load;
  std::string folder;
  double seconds[2] = {0, 0};  // Python, database
  std::int64_t runs[2] = {0, 0};

  Fixture() {
    root = makeBenchFolder();
    const auto enigma = root / "etc/enigma2";
    std::filesystem::create_directories(enigma);
    for (const auto& entry : std::filesystem::directory_iterator(kChannels)) {
      std::filesystem::copy_file(entry.path(), enigma / entry.path().filename());
    }
    folder = enigma.string();
    e2::log::setSink([](e2::log::Level, std::string_view) {});
    e2::setBoxRoot(root);
    e2::registerHostModules();
    e2::python::start();
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(kPythonLoader, scope);
    load = scope["load"];
  }

  ~Fixture() {
    load = py::object();
    e2::python::stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

std::unique_ptr<Fixture> current;

Fixture& fixture() {
  if (!current) current = std::make_unique<Fixture>();
  return *current;
}

// The database's whole load: the service list and every bouquet bouquets.tv names.
std::size_t loadDatabase() {
  auto& db = e2::ServiceDatabase::instance();
  db.reset();
  std::size_t entries = db.serviceCount();
  const e2::eServiceReference root("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
  for (const auto& bouquet : db.list(root)) entries += db.list(bouquet).size();
  return entries;
}

void run(benchmark::State& state, int side) {
  auto& f = fixture();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (side == 0) {
      benchmark::DoNotOptimize(f.load(f.folder).ptr());
    } else {
      benchmark::DoNotOptimize(loadDatabase());
    }
    f.seconds[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++f.runs[side];
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::filesystem::is_directory(kChannels)) {
    std::printf("bench_servicedb: skipped: %s is missing\n", kChannels.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Python and the database in alternation, round after round.
  for (int round = 1; round <= kRounds; ++round) {
    benchmark::RegisterBenchmark(("Baseline_PythonLoad/round:" + std::to_string(round)).c_str(),
                                 [](benchmark::State& s) { run(s, 0); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark(("ServiceDatabase_Load/round:" + std::to_string(round)).c_str(),
                                 [](benchmark::State& s) { run(s, 1); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  }
  {
    const auto check = fixture().load(fixture().folder).cast<py::tuple>();
    std::printf("the real list: %d services, %d transponders, %d bouquet files (Python); %zu services (database)\n",
                check[0].cast<int>(), check[1].cast<int>(), check[2].cast<int>(),
                e2::ServiceDatabase::instance().serviceCount());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& f = fixture();
  if (f.runs[0] > 0 && f.runs[1] > 0) {
    const double python = f.seconds[0] / static_cast<double>(f.runs[0]);
    const double database = f.seconds[1] / static_cast<double>(f.runs[1]);
    std::printf("service database load / Python baseline: %.2fx (%.2f ms / %.2f ms)\n", database / python,
                database * 1000, python * 1000);
  }
  current.reset();  // the interpreter ends before the program does
  return 0;
}
