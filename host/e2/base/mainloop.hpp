#pragma once
// The host's single main loop and its timers, with Enigma2's eTimer semantics.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "e2/base/clock.hpp"
#include "e2/base/signal.hpp"

namespace e2 {

class eTimer;

class MainLoop {
 public:
  static MainLoop& instance();

  // Runs passes until quit() is called, on the real passage of the installed clock's time.
  int run();
  // Runs for the given time of the installed clock (real: waits; manual: advances it).
  void runFor(std::int64_t ms);
  // Moves a ManualClock forward by ms, firing every timer that falls due on the way, in time
  // order, with the clock standing at each timer's due time while it fires.
  void advance(std::int64_t ms);
  // One pass: fires each timer that is due now, at most once. A due timer that an earlier
  // callback of the pass stops or starts again does not fire in it. Returns how many fired.
  int runOnce();
  void quit(int code = 0);
  bool quitting() const { return quit_; }
  int exitCode() const { return exitCode_; }

  // Watches a file descriptor for input during run()/runFor() with a real clock.
  void watchInput(int fd, std::function<void()> onReadable);
  void unwatchInput(int fd);
  // Waits at most timeoutMs for input on the watched descriptors and calls the handlers of
  // those that became readable; fires no timer. With a manual clock runFor() never looks at
  // the descriptors, so a test drives them with this.
  void pollInputs(std::int64_t timeoutMs) { waitForEvents(timeoutMs); }

  // Monotonic time of the next armed timer, if any.
  bool nextDue(std::int64_t& due) const;
  std::size_t armedTimers() const { return queue_.size(); }

  // Forgets every armed timer and watch, clears the quit flag (a fresh start for tests).
  void reset();

 private:
  friend class eTimer;
  using Key = std::pair<std::int64_t, std::uint64_t>;  // due time, arming order
  void arm(eTimer& t, std::int64_t due);
  void disarm(eTimer& t);
  void registerTimer(eTimer& t);
  void unregisterTimer(eTimer& t);
  void waitForEvents(std::int64_t timeoutMs);

  std::map<Key, std::uint64_t> queue_;  // -> timer id
  std::unordered_map<std::uint64_t, eTimer*> timers_;
  std::uint64_t nextId_ = 1;
  std::uint64_t nextSeq_ = 1;
  std::vector<std::pair<int, std::function<void()>>> inputs_;
  bool quit_ = false;
  int exitCode_ = 0;
};

class eTimer {
 public:
  eTimer();
  ~eTimer();
  eTimer(const eTimer&) = delete;
  eTimer& operator=(const eTimer&) = delete;

  // Fires after ms milliseconds, once or every ms. Starting an armed timer re-arms it.
  void start(long ms, bool singleShot = false);
  void startLongTimer(long seconds) { start(seconds * 1000, true); }
  void stop();
  bool isActive() const { return armed_; }
  void changeInterval(long ms);

  // The callback list (Python's `timer.callback`) and the signal over the same list.
  Signal timeout;
  CallbackList& callback() { return timeout.get(); }

 private:
  friend class MainLoop;
  std::uint64_t id_ = 0;
  MainLoop::Key key_{};
  bool armed_ = false;
  bool dueInPass_ = false;  // taken out of the queue by the running pass, not fired yet
  bool singleShot_ = true;
  long interval_ = 0;
};

// Calls fn once after ms milliseconds unless cancelled first. The host keeps the call alive
// until then; the handle only serves to cancel it.
class DelayedCall {
 public:
  void cancel();
  bool pending() const { return timer_.isActive(); }

 private:
  friend std::shared_ptr<DelayedCall> delayedCall(long ms, std::function<void()> fn);
  friend void dropDelayedCalls();
  eTimer timer_;
  std::function<void()> fn_;
};
std::shared_ptr<DelayedCall> delayedCall(long ms, std::function<void()> fn);
// Cancels and forgets every pending delayed call (at shut-down, and between tests).
void dropDelayedCalls();

}  // namespace e2
