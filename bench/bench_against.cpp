// Two builds side by side in whole processes, in alternation (A B B A A B ...: each round starts
// with the one that ran second in the last), every process pinned to the processor this program
// starts on, the medians and the median of the per-round ratios (A / B) printed:
//
//   bench_against kelvobox KELVOBOX_A KELVOBOX_B [ROUNDS] [--no-strace]
//       a day of box time (kelvobox --root R --fast --run-for 86400) and a boot (--root R
//       --run-for 0: it boots, installs the suite's files into the root, and shuts down), each
//       run on a fresh copy of its own build's sample box (the box/ folder of the tree the build
//       was configured from) in the temporary folder: the processor time (user and system, from
//       wait4) and the time on the clock. Then, unless --no-strace, one run of each under strace:
//       the system calls (strace -f -c: the total and the calls that differ most), and the flushes
//       (strace -f -y -e trace=fsync,fdatasync,syncfs,sync), those of folders (an fsync of a
//       descriptor of a folder, as after a rename) counted apart, by folder.
//       Aims for the build after the file helpers' last change against the one before it
//       (a316537): a day at most 1.03x, a boot at most 1.05x.
//   bench_against benchmark PROGRAM_A PROGRAM_B [ROUNDS] [FILTER]
//       two builds of a Google Benchmark program (this tree's source built against another
//       commit's host: scripts/bench-against), each of its benchmarks that both have (and that
//       the regular expression FILTER selects) in a process of each, in alternation: the median
//       processor time of each and the median of the per-round ratios. For bench_config's
//       settings and timers (aim: at most 1.05x a316537).
//
// The box roots lie in the temporary folder (TMPDIR): a flush on tmpfs costs nothing, while on a
// disk the flushes of a boot weigh on its time on the clock more than on its processor time.
#include <sys/statfs.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alternation.hpp"
#include "benchfolder.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::bench::Finished;
using kelvo::bench::median;
using kelvo::bench::mustRun;

// The sample box of the tree a kelvobox was built from: its build folder's CMakeCache.txt names
// the tree.
fs::path sampleBoxOf(const fs::path& kelvobox) {
  for (fs::path dir = fs::canonical(kelvobox).parent_path(); dir != dir.root_path(); dir = dir.parent_path()) {
    std::ifstream cache(dir / "CMakeCache.txt");
    for (std::string line; std::getline(cache, line);) {
      const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
      if (line.starts_with(key)) return fs::path(line.substr(key.size())) / "box";
    }
  }
  throw std::runtime_error("no build folder (CMakeCache.txt) above " + kelvobox.string());
}

