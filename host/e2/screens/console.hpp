#pragma once
// The console: runs programs one after another and shows what they write. Each command is an
// argument vector (never a shell command line). Standard output and standard error of every
// program go to one temporary file under the box's /tmp, which a 100 ms poll reads into the
// "text" scroll label until the program ends; then the next one starts. A program that cannot
// be started shows why and counts as failed (exit status 127). A command of the form
// ["cat", "/box/path"] shows that file of the box root directly.
//
// When everything ran, the title says so, the finished callback is called once, and with
// closeOnSuccess the console closes itself when every program exited with 0. OK closes a
// finished console; BACK closes at any time, ending (SIGTERM) and reaping a running program.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"

namespace e2 {

class ScrollLabel;

class Console : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.Console";
  struct Options {
    std::string title = "Console";
    std::vector<std::vector<std::string>> commands;
    python::Ref finishedCallback;  // called with no arguments; empty or None: none
    bool closeOnSuccess = false;
    bool showStartStopText = true;
  };

  Console(Session& session, Options options);
  ~Console() override;

  // Splits a command line on blanks into an argument vector (no shell rules: ';', '|', quotes
  // and the like are plain characters of the arguments).
  static std::vector<std::string> splitCommand(const std::string& line);

  bool finished() const { return finished_; }
  bool running() const { return pid_ > 0; }
  pid_t runningPid() const { return pid_; }
  // The exit status of each command run so far, in order.
  const std::vector<int>& exitCodes() const { return exitCodes_; }
  // The whole text shown so far.
  std::string text() const;

  void ok();
  void cancel();
  void pageUp();
  void pageDown();
  void doClose() override;

 private:
  void poll();
  // Starts command i; false when it is already done (it could not start, or it was shown
  // without a program).
  bool startCommand(std::size_t i);
  void readOutput(bool flush);
  void append(const std::string& text);
  void finish();
  void stopProgram();
  void cleanUp();
  ScrollLabel& label() const;

  Options options_;
  eTimer timer_;
  std::filesystem::path outputPath_;
  int outputFd_ = -1;
  std::string pending_;  // the start of a character whose other bytes are not written yet
  pid_t pid_ = -1;
  std::size_t next_ = 0;
  std::vector<int> exitCodes_;
  bool finished_ = false;
};

}  // namespace e2
