#include "stopsignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "e2/python/interpreter.hpp"
#include "terminal.hpp"

namespace kelvobox {
namespace {

int stopPipe[2] = {-1, -1};
// The first stop signal, and when it was taken (CLOCK_MONOTONIC in nanoseconds, 0 before). A
// signal sent to the process is taken by any thread that does not block it, a plug-in's thread as
// well as the main one, so two handlers may run at the same moment: the first moment is claimed
// at once, by one exchange, and a handler that finds it claimed reads the moment whole.
std::atomic<int> requested{0};
std::atomic<std::int64_t> requestedAt{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free,
              "a signal handler may only use atomics free of locks");

// The grace, and what the handler says when it runs out (made before any handler runs).
unsigned graceSeconds = kStopGraceSeconds;
char graceRanOut[80] = "";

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

long long monotonicNanos() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::atomic<StopClock> stopClock{monotonicNanos};
static_assert(std::atomic<StopClock>::is_always_lock_free, "a signal handler may only use atomics free of locks");

void onStop(int signal) {
  const int saved = errno;
  const std::int64_t read = stopClock.load()();
  const std::int64_t now = read > 0 ? read : 1;  // 0 stands for no stop yet
  std::int64_t first = 0;
  if (!requestedAt.compare_exchange_strong(first, now)) {
    // One stop sent twice at once (`timeout` signals the program and then its process group; a
    // service manager may add SIGHUP to its own signal): nothing more to do. (Taken on another
    // thread as the first, it may even have read the clock before the first did.)
    if (now - first < kSameStopMillis * 1000000) {
      errno = saved;
      return;
    }
    endNow(signal, "a second stop signal:");
  }
  requested.store(signal);
  e2::python::requestInterrupt();
  const char c = 's';
  [[maybe_unused]] auto written = ::write(stopPipe[1], &c, 1);
  ::alarm(graceSeconds);
  errno = saved;
}

void onAlarm(int) {
  if (const int signal = requested.load()) endNow(signal, graceRanOut);
}

// The grace kStopGraceVariable sets, else kStopGraceSeconds.
unsigned graceFromEnvironment() {
  const char* text = std::getenv(kStopGraceVariable);
  if (!text) return kStopGraceSeconds;
  unsigned seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, seconds);
  if (error == std::errc() && at == end && seconds >= 1 && seconds <= kMaxStopGraceSeconds) return seconds;
  std::cerr << "kelvobox: " << kStopGraceVariable << " is no whole number of seconds from 1 to "
            << kMaxStopGraceSeconds << "; the stop grace stays " << kStopGraceSeconds << " s\n";
  return kStopGraceSeconds;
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
  graceSeconds = graceFromEnvironment();
  std::snprintf(graceRanOut, sizeof graceRanOut, "the receiver did not stop within %u s of", graceSeconds);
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

void setStopClock(StopClock clock) { stopClock.store(clock ? clock : monotonicNanos); }

int stopFd() { return stopPipe[0]; }

int stopSignal() { return requested.load(); }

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
