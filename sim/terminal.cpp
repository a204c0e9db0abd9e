/*
 * Turns what a terminal sends into remote-control keys, tells its size, and switches it to
 * character mode and back. RawTerminal keeps the earlier settings twice: in the object, for its
 * destructor, and in rawSaved with rawFd, for restoreTerminalNow(), which has no object to ask.
 * Decoding keeps no state between calls, so an escape sequence has to arrive whole in one string.
 */
#include "terminal.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "e2/text/unicode.hpp"

namespace kelvobox {

const char* interactiveHelp() {
  return "arrows: move  Enter: OK  Esc/Backspace: EXIT  m: MENU  r g y b: colours  0-9: digits  "
         "i: INFO  e: EPG  h: HELP  t: TEXT  p: POWER  PgUp/PgDn: pages  q: quit";
}

TerminalSize terminalSize(int fd) {
  TerminalSize size;
  winsize w{};
  // A terminal may answer with zero rows or columns; the defaults of TerminalSize then stand.
  if (::ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
    size.rows = w.ws_row;
    size.columns = w.ws_col;
  }
  return size;
}

std::vector<TermKey> decodeTerminalInput(const std::string& bytes, bool asciiMode) {
  std::vector<TermKey> out;
  auto key = [&](const char* name) { out.push_back({name}); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      // ESC [ A..D, ESC [ 5 ~ / 6 ~, ESC O A..D; a lone ESC is EXIT.
      if (i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        const char k = i + 2 < bytes.size() ? bytes[i + 2] : '\0';
        // Three bytes are used up even when they name no key, so ESC [ Z does nothing instead of
        // acting as EXIT. When the input ends early, i goes past its size, which ends the loop.
        std::size_t used = 3;
        switch (k) {
          case 'A': key("KEY_UP"); break;
          case 'B': key("KEY_DOWN"); break;
          case 'C': key("KEY_RIGHT"); break;
          case 'D': key("KEY_LEFT"); break;
          case '5':
          case '6':
            if (i + 3 < bytes.size() && bytes[i + 3] == '~') {
              key(k == '5' ? "KEY_PAGEUP" : "KEY_PAGEDOWN");
              used = 4;
            }
            break;
          default: break;
        }
        i += used;
        continue;
      }
      key("KEY_EXIT");
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      key("KEY_OK");
      ++i;
      continue;
    }
    if (c == 0x7f || c == 0x08) {
      key(asciiMode ? "KEY_BACKSPACE" : "KEY_EXIT");
      ++i;
      continue;
    }
    // Comes after Escape, Enter and backspace, which keep their meaning while typing. Digits and
    // letters become characters here, so q does not quit in this mode.
    if (asciiMode && c >= 0x20) {
      // A character that is not valid UTF-8 is dropped.
      const auto d = e2::text::decodeAt(bytes, i);
      if (d.valid) out.push_back({"", d.cp});
      i += d.len;
      continue;
    }
    ++i;
    if (c >= '0' && c <= '9') {
      out.push_back({std::string("KEY_") + static_cast<char>(c)});
      continue;
    }
    switch (c) {
      case 'm': key("KEY_MENU"); break;
      case 'r': key("KEY_RED"); break;
      case 'g': key("KEY_GREEN"); break;
      case 'y': key("KEY_YELLOW"); break;
      case 'b': key("KEY_BLUE"); break;
      case 'i': key("KEY_INFO"); break;
      case 'e': key("KEY_EPG"); break;
      case 'h': key("KEY_HELP"); break;
      case 't': key("KEY_TEXT"); break;
      case 'p': key("KEY_POWER"); break;
      case 'q': out.push_back({"", 0, true}); break;
      default: break;
    }
  }
  return out;
}

namespace {
// The terminal in character mode and its settings before, for restoreTerminalNow().
volatile sig_atomic_t rawFd = -1;
termios rawSaved{};
}  // namespace

void restoreTerminalNow() noexcept {
  if (rawFd >= 0) ::tcsetattr(rawFd, TCSANOW, &rawSaved);
}

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  static_assert(sizeof(termios) <= sizeof(saved_));
  termios t{};
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return;
  std::memcpy(saved_, &t, sizeof t);
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both at zero, read() returns at once with whatever has arrived, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // The record is filled before rawFd names the terminal, and both are set before the terminal
  // changes, so a signal taken right after the change finds what to restore.
  std::memcpy(&rawSaved, saved_, sizeof rawSaved);
  rawFd = fd;
  active_ = ::tcsetattr(fd, TCSANOW, &t) == 0;
  if (!active_) rawFd = -1;
}

RawTerminal::~RawTerminal() {
  if (!active_) return;
  rawFd = -1;
  termios t{};
  std::memcpy(&t, saved_, sizeof t);
  ::tcsetattr(fd_, TCSANOW, &t);
}

}  // namespace kelvobox
