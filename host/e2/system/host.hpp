#pragma once
// The host's life: boot (settings, language, interpreter, plug-ins), the session, shut-down.
// The simulator and end-to-end tests drive a receiver through this.
#include <filesystem>
#include <functional>
#include <memory>

namespace e2 {

class Session;

struct HostOptions {
  std::filesystem::path root;  // the box root
  bool hd = false;             // a 1920x1080 desktop instead of 1280x720 (a skin's own output wins)
  // Where the interpreter keeps the code it compiles from the box's Python files between runs
  // (see python::start); empty: nowhere.
  std::filesystem::path bytecodeCache;
  // false: shutdown() runs Python's exit handlers but leaves the interpreter up, for a process
  // that ends right after it (tests and anything that starts the interpreter again keep true).
  bool finalizeInterpreter = true;
  // Called as each step of the boot, the session start and the shut-down ends, with the step's
  // name (kelvobox --phases times them).
  std::function<void(const char* step)> phaseEnded;
};

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Points the host at the box root, defines the host's settings and reads the settings file,
  // activates the language, starts the interpreter and loads the plug-ins (auto-start hooks
  // get reason 0). A boot cut short (an exception, a stop asked for while a plug-in loads) may
  // still be shut down.
  void boot();
  // Creates the session and calls the session-start hooks.
  void startSession();
  // Shut-down hooks (reason 1), the settings file written, every Python object released.
  // Returns false when the settings file could not be written, or was left as it was because it
  // could not be read at boot (logged either way).
  bool shutdown();

  Session& session();
  const HostOptions& options() const { return options_; }

 private:
  void phase(const char* step) const {
    if (options_.phaseEnded) options_.phaseEnded(step);
  }

  void pauseCollector();
  void resumeCollector();

  HostOptions options_;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace e2
