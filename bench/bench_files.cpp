// The host's file helpers on the small files the box reads and appends to thousands of times a
// day (the info bar's readouts of /proc, the logs) and on a small save, each beside the bare
// system calls that do the same work:
//   read          e2::readFile of the box root's proc/meminfo (308 bytes), beside open, read, close
//   append        e2::appendToFile of a line to a log in the box's /tmp, beside open (O_APPEND),
//                 write, close
//   dailylog      e2::DailyLog::write of a line (the local time written before it), beside
//                 strftime and the bare append
//   save          e2::writeFileAtomic of 300 bytes into the box's /etc/enigma2 (20 files), flushing
//                 off, beside a temporary file written and renamed over the file
//   save-flush    the same with flushing on, beside the temporary file flushed (fsync) before its
//                 rename
//   folder-flush  save-flush's baseline and then an fsync of its folder (open, fsync, close): the
//                 difference to that baseline is what a save's flush of its folder after the
//                 rename adds, durability's price, counted apart (bare in both builds)
// Aims, against the build before the helpers walked each folder (a316537, with --against): a read
// and an append at most 1.10x; a save at most 1.05x, its folder's flush counted apart.
//
//   bench_files [BENCHMARK FLAGS]   each case and its baseline interleaved (Google Benchmark's
//       random interleaving, 12 repetitions unless the flags say otherwise), then the ratios of
//       the medians of processor time (host / bare)
//   bench_files --against OTHER [ROUNDS] [--callgrind] [--syscalls]   each case in a process of
//       this program and in one of OTHER (this file built against another commit's host:
//       scripts/bench-against), one after the other in each round (A B A B), every process pinned
//       to the processor the benchmark starts on: the medians of processor time (user and
//       system) and of the time on the clock an operation, the median of the per-round ratios
//       (this / OTHER), this build's baseline in both times, and the instructions an operation
//       where the kernel counts them (perf_event_open, user space), else "not counted".
//       --callgrind adds the instructions counted by callgrind, one run each (valgrind before
//       3.21 refuses openat2, so a build that reaches a folder again by it would walk it whole
//       each time: libbench_valgrind_openat2.so, built beside this program, is preloaded to
//       answer it, else the line says so); --syscalls the system calls an operation, by strace -c
//       of a run of the case less a run without it; ROUNDS 0 leaves the times out
//   bench_files --worker CASE [OPS]   one process's part: key=value figures on one line
//
// The box lies in the temporary folder (TMPDIR): a flush on tmpfs costs nothing, so the program
// names the file system it measured on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/dailylog.hpp"
#include "e2/base/files.hpp"
#include "alternation.hpp"
#include "benchfolder.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::bench::median;

// A receiver's /proc/meminfo, as the info bar reads it.
constexpr const char kMeminfo[] =
    "MemTotal:         999764 kB\nMemFree:          412436 kB\nMemAvailable:     611640 kB\n"
    "Buffers:           22528 kB\nCached:           201908 kB\nSwapCached:            0 kB\n"
    "Active:           263084 kB\nInactive:         180832 kB\nSwapTotal:              0 kB\n"
    "SwapFree:               0 kB\nShmem:              8760 kB\n";
constexpr const char kLine[] = "[EPGImport] 2026-01-01 10:00:00 imported 1234 events of 56 services\n";
constexpr int kFolderFiles = 20;  // a receiver's /etc/enigma2 holds about as many

// The box root of one process, in the temporary folder, removed at the end.
struct Box {
  fs::path root, meminfo, log, datedLog, saved, folder;
  std::string bareMeminfo, bareLog, bareSaved, bareTemporary, bareFolder;
  std::string savedText = std::string(300, 'x');
  e2::DailyLog* dated = nullptr;

