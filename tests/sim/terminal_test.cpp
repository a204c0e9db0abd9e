/*
 * Checks how bytes from a terminal decode into keys, typed characters and quit, and what size is
 * given for a terminal and for descriptors that are none. Decoded events are flattened into one
 * line of text, so that a single comparison covers their number, kind and order. The size test
 * opens a pseudo-terminal of its own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terminal.hpp"

namespace {

// The number after U+ is decimal: the bytes c3 b1 are code point 0xF1 and read U+241. quit wins
// over a key name, and a name over a character.
std::string describe(const std::vector<kelvobox::TermKey>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += " ";
    if (k.quit) {
      out += "quit";
    } else if (!k.key.empty()) {
      out += k.key;
    } else {
      out += "U+" + std::to_string(static_cast<unsigned>(k.ascii));
    }
  }
  return out;
}

// The last literal is split because b is a hex digit and would otherwise be taken into the \xff
// escape.
TEST(KelvoboxTerminal, DecodesKeysAndTypedCharacters) {
  struct Case {
    std::string bytes;
    bool ascii;
    std::string keys;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", false, "KEY_UP KEY_DOWN KEY_RIGHT KEY_LEFT"},
      {"\x1bOA", false, "KEY_UP"},
      {"\x1b[5~\x1b[6~", false, "KEY_PAGEUP KEY_PAGEDOWN"},
      {"\x1b", false, "KEY_EXIT"},
      {"\r\n", false, "KEY_OK KEY_OK"},
      {"\x7f", false, "KEY_EXIT"},
      {"m17rgybiehtpq", false,
       "KEY_MENU KEY_1 KEY_7 KEY_RED KEY_GREEN KEY_YELLOW KEY_BLUE KEY_INFO KEY_EPG KEY_HELP KEY_TEXT KEY_POWER quit"},
      {"zZ!", false, ""},
      // In ASCII mode letters are typed; Enter, Escape and arrows stay keys.
      {"aq\xc3\xb1\r", true, "U+97 U+113 U+241 KEY_OK"},
      {"\x7f\x1b[D", true, "KEY_BACKSPACE KEY_LEFT"},
      {"a\xff" "b", true, "U+97 U+98"},  // an invalid byte is dropped, never typed as something else
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(kelvobox::decodeTerminalInput(c.bytes, c.ascii)), c.keys) << c.bytes;
  }
}

// The terminal's own size; what is no terminal gives the usual 24 rows of 80 columns.
TEST(KelvoboxTerminal, SizeOfTheTerminalOrTheUsualOne) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int pane = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(pane, 0);
  winsize w{};
  // Neither value matches the usual 24 by 80, so a fallback cannot pass for the real size.
  w.ws_row = 50;
  w.ws_col = 132;
  ASSERT_EQ(::ioctl(pane, TIOCSWINSZ, &w), 0);
  EXPECT_EQ(kelvobox::terminalSize(pane).rows, 50u);
  EXPECT_EQ(kelvobox::terminalSize(pane).columns, 132u);
  ::close(pane);
  ::close(master);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_EQ(kelvobox::terminalSize(pipeFds[0]).rows, 24u);
  EXPECT_EQ(kelvobox::terminalSize(pipeFds[0]).columns, 80u);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_EQ(kelvobox::terminalSize(-1).rows, 24u);
}

}  // namespace
