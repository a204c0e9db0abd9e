/*
 * Finds and loads plug-ins, keeps their descriptors in one list and calls them at start, for
 * menus, at session start and at shut-down. readPluginList() goes through the registered C++
 * modules, then the folders on disk, and hands each to loadModule(), which calls the module's
 * Plugins function and passes the checked descriptors to addPlugin(). The later queries and
 * dispatch methods work on that list, and their calls into plug-in code go through callLogged(),
 * so one failure leaves the rest running. registerBuiltin() has to run before readPluginList() for
 * its module to be loaded.
 */
#include "e2/python/plugins.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2/base/log.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace fs = std::filesystem;

namespace {
// Made on first use, so a registration during static initialisation finds it ready. The order of
// the entries is the load order.
std::vector<std::pair<std::string, std::string>>& builtins() {
  static std::vector<std::pair<std::string, std::string>> list;  // folder, module
  return list;
}

const PluginDescriptor& descriptorOf(const py::object& o) { return o.cast<const PluginDescriptor&>(); }
}  // namespace

std::string whereName(int where) {
  static const char* const names[] = {
      "extensionsmenu", "mainmenu", "pluginmenu", "movielist", "menu", "networksetup", "autostart",
      "sessionstart", "wizard", "teletext", "filescan", "networkconfig_read", "audiomenu", "softwaremanager",
      "eventinfo", "channel_context_menu", "recordtimermenu", "channel_selection_red", "epg_selection_single_blue",
  };
  // The table follows the order of enum Where, so a new constant needs its name at the same
  // position. A number outside the range comes back as digits: 42 gives "42".
  if (where >= 0 && where < WHERE_COUNT) return names[where];
  return std::to_string(where);
}

bool PluginDescriptor::hasWhere(int w) const { return std::find(where.begin(), where.end(), w) != where.end(); }

std::string PluginDescriptor::folder() const {
  const std::string base = packageFolder("Plugins") + "/";
  // The slash at the end of base keeps a sibling folder such as "PluginsOld" from matching.
  return path.starts_with(base) ? path.substr(base.size()) : path;
}

std::string PluginDescriptor::label() const {
  // The name comes from the plug-in: escaped and cut for the log lines and lists that show it.
  const std::string shown = log::printable(name, log::kQuoteMax);
  const std::string where = folder();
  return where.empty() ? shown : shown + " (" + where + ")";
}

py::object PluginDescriptor::call(const py::args& args, const py::kwargs& kwargs) const {
  // An unset fnc is a null handle while Python's None is a real object, so both are tested before
  // the call.
  if (!fnc || fnc.is_none()) throw py::type_error("plug-in '" + name + "' has no function");
  return fnc(*args, **kwargs);
}

PluginComponent& PluginComponent::instance() {
  static PluginComponent component;
  return component;
}

void PluginComponent::registerBuiltin(std::string folder, std::string module) {
  auto& list = builtins();
  // A second registration of a folder replaces the first and goes to the end of the order.
  std::erase_if(list, [&](const auto& b) { return b.first == folder; });
  list.emplace_back(std::move(folder), std::move(module));
}

void PluginComponent::loadModule(const std::string& folder, const std::string& module, const std::string& path) {
  py::list descriptors;
  try {
    py::object result = importModule(module).attr("Plugins")(py::arg("path") = path);
    if (py::isinstance<py::list>(result) || py::isinstance<py::tuple>(result)) {
      descriptors = py::list(result);
    } else if (result.is_none()) {
      // Nothing to offer here (a plug-in for hardware the box does not have, say): no descriptor.
    } else {
      descriptors.append(result);
    }
    // Every item is checked before the first is added, so a plug-in with one wrong item adds none
    // of its descriptors.
    for (auto d : descriptors) {
      if (!py::isinstance<PluginDescriptor>(d)) throw py::type_error("Plugins() returned something that is not a PluginDescriptor");
    }
  } catch (py::error_already_set& e) {
    // An interrupt is no fault of the plug-in: it leaves no warning entry, and it passes through
    // readPluginList(), which then loads no further folder.
    if (e.matches(PyExc_KeyboardInterrupt)) {
      log::warning("loading plug-in {} was interrupted: {}", log::quote(folder), describe(e));
      throw;
    }
    log::warning("plug-in {} failed to load: {}", log::quote(folder), describe(e));
    warnings_.emplace_back(folder, log::printable(py::str(e.value()).cast<std::string>(), log::kQuoteMessageMax));
    return;
  } catch (const std::exception& e) {
    log::warning("plug-in {} failed to load: {}", log::quote(folder), log::quote(e.what(), log::kQuoteMessageMax));
    warnings_.emplace_back(folder, log::printable(e.what(), log::kQuoteMessageMax));
    return;
  }
  for (auto d : descriptors) {
    auto& desc = d.cast<PluginDescriptor&>();
    // Set before addPlugin(), whose auto-start call already needs the path for its label.
    desc.path = path;
    addPlugin(py::reinterpret_borrow<py::object>(d));
  }
}

