#include "e2/python/interpreter.hpp"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/python/internal.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

struct State {
  bool running = false;
  std::string sysPathEntry;  // the box root's Python folder as put on sys.path
  std::vector<std::function<void()>> releases;
};

State& state() {
  static State s;
  return s;
}

// Whether requestInterrupt() may reach the interpreter; read by signal handlers.
volatile std::sig_atomic_t interruptible = 0;
volatile std::sig_atomic_t interruptAsked = 0;

// Runs fn without letting the interpreter change the process's handler for SIGINT: the process
// (kelvobox) owns its signal handling; the interpreter only keeps its own table of handlers.
template <typename Fn>
void keepingSigintHandler(Fn&& fn) {
  struct sigaction kept {};
  ::sigaction(SIGINT, nullptr, &kept);
  fn();
  ::sigaction(SIGINT, &kept, nullptr);
}

// importlib.invalidate_caches() without importing the importlib package: every finder on
// sys.meta_path forgets what it knows of the folders it looked in.
void invalidateImportCaches() {
  for (auto finder : py::module_::import("sys").attr("meta_path")) {
    if (py::hasattr(finder, "invalidate_caches")) finder.attr("invalidate_caches")();
  }
}

void setSysPath() {
  auto& s = state();
  py::list path = py::module_::import("sys").attr("path");
  if (!s.sysPathEntry.empty()) {
    while (path.attr("__contains__")(s.sysPathEntry).cast<bool>()) path.attr("remove")(s.sysPathEntry);
  }
  s.sysPathEntry = pythonFolder();
  path.insert(0, s.sysPathEntry);
  invalidateImportCaches();
}

// What the site module gives an interpreter, without importing it: site costs a fifth of a bare
// start (os, the .pth files of every package folder, sitecustomize with its crash-report hook),
// none of which a receiver's plug-ins need. They get the folders of installed packages, in
// site's order, and exit()/quit().
void addSiteFolders() {
  py::list path = py::module_::import("sys").attr("path");
  const std::string version = std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
  for (const std::string& folder : {"/usr/local/lib/python" + version + "/dist-packages",
                                   std::string("/usr/lib/python3/dist-packages"),
                                   "/usr/lib/python" + version + "/dist-packages"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) path.append(folder);
  }
  auto quit = py::cpp_function(
      [](py::object code) {
        PyErr_SetObject(PyExc_SystemExit, code.ptr());
        throw py::error_already_set();
      },
      py::arg("code") = py::none());
  py::module_ builtins = py::module_::import("builtins");
  builtins.attr("exit") = quit;
  builtins.attr("quit") = quit;
}

// The modules the interpreter sets up before its import system runs (sys, builtins, the import
// machinery itself) keep a spec without `_initializing`, the flag an import of a loaded module
// reads: each later `import sys` raised and dropped an AttributeError inside the import. They
// are set up by now: say so.
void markStartupModulesInitialized() {
  for (auto item : py::reinterpret_borrow<py::dict>(PySys_GetObject("modules"))) {
    py::object spec = py::getattr(item.second, "__spec__", py::none());
    if (!spec.is_none() && !py::hasattr(spec, "_initializing")) spec.attr("_initializing") = false;
  }
}

}  // namespace

std::string pythonFolder() { return boxPath("/usr/lib/enigma2/python").string(); }

std::string packageFolder(std::string_view dotted) {
  std::string folder = pythonFolder();
  folder.reserve(folder.size() + 1 + dotted.size());
  folder += '/';
  for (const char c : dotted) folder += c == '.' ? '/' : c;
  return folder;
}

