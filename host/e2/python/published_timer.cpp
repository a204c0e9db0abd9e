/*
 * Lets C++ and Python share one timer, held twice: as the Python object in object_ and as a direct
 * pointer in timer_ to the C++ timer inside it. Calls take the direct pointer when there is one
 * and otherwise go by Python method name. callbacks_ keeps what onTimeout() was given, so that
 * assign() can connect it to the next eTimer.
 */
#include "e2/python/published_timer.hpp"

#include <utility>

#include "e2/python/timer_object.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::python {

namespace {

// The C++ timer of a Python eTimer, sharing its ownership; null for any other object.
std::shared_ptr<eTimer> timerOf(const Ref& object) {
  py::object o = python::object(object);
  if (!py::isinstance<TimerObject>(o)) return nullptr;
  auto held = o.cast<std::shared_ptr<TimerObject>>();
  // Points at the member but shares ownership of the whole TimerObject, so the timer lives as long
  // as this pointer.
  return {held, &held->timer};
}

}  // namespace

PublishedTimer::PublishedTimer() {
  importModule("enigma");  // binds the class
  auto made = std::make_shared<TimerObject>();
  object_ = ref(py::cast(made));
  timer_ = std::shared_ptr<eTimer>(made, &made->timer);
}

PublishedTimer::~PublishedTimer() = default;
PublishedTimer::PublishedTimer(PublishedTimer&&) noexcept = default;
PublishedTimer& PublishedTimer::operator=(PublishedTimer&&) noexcept = default;

void PublishedTimer::onTimeout(std::function<void()> fn) {
  callbacks_.push_back([fn = std::move(fn)] { callLogged("timer callback", fn); });
  // Without a timer_ the callback is only stored; connectCallbacks() enters it later.
  if (timer_) connections_.push_back(timer_->timeout.connect(callbacks_.back()));
}

void PublishedTimer::connectCallbacks() {
  // Done even when no timer follows, so no connection to the former one is kept.
  connections_.clear();
  if (!timer_) return;
  for (const auto& fn : callbacks_) connections_.push_back(timer_->timeout.connect(fn));
}

void PublishedTimer::start(long ms, bool singleShot) const {
  if (timer_) {
    timer_->start(ms, singleShot);
  } else {
    object(object_).attr("start")(ms, singleShot);
  }
}

void PublishedTimer::startLongTimer(long seconds) const {
  if (timer_) {
    timer_->startLongTimer(seconds);
  } else {
    object(object_).attr("startLongTimer")(seconds);
  }
}

void PublishedTimer::stop() const {
  if (timer_) {
    timer_->stop();
  } else {
    object(object_).attr("stop")();
  }
}

bool PublishedTimer::isActive() const {
  if (timer_) return timer_->isActive();
  return truthy(object(object_).attr("isActive")());
}

void PublishedTimer::changeInterval(long ms) const {
  if (timer_) {
    timer_->changeInterval(ms);
  } else {
    object(object_).attr("changeInterval")(ms);
  }
}

void PublishedTimer::assign(Ref object) {
  // Read before the move below empties the reference.
  timer_ = timerOf(object);
  object_ = std::move(object);
  connectCallbacks();
}

}  // namespace e2::python
