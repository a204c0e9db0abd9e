#pragma once
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvobox {

struct Options {
  std::optional<std::filesystem::path> root;  // run on this root as it is
  bool hd = false;
  bool listPlugins = false;
  bool phases = false;  // time the steps of the boot and shut-down, printed to standard error
  bool fast = false;    // a simulated clock that jumps over the waits of --run-for
  // --start-at: the local time the simulated clock starts at (implies fast), as written.
  std::optional<std::string> startAt;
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

// The moment a --start-at value names, in the process's time zone: "HH:MM" is that time of the
// day `today` falls in, "YYYY-MM-DD HH:MM" that day's. Nothing when the text is neither, or names
// no such day or time.
std::optional<std::time_t> startMoment(std::string_view text, std::time_t today);

// Parses the command line; throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);
const char* usage();

}  // namespace kelvobox
