// The receiver's start in whole processes. kelvobox boots a fresh copy of the sample box, opens
// nothing and shuts down; beside it, as baselines, two bare starts of the same interpreter:
// /usr/bin/python3 -c pass, which runs the machine's site start-up (its .pth files may import
// modules, and move this start by up to half), and /usr/bin/python3 -I -S -c pass, which runs
// none of it. The three run in alternation (A B C A B C ...), so a machine that gets busier or
// quieter during the run weighs on all alike; printed are the medians, the median of the
// per-round ratios to each baseline (aim: at most 1.8 to the first) and the peak memory of each
// (aim: at most 2.5x). All run on the processor the benchmark starts on: on a machine whose
// processors differ in speed (virtual ones sharing cores), a round could otherwise pair a start
// on a fast one with a start on a slow one.
//
// Then the cost of a key: runs that open the home menu and move along it with 500 keys against
// runs with 5, again in alternation; the median over the rounds of each round's difference over
// 495 keys.
//
// Usage: bench_boot [ROUNDS]   (default 30)
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long peakKiB = 0;
};

// Runs the program with its output thrown away; exits the benchmark when it fails.
Run run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (rc != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_boot: %s failed\n", args[0]);
    std::exit(1);
  }
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKiB = usage.ru_maxrss;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<std::string> homeMenuKeys(int keys) {
  std::string text = "KEY_MENU";
  for (int i = 1; i < keys; ++i) text += i % 2 ? " KEY_RIGHT" : " KEY_LEFT";
  return {KELVOBOX_BIN, "--keys", text};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && argv[1][0] >= '1' && argv[1][0] <= '9' ? std::atoi(argv[1]) : 30;
  const std::vector<std::string> bare{"/usr/bin/python3", "-c", "pass"};
  const std::vector<std::string> isolated{"/usr/bin/python3", "-I", "-S", "-c", "pass"};
  const std::vector<std::string> boot{KELVOBOX_BIN, "--run-for", "0"};

  // Every run on this processor (the spawned programs inherit it).
  const int cpu = ::sched_getcpu();
  if (cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) std::printf("all runs on processor %d\n", cpu);
  }
  // One of each first, untimed: the files and libraries in the page cache for all.
  run(bare);
  run(isolated);
  run(boot);
  std::vector<double> bareTimes, isolatedTimes, bootTimes, bareRatios, isolatedRatios;
  long barePeak = 0, isolatedPeak = 0, bootPeak = 0;
  for (int i = 0; i < rounds; ++i) {
    const Run a = run(bare);
    const Run b = run(isolated);
    const Run c = run(boot);
    bareTimes.push_back(a.seconds);
    isolatedTimes.push_back(b.seconds);
    bootTimes.push_back(c.seconds);
    bareRatios.push_back(c.seconds / a.seconds);
    isolatedRatios.push_back(c.seconds / b.seconds);
    barePeak = std::max(barePeak, a.peakKiB);
    isolatedPeak = std::max(isolatedPeak, b.peakKiB);
    bootPeak = std::max(bootPeak, c.peakKiB);
  }
  std::printf("boot and shut-down, %d rounds in alternation\n", rounds);
  std::printf("  python3 -c pass          median %6.1f ms   peak memory %6.1f MB\n", median(bareTimes) * 1000,
              barePeak / 1024.0);
  std::printf("  python3 -I -S -c pass    median %6.1f ms   peak memory %6.1f MB\n", median(isolatedTimes) * 1000,
              isolatedPeak / 1024.0);
  std::printf("  kelvobox --run-for 0     median %6.1f ms   peak memory %6.1f MB\n", median(bootTimes) * 1000,
              bootPeak / 1024.0);
  std::printf("  boot ratio (median of the per-round ratios): %.2fx python3 -c pass, %.2fx python3 -I -S -c pass\n",
              median(bareRatios), median(isolatedRatios));
  std::printf("  memory ratio: %.2fx python3 -c pass\n", static_cast<double>(bootPeak) / static_cast<double>(barePeak));

  const int keyRounds = std::max(1, rounds / 3);
  std::vector<double> few, many, perKey;
  for (int i = 0; i < keyRounds; ++i) {
    few.push_back(run(homeMenuKeys(5)).seconds);
    many.push_back(run(homeMenuKeys(500)).seconds);
    perKey.push_back((many.back() - few.back()) / 495);
  }
  std::printf("a key in the home menu, %d rounds of 5 and 500 keys in alternation\n", keyRounds);
  std::printf("  5 keys median %.1f ms, 500 keys median %.1f ms: %.3f ms per key (median of the rounds)\n",
              median(few) * 1000, median(many) * 1000, median(perKey) * 1000);
  return 0;
}