void start(const std::filesystem::path& bytecodeCache) {
  auto& s = state();
  if (s.running) return;
  // UTF-8 whatever the locale, as the receiver's Python runs: its standard streams, open() and
  // file names (a plug-in's print("19.2°E") must not fail under the C locale).
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.utf8_mode = 1;
  if (PyStatus status = Py_PreInitialize(&preconfig); PyStatus_Exception(status)) {
    throw std::runtime_error(std::string("the interpreter cannot start: ") + (status.err_msg ? status.err_msg : "?"));
  }
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  // Debian's interpreter and its standard library, whatever Python the environment prefers.
  PyConfig_SetString(&config, &config.program_name, L"/usr/bin/python3");
  config.install_signal_handlers = 0;
  config.write_bytecode = bytecodeCache.empty() ? 0 : 1;
  if (!bytecodeCache.empty()) {
    if (PyStatus status = PyConfig_SetBytesString(&config, &config.pycache_prefix, bytecodeCache.c_str());
        PyStatus_Exception(status)) {
      throw std::runtime_error(std::string("the interpreter cannot start: ") + (status.err_msg ? status.err_msg : "?"));
    }
  }
  config.buffered_stdio = 0;
  config.site_import = 0;  // see addSiteFolders()
  py::initialize_interpreter(&config, 0, nullptr, false);
  s.running = true;
  markStartupModulesInitialized();
  addSiteFolders();
  // The interpreter's entry for SIGINT raises KeyboardInterrupt, which requestInterrupt() relies on.
  keepingSigintHandler([] {
    // The interpreter's own _signal: the signal module would import enum and what enum needs.
    auto signal = py::module_::import("_signal");
    signal.attr("signal")(SIGINT, signal.attr("default_int_handler"));
  });
  interruptible = 1;
  installFinder();
  setSysPath();
}

bool running() { return state().running; }

void requestInterrupt() noexcept {
  if (!interruptible) return;
  interruptAsked = 1;
  PyErr_SetInterruptEx(SIGINT);
}

bool interruptRequested() noexcept { return interruptAsked != 0; }

bool isStop(const py::error_already_set& error) {
  return interruptRequested() && error.matches(PyExc_KeyboardInterrupt);
}

void discardInterrupt() {
  if (!state().running) return;
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) PyErr_Clear();
}

void onStop(std::function<void()> release) { state().releases.push_back(std::move(release)); }

void stop() {
  auto& s = state();
  if (!s.running) return;
  {
    py::gil_scoped_acquire gil;
    auto releases = std::move(s.releases);
    for (auto it = releases.rbegin(); it != releases.rend(); ++it) {
      try {
        (*it)();
      } catch (py::error_already_set& e) {
        log::error("releasing Python objects failed: {}", describe(e));
      } catch (const std::exception& e) {
        log::error("releasing Python objects failed: {}", log::quote(e.what(), log::kQuoteMessageMax));
      }
    }
    releaseFinder();
  }
  interruptible = 0;
  keepingSigintHandler([] { py::finalize_interpreter(); });
  s.running = false;
  s.sysPathEntry.clear();
}

void runExitHandlers() {
  if (!state().running) return;
  py::gil_scoped_acquire gil;
  callLogged("running Python's exit handlers", [] { py::module_::import("atexit").attr("_run_exitfuncs")(); });
  for (const char* stream : {"stdout", "stderr"}) {
    callLogged("flushing Python's output", [stream] {
      py::object file = py::module_::import("sys").attr(stream);
      if (!file.is_none()) file.attr("flush")();
    });
  }
}

void boxRootChanged() {
  if (!running()) return;
  setSysPath();
  refreshFinder();
}

std::vector<std::string> loadedModules() {
  std::vector<std::string> names;
  py::dict modules = py::module_::import("sys").attr("modules");
  for (auto item : modules) names.push_back(py::str(item.first));
  return names;
}

void dropModulesExcept(const std::vector<std::string>& keep) {
  std::set<std::string> kept(keep.begin(), keep.end());
  py::dict modules = py::module_::import("sys").attr("modules");
  std::vector<std::string> drop;
  for (auto item : modules) {
    std::string name = py::str(item.first);
    if (!kept.count(name)) drop.push_back(name);
  }
  for (const auto& name : drop) modules.attr("pop")(name, py::none());
  invalidateImportCaches();
}

void exec(const std::string& source) {
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  scope["__name__"] = "__main__";
  py::exec(source, scope);
}

py::module_ importModule(const std::string& dotted) { return py::module_::import(dotted.c_str()); }