  Box() {
    root = makeBenchFolder("files");
    fs::create_directories(root / "proc");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "etc/enigma2");
    e2::setBoxRoot(root);
    e2::setFlushToDisk(false);
    e2::writeFileAtomic(root / "proc/meminfo", kMeminfo);
    for (int i = 0; i < kFolderFiles; ++i) {
      e2::writeFileAtomic(root / "etc/enigma2" / ("file" + std::to_string(i)), std::string(200, 'f'));
    }
    meminfo = e2::boxPath("/proc/meminfo");
    log = e2::boxPath("/tmp/bench.log");
    datedLog = e2::boxPath("/tmp/dated.log");
    saved = e2::boxPath("/etc/enigma2/saved");
    folder = e2::boxPath("/etc/enigma2");
    bareMeminfo = meminfo.string();
    bareLog = (root / "tmp/bare.log").string();
    bareSaved = (root / "etc/enigma2/bare").string();
    bareTemporary = (root / "etc/enigma2/.bare.tmp").string();
    bareFolder = folder.string();
    static e2::DailyLog daily(datedLog);
    daily.startRun();
    dated = &daily;
  }
  ~Box() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Box& box() {
  static Box b;
  return b;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench_files: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

std::string bareRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void bareAppend(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("append");
  ::close(fd);
}

void bareSave(const Box& b, bool flush) {
  const int fd = ::open(b.bareTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, b.savedText.data(), b.savedText.size()) != static_cast<ssize_t>(b.savedText.size())) {
    fail("save");
  }
  if (flush && ::fsync(fd) != 0) fail("fsync");
  ::close(fd);
  if (::rename(b.bareTemporary.c_str(), b.bareSaved.c_str()) != 0) fail("rename");
}

void flushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) fail("fsync of the folder");
  ::close(fd);
}

// A case: the host's operation (none for the folder's flush alone) and its bare baseline; the
// operations a worker's batch runs; whether writes are flushed.
struct Case {
  const char* name;
  std::function<void()> host;
  std::function<void()> bare;
  int ops;
  bool flush;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> c;
    c.push_back({"read",
                 [] {
                   auto text = e2::readFile(box().meminfo);
                   if (!text) fail("readFile");
                   benchmark::DoNotOptimize(text);
                 },
                 [] {
                   auto text = bareRead(box().bareMeminfo);
                   benchmark::DoNotOptimize(text);
                 },
                 2000, false});
    c.push_back({"append", [] { e2::appendToFile(box().log, kLine); }, [] { bareAppend(box().bareLog, kLine); },
                 2000, false});
    c.push_back({"dailylog", [] { box().dated->write(kLine); },
                 [] {
                   const std::time_t now = std::time(nullptr);
                   std::tm tm{};
                   ::localtime_r(&now, &tm);
                   char stamp[32];
                   std::string line(stamp, std::strftime(stamp, sizeof stamp, "%d/%m/%y %H:%M:%S ", &tm));
                   line += kLine;
                   bareAppend(box().bareLog, line);
                 },
                 2000, false});
    c.push_back({"save", [] { e2::writeFileAtomic(box().saved, box().savedText); }, [] { bareSave(box(), false); },
                 300, false});
    c.push_back({"save-flush", [] { e2::writeFileAtomic(box().saved, box().savedText); },
                 [] { bareSave(box(), true); }, 20, true});
    c.push_back({"folder-flush", nullptr,
                 [] {
                   bareSave(box(), true);
                   flushFolder(box().bareFolder);
                 },
                 20, true});
    return c;
  }();
  return all;
}

const Case* findCase(const std::string& name) {
  for (const auto& c : cases()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The instructions this thread runs in user space, where the kernel counts them.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool counting() const { return fd_ >= 0; }
  void start() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  double stop() {
    if (fd_ < 0) return 0;
    ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    std::uint64_t n = 0;
    return ::read(fd_, &n, sizeof n) == sizeof n ? static_cast<double>(n) : 0;
  }

 private:
  int fd_ = -1;
};

double seconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The operations callgrind counts (--toggle-collect names this function).
[[gnu::noinline]] void measuredOps(const std::function<void()>& op, int n) {
  for (int i = 0; i < n; ++i) op();
}

// Whether the kernel (or the valgrind it runs under) makes openat2, which the host's walk to a
// file takes to reach a folder it walked before.
bool hasOpenat2() {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (fd >= 0) ::close(static_cast<int>(fd));
  return fd >= 0;
}

// One process's part: a warm-up, then batches of the case and of its baseline in alternation;
// the medians an operation on one line. With `ops` given, only that many operations of the case
// (through measuredOps), for callgrind and strace to count.
int worker(const std::string& name, int ops) {
  const Case* c = findCase(name);
  if (!c) {
    std::fprintf(stderr, "bench_files: no case %s\n", name.c_str());
    return 2;
  }
  box();
  e2::setFlushToDisk(c->flush);
  const auto& op = c->host ? c->host : c->bare;
  if (ops >= 0) {
    op();
    measuredOps(op, ops);
    std::printf("openat2=%d\n", hasOpenat2() ? 1 : 0);
    return 0;
  }
  constexpr int kBatches = 11;
  InstructionCounter counter;
  std::vector<double> cpu[2], wall[2], instructions[2];
  for (int i = 0; i < c->ops / 10 + 1; ++i) {
    op();
    c->bare();
  }
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int k = 0; k < 2; ++k) {
      const auto& run = k == 0 ? op : c->bare;
      const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
      counter.start();
      for (int i = 0; i < c->ops; ++i) run();
      instructions[k].push_back(counter.stop() / c->ops);
      cpu[k].push_back((seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) / c->ops);
      wall[k].push_back((seconds(CLOCK_MONOTONIC) - wall0) / c->ops);
    }
  }
  std::printf("cpu_ns=%.1f wall_ns=%.1f insns=%.1f bare_cpu_ns=%.1f bare_wall_ns=%.1f bare_insns=%.1f counted=%d\n",
              median(cpu[0]) * 1e9, median(wall[0]) * 1e9, median(instructions[0]), median(cpu[1]) * 1e9,
              median(wall[1]) * 1e9, median(instructions[1]), counter.counting() ? 1 : 0);
  return 0;
}

