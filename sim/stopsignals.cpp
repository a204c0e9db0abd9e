#include "stopsignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "e2/python/interpreter.hpp"
#include "terminal.hpp"

namespace kelvobox {
namespace {

int stopPipe[2] = {-1, -1};
volatile sig_atomic_t requested = 0;  // the first stop signal
// When the first stop signal was taken (CLOCK_MONOTONIC); written before `requested`, read only by
// the handler, which runs with every stop signal blocked.
struct timespec requestedAt {};

// Only async-signal-safe calls from here on to the end of onAlarm.
void say(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text, n);
}

[[noreturn]] void endNow(int signal, const char* why) {
  restoreTerminalNow();
  say("kelvobox: ");
  say(why);
  say(" ");
  say(signalName(signal));
  say("; ending at once\n");
  ::_exit(128 + signal);
}

// Milliseconds from the first stop signal to now.
long millisSinceRequest() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - requestedAt.tv_sec) * 1000 + (now.tv_nsec - requestedAt.tv_nsec) / 1000000;
}

void onStop(int signal) {
  const int saved = errno;
  if (requested) {
    // One stop sent twice at once (`timeout` signals the program and then its process group; a
    // service manager may add SIGHUP to its own signal): nothing more to do.
    if (millisSinceRequest() < kSameStopMillis) {
      errno = saved;
      return;
    }
    endNow(signal, "a second stop signal:");
  }
  ::clock_gettime(CLOCK_MONOTONIC, &requestedAt);
  requested = signal;
  e2::python::requestInterrupt();
  const char c = 's';
  [[maybe_unused]] auto written = ::write(stopPipe[1], &c, 1);
  ::alarm(kStopGraceSeconds);
  errno = saved;
}

void onAlarm(int) {
  if (requested) endNow(requested, "the receiver did not stop within 3 s of");
}

}  // namespace

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void installStopSignals() {
  static_assert(kStopGraceSeconds == 3, "the message of onAlarm names the grace time");
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("kelvobox: cannot watch for stop signals");
    return;
  }
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (s != SIGTERM && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  struct sigaction alarm {};
  alarm.sa_handler = onAlarm;
  alarm.sa_flags = SA_RESTART;
  sigfillset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, nullptr);
}

int stopFd() { return stopPipe[0]; }

int stopSignal() { return requested; }

void endBySignal(int signal) {
  ::alarm(0);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace kelvobox
