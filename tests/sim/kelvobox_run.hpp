#pragma once
// Running kelvobox from a test: the program as a child process, its output, its exit status,
// and the moment a run on the simulated clock starts at.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/process.hpp"

namespace kelvo::test {

// The time kelvobox gives a stop before it ends at once, in a test: more than a stop takes on the
// slowest machine, so that a test waits for the stop it knows will come (CTest's --timeout ends a
// run that hangs). A test of the grace itself gives a short one.
inline constexpr unsigned kPatientStopGrace = 3600;

// kelvobox started with an argument vector; standard output and error go to one file. No time
// limit: the test waits on the states it knows will come, and CTest's --timeout ends a test that
// hangs (and the processes it started).
class Kelvobox {
 public:
  explicit Kelvobox(std::vector<std::string> args, unsigned stopGrace = kPatientStopGrace) {
    args.insert(args.begin(), KELVOBOX_BIN);
    ::setenv("KELVOBOX_STOP_GRACE", std::to_string(stopGrace).c_str(), 1);
    e2::SpawnOptions options;
    options.output = out_.path() / "output";
    pid_ = e2::spawnProcess(args, options);
  }
  ~Kelvobox() {
    if (status_ < 0) ::kill(pid_, SIGKILL);
    wait();
  }
  Kelvobox(const Kelvobox&) = delete;
  Kelvobox& operator=(const Kelvobox&) = delete;

  // Waits until `ready` holds (true) or the process has ended (false).
  bool waitFor(const std::function<bool()>& ready) {
    for (;;) {
      if (ready()) return true;
      if (status_ >= 0 || e2::processFinished(pid_, status_)) return ready();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The exit status (128 + the signal when one ended it), once it has ended.
  int wait() {
    if (status_ < 0) waitFor([] { return false; });
    return status_;
  }
  void signal(int number) const { ::kill(pid_, number); }
  std::string output() const { return readFile(out_.path() / "output"); }

 private:
  TempDir out_;
  pid_t pid_ = -1;
  int status_ = -1;
};

struct Run {
  int status = -1;
  std::string output;
};

inline Run kelvobox(std::vector<std::string> args) {
  Kelvobox run(std::move(args));
  const int status = run.wait();
  return {status, run.output()};
}

// Where a run on the simulated clock starts (--start-at): a time of today, as its text and moment.
// A test whose run meets the box's timers chooses its hour, so that what the run does (the daily
// jobs it reaches, how long it takes) does not depend on the hour the test is started at.
struct Start {
  std::string text;
  long long moment = 0;
};
inline Start startAt(int hour, int minute) {
  const std::time_t now = e2::RealClock().seconds();
  std::tm t{};
  ::localtime_r(&now, &t);
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  const std::time_t moment = std::mktime(&t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &t);
  return {text, static_cast<long long>(moment)};
}

// A copy of the sample box with the home menu not replacing the host's main menu.
inline void layHostMenuBox(const std::filesystem::path& root) {
  std::filesystem::copy(std::string(KELVO_SOURCE_DIR) + "/box", root, std::filesystem::copy_options::recursive);
  const auto settings = root / "etc/enigma2/settings";
  writeFile(root, "etc/enigma2/settings", readFile(settings) + "config.misc.kelvoMenuVelmora=false\n");
}

}  // namespace kelvo::test
