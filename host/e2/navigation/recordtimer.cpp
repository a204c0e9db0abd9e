#include "e2/navigation/recordtimer.hpp"

namespace e2 {

RecordTimer& RecordTimer::instance() {
  static RecordTimer timer;
  return timer;
}

std::vector<const RecordTimerEntry*> RecordTimer::recordings() const { return {}; }

std::time_t RecordTimer::nextRecordingTime() const { return -1; }

}  // namespace e2
