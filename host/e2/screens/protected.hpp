#pragma once
// The parental-control PIN in front of a screen. With config.ParentalControl.configured on and
// the screen protected (setuppinactive on, and the screen's own section of
// config.ParentalControl.config_sections on when it names one), the screen's first exec opens
// a PinInput; a right PIN shows the screen, a wrong one (after every try) says so and closes
// it, cancelling closes it at once. Python screens mix in Screens.ProtectedScreen's
// ProtectedScreen; C++ screens call protectScreen() from their constructor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "e2/gui/screen.hpp"

namespace e2 {

// Whether a screen of the section (none: any protected screen) asks for the PIN now. A section
// that is not defined leaves the decision to setuppinactive.
bool parentalProtectionActive(std::string_view section = {});
// config.ParentalControl.setuppin (-1 when not set, or when the section is not defined).
std::int64_t parentalSetupPin();
// Makes the screen ask for the setup PIN at its first exec when protection is active for
// the section.
void protectScreen(Screen& screen, const std::string& section = {});

// A screen taking a PIN: digits go into the field (shown as '*'), OK (or a full field) checks
// them against the PINs it was given. A right PIN closes with True; a wrong one empties the
// field and costs a try, and when none is left it closes with False; BACK closes with None.
class PinInput : public Screen {
 public:
  struct Options {
    std::vector<std::int64_t> pins;
    int tries = 3;
    int length = 4;
    std::string text;   // the prompt shown
    std::string title;  // the window title
  };

  PinInput(Session& session, Options options);
  ~PinInput() override;

  void digit(int d);
  void deleteLast();
  void ok();
  void cancel();
  int triesLeft() const { return tries_; }
  const std::string& entered() const { return entered_; }

 private:
  void showInput();
  void showTries();

  Options options_;
  std::string entered_;
  int tries_;
  bool answered_ = false;
};

}  // namespace e2
