// panelglow: switches the receiver's front-panel LED on, off or to blinking by sending
// one command frame to the panel controller on the serial line.

#include "panelglow.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultDevice = "/dev/ttyS2";

// PANELGLOW_DEVICE, when set and non-empty, points at another device (used by the tests).
const char* device_path() {
  const char* env = std::getenv("PANELGLOW_DEVICE");
  return (env != nullptr && *env != '\0') ? env : kDefaultDevice;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage : %s on/off\n", argc > 0 && argv[0] != nullptr ? argv[0] : "panelglow");
    return 1;
  }

  termios tio;
  panelglow::fill_line_settings(tio);

  // O_NOCTTY keeps the serial line (or a test's pseudo-terminal) from becoming our
  // controlling terminal.
  int tty_fd = open(device_path(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (tty_fd < 0) {
    std::perror("file open error\n");
    return 1;
  }

  // The controller copes with whatever the line ends up as; failures here are not fatal.
  cfsetospeed(&tio, B19200);
  cfsetispeed(&tio, B19200);
  tcsetattr(tty_fd, TCSANOW, &tio);

  const panelglow::Command cmd = panelglow::choose_command(argv[1]);
  std::printf("%s\n", cmd.message);
  std::fflush(stdout);

  const ssize_t written = write(tty_fd, cmd.frame->data(), cmd.frame->size());
  if (written != static_cast<ssize_t>(cmd.frame->size())) {
    if (written < 0)
      std::perror("panelglow: write error");
    else
      std::fprintf(stderr, "panelglow: write error: short write (%zd of %zu bytes)\n", written,
                   cmd.frame->size());
    close(tty_fd);
    return 1;
  }

  if (close(tty_fd) != 0) {
    std::perror("panelglow: close error");
    return 1;
  }
  return 0;
}