// A fresh copy of a sample box, removed with the object.
struct FreshRoot {
  fs::path path;
  explicit FreshRoot(const fs::path& box) : path(makeBenchFolder("againstroot")) {
    fs::copy(box, path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  ~FreshRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  FreshRoot(const FreshRoot&) = delete;
  FreshRoot& operator=(const FreshRoot&) = delete;
};

struct Build {
  std::string kelvobox;
  fs::path box;
};

struct Kind {
  const char* name;
  std::vector<std::string> args;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all{{"day", {"--fast", "--run-for", "86400"}}, {"boot", {"--run-for", "0"}}};
  return all;
}

std::vector<std::string> commandOf(const Build& b, const Kind& k, const fs::path& root) {
  std::vector<std::string> argv{b.kelvobox, "--root", root.string()};
  argv.insert(argv.end(), k.args.begin(), k.args.end());
  return argv;
}

// The flushes a run makes, from strace -y's lines ("123 fsync(5</path>) = 0"): the folders'
// by folder (relative to the root), the files' as one count, and syncfs/sync.
struct Flushes {
  std::map<std::string, int> folders;
  int folderTotal = 0, files = 0, fdatasyncs = 0, syncs = 0;
};

Flushes flushesOf(const Build& b, const Kind& k) {
  FreshRoot root(b.box);
  std::string trace = kelvo::bench::temporaryName("flushes");
  const int fd = ::mkstemp(trace.data());
  if (fd >= 0) ::close(fd);
  std::vector<std::string> argv{"strace", "-f", "-y", "-e", "trace=fsync,fdatasync,syncfs,sync", "-o", trace};
  const auto run = commandOf(b, k, root.path);
  argv.insert(argv.end(), run.begin(), run.end());
  mustRun(argv);
  Flushes out;
  std::ifstream in(trace);
  const std::string rootText = fs::canonical(root.path).string();
  for (std::string line; std::getline(in, line);) {
    const bool fsync = line.find("fsync(") != std::string::npos;
    if (line.find("fdatasync(") != std::string::npos) {
      ++out.fdatasyncs;
    } else if (line.find("syncfs(") != std::string::npos || line.find(" sync()") != std::string::npos) {
      ++out.syncs;
    } else if (fsync) {
      const auto open = line.find('<'), close = line.find(">)");
      if (open == std::string::npos || close == std::string::npos) continue;
      const fs::path path = line.substr(open + 1, close - open - 1);
      std::error_code ec;
      if (fs::is_directory(fs::symlink_status(path, ec))) {
        std::string name = path.string();
        if (name.starts_with(rootText)) name = name.size() == rootText.size() ? "/" : name.substr(rootText.size());
        ++out.folders[name];
        ++out.folderTotal;
      } else {
        ++out.files;
      }
    }
  }
  ::unlink(trace.c_str());
  return out;
}

int kelvoboxRuns(const std::string& a, const std::string& b, int rounds, bool strace) {
  const Build builds[2] = {{fs::canonical(a).string(), sampleBoxOf(a)}, {fs::canonical(b).string(), sampleBoxOf(b)}};
  const int cpu = kelvo::bench::pinToThisProcessor();
  std::printf("A: %s (box %s)\nB: %s (box %s)\nall on processor %d; roots in %s; %d rounds\n",
              builds[0].kelvobox.c_str(), builds[0].box.c_str(), builds[1].kelvobox.c_str(), builds[1].box.c_str(),
              cpu, fs::temp_directory_path().c_str(), rounds);
  for (const auto& kind : kinds()) {
    // One untimed run of each first: the file system's caches hold both builds' files alike.
    for (const auto& build : builds) {
      FreshRoot root(build.box);
      mustRun(commandOf(build, kind, root.path));
    }
    std::vector<double> cpuTime[2], user[2], sys[2], wall[2], ratios;
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < 2; ++i) {
        const int k = round % 2 == 0 ? i : 1 - i;
        FreshRoot root(builds[k].box);
        const Finished f = mustRun(commandOf(builds[k], kind, root.path));
        cpuTime[k].push_back(f.cpuSeconds());
        user[k].push_back(f.userSeconds);
        sys[k].push_back(f.systemSeconds);
        wall[k].push_back(f.wallSeconds);
      }
      ratios.push_back(cpuTime[0].back() / cpuTime[1].back());
    }
    std::printf("%-4s A: processor %7.3f s (user %.3f, system %.3f), clock %7.3f s\n", kind.name, median(cpuTime[0]),
                median(user[0]), median(sys[0]), median(wall[0]));
    std::printf("%-4s B: processor %7.3f s (user %.3f, system %.3f), clock %7.3f s\n", kind.name, median(cpuTime[1]),
                median(user[1]), median(sys[1]), median(wall[1]));
    std::printf("%-4s A / B: processor %.3fx (median of the rounds' ratios; of the medians %.3fx), user %.3fx, "
                "system %.3fx, clock %.3fx\n",
                kind.name, median(ratios), median(cpuTime[0]) / median(cpuTime[1]), median(user[0]) / median(user[1]),
                median(sys[0]) / median(sys[1]), median(wall[0]) / median(wall[1]));
    std::fflush(stdout);
  }
  if (!strace) return 0;
  for (const auto& kind : kinds()) {
    std::map<std::string, long> calls[2];
    for (int k = 0; k < 2; ++k) {
      FreshRoot root(builds[k].box);
      calls[k] = kelvo::bench::countSystemCalls(commandOf(builds[k], kind, root.path));
    }
    if (calls[0].empty() || calls[1].empty()) {
      std::printf("%-4s system calls: not counted (strace could not run)\n", kind.name);
      continue;
    }
    std::printf("%-4s system calls: A %ld, B %ld (%.3fx); the calls that differ most (A B):", kind.name,
                calls[0]["total"], calls[1]["total"],
                static_cast<double>(calls[0]["total"]) / static_cast<double>(calls[1]["total"]));
    std::set<std::string> names;
    for (const auto& c : calls)
      for (const auto& [n, _] : c) names.insert(n);
    std::vector<std::pair<long, std::string>> differences;
    for (const auto& n : names) {
      if (n != "total") differences.push_back({std::labs(calls[0][n] - calls[1][n]), n});
    }
    std::sort(differences.rbegin(), differences.rend());
    for (std::size_t i = 0; i < differences.size() && i < 10 && differences[i].first > 0; ++i) {
      const auto& n = differences[i].second;
      std::printf(" %s %ld %ld;", n.c_str(), calls[0][n], calls[1][n]);
    }
    std::printf("\n");
    for (int k = 0; k < 2; ++k) {
      const Flushes f = flushesOf(builds[k], kind);
      std::printf("%-4s %c flushes: %d fsync of folders, %d fsync of files, %d fdatasync, %d syncfs or sync%s",
                  kind.name, k == 0 ? 'A' : 'B', f.folderTotal, f.files, f.fdatasyncs, f.syncs,
                  f.folders.empty() ? "" : "; folders:");
      for (const auto& [folder, n] : f.folders) std::printf(" %s %d;", folder.c_str(), n);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}

// The benchmarks a Google Benchmark program lists.
std::vector<std::string> benchmarksOf(const std::string& program) {
  std::vector<std::string> names;
  std::istringstream in(mustRun({program, "--benchmark_list_tests=true"}).out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// The processor time of one benchmark (in its own unit) from the program's CSV output, and the unit.
std::pair<double, std::string> cpuTimeOf(const std::string& program, const std::string& name) {
  const auto f = mustRun({program, "--benchmark_filter=^" + name + "$", "--benchmark_format=csv"});
  std::istringstream in(f.out);
  for (std::string line; std::getline(in, line);) {
    // "NAME",iterations,real_time,cpu_time,time_unit,...
    if (!line.starts_with("\"" + name + "\"")) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line.substr(name.size() + 3));
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() >= 4) return {std::stod(fields[2]), fields[3]};
  }
  throw std::runtime_error(program + " gave no figure for " + name + ":\n" + f.out + f.err);
}

int benchmarkRuns(const std::string& a, const std::string& b, int rounds, const std::string& filter) {
  const int cpu = kelvo::bench::pinToThisProcessor();
  std::printf("A: %s\nB: %s\nall on processor %d; %d rounds\n", a.c_str(), b.c_str(), cpu, rounds);
  const auto theirs = benchmarksOf(b);
  const std::regex selected(filter.empty() ? "." : filter);
  for (const auto& name : benchmarksOf(a)) {
    if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() || !std::regex_search(name, selected)) continue;
    std::vector<double> times[2], ratios;
    std::string unit;
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < 2; ++i) {
        const int k = round % 2 == 0 ? i : 1 - i;
        auto [time, u] = cpuTimeOf(k == 0 ? a : b, name);
        times[k].push_back(time);
        unit = u;
      }
      ratios.push_back(times[0].back() / times[1].back());
    }
    std::printf("%-24s A %10.1f %s   B %10.1f %s   A / B %.3fx\n", name.c_str(), median(times[0]), unit.c_str(),
                median(times[1]), unit.c_str(), median(ratios));
    std::fflush(stdout);
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_against kelvobox KELVOBOX_A KELVOBOX_B [ROUNDS] [--no-strace]\n"
               "       bench_against benchmark PROGRAM_A PROGRAM_B [ROUNDS] [FILTER]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3) return usage();
  if (args[0] == "kelvobox") {
    int rounds = 9;
    bool strace = true;
    for (std::size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--no-strace") {
        strace = false;
      } else {
        rounds = std::atoi(args[i].c_str());
      }
    }
    return kelvoboxRuns(args[1], args[2], rounds, strace);
  }
  if (args[0] == "benchmark") {
    return benchmarkRuns(args[1], args[2], args.size() > 3 ? std::atoi(args[3].c_str()) : 9,
                         args.size() > 4 ? args[4] : "");
  }
  return usage();
}
