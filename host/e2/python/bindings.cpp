// Python modules of the plug-in system: Plugins.Plugin, Components.PluginComponent,
// Tools.Directories, Tools.BoundFunction and Components.Scanner (scanner.py).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/python/bindings.hpp"
#include "e2/python/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/python/plugins.hpp"

namespace e2::python {
namespace {

// Brings the forms a plug-in may give to one list: None becomes an empty list, a single number a
// list of one, and anything else is iterated. An element that isn't a number makes the cast throw,
// which reaches Python as an exception.
std::vector<int> whereList(const py::object& where) {
  std::vector<int> out;
  if (where.is_none()) return out;
  if (py::isinstance<py::int_>(where)) {
    out.push_back(where.cast<int>());
  } else {
    for (auto w : where) out.push_back(w.cast<int>());
  }
  return out;
}

// Flattens the arguments one level, in order and with duplicates kept: (1, [2, 3]) becomes 1, 2,
// 3. The loop yields bare handles, so each is borrowed, which takes a reference of its own, before
// whereList gets it as an object.
std::vector<int> whereArgs(const py::args& args) {
  std::vector<int> out;
  for (auto a : args) {
    auto more = whereList(py::reinterpret_borrow<py::object>(a));
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Tools.BoundFunction.boundFunction: fnc with some arguments fixed in front.
struct BoundFunction {
  py::object fnc;
  py::tuple args;
  py::dict kwargs;
  // Later positional arguments go behind the fixed ones, and later keywords replace fixed ones of
  // the same name: boundFunction(f, 1, a=2) called with (3, a=4) runs f(1, 3, a=4). The arguments
  // are gathered in a new list and a new dict, so the stored ones stay unchanged and the object
  // can be called again.
  py::object call(const py::args& more, const py::kwargs& moreKw) const {
    py::list all(args);
    for (auto a : more) all.append(a);
    py::dict kw;
    for (auto item : kwargs) kw[item.first] = item.second;
    for (auto item : moreKw) kw[item.first] = item.second;
    return fnc(*py::tuple(all), **kw);
  }
};

// Exposes PluginDescriptor to Python. Both the constructor and the "where" setter go through
// whereList, so the C++ side sees a list of numbers whichever form the plug-in used. Reading
// "where" gives a copy: appending to it changes nothing, and a plug-in has to assign the whole
// value again.
void bindPlugin(py::module_& m) {
  // dynamic_attr gives the instances a __dict__, so plug-ins can set attributes of their own that
  // C++ doesn't know.
  auto cls = py::class_<PluginDescriptor>(m, "PluginDescriptor", py::dynamic_attr());
  const std::pair<const char*, int> wheres[] = {
      {"WHERE_EXTENSIONSMENU", WHERE_EXTENSIONSMENU}, {"WHERE_MAINMENU", WHERE_MAINMENU},
      {"WHERE_PLUGINMENU", WHERE_PLUGINMENU}, {"WHERE_MOVIELIST", WHERE_MOVIELIST},
      {"WHERE_MENU", WHERE_MENU}, {"WHERE_NETWORKSETUP", WHERE_NETWORKSETUP},
      {"WHERE_AUTOSTART", WHERE_AUTOSTART}, {"WHERE_SESSIONSTART", WHERE_SESSIONSTART},
      {"WHERE_WIZARD", WHERE_WIZARD}, {"WHERE_TELETEXT", WHERE_TELETEXT},
      {"WHERE_FILESCAN", WHERE_FILESCAN}, {"WHERE_NETWORKCONFIG_READ", WHERE_NETWORKCONFIG_READ},
      {"WHERE_AUDIOMENU", WHERE_AUDIOMENU}, {"WHERE_SOFTWAREMANAGER", WHERE_SOFTWAREMANAGER},
      {"WHERE_EVENTINFO", WHERE_EVENTINFO}, {"WHERE_CHANNEL_CONTEXT_MENU", WHERE_CHANNEL_CONTEXT_MENU},
      {"WHERE_RECORDTIMERMENU", WHERE_RECORDTIMERMENU}, {"WHERE_CHANNEL_SELECTION_RED", WHERE_CHANNEL_SELECTION_RED},
      {"WHERE_EPG_SELECTION_SINGLE_BLUE", WHERE_EPG_SELECTION_SINGLE_BLUE},
  };
  // Set on the class, so plug-ins can write PluginDescriptor.WHERE_PLUGINMENU without an instance.
  for (auto [name, value] : wheres) cls.attr(name) = value;
  cls.def(py::init([](std::string name, py::object where, std::string description, py::object icon, py::object fnc,
                      py::object wakeupfnc, py::object needsRestart, bool internal, int weight) {
            PluginDescriptor d;
            d.name = std::move(name);
            d.where = whereList(where);
            d.description = std::move(description);
            // An icon given as a string is kept in iconstr with icon left None; any other value,
            // None included, is stored in icon as it is.
            if (py::isinstance<py::str>(icon)) {
              d.iconstr = icon.cast<std::string>();
              d.icon = py::none();
            } else {
              d.icon = icon;
            }
            d.fnc = fnc;
            d.wakeupfnc = wakeupfnc;
            // Takes Python's truth value, so 1 or a non-empty list counts as True. None, the
            // default, is sorted out first and means no restart.
            d.needsRestart = !needsRestart.is_none() && py::bool_(needsRestart);
            d.internal = internal;
            d.weight = weight;
            return d;
          }),
          py::arg("name") = "Plugin", py::arg("where") = py::list(), py::arg("description") = "",
          py::arg("icon") = py::none(), py::arg("fnc") = py::none(), py::arg("wakeupfnc") = py::none(),
          py::arg("needsRestart") = py::none(), py::arg("internal") = false, py::arg("weight") = 0)
      .def_readwrite("name", &PluginDescriptor::name)
      .def_readwrite("description", &PluginDescriptor::description)
      .def_property(
          "where", [](const PluginDescriptor& d) { return d.where; },
          [](PluginDescriptor& d, py::object w) { d.where = whereList(w); })
      .def_readwrite("fnc", &PluginDescriptor::fnc)
      .def_readwrite("wakeupfnc", &PluginDescriptor::wakeupfnc)
      .def_readwrite("icon", &PluginDescriptor::icon)
      .def_readwrite("iconstr", &PluginDescriptor::iconstr)
      .def_readwrite("path", &PluginDescriptor::path)
      .def_readwrite("needsRestart", &PluginDescriptor::needsRestart)
      .def_readwrite("internal", &PluginDescriptor::internal)
      .def_readwrite("weight", &PluginDescriptor::weight)
      .def("__call__", &PluginDescriptor::call)
      .def("updateIcon", [](PluginDescriptor& d, std::string path) { d.path = std::move(path); })
      .def("__repr__", [](const PluginDescriptor& d) { return "<PluginDescriptor " + d.name + ">"; });
}

// Exposes the one PluginComponent as the module's "plugins" object. The handle has no state, and
// its calls go to PluginComponent::instance(), so plug-ins and the C++ side work on the same set
// of plug-ins.
void bindPluginComponent(py::module_& m) {
  struct Handle {};
  py::class_<Handle>(m, "PluginComponent")
      .def("getPlugins",
           [](Handle&, py::args where) {
             py::list out;
             // whereArgs lets a plug-in pass one place, several, or lists of them. The answer is a
             // new list, so adding to it or removing from it registers nothing.
             for (auto& p : PluginComponent::instance().getPlugins(whereArgs(where))) out.append(p);
             return out;
           })
      .def("getPluginsForMenu", [](Handle&, const std::string& menuid) {
        return PluginComponent::instance().getPluginsForMenu(menuid);
      })
      .def("getNextWakeupTime", [](Handle&) { return PluginComponent::instance().getNextWakeupTime(); })
      .def("addPlugin", [](Handle&, py::object d) { PluginComponent::instance().addPlugin(d); })
      .def("removePlugin", [](Handle&, py::object d) { PluginComponent::instance().removePlugin(d); })
      .def_property_readonly("pluginList",
                             [](Handle&) {
                               py::list out;
                               // A new list here too: plug-ins are added and removed through
                               // addPlugin and removePlugin, not by editing this one.
                               for (auto& p : PluginComponent::instance().pluginList()) out.append(p);
                               return out;
                             })
      .def_property_readonly("warnings", [](Handle&) { return PluginComponent::instance().warnings(); });
  // Comes after the class registration, which the cast relies on to find the Python type.
  m.attr("plugins") = py::cast(Handle{});
}

// Tools.Directories.fileExists: the box's file, checked for the access the mode asks ("r", "w",
// "x"; anything else: that it is there).
bool boxFileExists(const std::string& f, const std::string& mode) {
  // Only the exact single letters select an access right: a mode such as "rb" falls through to
  // F_OK and asks merely whether the file is there.
  const int access = mode == "r" ? R_OK : mode == "w" ? W_OK : mode == "x" ? X_OK : F_OK;
  return ::access(realPath(f).c_str(), access) == 0;
}

// Fills Tools.Directories with the scope numbers and the file helpers. The helpers that take a
// path pass it through realPath before touching the disk; a new one has to do the same, or it
// would look at the host's own path instead of the box's.
void bindDirectories(py::module_& m) {
  const std::pair<const char*, Scope> scopes[] = {
      {"SCOPE_TRANSPONDERDATA", Scope::TransponderData}, {"SCOPE_SYSETC", Scope::SysEtc},
      {"SCOPE_FONTS", Scope::Fonts}, {"SCOPE_SKIN", Scope::Skin}, {"SCOPE_SKIN_IMAGE", Scope::SkinImage},
      {"SCOPE_USERETC", Scope::UserEtc}, {"SCOPE_CONFIG", Scope::Config}, {"SCOPE_LANGUAGE", Scope::Language},
      {"SCOPE_HDD", Scope::Hdd}, {"SCOPE_PLUGINS", Scope::Plugins}, {"SCOPE_MEDIA", Scope::Media},
      {"SCOPE_PLAYLIST", Scope::Playlist}, {"SCOPE_CURRENT_SKIN", Scope::CurrentSkin},
      {"SCOPE_ACTIVE_SKIN", Scope::ActiveSkin}, {"SCOPE_LCDSKIN", Scope::LcdSkin},
      {"SCOPE_METADIR", Scope::MetaDir}, {"SCOPE_CURRENT_PLUGIN", Scope::CurrentPlugin},
      {"SCOPE_TIMESHIFT", Scope::Timeshift}, {"SCOPE_LIBDIR", Scope::Libdir},
  };
  // Python sees the scopes as plain integers, and resolveFilename casts them back, so both
  // directions follow the numbering of the Scope enum.
  for (auto [name, scope] : scopes) m.attr(name) = static_cast<int>(scope);
  // path_prefix is accepted so that calls which pass it still work, but its value is not used.
  m.def(
      "resolveFilename",
      [](int scope, std::string base, py::object) { return resolveFilename(static_cast<Scope>(scope), base); },
      py::arg("scope"), py::arg("base") = "", py::arg("path_prefix") = py::none());
  // Paths are the box's (realPath): a plug-in asking for "/etc/enigma2/settings" means the
  // box's file, and what resolveFilename gave is taken as it is.
  m.def("fileExists", &boxFileExists, py::arg("f"), py::arg("mode") = "r");
  m.def("pathExists", [](const std::string& f) { return fileExists(realPath(f)); }, py::arg("path"));
  // The real path when the file is there (and may be used so), else False.
  m.def(
      "fileCheck",
      [](const std::string& f, const std::string& mode) -> py::object {
        // The same test as fileExists, so the two agree for a given path and mode. A found file
        // answers with a non-empty string, which lets callers use the result as a condition and as
        // a path.
        if (!boxFileExists(f, mode)) return py::bool_(false);
        return py::str(realPath(f));
      },
      py::arg("f"), py::arg("mode") = "r");
  m.def(
      "createDir",
      [](const std::string& path, bool makeParents) {
        // Made on the way walked as saves walk it (never where a link others may have placed
        // leads); without makeParents, only where its folder is there. False for a folder that is
        // there already, as the framework answers.
        std::string text = realPath(path);
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        // Trailing slashes had to go first: parent_path() of "/media/hdd/movie/" is
        // "/media/hdd/movie", so the check below would look at the new folder itself and not at
        // the one it goes into. The loop stops at one character to leave "/" whole.
        const std::filesystem::path real(text);
        // Whatever already stands at the path ends the call here, a plain file too, and nothing is
        // logged for it.
        if (fileStatus(real)) return false;
        // A parent that is missing and one that is not a folder are treated alike. No system call
        // has set errno for this case, so the message is made from ENOENT directly.
        if (const auto parent = fileStatus(real.parent_path()); !makeParents && (!parent || !S_ISDIR(parent->st_mode))) {
          log::warning("createDir {}: {}", log::quote(path), std::strerror(ENOENT));
          return false;
        }
        // makeFolders fills in the reason when it fails. The plug-in only gets False, so the log
        // is where that reason can be found.
        std::string why;
        if (makeFolders(real, why)) return true;
        log::warning("createDir {}: {}", log::quote(path), why);
        return false;
      },
      py::arg("path"), py::arg("makeParents") = false);
  m.def("fileContains", [](const std::string& f, const std::string& text) { return fileContains(realPath(f), text); });
  m.def(
      "isPluginInstalled",
      [](const std::string& name, const std::string& file, py::object type) {
        // None can't be cast to std::string and would throw, so a missing type is passed on as an
        // empty string.
        return isPluginInstalled(name, file, type.is_none() ? "" : type.cast<std::string>());
      },
      py::arg("pluginname"), py::arg("pluginfile") = "plugin", py::arg("plugintype") = py::none());
}

// Makes BoundFunction callable from Python. The three fields can be read but not assigned, so a
// bound call keeps its target and arguments for as long as it lives.
void bindBoundFunction(py::module_& m) {
  py::class_<BoundFunction>(m, "boundFunction")
      .def(py::init([](py::object fnc, py::args args, py::kwargs kwargs) {
        // The object holds its own references to the function and the arguments, which keeps them
        // alive until the bound function itself is released.
        return BoundFunction{std::move(fnc), py::tuple(args), py::dict(kwargs)};
      }))
      .def("__call__", &BoundFunction::call)
      .def_readonly("fnc", &BoundFunction::fnc)
      .def_readonly("args", &BoundFunction::args)
      .def_readonly("kwargs", &BoundFunction::kwargs);
}

}  // namespace

// Hands over one binding function per module name. The name is what a plug-in imports, so it has
// to match the import statement exactly.
void registerPluginModules() {
  registerModule("Plugins.Plugin", bindPlugin);
  registerModule("Components.PluginComponent", bindPluginComponent);
  registerModule("Tools.Directories", bindDirectories);
  registerModule("Tools.BoundFunction", bindBoundFunction);
  // This module is written in Python: its code runs with the module's own __dict__ as globals, so
  // what it defines at top level becomes the module's attributes.
  registerModule("Components.Scanner", [](py::module_& m) { runEmbedded(frozen::kScanner, m.attr("__dict__")); });
  // Lets go of the registered plug-ins at the stop. They refer to Python objects, which must not
  // be released once the interpreter is gone.
  onStop([] { PluginComponent::instance().clear(); });
}

}  // namespace e2::python
