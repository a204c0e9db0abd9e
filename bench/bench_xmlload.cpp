// Reading the box's XML files as the box reads them:
//   timers  RecordTimer.loadTimer() of a timers.xml of 10,000 timers (every attribute the box
//           writes, a log on every third one): the file read, its tree, the timers made;
//   skin    the load of a real skin (PLi-FullNightHD: skin.xml and the two files it includes)
//           as the boot loads it: the files read, what they define registered;
//   screens the same load, then every screen it defines asked for, as though the box showed them
//           all: each one's tree made;
// each beside a bare pugixml parse of the same files, in alternation (A B A B), the ratio of the
// medians printed: what reading as ElementTree reads costs over the bare parse. Times are the
// processor time of the work (the machine's other work does not count), but the boot's phases,
// which kelvobox times on the clock.
//
//   bench_xmlload [ROUNDS]                     this program's scenarios beside their parse
//   bench_xmlload --against OTHER [ROUNDS]     each scenario in a process of this program and one
//       of OTHER (this file built against another commit's host, e.g. the one before a change:
//       compiled with that tree's include folders and KELVO_REALDATA, KELVO_SOURCE_DIR defined,
//       linked with its build's host libraries), one after the other in each round (A B A B), all
//       on the processor the benchmark starts on; printed are the medians and the median of the
//       per-round ratios (this / OTHER)
//   bench_xmlload --boot KELVOBOX_A KELVOBOX_B [ROUNDS]    the boot's phases "record timers" and
//       "skin" (kelvobox --phases) of two builds on one box root (the sample box with the 10,000
//       timers, and the real skin as the primary one), in alternation; the median of the
//       per-round ratios (A / B)
//   bench_xmlload --worker SCENARIO RUNS       one process's part: RUNS runs after one untimed,
//       the median printed in seconds
//
// Skipped (with a message) when the real skin is not on this machine.
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "timersfile.hpp"
#include "benchfolder.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kRealSkin = fs::path(KELVO_REALDATA) / "skins/PLi-FullNightHD";
constexpr const char* kSkinFiles[] = {"skin.xml", "skin_templates.xml", "skin_plugins.xml"};
constexpr int kTimers = 10000;
constexpr std::time_t kNow = 1767258000;  // 2026-01-01 10:00 UTC
constexpr std::time_t kFirstTimer = 1893456000;  // 2030-01-01: every timer is to come on any clock

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The processor time `fn` takes, in seconds: on a machine shared with other work, the time on the
// clock counts the waits for a processor too.
double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
template <typename Fn>
double timed(Fn&& fn) {
  const double start = cpuSeconds();
  fn();
  return cpuSeconds() - start;
}

// The timers and the real skin, as the primary one, in a box root.
void layBox(const fs::path& root) {
  fs::create_directories(root / "etc/enigma2");
  std::ofstream(root / "etc/enigma2/timers.xml", std::ios::binary | std::ios::trunc) << kelvo::bench::timersFile(kTimers, kFirstTimer, kNow);
  fs::create_directories(root / "usr/share/enigma2/PLi-FullNightHD");
  for (const char* f : kSkinFiles) {
    fs::copy_file(kRealSkin / f, root / "usr/share/enigma2/PLi-FullNightHD" / f, fs::copy_options::overwrite_existing);
  }
}

// The sample box with layBox's files, its settings naming the real skin.
void laySampleBox(const fs::path& root) {
  fs::copy(fs::path(KELVO_SOURCE_DIR) / "box", root,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
  layBox(root);
  std::ifstream in(fs::path(KELVO_SOURCE_DIR) / "box/etc/enigma2/settings");
  std::string settings;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("config.skin.primary_skin=")) settings += line + "\n";
  }
  std::ofstream(root / "etc/enigma2/settings", std::ios::binary | std::ios::trunc)
      << settings << "config.skin.primary_skin=PLi-FullNightHD/skin.xml\n";
}

std::size_t parse(const fs::path& file) {
  const auto data = e2::readFile(file);
  pugi::xml_document doc;
  doc.load_buffer(data->data(), data->size(), pugi::parse_default | pugi::parse_ws_pcdata);
  return static_cast<std::size_t>(std::distance(doc.begin(), doc.end()));
}

struct Scenario {
  const char* name;
  std::function<void()> run;
  std::function<void()> baseline;  // a bare parse of the same files
};

std::vector<Scenario> scenarios() {
  return {
      {"timers", [] { e2::RecordTimer::instance().load(); },
       [] { parse(e2::boxPath("/etc/enigma2/timers.xml")); }},
      {"skin",
       [] {
         e2::skin::clearSkins();
         e2::skin::loadPrimarySkin();
       },
       [] {
         for (const char* f : kSkinFiles) parse(e2::boxPath("/usr/share/enigma2/PLi-FullNightHD") / f);
       }},
      {"screens",
       [] {
         e2::skin::clearSkins();
         e2::skin::loadPrimarySkin();
         for (const auto& name : e2::skin::screenNames()) e2::skin::findScreen({name});
       },
       [] {
         for (const char* f : kSkinFiles) parse(e2::boxPath("/usr/share/enigma2/PLi-FullNightHD") / f);
       }},
  };
}

