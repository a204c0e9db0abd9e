// kelvobox's stop signals, taken in a process of their own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "stopsignals.hpp"

namespace {

// The handlers' clock in these tests: it stands where the test puts it, so that signals are taken
// at once, or apart, whatever the machine's load does to the threads that send and take them.
std::atomic<long long> testNow{1'000'000'000};
long long testClock() { return testNow.load(); }

// Runs `body` in a child process with the stop signals installed on the test's clock, and gives
// its exit status: 0 when it asked for one stop (one byte in the pipe, by `first`), 11 and up when
// the stop was asked for more than once, 128 + the signal when the process was ended at once.
template <typename Body>
int stopsIn(int first, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    kelvobox::setStopClock(testClock);
    kelvobox::installStopSignals();
    body();
    char asked[8];
    const ssize_t times = ::read(kelvobox::stopFd(), asked, sizeof asked);
    ::_exit(times == 1 && kelvobox::stopSignal() == first ? 0 : 10 + static_cast<int>(times));
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A process-directed signal is taken by any thread that does not block it, a plug-in's thread as
// well as the main one: two stop signals taken at the same moment by two threads are still one
// stop, asked for once, and the process goes on to shut down. Each round is a child process that
// takes two signals on two threads at once; the rounds are many, so that the two handlers meet.
// The rounds take a few seconds on an idle machine; on one so loaded that their spinning threads
// would take minutes, near the test's time-out, those a minute holds are run.
TEST(StopSignals, TwoTakenAtOnceOnTwoThreadsAreOneStop) {
  constexpr int kRounds = 500;
  constexpr auto kTimeAllowed = std::chrono::seconds(60);
  const auto start = std::chrono::steady_clock::now();
  int round = 0;
  for (; round < kRounds && std::chrono::steady_clock::now() - start < kTimeAllowed; ++round) {
    const int status = stopsIn(SIGTERM, [] {
      std::atomic<int> ready{0};
      auto take = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        ::pthread_kill(::pthread_self(), SIGTERM);
      };
      std::thread one(take), two(take);
      one.join();
      two.join();
    });
    ASSERT_EQ(status, 0) << "round " << round;
  }
  RecordProperty("rounds", round);
  if (round < kRounds) std::printf("%d rounds of %d in the time allowed them\n", round, kRounds);
}

// A second signal is the same stop while it comes within kSameStopMillis of the first (by the
// handlers' clock, which may even be read on another thread before the first one's), and a
// second stop, which ends the process at once by its signal, from then on.
TEST(StopSignals, ASecondSignalIsTheSameStopOnlyWithinTheWindow) {
  constexpr long long kWindow = kelvobox::kSameStopMillis * 1'000'000;
  const struct {
    const char* name;
    long long after;  // nanoseconds after the first
    int second;
    int status;
  } cases[] = {
      {"at the same moment", 0, SIGTERM, 0},
      {"SIGHUP just within the window", kWindow - 1, SIGHUP, 0},
      {"on a clock read before the first", -kWindow, SIGTERM, 0},
      {"at the window's end", kWindow, SIGTERM, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stopsIn(SIGTERM,
                      [&c] {
                        ::raise(SIGTERM);
                        testNow.fetch_add(c.after);
                        ::raise(c.second);
                      }),
              c.status);
  }
}

}  // namespace
