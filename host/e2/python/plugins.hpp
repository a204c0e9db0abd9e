#pragma once
// The plug-in list: descriptors of the suite's C++ plug-ins and of every Python plug-in found on
// the box, and the start, session and shut-down hooks called as the framework calls them.
#include <string>
#include <utility>
#include <vector>

#include "e2/python/python.hpp"

namespace e2::python {

// Where a descriptor wants to appear or be called (Plugins.Plugin.PluginDescriptor.WHERE_*).
enum Where : int {
  WHERE_EXTENSIONSMENU = 0,
  WHERE_MAINMENU,
  WHERE_PLUGINMENU,
  WHERE_MOVIELIST,
  WHERE_MENU,
  WHERE_NETWORKSETUP,
  WHERE_AUTOSTART,
  WHERE_SESSIONSTART,
  WHERE_WIZARD,
  WHERE_TELETEXT,
  WHERE_FILESCAN,
  WHERE_NETWORKCONFIG_READ,
  WHERE_AUDIOMENU,
  WHERE_SOFTWAREMANAGER,
  WHERE_EVENTINFO,
  WHERE_CHANNEL_CONTEXT_MENU,
  WHERE_RECORDTIMERMENU,
  WHERE_CHANNEL_SELECTION_RED,
  WHERE_EPG_SELECTION_SINGLE_BLUE,
  WHERE_COUNT
};

// The constant's name without "WHERE_" in lower case ("extensionsmenu"), for listings.
std::string whereName(int where);

// Plugins.Plugin.PluginDescriptor. Python may set further attributes on it.
struct PluginDescriptor {
  std::string name = "Plugin";
  std::string description;
  std::vector<int> where;
  py::object fnc;
  py::object wakeupfnc;
  py::object icon;
  std::string iconstr;
  std::string path;
  bool needsRestart = false;
  bool internal = false;
  int weight = 0;

  bool hasWhere(int w) const;
  // The plug-in's folder below Plugins ("Extensions/Hello"), from its path; the path itself when
  // it lies elsewhere, empty without one.
  std::string folder() const;
  // The name with the folder, for messages: "Plugin (Extensions/Hello)".
  std::string label() const;
  // Calls fnc with the given arguments (what calling the descriptor does in Python).
  py::object call(const py::args& args, const py::kwargs& kwargs) const;
};

class PluginComponent {
 public:
  static PluginComponent& instance();

  // A C++ plug-in of the suite: its module (published with registerModule) has a Plugins(path=)
  // function like a Python plug-in's; `folder` is its folder below Plugins ("Extensions/x").
  static void registerBuiltin(std::string folder, std::string module);

  // Loads the built-in plug-ins, then every Plugins/{Extensions,SystemPlugins}/*/plugin.py on the
  // box (sorted by folder), calls their Plugins(path=...) and adds what they return. A plug-in
  // that fails to load is left out with a log line and a warning entry. Auto-start descriptors
  // are called with reason=0 as they are added. A KeyboardInterrupt (a stop asked for while a
  // plug-in's code runs) ends the loading: it is logged and passed on.
  void readPluginList();
  void addPlugin(const py::object& descriptor);
  void removePlugin(const py::object& descriptor);

  // Descriptors for any of the given places, ordered by weight (stable).
  std::vector<py::object> getPlugins(const std::vector<int>& where) const;
  // What WHERE_MENU descriptors return for a menu id: (name, function, id, weight) tuples.
  py::list getPluginsForMenu(const std::string& menuid) const;
  // The earliest wake-up time (seconds) any plug-in asks for, or -1.
  long long getNextWakeupTime() const;

  // Session start: every WHERE_SESSIONSTART descriptor gets reason=0 and the session.
  void runSessionStart(const py::object& session);
  // Shut-down: removes every plug-in; auto-start descriptors get reason=1.
  void shutdown();
  // Drops everything without calling anything (tests, and before the interpreter stops).
  void clear();

  const std::vector<py::object>& pluginList() const { return list_; }
  // (folder, error text) of plug-ins that failed to load.
  const std::vector<std::pair<std::string, std::string>>& warnings() const { return warnings_; }

 private:
  void loadModule(const std::string& folder, const std::string& module, const std::string& path);

  std::vector<py::object> list_;
  std::vector<std::pair<std::string, std::string>> warnings_;
};

// Whether a plug-in is installed: a built-in one, or a folder Plugins/<type>/<name> with
// <file>.py (or a compiled form). With no type, any type.
bool isPluginInstalled(const std::string& name, const std::string& file = "plugin", const std::string& type = "");

}  // namespace e2::python
