#pragma once
// The embedded CPython interpreter: one per process, started by the host before any plug-in
// loads. This header is free of pybind11; python.hpp has the calls that need it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace e2::python {

// Starts the interpreter (isolated from the user's environment), installs the finder of the
// published modules and puts the box root's Python folder on sys.path. Modules are published
// beforehand (the host's by e2::registerHostModules). Calling it again does nothing.
// `bytecodeCache`: a folder where the interpreter keeps the code it compiles from source files
// (a tree of the sources' paths) and takes it from at the next start, while the source's time and
// size are the same; empty: it compiles them at each start and writes nothing.
void start(const std::filesystem::path& bytecodeCache = {});
bool running();
// Releases every Python object the host keeps (through the hooks below), then finalises.
void stop();
// For a process about to end: runs Python's atexit handlers and flushes sys.stdout and
// sys.stderr, leaving the interpreter up (finalising it costs milliseconds and saves nothing
// the process still needs). The process must then end without returning to the interpreter.
void runExitHandlers();

// Asks the Python code that runs now to stop: a KeyboardInterrupt is raised at its next
// instruction (or in the next Python code, when none runs). Safe to call from a signal handler;
// does nothing while the interpreter is not running.
void requestInterrupt() noexcept;
// Drops an interrupt that no Python code has taken yet (before the shut-down hooks run).
void discardInterrupt();

// Registers a function that drops the Python objects some part of the host keeps; all run
// before the interpreter is finalised (in reverse order of registration).
void onStop(std::function<void()> release);

// Follows a change of the box root: sys.path and the published packages' folders.
void boxRootChanged();

// Names currently in sys.modules; dropModulesExcept() removes every other one again.
std::vector<std::string> loadedModules();
void dropModulesExcept(const std::vector<std::string>& keep);

// Runs Python source in a fresh namespace of __main__'s kind; a Python exception becomes a
// C++ exception (pybind11::error_already_set). For tests and the simulator's scripts.
void exec(const std::string& source);

}  // namespace e2::python
