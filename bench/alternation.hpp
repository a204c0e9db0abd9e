#pragma once
// What the benchmarks that set two builds side by side share: processes started and waited for
// (their output, their processor time from wait4), all pinned to the processor the benchmark
// starts on, medians, and the system calls strace counts (`strace -f -c`). No host code: the
// file compiles against any commit's tree.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kelvo::bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pins this process, and so every process it starts, to the processor it runs on now: on a
// machine whose processors differ (virtual ones sharing cores), a round could otherwise pair a
// run on a fast one with a run on a slow one. The processor, or -1 where it cannot pin.
inline int pinToThisProcessor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

// A template for mkstemp in the temporary folder: "kelvo-<kind>-XXXXXX".
inline std::string temporaryName(const char* kind) {
  return (std::filesystem::temp_directory_path() / (std::string("kelvo-") + kind + "-XXXXXX")).string();
}

// A finished process: what it printed, how it ended, what it cost.
struct Finished {
  std::string out, err;
  int status = 0;
  double userSeconds = 0, systemSeconds = 0, wallSeconds = 0;
  long peakKiB = 0;
  bool ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  double cpuSeconds() const { return userSeconds + systemSeconds; }
};

// Runs a program (looked up on the PATH when its name has no slash) with its standard output and
// error captured, or thrown away with `keepOutput` false, and waits for it.
inline Finished runProgram(const std::vector<std::string>& argv, bool keepOutput = true) {
  std::string outName = temporaryName("out"), errName = temporaryName("err");
  const int out = keepOutput ? ::mkstemp(outName.data()) : -1;
  const int err = keepOutput ? ::mkstemp(errName.data()) : -1;
  if (keepOutput && (out < 0 || err < 0)) throw std::runtime_error("cannot make a file for a program's output");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepOutput) {
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Finished f;
  rusage usage{};
  if (rc != 0) {
    f.status = 127 << 8;
    f.err = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
  } else {
    while (::wait4(pid, &f.status, 0, &usage) < 0 && errno == EINTR) {
    }
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    f.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    f.peakKiB = usage.ru_maxrss;
  }
  if (keepOutput) {
    const auto slurp = [](const std::string& name) {
      std::ifstream in(name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ::close(out);
    ::close(err);
    if (rc == 0) {
      f.out = slurp(outName);
      f.err = slurp(errName);
    }
    ::unlink(outName.c_str());
    ::unlink(errName.c_str());
  }
  return f;
}

// The same, and the benchmark ends when the program fails.
inline Finished mustRun(const std::vector<std::string>& argv, bool keepOutput = true) {
  Finished f = runProgram(argv, keepOutput);
  if (!f.ok()) {
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    std::fprintf(stderr, "failed: %s\n%s%s", line.c_str(), f.out.c_str(), f.err.c_str());
    std::exit(1);
  }
  return f;
}

// The calls of each system call in a summary of `strace -c` (its table), and "total".
inline std::map<std::string, long> straceCalls(const std::string& summary) {
  std::map<std::string, long> calls;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    // "% time     seconds  usecs/call     calls    errors syscall": the errors column may be empty.
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5 || f.back() == "syscall" || f[0].starts_with("-")) continue;
    const std::string name = f.back();
    const std::string& count = f[3];
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
    calls[name] += std::atol(count.c_str());
  }
  return calls;
}

// `argv` run under `strace -f -c -o FILE` (strace found on the PATH): the calls of each system
// call, "total" among them; nothing when strace cannot run.
inline std::map<std::string, long> countSystemCalls(const std::vector<std::string>& argv) {
  std::string name = temporaryName("strace");
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  ::close(fd);
  std::vector<std::string> traced{"strace", "-f", "-c", "-o", name};
  traced.insert(traced.end(), argv.begin(), argv.end());
  const Finished f = runProgram(traced, false);
  std::ifstream in(name);
  const std::string summary((std::istreambuf_iterator<char>(in)), {});
  ::unlink(name.c_str());
  if (!f.ok()) return {};
  return straceCalls(summary);
}

}  // namespace kelvo::bench
