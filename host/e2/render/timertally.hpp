#pragma once
// Components.Converter.timertally.timertally: a pending-timer indicator. It sits on a source
// whose boolean holds while the box records and shows, hides or blinks the elements below it:
//   <widget source="session.RecordState" render="Pixmap" pixmap="icons/timer.png">
//     <convert type="timertally">noBlink</convert></widget>
// Hidden while the box records or no enabled timer waits; shown while an enabled record timer
// waits; blinking (every 500 ms) while an enabled timer is prepared or begins within 50 seconds,
// unless the options (separated by ",") hold "noBlink" exactly.
//
// It polls every 30 s while the box records or with "noBlink", else every 5 s (6 s until the
// first evaluation). The blink timer is the converter's own and stops when it is destroyed.
#include <string>
#include <vector>

#include "e2/python/published_timer.hpp"
#include "e2/render/element.hpp"

namespace e2::render {

// A record timer as the indicator reads it.
struct PendingTimer {
  bool disabled = false;
  bool prepared = false;
  bool waiting = false;
  double begin = 0;  // seconds since the epoch
};

class TimerTally : public Poll {
 public:
  static constexpr int HayTimer = 0;
  enum Indicator { HIDDEN = 0, SHOWN = 1, BLINKING = 2 };
  static constexpr long kBlinkMs = 500;
  static constexpr long kSlowPollMs = 30000;
  static constexpr long kQuickPollMs = 5000;
  static constexpr long kFirstPollMs = 6000;
  // A timer that begins sooner than this (seconds) blinks.
  static constexpr double kSoon = 50;

  explicit TimerTally(const std::string& options);
  bool noBlink() const { return noBlink_; }
  bool blinking() const { return blinking_; }
  bool blinkTimerActive() const { return blinkTimer_.isActive(); }
  // Whether the last evaluation gave BLINKING (what a change acts on).
  bool blink() const { return blink_; }
  void setBlink(bool on) { blink_ = on; }
  // What the source said of the box recording when last read.
  bool recordings() const { return recordings_; }
  // The blink timer, as Python sees it too.
  const python::PublishedTimer& blinkTimer() const { return blinkTimer_; }

  // ---- plain values ------------------------------------------------------------------------
  // Whether a part of the options (split at ",", not trimmed, case counts) is "noBlink".
  static bool noBlinkOption(const std::string& options);
  // The indicator for timers in list order at `now`.
  static Indicator indicator(bool recording, const std::vector<PendingTimer>& timers, double now, bool noBlink);

  // ---- behaviour ---------------------------------------------------------------------------
  // Reads the source and the record timers, sets the poll interval and returns the indicator.
  Indicator currentIndicator();
  // The same, kept as what the next change acts on (blink).
  Indicator evaluate();
  // Every notice, whatever it says, evaluates and shows, hides or blinks the elements below;
  // nothing is passed on.
  void changed(const python::Ref& what) override;
  void connectDownstream(const python::Ref& element) override;
  void destroy() override;
  // A tick of the blink timer: each element below flips while blinking.
  void blinkTick();
  // Blinking starts (the timer started again even while it runs), or stops: the elements
  // below that show are hidden.
  void startBlinking();
  void stopBlinking();

  // Read from the box (public for tests): whether the source says the box records; the record
  // timers in list order, as far as they can be read.
  bool recording() const;
  static std::vector<PendingTimer> pendingTimers();

 private:
  bool noBlink_ = false;
  bool blink_ = false;
  bool blinking_ = false;
  bool recordings_ = false;
  python::PublishedTimer blinkTimer_;
};

}  // namespace e2::render