void PluginComponent::readPluginList() {
  const fs::path base = packageFolder("Plugins");
  for (const auto& [folder, module] : builtins()) loadModule(folder, module, (base / folder).string());
  for (const char* category : {"Extensions", "SystemPlugins"}) {
    // With an error code given, a missing category folder yields an empty range instead of an
    // exception.
    std::error_code ec;
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(base / category, ec)) {
      if (entry.is_directory()) dirs.push_back(entry.path());
    }
    // The directory order is unspecified; sorting fixes the load order, and with it the order
    // among descriptors of equal weight.
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
      const std::string folder = std::string(category) + "/" + dir.filename().string();
      // A built-in plug-in takes the place of a folder of the same name on disk, which is not
      // loaded as well.
      if (std::any_of(builtins().begin(), builtins().end(), [&](const auto& b) { return b.first == folder; })) continue;
      if (!fs::exists(dir / "plugin.py") && !fs::exists(dir / "plugin.pyc")) continue;
      // The folder "Extensions/Hello" becomes the module "Plugins.Extensions.Hello.plugin".
      loadModule(folder, "Plugins." + std::string(category) + "." + dir.filename().string() + ".plugin", dir.string());
    }
  }
}

void PluginComponent::addPlugin(const py::object& descriptor) {
  // In the list before its auto-start call, and it stays there when that call fails.
  list_.push_back(descriptor);
  const auto& d = descriptorOf(descriptor);
  if (d.hasWhere(WHERE_AUTOSTART)) {
    callLogged("auto-start of " + d.label(), [&] { descriptor(py::arg("reason") = 0); });
  }
}

void PluginComponent::removePlugin(const py::object& descriptor) {
  // Compared by identity, so no Python __eq__ runs; an object that is not in the list is ignored.
  auto it = std::find_if(list_.begin(), list_.end(), [&](const py::object& o) { return o.is(descriptor); });
  if (it == list_.end()) return;
  // Holds the descriptor past the erase, which may drop the list's last reference, until its call
  // with reason=1 is done.
  py::object keep = *it;
  list_.erase(it);
  const auto& d = descriptorOf(keep);
  if (d.hasWhere(WHERE_AUTOSTART)) {
    callLogged("shut-down of " + d.label(), [&] { keep(py::arg("reason") = 1); });
  }
}

std::vector<py::object> PluginComponent::getPlugins(const std::vector<int>& where) const {
  std::vector<py::object> out;
  for (const auto& p : list_) {
    const auto& d = descriptorOf(p);
    if (std::any_of(where.begin(), where.end(), [&](int w) { return d.hasWhere(w); })) out.push_back(p);
  }
  // Lower weights come first: weights 5, 0, 5 give 0, then the two fives in list order.
  std::stable_sort(out.begin(), out.end(),
                   [](const py::object& a, const py::object& b) { return descriptorOf(a).weight < descriptorOf(b).weight; });
  return out;
}

py::list PluginComponent::getPluginsForMenu(const std::string& menuid) const {
  py::list result;
  for (const auto& p : getPlugins({WHERE_MENU})) {
    callLogged("menu entries of " + descriptorOf(p).label(), [&] {
      py::object entries = p(menuid);
      if (!entries.is_none()) {
        // Appended as they are read, so entries taken before a failure stay in the result.
        for (auto e : entries) result.append(e);
      }
    });
  }
  return result;
}

long long PluginComponent::getNextWakeupTime() const {
  long long best = -1;
  for (const auto& p : list_) {
    const auto& d = descriptorOf(p);
    if (!d.wakeupfnc || d.wakeupfnc.is_none()) continue;
    callLogged("wake-up time of " + d.label(), [&] {
      py::object t = d.wakeupfnc();
      if (t.is_none()) return;
      long long value = py::int_(t).cast<long long>();
      // Zero and negative times count as no request, and best stays -1 until a first one is found:
      // 500, 0 and 300 give 300.
      if (value > 0 && (best < 0 || value < best)) best = value;
    });
  }
  return best;
}

void PluginComponent::runSessionStart(const py::object& session) {
  for (const auto& p : getPlugins({WHERE_SESSIONSTART})) {
    callLogged("session start of " + descriptorOf(p).label(),
                        [&] { p(py::arg("reason") = 0, py::arg("session") = session); });
  }
}

void PluginComponent::shutdown() {
  // A copy, because removePlugin() erases from list_ while this loop runs.
  auto all = list_;
  for (const auto& p : all) removePlugin(p);
}

void PluginComponent::clear() {
  list_.clear();
  warnings_.clear();
}

bool isPluginInstalled(const std::string& name, const std::string& file, const std::string& type) {
  for (const auto& [folder, module] : builtins()) {
    auto slash = folder.find('/');
    // In "Extensions/Hello" the slash is at 10, giving name "Hello" and type "Extensions". Without
    // a slash, npos + 1 wraps to 0 and the whole folder serves as both. The file argument plays no
    // part for built-in plug-ins.
    if (folder.substr(slash + 1) == name && (type.empty() || folder.substr(0, slash) == type)) return true;
  }
  std::vector<std::string> types;
  if (type.empty()) {
    types = {"Extensions", "SystemPlugins"};
  } else {
    types = {type};
  }
  const fs::path base = packageFolder("Plugins");
  for (const auto& t : types) {
    for (const char* ext : {".py", ".pyc", ".pyo", ".so"}) {
      if (fs::exists(base / t / name / (file + ext))) return true;
    }
  }
  return false;
}

}  // namespace e2::python
