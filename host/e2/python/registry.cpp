#include "e2/python/registry.hpp"

#include <map>
#include <mutex>
#include <set>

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

// The finder that serves published modules. It sits first on sys.meta_path; everything else
// (the standard library, plug-ins on the box) is found by Python's own finders.
constexpr const char* kFinderSource = R"PY(
import sys
from _frozen_importlib import ModuleSpec

# A finder and loader by protocol (find_spec, create_module, exec_module): deriving from
# importlib.abc would pull typing, pathlib and tempfile into every start, and even the importlib
# package is left to those who use it (ModuleSpec is the interpreter's own, frozen in).
class _Watched:
    def __init__(self, loader, after):
        self._loader, self._after = loader, after

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        self._loader.exec_module(module)
        self._after(module.__name__, module)


class HostModuleFinder:
    def __init__(self, known, folder, made, init, watched, after):
        self._known, self._folder, self._made, self._init = known, folder, made, init
        self._watched, self._after = watched, after

    def find_spec(self, fullname, path=None, target=None):
        if self._watched(fullname):
            return self._watch(fullname, path, target)
        if not self._known(fullname):
            return None
        spec = ModuleSpec(fullname, self, is_package=True)
        spec.submodule_search_locations = [self._folder(fullname)]
        return spec

    def create_module(self, spec):
        return self._made(spec.name)

    def exec_module(self, module):
        # A module imported again after a drop is the same object: point it at today's folder.
        module.__path__[:] = [self._folder(module.__name__)]
        self._init(module.__name__, module)

    def _watch(self, fullname, path, target):
        # Another party's module with work to do after its import: found by the finders behind
        # this one, loaded by its own loader, then handed to the host.
        for finder in sys.meta_path:
            find = getattr(finder, "find_spec", None)
            if finder is self or find is None:
                continue
            spec = find(fullname, path, target)
            if spec is not None:
                if spec.loader is not None and hasattr(spec.loader, "exec_module"):
                    spec.loader = _Watched(spec.loader, self._after)
                return spec
        return None

    def refresh(self):
        # The box root moved: point every loaded published package at its new folder.
        for name, module in list(sys.modules.items()):
            spec = getattr(module, "__spec__", None)
            if spec is not None and spec.loader is self:
                module.__path__[:] = [self._folder(name)]
)PY";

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

void installFinder() {
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  scope["__name__"] = "e2_host_finder";
  py::exec(kFinderSource, scope);
  auto known = py::cpp_function([](const std::string& name) { return registry().packages.count(name) > 0; });
  auto folder = py::cpp_function([](const std::string& name) { return packageFolder(name); });
  auto made = py::cpp_function([](const std::string& name) -> py::object {
    auto& r = registry();
    auto it = r.made.find(name);
    return it == r.made.end() || r.fresh.count(name) ? py::none() : it->second;
  });
  auto init = py::cpp_function([](const std::string& name, py::module_ module) {
    auto& r = registry();
    if (auto seen = r.made.find(name); seen != r.made.end() && seen->second.is(module)) return;
    r.made[name] = module;
    auto it = r.modules.find(name);
    if (it == r.modules.end()) return;
    for (auto& fn : it->second) fn(module);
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
