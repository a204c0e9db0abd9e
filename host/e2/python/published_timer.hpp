#pragma once
// A main-loop timer that C++ makes and drives and Python sees as an enigma.eTimer: one object,
// so Python code holding it (a screen's published TimerClose, a module's global) may start,
// stop and test it and connect to it, while C++ drives it by plain member calls. The callbacks
// given here are entries of the timer's own callback list, with no Python callable between,
// and they leave the list when this handle goes (the timer itself lives on while Python holds
// it). Needs the running interpreter: the handle holds the Python object.
#include <functional>
#include <memory>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/base/signal.hpp"
#include "e2/python/ref.hpp"

namespace e2::python {

class PublishedTimer {
 public:
  // A fresh timer (imports `enigma`, where Python's eTimer is bound).
  PublishedTimer();
  ~PublishedTimer();
  PublishedTimer(PublishedTimer&&) noexcept;
  PublishedTimer& operator=(PublishedTimer&&) noexcept;
  PublishedTimer(const PublishedTimer&) = delete;
  PublishedTimer& operator=(const PublishedTimer&) = delete;

  // Runs fn each time the timer fires, for as long as this handle holds the timer; a failure
  // is logged (with its traceback when it is Python's) and the other callbacks still run.
  void onTimeout(std::function<void()> fn);

  // eTimer's calls, on the timer Python sees. The handle does not change, the timer does.
  void start(long ms, bool singleShot = false) const;
  void startLongTimer(long seconds) const;
  void stop() const;
  bool isActive() const;
  void changeInterval(long ms) const;

  // The object Python sees (what a screen's property or a module's global hands out).
  const Ref& pythonObject() const { return object_; }
  // The C++ timer behind it; null while Python code has put an object of its own in the
  // timer's place (see assign).
  eTimer* timer() const { return timer_.get(); }

  // Python code puts another object in the timer's place. Another eTimer becomes the timer:
  // the callbacks of this handle move to its list. Any other object is another party's
  // stand-in: the calls above reach it by its method names (a failure raised to the caller),
  // and the callbacks wait until an eTimer takes its place again.
  void assign(Ref object);

 private:
  void connectCallbacks();

  Ref object_;
  std::shared_ptr<eTimer> timer_;                // shares the Python object's C++ part
  std::vector<std::function<void()>> callbacks_;  // as given, to enter them in another timer
  std::vector<Connection> connections_;           // their entries in timer_'s list
};

}  // namespace e2::python
