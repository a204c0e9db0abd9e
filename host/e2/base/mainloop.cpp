#include "e2/base/mainloop.hpp"

#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "e2/base/log.hpp"

namespace e2 {

MainLoop& MainLoop::instance() {
  static MainLoop loop;
  return loop;
}

void MainLoop::registerTimer(eTimer& t) {
  t.id_ = nextId_++;
  timers_[t.id_] = &t;
}

void MainLoop::unregisterTimer(eTimer& t) {
  disarm(t);
  timers_.erase(t.id_);
}

void MainLoop::arm(eTimer& t, std::int64_t due) {
  disarm(t);
  t.dueInPass_ = false;
  t.key_ = {due, nextSeq_++};
  t.armed_ = true;
  queue_.emplace(t.key_, t.id_);
}

void MainLoop::disarm(eTimer& t) {
  t.dueInPass_ = false;
  if (!t.armed_) return;
  queue_.erase(t.key_);
  t.armed_ = false;
}

bool MainLoop::nextDue(std::int64_t& due) const {
  if (queue_.empty()) return false;
  due = queue_.begin()->first.first;
  return true;
}

int MainLoop::runOnce() {
  const std::int64_t now = clock().monotonicMillis();
  // Take every due timer out of the queue first: each fires at most once in this pass, and a
  // callback may freely start, stop or delete any timer, its own included. A due timer keeps
  // its mark until it fires; stopping or starting it again clears the mark, so it does not
  // fire in this pass (a restarted one fires when its new time comes).
  std::vector<std::uint64_t> due;  // timer ids
  while (!queue_.empty() && queue_.begin()->first.first <= now) {
    auto it = queue_.begin();
    due.push_back(it->second);
    auto t = timers_.find(it->second);
    queue_.erase(it);
    if (t != timers_.end()) {
      t->second->armed_ = false;
      t->second->dueInPass_ = true;
    }
  }
  int fired = 0;
  for (auto id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // deleted by an earlier callback of this pass
    eTimer& t = *it->second;
    if (!t.dueInPass_) continue;  // stopped or started again by an earlier callback
    t.dueInPass_ = false;
    if (!t.singleShot_) {
      // Re-armed before the callback, so the callback may stop it.
      std::int64_t next = t.key_.first + std::max<long>(t.interval_, 1);
      if (next <= now) next = now + std::max<long>(t.interval_, 1);
      arm(t, next);
    }
    ++fired;
    t.timeout("timer callback");
  }
  return fired;
}

void MainLoop::advance(std::int64_t ms) {
  auto* manual = dynamic_cast<ManualClock*>(&clock());
  if (!manual) throw std::logic_error("MainLoop::advance needs a manual clock");
  const std::int64_t target = manual->monotonicMillis() + std::max<std::int64_t>(ms, 0);
  std::int64_t due = 0;
  while (!quit_ && nextDue(due) && due <= target) {
    if (due > manual->monotonicMillis()) manual->advanceMillis(due - manual->monotonicMillis());
    runOnce();
  }
  if (target > manual->monotonicMillis()) manual->advanceMillis(target - manual->monotonicMillis());
}

void MainLoop::waitForEvents(std::int64_t timeoutMs) {
  timeoutMs = std::max<std::int64_t>(timeoutMs, 0);
  if (inputs_.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  std::vector<pollfd> fds;
  for (auto& [fd, fn] : inputs_) fds.push_back({fd, POLLIN, 0});
  int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(timeoutMs, 1 << 30)));
  if (n <= 0) return;
  for (const auto& p : fds) {
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const auto& w) { return w.first == p.fd; });
    if (it == inputs_.end()) continue;
    auto fn = it->second;
    try {
      fn();
    } catch (const std::exception& ex) {
      log::error("input handler failed: {}", log::quote(ex.what(), log::kQuoteMessageMax));
    }
  }
}

void MainLoop::runFor(std::int64_t ms) {
  if (dynamic_cast<ManualClock*>(&clock())) {
    advance(ms);
    return;
  }
  const std::int64_t deadline = clock().monotonicMillis() + ms;
  while (!quit_) {
    runOnce();
    const std::int64_t now = clock().monotonicMillis();
    if (quit_ || now >= deadline) break;
    std::int64_t due = deadline;
    if (nextDue(due)) due = std::min(due, deadline);
    waitForEvents(due - now);
  }
}

int MainLoop::run() {
  while (!quit_) {
    runOnce();
    if (quit_) break;
    std::int64_t due = 0;
    const std::int64_t now = clock().monotonicMillis();
    waitForEvents(nextDue(due) ? due - now : 1000);
  }
  return exitCode_;
}

void MainLoop::quit(int code) {
  quit_ = true;
  exitCode_ = code;
}

void MainLoop::watchInput(int fd, std::function<void()> onReadable) {
  unwatchInput(fd);
  inputs_.emplace_back(fd, std::move(onReadable));
}

void MainLoop::unwatchInput(int fd) {
  std::erase_if(inputs_, [fd](const auto& w) { return w.first == fd; });
}

void MainLoop::reset() {
  for (auto& [id, t] : timers_) {
    t->armed_ = false;
    t->dueInPass_ = false;
  }
  queue_.clear();
  inputs_.clear();
  quit_ = false;
  exitCode_ = 0;
}

eTimer::eTimer() { MainLoop::instance().registerTimer(*this); }

eTimer::~eTimer() {
  // Callbacks of a pass in progress that have not run yet are dropped with the timer.
  timeout.get().clear();
  MainLoop::instance().unregisterTimer(*this);
}

void eTimer::start(long ms, bool singleShot) {
  singleShot_ = singleShot;
  interval_ = std::max<long>(ms, 0);
  MainLoop::instance().arm(*this, clock().monotonicMillis() + interval_);
}

void eTimer::stop() { MainLoop::instance().disarm(*this); }

void eTimer::changeInterval(long ms) {
  interval_ = std::max<long>(ms, 0);
  if (armed_) MainLoop::instance().arm(*this, clock().monotonicMillis() + interval_);
}

namespace {
std::vector<std::shared_ptr<DelayedCall>>& pendingCalls() {
  static std::vector<std::shared_ptr<DelayedCall>> calls;
  return calls;
}
}  // namespace

void DelayedCall::cancel() {
  timer_.stop();
  std::erase_if(pendingCalls(), [this](const auto& c) { return c.get() == this; });
}

std::shared_ptr<DelayedCall> delayedCall(long ms, std::function<void()> fn) {
  auto call = std::shared_ptr<DelayedCall>(new DelayedCall());
  call->fn_ = std::move(fn);
  DelayedCall* raw = call.get();
  call->timer_.callback().append([raw] {
    auto& calls = pendingCalls();
    auto it = std::find_if(calls.begin(), calls.end(), [raw](const auto& c) { return c.get() == raw; });
    if (it == calls.end()) return;
    auto keep = *it;  // alive through its own call, released afterwards
    calls.erase(it);
    auto fn = std::move(keep->fn_);
    fn();
  });
  call->timer_.start(ms, true);
  pendingCalls().push_back(call);
  return call;
}

void dropDelayedCalls() {
  auto calls = std::move(pendingCalls());
  pendingCalls().clear();
  for (auto& c : calls) c->timer_.stop();
}

}  // namespace e2