py::dict definePython(const char* module, const std::string& source, const py::dict& names) {
  py::dict ns;
  ns["__name__"] = module;
  ns["__builtins__"] = py::module_::import("builtins");
  for (auto item : names) ns[item.first] = item.second;
  py::exec(source.c_str(), ns);
  return ns;
}

std::optional<py::module_> tryImport(const std::string& dotted) {
  py::dict modules = py::module_::import("sys").attr("modules");
  if (PyObject* loaded = PyDict_GetItemString(modules.ptr(), dotted.c_str()); loaded && loaded != Py_None) {
    return py::reinterpret_borrow<py::module_>(loaded);
  }
  // Through the C API: a module that is not there is the usual answer here, and should cost no C++
  // exception. An ImportError is that answer; any other error is the caller's.
  auto missing = [] {
    if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw py::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  };
  // A module of the registry is there whenever its parents are: imported at once.
  if (isRegisteredModule(dotted)) {
    if (const auto dot = dotted.rfind('.'); dot != std::string::npos && !tryImport(dotted.substr(0, dot))) {
      return std::nullopt;
    }
    PyObject* module = PyImport_ImportModule(dotted.c_str());
    if (!module) return missing();
    return py::reinterpret_steal<py::module_>(module);
  }
  // Another module is looked for first, by the finders an import asks: they say None where an
  // import raises through the import system's frames, a traceback for each.
  py::object path = py::none();
  if (const auto dot = dotted.rfind('.'); dot != std::string::npos) {
    auto parent = tryImport(dotted.substr(0, dot));
    if (!parent) return std::nullopt;
    if (!py::hasattr(*parent, "__path__")) return std::nullopt;  // not a package: nothing below it
    path = parent->attr("__path__");
  }
  py::object findSpec = py::module_::import("_frozen_importlib").attr("_find_spec");
  PyObject* spec = PyObject_CallFunctionObjArgs(findSpec.ptr(), py::str(dotted).ptr(), path.ptr(), nullptr);
  if (!spec) return missing();
  const bool found = spec != Py_None;
  Py_DECREF(spec);
  if (!found) return std::nullopt;
  PyObject* module = PyImport_ImportModule(dotted.c_str());
  if (!module) return missing();
  return py::reinterpret_steal<py::module_>(module);
}

namespace {
// A traceback for the log: every line printable and at most kLineMax bytes; when the whole is
// longer than kMax, lines in the middle are left out (the head says where, the tail says what).
std::string boundedTraceback(std::string_view text) {
  constexpr std::size_t kLineMax = 500;
  constexpr std::size_t kMax = 12 * 1024;
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t nl = std::min(text.find('\n', pos), text.size());
    lines.push_back(log::printable(text.substr(pos, nl - pos), kLineMax));
    pos = nl + 1;
  }
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  std::size_t head = 0, tail = 0;  // lines kept at the start and at the end
  if (total > kMax) {
    std::size_t size = 0;
    while (head < lines.size() && size + lines[head].size() + 1 <= kMax / 4) size += lines[head++].size() + 1;
    size = 0;
    while (head + tail < lines.size() && size + lines[lines.size() - 1 - tail].size() + 1 <= kMax * 3 / 4) {
      size += lines[lines.size() - 1 - tail++].size() + 1;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (total > kMax && i == head) {
      out += fmt::format("  \u2026 {} lines left out\n", lines.size() - head - tail);
      i = lines.size() - tail - 1;
      continue;
    }
    out += lines[i];
    out += '\n';
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
}  // namespace

std::string describe(const py::error_already_set& error) {
  // what() gives the type and message; the traceback is formatted by Python itself.
  try {
    auto tb = py::module_::import("traceback");
    py::list lines = tb.attr("format_exception")(error.type(), error.value(), error.trace());
    std::string out;
    for (auto line : lines) out += py::str(line).cast<std::string>();
    return boundedTraceback(out);
  } catch (...) {
    return log::printable(error.what(), log::kQuoteMessageMax);
  }
}

}  // namespace e2::python
