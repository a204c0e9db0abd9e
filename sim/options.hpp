#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvobox {

struct Options {
  std::optional<std::filesystem::path> root;  // run on this root as it is
  bool hd = false;
  bool listPlugins = false;
  bool phases = false;  // time the steps of the boot and shut-down, printed to standard error
  bool fast = false;    // a simulated clock that jumps over the waits of --run-for
  bool timers = false;  // print the box's record timers before the shut-down
  bool screens = false;  // print the screens whenever another one comes on top
  bool timerWakeup = false;  // the box starts as woken by its wake-up timer, set for the start time
  // Seconds (at most kMaxRunForSeconds), or infinity: until stopped. Without it, run until
  // stopped, or with keys, until the last key.
  std::optional<double> runFor;
  std::vector<std::string> keys;  // remote-control keys to press, in order
  bool help = false;
};

// The longest --run-for: the main loop counts milliseconds in 64 bits.
inline constexpr double kMaxRunForSeconds = 1e15;

// Parses the command line; throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);
const char* usage();

}  // namespace kelvobox
