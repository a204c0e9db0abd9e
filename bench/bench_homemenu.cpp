// The home menu in a whole receiver run: kelvobox boots the sample box, opens the home menu with
// MENU and moves along the strip 20 times, then shuts down. Beside it, as the baseline, a bare
// start of the same Python interpreter (/usr/bin/python3 -c pass). Both are whole processes,
// timed on the wall clock; judge by the ratio printed at the end (aim: under 3). A boot with no
// key is timed too, to show what the menu itself adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with the arguments, its output thrown away; true when it exits with 0.
bool runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Box {
  std::filesystem::path root;
  Box() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    root = tmpl;
    std::filesystem::copy(KELVO_BOX_DIR, root, std::filesystem::copy_options::recursive);
  }
  ~Box() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Box& box() {
  static Box b;
  return b;
}

double baselineSeconds = 0;
double bootSeconds = 0;
double homeMenuSeconds = 0;

// Wall-clock seconds per run of the program, over the benchmark's iterations.
void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, double& perRun) {
  double total = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!runProgram(argv)) {
      state.SkipWithError("the program failed");
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  if (runs > 0) perRun = total / static_cast<double>(runs);
}

void Baseline_PythonStart(benchmark::State& state) {
  timeRuns(state, {"/usr/bin/python3", "-c", "pass"}, baselineSeconds);
}

// The same receiver booted and shut down with no key: what the home menu adds is the difference.
void Boot_Only(benchmark::State& state) {
  timeRuns(state, {KELVOBOX_BIN, "--root", box().root.string(), "--run-for", "0"}, bootSeconds);
}

void HomeMenu_BootOpenAndMove20(benchmark::State& state) {
  std::string keys = "KEY_MENU";
  for (int i = 0; i < 20; ++i) keys += " KEY_RIGHT";
  timeRuns(state, {KELVOBOX_BIN, "--root", box().root.string(), "--keys", keys}, homeMenuSeconds);
}

BENCHMARK(Baseline_PythonStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Boot_Only)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(HomeMenu_BootOpenAndMove20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (baselineSeconds > 0 && homeMenuSeconds > 0) {
    std::printf("home menu run / bare interpreter start: %.2fx (%.1f ms / %.1f ms)\n", homeMenuSeconds / baselineSeconds,
                homeMenuSeconds * 1000, baselineSeconds * 1000);
  }
  if (bootSeconds > 0 && homeMenuSeconds > 0) {
    std::printf("of which the boot alone: %.1f ms; opening the menu and 20 moves: %.1f ms\n", bootSeconds * 1000,
                (homeMenuSeconds - bootSeconds) * 1000);
  }
  return 0;
}
