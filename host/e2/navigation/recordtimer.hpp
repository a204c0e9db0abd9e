#pragma once
// The record timers of /etc/enigma2/timers.xml: recordings and zaps at set times.
#include <ctime>
#include <vector>

namespace e2 {

class RecordTimerEntry;

class RecordTimer {
 public:
  static RecordTimer& instance();

  // The entries recording now.
  std::vector<const RecordTimerEntry*> recordings() const;
  // The begin of the next recording, or -1 when none is waiting.
  std::time_t nextRecordingTime() const;
};

}  // namespace e2
