#include "e2/python/registry.hpp"

#include <map>
#include <mutex>
#include <set>

#include "e2/base/files.hpp"
#include "e2/python/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/python/internal.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

struct Registry {
  std::map<std::string, std::vector<ModuleInit>> modules;
  std::set<std::string> packages;  // published modules and every parent of one
  // Modules made in this interpreter. A module dropped from sys.modules and imported again is
  // the same object (its bound classes can be registered only once per interpreter).
  std::map<std::string, py::object> made;
  // Modules whose load is redone by every import after a drop (see Load::EveryImport).
  std::set<std::string> fresh;
  // What runs after another party's module is first imported (see afterImport), by key.
  std::map<std::string, std::map<std::string, ModuleInit>> after;
};

Registry& registry() {
  static Registry r;
  return r;
}

void runAfterImport(const std::string& name, py::module_& module) {
  auto it = registry().after.find(name);
  if (it == registry().after.end()) return;
  auto hooks = std::move(it->second);
  registry().after.erase(it);
  for (auto& hook : hooks) {
    auto& fn = hook.second;  // not a structured binding: clang before 16 cannot capture one
    callLogged("setting up the module " + name, [&] { fn(module); });
  }
}

py::object& finderSlot() {
  static py::object finder;  // emptied by releaseFinder() before the interpreter ends
  return finder;
}

}  // namespace

void registerModule(const std::string& dotted, ModuleInit init, Load load) {
  auto& r = registry();
  if (load == Load::EveryImport) r.fresh.insert(dotted);
  r.modules[dotted].push_back(std::move(init));
  for (std::size_t pos = dotted.find('.'); pos != std::string::npos; pos = dotted.find('.', pos + 1)) {
    r.packages.insert(dotted.substr(0, pos));
  }
  r.packages.insert(dotted);
}

void afterImport(const std::string& dotted, const std::string& key, ModuleInit fn) {
  if (running()) {
    py::gil_scoped_acquire gil;
    py::dict modules = py::module_::import("sys").attr("modules");
    if (modules.contains(dotted)) {
      py::module_ module = modules[py::str(dotted)];
      callLogged("setting up the module " + dotted, [&] { fn(module); });
      return;
    }
  }
  registry().after[dotted][key] = std::move(fn);
}

std::vector<std::string> registeredModules() {
  std::vector<std::string> names;
  for (const auto& [name, init] : registry().modules) names.push_back(name);
  return names;
}

bool isRegisteredModule(const std::string& dotted) { return registry().modules.count(dotted) > 0; }

namespace {

// A package that is only the parent of published modules is another party's folder: the
// __init__.py it has there runs as its body, as Python's own loader would run it.
void runFolderInit(const std::string& name, py::module_& module) {
  const std::string file = packageFolder(name) + "/__init__.py";
  std::string why;
  const auto code = readFile(file, why);
  if (!code) return;
  module.attr("__file__") = file;
  // Compiled as Python's loader compiles a source file (its coding declaration honoured, no
  // future statement of the caller's inherited), through the C API: builtins.compile() would
  // first make the types of the ast module, a millisecond of the boot.
  if (code->find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_SyntaxError, "source code string cannot contain null bytes");
    throw py::error_already_set();
  }
  // With a bytecode folder, the code is kept there between runs as Python's loader keeps a
  // module's (compiled when the file changed). The loader reads the file again: the read above is
  // the one every box file gets (no link followed, no FIFO waited on, bounded).
  if (!py::module_::import("sys").attr("pycache_prefix").is_none()) {
    py::object loader = py::module_::import("_frozen_importlib_external").attr("SourceFileLoader")(name, file);
    py::module_::import("builtins").attr("exec")(loader.attr("get_code")(name), module.attr("__dict__"));
    return;
  }
  PyCompilerFlags flags{};
  flags.cf_flags = PyCF_SOURCE_IS_UTF8;
  flags.cf_feature_version = PY_MINOR_VERSION;
  const auto compiled = py::reinterpret_steal<py::object>(
      Py_CompileStringObject(code->c_str(), py::str(file).ptr(), Py_file_input, &flags, -1));
  if (!compiled) throw py::error_already_set();
  py::module_::import("builtins").attr("exec")(compiled, module.attr("__dict__"));
}

}  // namespace

void installFinder() {
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  scope["__name__"] = "e2_host_finder";
  runEmbedded(frozen::kFinder, scope);  // finder.py
  auto known = py::cpp_function([](const std::string& name) { return registry().packages.count(name) > 0; });
  auto folder = py::cpp_function([](const std::string& name) { return packageFolder(name); });
  auto made = py::cpp_function([](const std::string& name) -> py::object {
    auto& r = registry();
    auto it = r.made.find(name);
    // Made afresh after a drop: a module loaded on every import, and a package that is only the
    // parent of published ones (another party's folder, whose __init__.py runs again as Python's
    // loader would run it).
    const bool again = r.fresh.count(name) || !r.modules.count(name);
    return it == r.made.end() || again ? py::none() : it->second;
  });
  auto init = py::cpp_function([](const std::string& name, py::module_ module) {
    auto& r = registry();
    if (auto seen = r.made.find(name); seen != r.made.end() && seen->second.is(module)) return;
    r.made[name] = module;
    auto it = r.modules.find(name);
    if (it == r.modules.end()) {
      runFolderInit(name, module);
      return;
    }
    // A module whose making failed (an init raised: another party's module it needs is not
    // installed, say) is made afresh at the next import, as Python's own loader would.
    try {
      for (auto& fn : it->second) fn(module);
    } catch (...) {
      r.made.erase(name);
      throw;
    }
  });
  auto watched = py::cpp_function([](const std::string& name) { return registry().after.count(name) > 0; });
  auto after = py::cpp_function([](const std::string& name, py::module_ module) { runAfterImport(name, module); });
  finderSlot() = scope["HostModuleFinder"](known, folder, made, init, watched, after);
  py::module_::import("sys").attr("meta_path").attr("insert")(0, finderSlot());
}

void refreshFinder() {
  if (finderSlot()) finderSlot().attr("refresh")();
}

void releaseFinder() {
  registry().made.clear();
  if (!finderSlot()) return;
  auto metaPath = py::module_::import("sys").attr("meta_path");
  if (metaPath.attr("__contains__")(finderSlot()).cast<bool>()) metaPath.attr("remove")(finderSlot());
  finderSlot() = py::object();
}

}  // namespace e2::python
