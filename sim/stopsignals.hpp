#pragma once
// Stopping the receiver from outside: SIGINT (Ctrl-C), SIGTERM, and SIGHUP (the terminal closed).

namespace kelvobox {

// How long a stop may take before the process is ended at once.
inline constexpr unsigned kStopGraceSeconds = 3;
// The environment variable that sets another grace, in whole seconds (1 to kMaxStopGraceSeconds),
// for tests: one that waits on a slow machine for a stop it knows will come, one that ends a stop
// that never does without waiting long.
inline constexpr const char* kStopGraceVariable = "KELVOBOX_STOP_GRACE";
inline constexpr unsigned kMaxStopGraceSeconds = 86400;
// Stop signals within this many milliseconds of the first are the same stop, sent twice at once
// (by `timeout`, or a service manager that adds SIGHUP). Both sends of such a program come within
// a few milliseconds, even on a busy machine; a person's second Ctrl-C, meant to end the program
// at once, comes after seeing that the first has not, well later than this.
inline constexpr long kSameStopMillis = 200;

// The clock a handler reads the moment it takes a signal at: monotonic, in nanoseconds, and
// async-signal-safe. The handlers read CLOCK_MONOTONIC unless setStopClock gave another: a test
// gives one it holds still or moves itself, so that whether two signals are taken at once is
// what it says, not how soon the machine runs the threads that send and take them.
using StopClock = long long (*)();
void setStopClock(StopClock clock);

// Installs the handlers (SIGINT and SIGHUP only when they are not ignored already, as under
// nohup or in a shell's background job). A first signal asks the Python code that runs to stop
// (a KeyboardInterrupt), makes stopFd() readable for the main loop, and gives the process the
// grace (kStopGraceSeconds, or what kStopGraceVariable says) to end; a second signal (later than
// kSameStopMillis after the first), or the grace running out, ends the process at once: the
// terminal's settings restored, a message on standard error, status 128 + the signal. Any thread
// may take a signal, two at the same moment too.
void installStopSignals();
// The descriptor the main loop watches: readable once a stop was asked for.
int stopFd();
// The signal that asked for a stop, or 0.
int stopSignal();
// "SIGTERM" and the like.
const char* signalName(int signal);
// Ends the process by the signal, as a program that does not catch it would end (after a clean
// shut-down), so the shell reports 128 + its number.
[[noreturn]] void endBySignal(int signal);

}  // namespace kelvobox
