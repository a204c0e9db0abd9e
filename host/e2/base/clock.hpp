#pragma once
// All time of the host comes from here: wall time, monotonic time, and local time in the
// process time zone. Tests install a ManualClock and move it forward by hand.
#include <cstdint>
#include <ctime>

namespace e2 {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time in microseconds since the epoch.
  virtual std::int64_t wallMicros() const = 0;
  // Monotonic milliseconds since an arbitrary start; timers run on this.
  virtual std::int64_t monotonicMillis() const = 0;

  // Wall time in seconds, as Python's time.time() gives it.
  double time() const { return static_cast<double>(wallMicros()) / 1e6; }
  std::time_t seconds() const { return static_cast<std::time_t>(wallMicros() / 1000000); }
  // Broken-down local time (process time zone) of now, or of the given instant.
  std::tm localTime() const { return localTime(seconds()); }
  static std::tm localTime(std::time_t t);
};

class RealClock final : public Clock {
 public:
  std::int64_t wallMicros() const override;
  std::int64_t monotonicMillis() const override;
};

// A clock that only moves when told to. Wall and monotonic time move together.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::time_t wallStart = 1767225600 /* 2026-01-01 00:00:00 UTC */)
      : wall_(static_cast<std::int64_t>(wallStart) * 1000000) {}
  std::int64_t wallMicros() const override { return wall_; }
  std::int64_t monotonicMillis() const override { return mono_; }
  void advanceMillis(std::int64_t ms) {
    mono_ += ms;
    wall_ += ms * 1000;
  }
  // Sets the wall time without moving monotonic time (a clock change on the box).
  void setWall(std::time_t t) { wall_ = static_cast<std::int64_t>(t) * 1000000; }

 private:
  std::int64_t wall_;
  std::int64_t mono_ = 0;
};

// The host's clock: a RealClock unless setClock() installed another (not owned).
Clock& clock();
void setClock(Clock* c);

}  // namespace e2