std::map<std::string, double> figures(const std::string& line) {
  std::map<std::string, double> out;
  std::istringstream in(line);
  for (std::string item; in >> item;) {
    const auto eq = item.find('=');
    if (eq != std::string::npos) out[item.substr(0, eq)] = std::stod(item.substr(eq + 1));
  }
  return out;
}

const char* fileSystemName(const fs::path& where) {
  struct statfs fsInfo {};
  if (::statfs(where.c_str(), &fsInfo) != 0) return "unknown";
  switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case TMPFS_MAGIC: return "tmpfs (a flush costs nothing)";
    case EXT4_SUPER_MAGIC: return "ext4";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlay";
    default: return "another";
  }
}

// The library that answers openat2 under valgrind (valgrind_openat2.cpp), beside this program.
fs::path openat2StandIn() {
  const auto lib = fs::canonical("/proc/self/exe").parent_path() / "libbench_valgrind_openat2.so";
  return fs::exists(lib) ? lib : fs::path();
}

// Instructions an operation by callgrind: one run of `ops` operations of the case in each build.
double callgrindInstructions(const std::string& program, const Case& c, bool& openat2) {
  const int ops = c.ops;
  std::vector<std::string> argv{"valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=*measuredOps*",
                                "--callgrind-out-file=/dev/null", program, "--worker", c.name, std::to_string(ops)};
  if (const auto lib = openat2StandIn(); !lib.empty()) {
    argv.insert(argv.begin(), {"env", "LD_PRELOAD=" + lib.string()});
  }
  const auto f = kelvo::bench::mustRun(argv);
  openat2 = f.out.find("openat2=1") != std::string::npos;
  const auto at = f.err.find("Collected :");
  if (at == std::string::npos) return 0;
  return std::stod(f.err.substr(at + std::strlen("Collected :"))) / ops;
}

// System calls an operation by strace: a run of `ops` operations less a run of none.
std::map<std::string, double> systemCalls(const std::string& program, const Case& c) {
  const int ops = c.ops;
  const auto with = kelvo::bench::countSystemCalls({program, "--worker", c.name, std::to_string(ops)});
  const auto without = kelvo::bench::countSystemCalls({program, "--worker", c.name, "0"});
  std::map<std::string, double> perOp;
  for (const auto& [name, n] : with) {
    const auto w = without.find(name);
    const double d = static_cast<double>(n - (w == without.end() ? 0 : w->second)) / ops;
    if (d >= 0.01) perOp[name] = d;
  }
  return perOp;
}

