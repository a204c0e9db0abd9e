#pragma once
// The interactive mode: the terminal's keys as remote-control keys.
#include <cstddef>
#include <string>
#include <vector>

namespace kelvobox {

struct TermKey {
  std::string key;      // a remote-control key name ("KEY_OK"), or
  char32_t ascii = 0;   // a typed character (for the ASCII input mode), or
  bool quit = false;    // the user asked to leave
};

// Decodes what the terminal sent. Escape sequences of arrows and page keys become those keys; a
// lone Escape is EXIT. With asciiMode, printable characters are typed as characters.
std::vector<TermKey> decodeTerminalInput(const std::string& bytes, bool asciiMode);

// The help line of the interactive mode.
const char* interactiveHelp();

struct TerminalSize {
  std::size_t rows = 24;
  std::size_t columns = 80;
};
// The size of the terminal on fd (TIOCGWINSZ); 24 rows of 80 columns when it does not tell.
TerminalSize terminalSize(int fd);

// Gives the terminal that a RawTerminal changed its settings back at once. Safe in a signal
// handler (for ending the process there).
void restoreTerminalNow() noexcept;

// Puts the terminal in character mode (no line editing, no echo) while it lives.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  char saved_[64] = {};  // the terminal's settings (a termios record) to restore
};

}  // namespace kelvobox
