#pragma once
// The record timers' screens. TimerEntry shows a timer before it is added or changed: its
// settings as the rows of the configuration list `config` (which receivers' skins draw), each
// also as a label, edited as a setup screen's rows are; GREEN closes with (True, timer) once the
// timer holds what the rows show, BACK with (False,). TimerSanityConflict shows the timers a new
// one conflicts with, the new one first (OK and BACK answer (False, new timer): it is not added).
// The screens that show events (the guide, the event view) add a timer for one through
// addOrRemoveEventTimer and recordAnsweredTimer.
#include <memory>
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/screens/listchoice.hpp"

namespace e2 {

class ConfigDateTime;
class ConfigList;
class ConfigSelection;
class ConfigText;

// One timer as the screens show it: "Mon 05.01.2026 20:15 - 21:45".
std::string timerTimeText(const RecordTimerEntry& entry);
std::string timerTimeText(std::time_t begin, std::time_t end);
// "Record", "Zap" or "Zap and record"; the after-event action as the screens show it.
std::string timerTypeText(const RecordTimerEntry& entry);
std::string afterEventLabel(AfterEvent a);

// The timer entry's rows, in the order of `config`: name, description, channel, begin, end,
// timer type, after event. LEFT and RIGHT change the selected row's setting (the timer type:
// record, zap, zap and record; the after-event action; begin and end a minute a step), digits
// type the time of day of begin and end (hours, then minutes); OK on the name or the
// description opens the on-screen keyboard (Screens.VirtualKeyBoard.VirtualKeyBoard, as the
// class stands then) with the row's text, and the text it answers replaces it; OK on another
// row saves, as GREEN does. The channel is shown only.
class TimerEntryScreen : public Screen {
 public:
  enum Row { NameRow, DescriptionRow, ChannelRow, BeginRow, EndRow, TypeRow, AfterEventRow };

  // `object` is the entry's Python object (what the screen answers with).
  TimerEntryScreen(Session& session, python::Ref object, RecordTimerEntryPtr entry);
  ~TimerEntryScreen() override;

  const RecordTimerEntry& entry() const { return *entry_; }
  const python::Ref& timerObject() const { return object_; }
  ConfigList& configList() const { return *config_; }
  // The selected row.
  Row currentRow() const;

  // The settings the rows show.
  ConfigText& name() const { return *name_; }
  ConfigText& description() const { return *description_; }
  ConfigDateTime& begin() const { return *begin_; }
  ConfigDateTime& end() const { return *end_; }
  ConfigSelection& timerType() const { return *type_; }
  ConfigSelection& afterEvent() const { return *afterEvent_; }

  void keyLeft();
  void keyRight();
  void keyNumber(int digit);
  void keySelect();
  // The keyboard's answer for a text row: a text replaces the row's, None keeps it.
  void keyboardAnswered(Row row, const python::Ref& text);
  // The timer takes what the rows show, and the screen closes with (True, timer); a timer that
  // does not end after it begins is refused with a message box, and the screen stays as it is.
  void save();
  void cancel();

 private:
  void configKey(int key);
  // The labels show the rows' settings again.
  void showSettings();

  python::Ref object_;
  RecordTimerEntryPtr entry_;
  std::shared_ptr<ConfigText> name_;
  std::shared_ptr<ConfigText> description_;
  std::shared_ptr<ConfigSelection> channel_;
  std::shared_ptr<ConfigDateTime> begin_;
  std::shared_ptr<ConfigDateTime> end_;
  std::shared_ptr<ConfigSelection> type_;
  std::shared_ptr<ConfigSelection> afterEvent_;
  std::shared_ptr<ConfigList> config_;
  bool answered_ = false;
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

// GREEN of a screen that shows events, for an event of a service (Python objects: the screen,
// an eServiceEvent or an object with its getters, a ServiceReference): when a record timer of
// the box records the event already, a message box asks whether to delete it (yes calls the
// screen's removeTimer(timer)); otherwise the timer entry opens for a new timer of the event
// (parseEvent, with the recording margins), its answer to the screen's finishedAdd(answer).
void addOrRemoveEventTimer(const python::Ref& screen, const python::Ref& event, const python::Ref& service);
// The record timer of the box that records the event of the service (None when there is none).
python::Ref eventTimer(const python::Ref& event, const python::Ref& service);

// What the timer entry's answer did (recordAnsweredTimer).
enum class AnsweredTimer { NotAdded, Added, InConflict };
// The timer of a timer entry's answer, (True, timer), recorded with the box's record timers (by
// their Python names): when it conflicts, each conflicting timer that may end earlier for it
// (setAutoincreaseEnd) is moved and the timer is tried again; when it still conflicts, the
// conflict screen opens and its answer goes to the screen's finishSanityCorrection(answer).
// Another answer, or none, adds nothing.
AnsweredTimer recordAnsweredTimer(const python::Ref& screen, const python::Ref& answer);
// Deletes a record timer of the box (the screens' removeTimer), its after-event action first
// set to nothing.
void removeEventTimer(const python::Ref& timer);

// Records a timer as the guides do: when it conflicts, each conflicting timer that may end
// earlier for it (setAutoincreaseEnd) is moved and the timer is tried again; when it still
// conflicts, the conflict screen opens over the current dialog and `resolved` gets what it closes
// with. True when the timer was recorded.
bool recordOrResolve(Session& session, RecordTimer& timers, const RecordTimerEntryPtr& entry, CloseCallback resolved);

}  // namespace e2
