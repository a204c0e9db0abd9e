/*
 * Starts programs through posix_spawnp and turns their wait statuses into plain numbers.
 * runProcess is spawnProcess followed by a blocking waitpid; spawnPiped instead hands back a pid
 * and three pipe ends, and the caller polls processFinished until the child has been reaped.
 * Nothing is shared between calls: whoever receives a pid must wait for it, and whoever receives
 * descriptors must close them.
 */
#include "e2/base/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace e2 {

// `raw` is what waitpid stored, not an exit code: exit(3) gives 3, death by signal 9 gives 128 + 9
// = 137.
int exitStatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

pid_t spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) throw std::invalid_argument("spawnProcess: empty argument vector");
  // The array borrows the strings of `argv`, which must stay unchanged until the spawn returns;
  // the null entry marks its end.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = options.output ? options.output->string() : std::string("/dev/null");
  // A named output that is a symbolic link is not opened.
  const int flags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC) |
                    (options.output ? O_NOFOLLOW : 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0644);
  // Descriptor 1 is opened first and then duplicated, so both streams share one file offset and do
  // not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
  return pid;
}

PipedProcess spawnPiped(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("spawnPiped: empty argument vector");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // pipes[i][0] is the read end, pipes[i][1] the write end; the child's end of each is moved
  // to 0, 1 or 2 by dup2, which leaves it without close-on-exec.
  std::array<std::array<int, 2>, 3> pipes{{{-1, -1}, {-1, -1}, {-1, -1}}};
  // Each closed entry becomes -1, so a descriptor closed earlier is skipped here.
  auto closeAll = [&] {
    for (auto& p : pipes)
      for (int& fd : p)
        if (fd >= 0) ::close(std::exchange(fd, -1));
  };
  for (auto& p : pipes) {
    // Close-on-exec keeps the child from inheriting our ends; holding the write end of its own
    // input, it would never see end of file.
    if (::pipe2(p.data(), O_CLOEXEC) != 0) {
      // Saved first, since close may change errno.
      const int err = errno;
      closeAll();
      throw std::system_error(err, std::generic_category(), "cannot make a pipe for " + argv[0]);
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered as the child's own pid.
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are the child's alone now.
  ::close(std::exchange(pipes[0][0], -1));
  ::close(std::exchange(pipes[1][1], -1));
  ::close(std::exchange(pipes[2][1], -1));
  if (rc != 0) {
    closeAll();
    throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
  }
  PipedProcess p;
  p.pid = pid;
  p.stdinFd = pipes[0][1];
  p.stdoutFd = pipes[1][0];
  p.stderrFd = pipes[2][0];
  // The flag belongs to our end of each pipe; the child's ends stay blocking.
  for (int fd : {p.stdinFd, p.stdoutFd, p.stderrFd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return p;
}

// A true result has reaped the child, so keep the first status: asking again makes waitpid fail,
// which reads as finished with -1. `status` is untouched while the child runs.
bool processFinished(pid_t pid, int& status) {
  int raw = 0;
  pid_t r = ::waitpid(pid, &raw, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    status = -1;
    return true;
  }
  status = exitStatusOf(raw);
  return true;
}

int runProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  pid_t pid = spawnProcess(argv, options);
  int raw = 0;
  // A signal handled here can interrupt the wait, which is then taken up again.
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exitStatusOf(raw);
}

}  // namespace e2