int against(const std::string& self, const std::string& other, int rounds, bool callgrind, bool syscalls) {
  const int cpu = kelvo::bench::pinToThisProcessor();
  std::printf("this build: %s\nother build: %s\nall on processor %d; files on %s; %d rounds\n", self.c_str(),
              other.c_str(), cpu, fileSystemName(fs::temp_directory_path()), rounds);
  if (rounds > 0) {
    std::printf("%-13s %12s %12s %8s %12s %12s %12s %12s %14s\n", "case", "this cpu", "other cpu", "ratio",
                "this wall", "other wall", "bare cpu", "bare wall", "instructions");
  }
  for (const auto& c : cases()) {
    if (rounds <= 0) break;
    std::vector<double> a, b, ratios, aw, bw, bare, bareWall, ai, bi;
    bool counted = false;
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        // Each round starts with the other program than the last, so neither always runs second.
        const bool mine = (k == 0) == (round % 2 == 0);
        const auto f = figures(kelvo::bench::mustRun({mine ? self : other, "--worker", c.name}).out);
        (mine ? a : b).push_back(f.at("cpu_ns"));
        (mine ? aw : bw).push_back(f.at("wall_ns"));
        (mine ? ai : bi).push_back(f.at("insns"));
        if (mine) {
          bare.push_back(f.at("bare_cpu_ns"));
          bareWall.push_back(f.at("bare_wall_ns"));
        }
        counted = f.at("counted") != 0;
      }
      ratios.push_back(a.back() / b.back());
    }
    char insns[32] = "not counted";
    if (counted) std::snprintf(insns, sizeof insns, "%.3fx", median(ai) / median(bi));
    std::printf("%-13s %9.0f ns %9.0f ns %7.3fx %9.0f ns %9.0f ns %9.0f ns %9.0f ns %14s\n", c.name, median(a),
                median(b), median(ratios), median(aw), median(bw), median(bare), median(bareWall), insns);
    if (counted) std::printf("%-13s instructions an operation: this %.0f, other %.0f\n", "", median(ai), median(bi));
    std::fflush(stdout);
  }
  if (callgrind) {
    std::printf("\ninstructions an operation by callgrind (one run each%s):\n",
                openat2StandIn().empty() ? "" : "; openat2 answered by the preloaded stand-in");
    for (const auto& c : cases()) {
      bool mineHas = false, otherHas = false;
      const double mine = callgrindInstructions(self, c, mineHas), theirs = callgrindInstructions(other, c, otherHas);
      std::printf("%-13s this %9.0f  other %9.0f  ratio %.3fx%s\n", c.name, mine, theirs, mine / theirs,
                  mineHas ? "" : "  (valgrind refuses openat2: each folder walked every time)");
      std::fflush(stdout);
    }
  }
  if (syscalls) {
    std::printf("\nsystem calls an operation by strace -c (this / other):\n");
    for (const auto& c : cases()) {
      const auto mine = systemCalls(self, c), theirs = systemCalls(other, c);
      std::map<std::string, std::pair<double, double>> both;
      for (const auto& [n, v] : mine) both[n].first = v;
      for (const auto& [n, v] : theirs) both[n].second = v;
      std::string line;
      for (const auto& [n, v] : both) {
        if (n == "total") continue;
        char part[96];
        std::snprintf(part, sizeof part, " %s %.2g/%.2g", n.c_str(), v.first, v.second);
        line += part;
      }
      std::printf("%-13s total %.2f / %.2f:%s\n", c.name, both["total"].first, both["total"].second, line.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

// The in-process run: every case and its baseline a benchmark, interleaved.
void registerCases() {
  for (const auto& c : cases()) {
    const auto add = [&c](const std::string& name, const std::function<void()>& op) {
      benchmark::RegisterBenchmark(name.c_str(), [&c, op](benchmark::State& state) {
        box();
        e2::setFlushToDisk(c.flush);
        for (auto _ : state) op();
        e2::setFlushToDisk(false);
      })->Unit(benchmark::kMicrosecond);
    };
    if (c.host) add(std::string(c.name) + "/host", c.host);
    add(std::string(c.name) + "/bare", c.bare);
  }
}

// Prints the ratio of the medians host / bare after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& c : cases()) {
      const std::string name = c.name;
      const auto host = medians_.find(name + "/host"), bare = medians_.find(name + "/bare");
      if (host == medians_.end() || bare == medians_.end()) continue;
      std::printf("%-13s host / bare %.2fx (medians of processor time)\n", c.name, host->second / bare->second);
    }
    std::printf("files on %s\n", fileSystemName(fs::temp_directory_path()));
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--worker") {
    return worker(args[1], args.size() > 2 ? std::atoi(args[2].c_str()) : -1);
  }
  if (args.size() >= 2 && args[0] == "--against") {
    int rounds = 15;
    bool callgrind = false, syscalls = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--callgrind") {
        callgrind = true;
      } else if (args[i] == "--syscalls") {
        syscalls = true;
      } else {
        rounds = std::atoi(args[i].c_str());
      }
    }
    return against(fs::canonical("/proc/self/exe"), args[1], rounds, callgrind, syscalls);
  }
  std::vector<char*> flags(argv, argv + argc);
  std::string defaults[] = {"--benchmark_repetitions=12", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_display_aggregates_only=true"};
  bool given = false;
  for (const auto& a : args) given = given || a.starts_with("--benchmark_repetitions");
  if (!given) {
    for (auto& d : defaults) flags.push_back(d.data());
  }
  int count = static_cast<int>(flags.size());
  benchmark::Initialize(&count, flags.data());
  registerCases();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
