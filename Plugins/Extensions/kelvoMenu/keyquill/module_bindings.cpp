// Plugins.Extensions.kelvoMenu.keyquill: the keyboard module's load. It binds the host's names
// the module publishes, those of the scroll strip and of the main plug-in module (whose load is
// still running: it defines the HD helpers before it imports this module), sets up
// translation, loads the keyboard's skin file and key map and publishes the module's functions
// and classes.
#include <initializer_list>
#include <string>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/suggestions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/translation_bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/skin.hpp"
#include "e2/config/tree.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::keyquill {

namespace {

struct Import {
  const char* module;
  std::initializer_list<const char*> names;  // empty: the module itself, under its last name
};

// from module import names..., in order.
void bindAll(py::module_& m, std::initializer_list<Import> rows) {
  for (const auto& row : rows) {
    py::module_ source = e2::python::importModule(row.module);
    if (row.names.size() == 0) {
      const std::string dotted = row.module;
      m.attr(dotted.substr(dotted.rfind('.') + 1).c_str()) = source;
      continue;
    }
    for (const char* name : row.names) m.attr(name) = source.attr(name);
  }
}

void bindHostFacilities(py::module_& m) {
  bindAll(m, {
                 {"Components.Label", {"Label"}},
                 {"Components.MenuList", {"MenuList"}},
                 {"enigma", {"eListboxPythonMultiContent", "gFont", "RT_HALIGN_LEFT", "RT_VALIGN_CENTER"}},
                 {"enigma", {"eTimer", "getPrevAsciiCode"}},
                 {"Components.Pixmap", {"Pixmap"}},
                 {"enigma", {"eSize", "ePoint"}},
                 {"Screens.Screen", {"Screen"}},
                 {"Screens.MessageBox", {"MessageBox"}},
                 {"Components.ActionMap", {"ActionMap"}},
                 {"Screens.ChoiceBox", {"ChoiceBox"}},
                 {"Components.config", {"config"}},
                 {"Tools.Notifications", {}},
                 {"time", {"localtime", "strftime"}},
                 {"Tools.Directories", {"fileExists", "resolveFilename", "SCOPE_PLUGINS", "SCOPE_LANGUAGE"}},
                 {"Components.Language", {"language"}},
                 {"Plugins.Extensions.kelvoMenu.statusrail", {"velmoraSB"}},
                 {"Plugins.Extensions.kelvoMenu.plugin", {"esHD", "fhd", "fontHD"}},
             });
  e2::python::lazyGlobal(m, "os", [] { return e2::python::importModule("os"); });
  e2::python::lazyGlobal(m, "environ", [] { return e2::python::importModule("os").attr("environ"); });
  e2::python::lazyGlobal(m, "gettext", [] { return e2::python::importModule("gettext"); });
}

void loadKeyboardSkin(py::module_& m) {
  bindAll(m, {{"skin", {"loadSkin"}}});
  const std::string file = e2::resolveFilename(e2::Scope::Plugins) + std::string(kSkinFile);
  e2::skin::loadSkin(file);
}

// The keyboard's keys: no receiver's key map has the context "keyquill", so the keyboard brings
// its own and reads it through the host's keymapparser, as the home key's key maps are read.
// Reading the same file again (each load of the module) replaces its bindings, never adds them
// twice. A file that cannot be read is logged: the keyboard then has no keys of its own, but the
// module, and the plug-in that loads it, still load.
void loadKeyboardKeymap() {
  const std::string file = e2::resolveFilename(e2::Scope::Plugins) + std::string(kKeymapFile);
  e2::python::callLogged("reading the keyboard's key map",
                         [&] { e2::python::importModule("keymapparser").attr("readKeymap")(file); });
}

void defineRecentTexts(py::module_& m) {
  m.def(
      "savefilerecent",
      [](const py::object& history, const py::object& added) {
        // Everything is read before the file is touched: bad rows leave the old file.
        if (history.is_none()) throw py::type_error("lista must be a list of rows, not None");
        auto add = optionalText(added, "anadir");
        saveRecentTexts(rowTexts(history), add);
      },
      py::arg("lista"), py::arg("anadir") = py::none());
  m.def("getfilerecent", [] { return readRecentTexts(); });
}

void load(py::module_& m) {
  bindHostFacilities(m);
  // the keyboard's domain shares the main plug-in's locale folder
  plugin::setUpTranslation(m, kDomain);
  m.def("_", [](const std::string& txt) { return translate(txt); }, py::arg("txt"));
  loadKeyboardSkin(m);
  loadKeyboardKeymap();
  defineRecentTexts(m);
  m.def(
      "devpredicion",
      [](const py::object& prefix, const py::object& history) {
        const auto recent = history.is_none() ? std::vector<std::string>{} : rowTexts(history);
        return suggestionsFor(optionalText(prefix, "letra"), recent);
      },
      py::arg("letra") = py::none(), py::arg("lista1") = py::none());
  bindLists(m);
  bindKeyboard(m);
}

// The host's default recording folder as text; nothing where the host has no such setting.
std::optional<std::string> defaultRecordingFolder() {
  if (!e2::configFind("config.usage.default_path")) return std::nullopt;
  py::object config = e2::python::importModule("Components.config").attr("config");
  return py::str(config.attr("usage").attr("default_path").attr("value")).cast<std::string>();
}

}  // namespace

std::string translate(std::string_view txt) { return e2::i18n::translate(kDomain, txt); }

std::string localized(std::string_view msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

std::string textArgument(const py::handle& value, const char* what) {
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(what) + " must be str, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  }
  return value.cast<std::string>();
}

std::optional<std::string> optionalText(const py::handle& value, const char* what) {
  if (value.is_none()) return std::nullopt;
  return textArgument(value, what);
}

std::vector<std::string> rowTexts(const py::handle& rows) {
  std::vector<std::string> texts;
  for (auto row : rows) texts.push_back(textArgument(row[py::int_(0)], "a row's text"));
  return texts;
}

std::vector<std::string> suggestionsFor(const std::optional<std::string>& prefix,
                                        const std::vector<std::string>& recent) {
  Surroundings s = hostSurroundings();
  s.defaultPath = defaultRecordingFolder();
  return findSuggestions(prefix, recent, s);
}

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
  writesWhole({std::string(kRecentFile), std::string(kClipboardFile)});
}

}  // namespace kelvo::keyquill
