#pragma once
// Starting other programs: always with an argument vector, never through a shell.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2 {

// A wait status as a program's exit status: its exit code, or 128 + the signal that ended it; -1
// for any other status.
int exitStatusOf(int raw);

struct SpawnOptions {
  // Standard output and standard error go to this file (created or truncated, or appended
  // to); without it they go to /dev/null.
  std::optional<std::filesystem::path> output;
  bool append = false;
};

// Starts argv[0] (searched on PATH when it has no slash) with the given arguments. Returns the
// process id; throws std::system_error when it cannot be started.
pid_t spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// A program started with pipes to its standard input, output and error. The descriptors are
// ours (close-on-exec, non-blocking); the child runs in a process group of its own, so that a
// signal to -pid reaches what it started too.
struct PipedProcess {
  pid_t pid = -1;
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// Starts argv[0] (searched on PATH when it has no slash) with pipes as above; throws
// std::system_error when it cannot be started (the pipes are closed again then).
PipedProcess spawnPiped(const std::vector<std::string>& argv);

// Non-blocking: true once the process has ended, with its exit status (128 + signal when a
// signal ended it).
bool processFinished(pid_t pid, int& status);

// Starts the program and waits for it; returns its exit status as above.
int runProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

}  // namespace e2
