// The timer indicator timertally: its evaluation over plain timers, what it reads of the box,
// and how it shows, hides or blinks the elements below it.
#include "e2/render/timertally.hpp"

#include "e2/base/clock.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/renderer.hpp"
#include "e2/render/servicesources.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Works out whether a record timer is pending and shows, hides or blinks the connected elements to
// match. A notice or a newly connected element leads to evaluate, which reads the source and the
// timers, sets the poll pace and keeps the verdict in blink_. blinking_ is separate: it tells
// whether ticks of the blink timer may flip elements. Elements are either Renderer objects or
// plain Python ones, a difference the small helpers at the top absorb.
bool visibleOf(const py::handle& element) {
  if (py::isinstance<Renderer>(element)) return element.cast<Renderer&>().visible();
  return python::truthy(element.attr("visible"));
}

void setElementVisible(const py::handle& element, bool on) {
  if (py::isinstance<Renderer>(element)) {
    element.cast<Renderer&>().setVisible(on);
    return;
  }
  element.attr("visible") = on;
}

void hide(const py::handle& element) {
  if (py::isinstance<Renderer>(element)) {
    element.cast<Renderer&>().hide();
    return;
  }
  element.attr("hide")();
}

}  // namespace

TimerTally::TimerTally(const std::string& options) : Poll(options), noBlink_(noBlinkOption(options)) {
  setPollInterval(noBlink_ ? kSlowPollMs : kFirstPollMs);
  setPollEnabled(true);
  // The callback holds a bare pointer to this converter, so the timer must not tick after it is
  // gone; destroy stops it.
  blinkTimer_.onTimeout([this] { blinkTick(); });
}

bool TimerTally::noBlinkOption(const std::string& options) {
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = options.find(',', from);
    // Compares one part at a time. In "a,noBlink" the second part starts at 2 and matches, while
    // in "a, noBlink" its leading blank prevents that. A trailing comma leaves an empty last part,
    // which compare accepts.
    if (options.compare(from, comma == std::string::npos ? std::string::npos : comma - from, "noBlink") == 0) return true;
    if (comma == std::string::npos) return false;
    from = comma + 1;
  }
}

TimerTally::Indicator TimerTally::indicator(bool recording, const std::vector<PendingTimer>& timers, double now,
                                            bool noBlink) {
  if (recording) return HIDDEN;
  Indicator out = HIDDEN;
  for (const auto& t : timers) {
    if (t.disabled) continue;
    const double ahead = t.begin - now;
    // Blinking outranks SHOWN, so it returns at once whatever came earlier in the list. With kSoon
    // at 50, a begin 49 seconds ahead blinks; one exactly 50 ahead, or already past, does so only
    // if prepared.
    if (!noBlink && (t.prepared || (ahead >= 0 && ahead < kSoon))) return BLINKING;
    if (t.waiting) {
      out = SHOWN;
      // Without blinking nothing can outrank SHOWN, so the rest need not be looked at.
      if (noBlink) break;
    }
  }
  return out;
}

bool TimerTally::recording() const {
  bool out = false;
  if (!source()) return out;
  guarded("timertally boolean", [&] {
    // out is set only once a reading has succeeded, so a failed one counts as not recording.
    py::object src = python::object(source());
    if (py::isinstance<RecordState>(src)) {
      out = src.cast<RecordState&>().recordsRunning() > 0;
      return;
    }
    out = python::truthy(read::attr(src, "boolean"));
  });
  return out;
}

std::vector<PendingTimer> TimerTally::pendingTimers() {
  std::vector<PendingTimer> out;
  // A list that cannot be read further ends where it failed; what was read stands.
  guarded("timertally record timers", [&] {
    py::object timers = python::importModule("NavigationInstance").attr("instance").attr("RecordTimer");
    // The box's own timer list is read directly; any other object goes through its Python
    // attributes below.
    if (const auto* box = python::boxTimers(python::ref(timers))) {
      for (const auto& e : box->timerList()) {
        out.push_back({e->disabled, e->state == TimerEntry::StatePrepared, e->state == TimerEntry::StateWaiting,
                       static_cast<double>(e->begin)});
      }
      return;
    }
    for (py::handle h : timers.attr("timer_list")) {
      py::object state = h.attr("state");
      PendingTimer t;
      // States are compared with the constants of the entry itself, so no numbers are assumed
      // here.
      t.prepared = state.equal(h.attr("StatePrepared"));
      t.waiting = state.equal(h.attr("StateWaiting"));
      t.disabled = python::truthy(h.attr("disabled"));
      t.begin = h.attr("begin").cast<double>();
      // Added after all four readings, so a timer that fails halfway leaves no partly filled
      // entry.
      out.push_back(t);
    }
  });
  return out;
}

TimerTally::Indicator TimerTally::currentIndicator() {
  recordings_ = recording();
  Indicator out = HIDDEN;
  long interval = kSlowPollMs;
  // While the box records the answer is HIDDEN anyway, so the timers are not read.
  if (!recordings_) {
    out = indicator(false, pendingTimers(), clock().time(), noBlink_);
    interval = noBlink_ ? kSlowPollMs : kQuickPollMs;
  }
  if (pollInterval() != interval) setPollInterval(interval);
  return out;
}

TimerTally::Indicator TimerTally::evaluate() {
  const Indicator out = currentIndicator();
  blink_ = out == BLINKING;
  return out;
}

void TimerTally::changed(const python::Ref&) {
  const Indicator vis = evaluate();
  if (blink_) {
    startBlinking();
    return;
  }
  // This hides the visible elements, so it has to come before the loop that shows them; the other
  // way round SHOWN would end hidden.
  stopBlinking();
  for (py::handle element : python::object(downstream())) setElementVisible(element, vis == SHOWN);
}

void TimerTally::connectDownstream(const python::Ref& element) {
  Poll::connectDownstream(element);
  const Indicator vis = evaluate();
  // Blinking already running goes on; the next change stops it.
  if (blink_) {
    startBlinking();
    return;
  }
  // Only the new element is set; those already connected keep their state.
  setElementVisible(python::object(element), vis == SHOWN);
}

void TimerTally::destroy() {
  // Cleared before the base is torn down, so that a tick still arriving does nothing.
  blinking_ = false;
  blinkTimer_.stop();
  Poll::destroy();
}

void TimerTally::blinkTick() {
  if (!blinking_) return;
  // Each element flips from its own state, so elements that start out different keep alternating.
  for (py::handle element : python::object(downstream())) setElementVisible(element, !visibleOf(element));
}

void TimerTally::startBlinking() {
  blinking_ = true;
  blinkTimer_.start(kBlinkMs);
}

void TimerTally::stopBlinking() {
  blinking_ = false;
  for (py::handle element : python::object(downstream())) {
    if (visibleOf(element)) hide(element);
  }
  blinkTimer_.stop();
}

}  // namespace e2::render
