#pragma once
// Standby and leaving the GUI. While the Standby screen shows, the box sleeps (Screens.Standby's
// inStandby is the screen); closing it wakes the box. TryQuitMainloop records the code the GUI
// quits with (1 shut down, 2 reboot, 3 restart the GUI) and stops the main loop with it.
#include <optional>

#include "e2/gui/screen.hpp"

namespace e2 {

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

class TryQuitMainloop : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.Standby";
  TryQuitMainloop(Session& session, int retvalue);
  int retvalue() const { return retvalue_; }

 private:
  int retvalue_;
};

class ConfigInteger;

// config.misc.standbyCounter (not saved), created when missing: one more each time the box
// goes into standby, so a plug-in can watch it with a notifier.
ConfigInteger& standbyCounter();

// The code a TryQuitMainloop asked to quit with, if any.
std::optional<int> quitRequest();
void resetQuitRequest();

}  // namespace e2