// The box this process reads from, laid once.
struct Box {
  e2::ManualClock clock{kNow};
  fs::path root;
  Box() {
    // Freed memory stays in the process: otherwise every round gives the trees' pages back and
    // faults them in again, and on a virtual machine that cost hides the reading itself.
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    root = makeBenchFolder("xmlload");
    layBox(root);
    e2::setBoxRoot(root);
    e2::setClock(&clock);
    e2::log::setSink([](e2::log::Level, std::string_view) {});  // the real skin names what no box has
    e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "PLi-FullNightHD/skin.xml");
    e2::setCurrentSkin("PLi-FullNightHD/skin.xml");
    e2::skin::setDesktopSize({1920, 1080});
  }
  ~Box() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void pinToThisProcessor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (::sched_setaffinity(0, sizeof one, &one) == 0) std::printf("all runs on processor %d\n", cpu);
}

// Runs a program, its standard output captured (its standard error to `err` when given, else
// thrown away); exits the benchmark when it fails.
std::string spawn(const std::vector<std::string>& argv, std::string* err = nullptr) {
  int out[2], errPipe[2];
  if (::pipe(out) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(errPipe[1]);
  std::string text, errText;
  char buffer[4096];
  // Standard error first is safe: the programs write little to standard output.
  for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) errText.append(buffer, static_cast<std::size_t>(n));
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::close(errPipe[0]);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_xmlload: %s failed\n%s", args[0], errText.c_str());
    std::exit(1);
  }
  if (err) *err = std::move(errText);
  return text;
}

int worker(const std::string& name, int runs) {
  Box box;
  for (const auto& s : scenarios()) {
    if (name != s.name) continue;
    s.run();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(timed(s.run));
    std::printf("%.9f\n", median(times));
    return 0;
  }
  std::fprintf(stderr, "bench_xmlload: no scenario %s\n", name.c_str());
  return 2;
}

int inProcess(int rounds) {
  pinToThisProcessor();
  Box box;
  for (const auto& s : scenarios()) {
    s.run();
    s.baseline();
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
      a.push_back(timed(s.run));
      b.push_back(timed(s.baseline));
    }
    std::printf("%-7s %9.3f ms   bare pugixml parse %9.3f ms   ratio %.2fx   (%d rounds)\n", s.name, median(a) * 1e3,
                median(b) * 1e3, median(a) / median(b), rounds);
  }
  return 0;
}

int against(const std::string& self, const std::string& other, int rounds) {
  pinToThisProcessor();
  constexpr int kRuns = 15;
  for (const auto& s : scenarios()) {
    const std::vector<std::string> mine{self, "--worker", s.name, std::to_string(kRuns)};
    const std::vector<std::string> theirs{other, "--worker", s.name, std::to_string(kRuns)};
    std::vector<double> a, b, ratios;
    for (int i = 0; i < rounds; ++i) {
      a.push_back(std::stod(spawn(mine)));
      b.push_back(std::stod(spawn(theirs)));
      ratios.push_back(a.back() / b.back());
    }
    std::printf("%-7s this %9.3f ms   other %9.3f ms   ratio %.3fx (median of %d rounds of %d runs each)\n", s.name,
                median(a) * 1e3, median(b) * 1e3, median(ratios), rounds, kRuns);
  }
  return 0;
}

// The time kelvobox --phases gives a step ("kelvobox: record timers     12.34 ms"), in seconds.
double phase(const std::string& phases, const std::string& step) {
  std::istringstream in(phases);
  const std::string head = "kelvobox: " + step + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(head)) return std::stod(line.substr(head.size())) / 1e3;
  }
  throw std::runtime_error("kelvobox gave no phase " + step + ":\n" + phases);
}

int boot(const std::string& a, const std::string& b, int rounds) {
  pinToThisProcessor();
  const fs::path root = makeBenchFolder("xmlboot");
  laySampleBox(root);
  const auto run = [&](const std::string& kelvobox) {
    std::string err;
    spawn({kelvobox, "--root", root.string(), "--run-for", "0", "--phases"}, &err);
    // Nothing a run wrote stays for the next: the box as laid.
    laySampleBox(root);
    return err;
  };
  run(a);
  run(b);
  for (const char* step : {"record timers", "skin"}) {
    std::vector<double> x, y, ratios;
    for (int i = 0; i < rounds; ++i) {
      x.push_back(phase(run(a), step));
      y.push_back(phase(run(b), step));
      ratios.push_back(x.back() / y.back());
    }
    std::printf("phase %-14s first %8.2f ms   second %8.2f ms   ratio %.3fx (median of %d rounds)\n", step,
                median(x) * 1e3, median(y) * 1e3, median(ratios), rounds);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!fs::is_directory(kRealSkin)) {
    std::printf("bench_xmlload: skipped, the real skin is not on this machine (%s)\n", kRealSkin.c_str());
    return 0;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto roundsAt = [&](std::size_t i, int fallback) { return args.size() > i ? std::atoi(args[i].c_str()) : fallback; };
  if (args.size() >= 3 && args[0] == "--worker") return worker(args[1], std::atoi(args[2].c_str()));
  if (args.size() >= 2 && args[0] == "--against") return against(fs::canonical("/proc/self/exe"), args[1], roundsAt(2, 15));
  if (args.size() >= 3 && args[0] == "--boot") return boot(args[1], args[2], roundsAt(3, 15));
  return inProcess(roundsAt(0, 30));
}
