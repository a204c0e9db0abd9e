/*
 * Reads the system's clocks and holds the pointer to the clock the host asks. setClock() swaps
 * that pointer, and null brings the real clock back; an installed clock must outlive its use here.
 */
#include "e2/base/clock.hpp"

#include <chrono>

namespace e2 {

std::tm Clock::localTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::int64_t RealClock::wallMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t RealClock::monotonicMillis() const {
  using namespace std::chrono;
  // steady_clock is unaffected when the wall time is set.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
RealClock& realClock() {
  static RealClock real;
  return real;
}
Clock*& clockSlot() {
  static Clock* current = &realClock();
  return current;
}
}  // namespace

Clock& clock() { return *clockSlot(); }

void setClock(Clock* c) { clockSlot() = c ? c : &realClock(); }

}  // namespace e2
