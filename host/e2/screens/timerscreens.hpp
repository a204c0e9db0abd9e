#pragma once
// The record timers' screens: TimerEntry shows a timer before it is added (OK answers
// (True, timer), BACK (False,)), each of its settings as a label and all of them as the rows of
// the configuration list `config`, which receivers' skins draw (the rows show; none is edited
// here); TimerSanityConflict shows the timers a new one conflicts with,
// the new one first (OK and BACK answer (False, new timer): it is not added).
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/screens/listchoice.hpp"

namespace e2 {

// One timer as the screens show it: "Mon 05.01.2026 20:15 - 21:45".
std::string timerTimeText(const RecordTimerEntry& entry);
// "Record", "Zap" or "Zap and record"; the after-event action as the screens show it.
std::string timerTypeText(const RecordTimerEntry& entry);
std::string afterEventLabel(AfterEvent a);

class TimerEntryScreen : public Screen {
 public:
  // `object` is the entry's Python object (what the screen answers with).
  TimerEntryScreen(Session& session, python::Ref object, RecordTimerEntryPtr entry);

  const RecordTimerEntry& entry() const { return *entry_; }
  const python::Ref& timerObject() const { return object_; }
  void save();
  void cancel();

 private:
  python::Ref object_;
  RecordTimerEntryPtr entry_;
};

class TimerSanityConflict : public Screen {
 public:
  // `timers`: the Python list of the conflicting entries, the new one first.
  TimerSanityConflict(Session& session, python::Ref timers, std::vector<RecordTimerEntryPtr> entries);
  ~TimerSanityConflict() override;

  const std::vector<RecordTimerEntryPtr>& timers() const { return entries_; }
  const python::Ref& timerObjects() const { return timers_; }
  int selectedIndex() const { return choices_.index(); }
  void ok() { leave(); }
  void cancel() { leave(); }
  void up() { choices_.up(); }
  void down() { choices_.down(); }
  void doClose() override;

 private:
  void leave();

  python::Ref timers_;
  std::vector<RecordTimerEntryPtr> entries_;
  ListChoice choices_;
};

// Records a timer as the guides do: when it conflicts, each conflicting timer that may end
// earlier for it (setAutoincreaseEnd) is moved and the timer is tried again; when it still
// conflicts, the conflict screen opens over the current dialog and `resolved` gets what it closes
// with. True when the timer was recorded.
bool recordOrResolve(Session& session, RecordTimer& timers, const RecordTimerEntryPtr& entry, CloseCallback resolved);

}  // namespace e2
