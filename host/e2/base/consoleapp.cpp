#include "e2/base/consoleapp.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/process.hpp"
#include "e2/text/str.hpp"

namespace e2 {
namespace {

// Waits for a process that has ended or is about to (killed, or its end reported).
int reap(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exitStatusOf(raw);
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  return -1;
}

}  // namespace

std::vector<std::string> ConsoleApp::splitCommandLine(std::string_view line) { return text::split(line); }

ConsoleApp::~ConsoleApp() {
  *alive_ = false;
  kill();
  closeAll();
}

int ConsoleApp::execute(const std::vector<std::string>& argv) {
  if (running()) {
    log::warning("console app: {} not started, the container still runs {}",
                 log::quote(argv.empty() ? std::string() : argv[0]), pid_);
    return -1;
  }
  if (argv.empty() || argv[0].empty()) {
    log::warning("console app: no program to start");
    return -1;
  }
  PipedProcess p;
  try {
    p = spawnPiped(argv);
  } catch (const std::system_error& ex) {
    log::warning("console app: cannot start {}: {}", log::quote(argv[0]), ex.code().message());
    return -1;
  }
  pid_ = p.pid;
  stdinFd_ = p.stdinFd;
  stdoutFd_ = p.stdoutFd;
  stderrFd_ = p.stderrFd;
  pendingInput_.clear();
  eofRequested_ = false;
  auto& loop = MainLoop::instance();
  loop.watchInput(stdoutFd_, [this] { onOutput(stdoutFd_, onStdout); });
  loop.watchInput(stderrFd_, [this] { onOutput(stderrFd_, onStderr); });
  pidFd_ = openPidFd(pid_);
  if (pidFd_ >= 0) {
    loop.watchInput(pidFd_, [this] { onExit(); });
  } else {
    log::once(log::Level::Warning, "consoleapp-pidfd",
              "console app: no process descriptors here; a program's end is seen when its output closes");
  }
  return 0;
}

void ConsoleApp::closeFd(int& fd) {
  if (fd < 0) return;
  MainLoop::instance().unwatchInput(fd);
  ::close(std::exchange(fd, -1));
}

void ConsoleApp::closeAll() {
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
  closeFd(stdinFd_);
  closeFd(pidFd_);
  pendingInput_.clear();
}

bool ConsoleApp::drain(int& fd, const DataFn& fn) {
  auto alive = alive_;
  char buffer[4096];
  while (fd >= 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (fn) {
        DataFn call = fn;  // the callback may replace the member or destroy the container
        call(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (!*alive) return false;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closeFd(fd);  // the end of the output, or a pipe that cannot be read
  }
  return true;
}

void ConsoleApp::onOutput(int& fd, const DataFn& fn) {
  if (!drain(fd, fn)) return;
  flushInput();
  // Without a process descriptor the end of both outputs stands for the program's end.
  if (pidFd_ < 0 && running() && stdoutFd_ < 0 && stderrFd_ < 0) onExit();
}

void ConsoleApp::onExit() {
  if (!running()) return;
  const int status = reap(pid_);
  pid_ = -1;
  closeFd(pidFd_);
  // What the program wrote before it ended is still in the pipes: hand it on first.
  if (!drain(stdoutFd_, onStdout)) return;
  if (!drain(stderrFd_, onStderr)) return;
  closeAll();
  if (onClosed) {
    ClosedFn call = onClosed;
    call(status);
  }
}

void ConsoleApp::kill() {
  if (!running()) return;
  ::kill(-pid_, SIGKILL);
  reap(pid_);
  pid_ = -1;
  closeAll();
}

void ConsoleApp::sendCtrlC() {
  if (running()) ::kill(-pid_, SIGINT);
}

void ConsoleApp::write(std::string_view data) {
  if (stdinFd_ < 0 || eofRequested_) return;
  pendingInput_.append(data);
  flushInput();
}

void ConsoleApp::sendEOF() {
  eofRequested_ = true;
  flushInput();
}

void ConsoleApp::flushInput() {
  if (stdinFd_ < 0) return;
  if (!pendingInput_.empty()) {
    // A program that closed its input makes the write fail with EPIPE; the SIGPIPE that comes
    // with it is held back and taken, so it never ends the receiver.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    std::size_t done = 0;
    bool broken = false;
    while (done < pendingInput_.size()) {
      const ssize_t n = ::write(stdinFd_, pendingInput_.data() + done, pendingInput_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      broken = true;
      break;
    }
    if (broken) {
      const timespec zero{0, 0};
      while (::sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (broken) {
      log::info("console app: the program's input is closed; {} bytes not written", pendingInput_.size() - done);
      pendingInput_.clear();
      closeFd(stdinFd_);
      return;
    }
    pendingInput_.erase(0, done);
  }
  if (pendingInput_.empty() && eofRequested_) closeFd(stdinFd_);
}

}  // namespace e2
