#pragma once
// A program run beside the main loop, talked to through pipes: what Python knows as
// enigma.eConsoleAppContainer. The program is started from an argument vector, never through a
// shell, in a process group of its own. Its standard output and error are read by the main
// loop's input watches as they come (never a blocking read) and handed to the callbacks chunk
// by chunk; its end is watched through a process descriptor (pidfd). When it has ended, what is
// left in the pipes is handed on, the pipes are closed and the closed callback gets the exit
// status (128 + signal when a signal ended it), once.
//
// kill() ends the program at once (SIGKILL to its group), reaps it and calls no callback: the
// caller knows. sendCtrlC() sends SIGINT to the group; the program's end is then reported as
// any other. write() queues bytes for the program's standard input; what the pipe does not
// take at once is written when the main loop next reports on the program. Destroying a running
// container kills the program.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2 {

class ConsoleApp {
 public:
  using DataFn = std::function<void(std::string_view)>;
  using ClosedFn = std::function<void(int)>;

  ConsoleApp() = default;
  ~ConsoleApp();
  ConsoleApp(const ConsoleApp&) = delete;
  ConsoleApp& operator=(const ConsoleApp&) = delete;

  // Each chunk of standard output / standard error as it is read; the exit status at the end.
  DataFn onStdout;
  DataFn onStderr;
  ClosedFn onClosed;

  // Starts the program; 0 when it runs, -1 when it could not be started (logged with the
  // reason) or a program of this container still runs.
  int execute(const std::vector<std::string>& argv);
  // The blank-separated words of a command line as an argument vector: no shell rules, so ';',
  // '|', quotes and '$' are plain characters of the words.
  static std::vector<std::string> splitCommandLine(std::string_view line);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void kill();
  void sendCtrlC();
  void write(std::string_view data);
  // Closes the program's standard input (after the queued bytes are written).
  void sendEOF();

 private:
  void onOutput(int& fd, const DataFn& fn);
  void onExit();
  // Reads what fd holds now into fn; false when the container was destroyed by a callback.
  bool drain(int& fd, const DataFn& fn);
  void flushInput();
  void closeFd(int& fd);
  void closeAll();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  std::string pendingInput_;
  bool eofRequested_ = false;
  // Cleared when the container goes, so that a callback that destroys it stops the caller.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace e2
