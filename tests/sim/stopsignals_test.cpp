// kelvobox's stop signals, taken in a process of their own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "stopsignals.hpp"

namespace {

// A process-directed signal is taken by any thread that does not block it, a plug-in's thread as
// well as the main one: two stop signals taken at the same moment by two threads are still one
// stop, asked for once, and the process goes on to shut down. Each round is a child process that
// takes two signals on two threads at once.
TEST(StopSignals, TwoTakenAtOnceOnTwoThreadsAreOneStop) {
  for (int round = 0; round < 500; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kelvobox::installStopSignals();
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
      char asked[8];
      const ssize_t times = ::read(kelvobox::stopFd(), asked, sizeof asked);
      ::_exit(times == 1 && kelvobox::stopSignal() == SIGTERM ? 0 : 10 + static_cast<int>(times));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 0: one stop; 11 and up: the stop asked for more than once; 143: ended at once.
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
  }
}

}  // namespace
