#pragma once
// Standby and leaving the GUI. While the Standby screen shows, the box sleeps (Screens.Standby's
// inStandby is the screen); closing it wakes the box, and the POWER key (PowerKey) does both.
// TryQuitMainloop records the code the GUI quits with (1 shut down, 2 reboot, 3 restart the GUI)
// and stops the main loop with it.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/screens/sessionkeys.hpp"

namespace e2 {

class Label;
class RecordTimerEntry;

class Standby : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.Standby";
  explicit Standby(Session& session);
  ~Standby() override;
  void power();
  void execBegin() override;
  void doClose() override;
  static Standby* current();
};

// The POWER key as a receiver answers it, through the global actions the key map binds to it:
// power_down (the press), power_up (its release) and power_long (held). A short press puts the
// box in standby, on its release: the Standby screen opens over the screen on top. A long press
// opens the main menu file's "shutdown" menu (a menu of the root whose id is "shutdown": Standby
// / restart), and its release then does nothing. Either only where the screen on top allows it,
// as its class's ALLOW_SUSPEND says (the info bar and the menus do; a plug-in's screen may), and
// not in standby. In standby the Standby screen's own actions take the press and wake the box, so
// the release that follows finds no press of its own and does nothing.
class PowerKey : public SessionKeys<PowerKey> {
 public:
  // The key of a session (the global actions set); replaces an earlier one.
  static void start(Session& session);

  void pressed();
  void released();
  void heldLong();

 private:
  explicit PowerKey(Session& session);
  // The screen on top is in exec and allows suspending (ALLOW_SUSPEND), and the box is awake.
  bool mayAct() const;

  // A press whose release is still to act: set by the press, spent by its release or by a long
  // hold.
  bool pending_ = false;
};

// Leaving the GUI. When that would cut a recording (recordingsAQuitCuts), the user is asked
// first with a Yes / No message box naming them, No by default: Yes quits as below, No (or the
// box's time-out) closes the screen and nothing quits. Otherwise it quits at once: the screen
// shows "Please wait" and what happens, and the main loop stops with the code.
class TryQuitMainloop : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.Standby";
  // timeout: the question's, in seconds (<= 0: none); defaultYes: the question's default answer.
  TryQuitMainloop(Session& session, int retvalue, int timeout = -1, bool defaultYes = false);
  int retvalue() const { return retvalue_; }
  // The question asked before quitting; empty when none was needed.
  const std::string& question() const { return question_; }
  // The question's answer: yes quits, no closes the screen.
  void answer(bool yes);

 private:
  void quit();

  int retvalue_;
  std::string question_;
  std::shared_ptr<Label> text_;
};

// A recording is "about to start" when it begins within this many seconds.
inline constexpr int kQuitWarningSeconds = 5 * 60;
// The record timers a quit at `now` would cut, in the order they begin: those recording now
// (however soon they end) and those that start recording by now + kQuitWarningSeconds. Zap
// timers and disabled ones do not count.
std::vector<const RecordTimerEntry*> recordingsAQuitCuts(std::time_t now);
// The question asked before a quit with that code would cut those recordings: each named on a
// line of its own (with its channel, and when it starts if it has not yet).
std::string quitQuestion(int retvalue, const std::vector<const RecordTimerEntry*>& recordings, std::time_t now);

class ConfigInteger;

// config.misc.standbyCounter (not saved), created when missing: one more each time the box
// goes into standby, so a plug-in can watch it with a notifier.
ConfigInteger& standbyCounter();

// The code a TryQuitMainloop asked to quit with, if any.
std::optional<int> quitRequest();
void resetQuitRequest();

}  // namespace e2
