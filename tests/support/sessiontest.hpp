#pragma once
// A box with the sample key map and skin and a session to open screens in, for tests that drive
// screens with keys.
#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "boxtest.hpp"
#include "e2/gui/session.hpp"

namespace kelvo::test {

class SessionTest : public BoxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Presses remote-control keys given by name, separated by blanks ("KEY_DOWN KEY_OK"): make
  // and break, each followed by a pass of the main loop.
  void press(const std::string& keys);
  // Runs Python code after prelude(); a Python failure fails the test.
  void run(const std::string& code);
  // Python code every run() starts with (imports and names of the test's own).
  virtual std::string prelude() const { return "import builtins\n"; }
  // repr() of a Python expression evaluated after prelude(), as the test's own code sees it.
  std::string eval(const std::string& expr);
  // The screen stack as kelvobox prints it.
  std::string shown() const;
  pybind11::object sessionObject() const;
  // builtins.answers as Python prints it: what callbacks of the test recorded.
  std::string answers() const;
  // The info bar at the bottom of the stack, as the host starts it.
  void startInfoBar();
  // The class name of the current dialog, "none" without one.
  std::string current() const;

  std::unique_ptr<e2::Session> session;
};

}  // namespace kelvo::test
