#pragma once
// Frame choice and serial line set-up of panelglow, kept apart from main() so the
// tests can reach them.

#include <array>
#include <cstring>
#include <termios.h>

namespace panelglow {

using Frame = std::array<unsigned char, 8>;

// Commands understood by the front-panel controller.
inline constexpr Frame kFrameOn{0x09, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Frame kFrameBlink{0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr Frame kFrameOff{0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct Command {
  const Frame* frame;
  const char* message;
};

// "on..." switches the LED on, "blink..." makes it blink, anything else switches it off.
// "on" is looked at first; the comparison is case-sensitive.
inline Command choose_command(const char* arg) {
  if (std::strncmp(arg, "on", 2) == 0) return {&kFrameOn, "Turning on LED"};
  if (std::strncmp(arg, "blink", 5) == 0) return {&kFrameBlink, "Turning onoff LED"};
  return {&kFrameOff, "Turning off LED"};
}

// Raw 8N1 with receiver and modem lines ignored. Built from zero rather than from the
// device's current settings; the caller sets the speed.
inline void fill_line_settings(termios& tio) {
  std::memset(&tio, 0, sizeof tio);
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_cflag = CS8 | CREAD | CLOCAL;
  tio.c_lflag = 0;
  tio.c_line = 0;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;
}

}  // namespace panelglow
