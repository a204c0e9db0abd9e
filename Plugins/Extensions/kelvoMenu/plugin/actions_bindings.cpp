// The actions engine as functions of the plug-in module: the missing and deactivated plug-in
// dialogs (fnombredes, desactivadoPlugin, cbdw, comprueba, cbdes), the host menus (MenuClosed,
// ejecutaMenu), the runner (newrunVyxActions) and the actions file's reader (evalua,
// cargaAccion). Generated action code calls desactivadoPlugin and ejecutaMenu by name in the
// module's globals; inside the engine C++ calls C++.
#include <algorithm>
#include <memory>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/dialogs.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/messagebox.hpp"

namespace kelvo::plugin {

namespace {

constexpr const char* kManager = "Plugins.Extensions.kelvoMenu.kvoPlugins.gesPluginsVelmora.plugin";
constexpr const char* kInstaller = "Plugins.Extensions.VelmoraPlug.plugin";
constexpr const char* kIpToSat = "Plugins.Extensions.IPToSAT.plugin";

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

// The host's info-bar class, which action code gets as InfoBar.
py::object infoBarClass() { return e2::python::importModule("Screens.InfoBar").attr("InfoBar"); }

py::object messageBoxClass() { return e2::python::importModule("Screens.MessageBox").attr("MessageBox"); }


bool answeredYes(const py::object& answer) { return !answer.is_none() && py::bool_(answer); }

// The close callback of the host menus ejecutaMenu opens: whatever they close with is dropped.
void menuClosed(const py::object&, const py::object&) {}

const DialogsHost& dialogsHost() {
  static const DialogsHost host{
      [](const std::string& path) { return e2::fileExists(realPath(path)); },
      [](const std::string& module) {
        const auto published = e2::python::registeredModules();  // sorted
        return std::binary_search(published.begin(), published.end(), module);
      },
      [](const std::string& name) { return e2::python::isPluginInstalled(name); },
      [](const std::string& txt) { return translated(txt); },
  };
  return host;
}

// The module global the last check left for the plug-in manager.
std::string missingFolder() { return e2::python::text(global("nombredes")); }
std::string displayName() { return folderDisplayName(missingFolder(), dialogsHost().translate); }

// The close callback of the installer's and IPToSAT's screens: their result is dropped.
void dropResult(const py::object&) {}

void openManagerOnYes(const py::object& answer) {
  if (!answeredYes(answer)) return;
  e2::python::ignoring("opening the plug-in manager", [] {
    py::object manager = e2::python::importModule(kManager).attr("gesPlugins");
    infoBarSession().attr("open")(manager, py::arg("inicial") = missingFolder());
  });
}

void openInstallerOnYes(const py::object& answer) {
  if (!answeredYes(answer)) return;
  e2::python::ignoring("opening the plug-in installer", [] {
    py::object installer = e2::python::importModule(kInstaller).attr("VelmoraPlug");
    infoBarSession().attr("openWithCallback")(py::cpp_function(&dropResult), installer);
  });
}

// The yes/no question on the caller's session, with its title.
void ask(const py::object& self, void (*answer)(const py::object&), const std::string& text, const std::string& title) {
  py::object box = messageBoxClass();
  py::object shown = self.attr("session").attr("openWithCallback")(py::cpp_function(answer), box, text,
                                                                    int(e2::MessageBox::TYPE_YESNO));
  shown.attr("setTitle")(title);
}

bool checkPluginBeforeStart(const py::object& self, const std::string& modulePath) {
  const ModuleFiles files = moduleFiles(modulePath);
  const DialogsHost& host = dialogsHost();
  const PluginState state = checkPlugin(files, host);
  if (state == PluginState::Present) return false;
  pluginModule().attr("nombredes") = files.relative;
  switch (state) {
    case PluginState::Present:
      return false;
    case PluginState::Deactivated:
      ask(self, &openManagerOnYes, deactivatedQuestion(displayName(), host), translated("Deactivated Plugin"));
      return true;
    case PluginState::IpToSat: {
      py::object setup = e2::python::importModule(kIpToSat).attr("IPToSATSetup");
      infoBarSession().attr("openWithCallback")(py::cpp_function(&dropResult), setup);
      return true;
    }
    case PluginState::NotInstalled:
      break;
  }
  ask(self, &openInstallerOnYes, notInstalledQuestion(displayName(), host), notInstalledTitle(displayName(), host));
  return true;
}

bool openHostMenu(const py::object& menuKey, const py::object& homeScreen, const py::object& title) {
  if (homeScreen.is_none()) return false;
  bool answered = false;
  e2::python::ignoring("opening the host menu " + e2::log::quote(e2::python::text(menuKey)), [&] {
    py::object menu = e2::python::importModule("Screens.Menu").attr("Menu");
    py::object barSession = infoBarSession();
    auto doc = std::make_shared<pugi::xml_document>();
    const std::string path = e2::resolveFilename(e2::Scope::CurrentSkin, kHostMenuFile);
    if (!e2::loadXmlFile(*doc, path, pugi::parse_default | pugi::parse_ws_pcdata) || !doc->document_element()) {
      return;  // the skin has no menu file, or one that does not read
    }
    const HostMenuMatch match = findHostMenu(doc->document_element(), e2::python::text(menuKey), !barSession.is_none());
    if (match.node) {
      py::object screen = barSession.attr("openWithCallback")(
          py::cpp_function(&menuClosed, py::arg("self") = py::none(), py::arg("dummy") = py::none()), menu,
          e2::MenuNode{doc, match.node});
      if (!title.is_none() && !e2::python::text(title).empty()) screen.attr("setTitle")(translated(e2::python::text(title)));
    }
    answered = match.answered;
  });
  return answered;
}

// The session a failure is shown on: the info bar's, else the caller's.
py::object reportSession(const py::object& self, const py::object& homeScreen, const py::object& session) {
  if (py::object barSession = infoBarSession(); !barSession.is_none()) return barSession;
  if (!session.is_none()) return session;
  for (const py::object& screen : {homeScreen, self}) {
    if (!screen.is_none() && py::hasattr(screen, "session") && !screen.attr("session").is_none()) {
      return screen.attr("session");
    }
  }
  return py::none();
}

// An error box closing after 10 seconds names the menu item.
void showFailure(const std::string& value, const py::object& self, const py::object& homeScreen,
                 const py::object& session) {
  e2::python::ignoring("showing the failure of action " + e2::log::quote(value), [&] {
    py::object target = reportSession(self, homeScreen, session);
    if (target.is_none()) {
      e2::log::warning("action {} failed; no session to show it on", e2::log::quote(value));
      return;
    }
    const std::string text = translated("Program not found for menu item ") + value + "\n" +
                             translated("It is possible that the program has been deleted or is disabled.");
    py::object box = target.attr("open")(messageBoxClass(), text, int(e2::MessageBox::TYPE_ERROR),
                                         py::arg("timeout") = 10);
    box.attr("setTitle")(translated("velmora Menu"));
  });
}

// The failure entry replaces the actions log, and the error box tells the user.
void reportFailure(const std::string& value, const std::string& program, const py::object& self,
                   const py::object& homeScreen, const py::object& session) {
  rewriteActionsLog(failureEntry(value, program));
  showFailure(value, self, homeScreen, session);
}

void runPluginListEntry(const std::string& value, const py::object& self, const py::object& homeScreen,
                        const py::object& session) {
  if (homeScreen.is_none()) return;
  const auto n = pluginListIndex(value);
  py::object plugins = py::getattr(homeScreen, "listapluginsmenu", py::none());
  const bool isList = py::isinstance<py::list>(plugins) || py::isinstance<py::tuple>(plugins);
  if (!n || !isList || *n < 0 || *n >= static_cast<long long>(py::len(plugins))) {
    e2::log::warning("menu value {}: no such entry in the plug-in list", e2::log::quote(value));
    return;
  }
  const bool started = e2::python::callLogged("menu value " + value, [&] {
    py::object record = plugins[py::int_(*n)];
    if (!record.is_none()) record[py::int_(1)]();
  });
  if (!started) reportFailure(value, "", self, homeScreen, session);
}

// The names generated code runs in: the engine's own, then every global of the module.
py::dict actionNamespace(const std::string& value, const std::string& program, const py::object& self,
                         const py::object& homeScreen, const py::object& session, const py::kwargs& kwargs) {
  py::dict ns;
  ns["InfoBar"] = infoBarClass();
  ns["autosalir"] = false;
  ns["infoerror"] = "";
  ns["kwargs"] = kwargs;
  ns["lacc"] = program;
  ns["mostrarerror"] = true;
  ns["self"] = self;
  ns["selfvyx"] = homeScreen;
  ns["session"] = session;
  ns["sierror"] = false;
  ns["valormenu"] = value;
  py::module_ module = pluginModule();
  e2::python::makeLazyGlobalsFor(module, program);
  ns.attr("update")(module.attr("__dict__"));
  publishStateFor(ns, program);
  if (!ns.contains("__builtins__")) ns["__builtins__"] = py::module_::import("builtins");
  return ns;
}

py::object evaluateCondition(const std::string& condition, const std::string& entry);

// The reader as the module's own code uses it: the home-menu file is the module's global,
// texts go through the module's `_`, and conditions through evalua.
ActionsHost moduleActions() {
  ActionsHost host = hostActions();
  host.homeMenuFile = [] { return e2::python::text(global("archivoXml")); };
  host.translate = [](const std::string& text) { return translated(text); };
  host.conditionHolds = [](const std::string& condition, const std::string& label) {
    try {
      return static_cast<bool>(py::bool_(evaluateCondition(condition, label)));
    } catch (const py::error_already_set& e) {  // a value without a truth
      appendActionsLog(conditionErrorEntry(conditionLabel(label), condition, e2::python::text(e.value())));
      return false;
    }
  };
  host.compiles = [](const std::string& program) {
    try {
      builtin("compile")(program, "<action>", "exec");
      return true;
    } catch (const py::error_already_set& e) {
      if (e.matches(PyExc_KeyboardInterrupt)) throw;
      return false;  // a syntax error, or a text Python takes for no program
    }
  };
  return host;
}


// A cancel condition evaluated in the module's globals with three names of its own; one that
// cannot be evaluated counts as not holding and leaves an entry in the actions log.
py::object evaluateCondition(const std::string& condition, const std::string& entry) {
  const std::string label = conditionLabel(entry);
  try {
    py::dict locals;
    locals["condicion"] = condition;
    locals["cret"] = false;
    locals["modulo"] = label;
    py::module_ module = pluginModule();
    e2::python::makeLazyGlobalsFor(module, condition);
    return builtin("eval")(condition, module.attr("__dict__"), locals);
  } catch (const py::error_already_set& e) {
    appendActionsLog(conditionErrorEntry(label, condition, e2::python::text(e.value())));
    return py::bool_(false);
  }
}

}  // namespace

void runActionValue(const py::object& self, const py::object& actionValue, const py::object& homeScreen,
                      const py::object& session, const py::kwargs& kwargs) {
  const std::string value = e2::python::text(actionValue);
  if (value.find("99_") != std::string::npos) {
    runPluginListEntry(value, self, homeScreen, session);
    return;
  }
  const std::optional<std::string> action = actionCode(value, moduleActions());
  if (!action || action->empty()) return;
  const std::string& program = *action;
  const bool ran = e2::python::callLogged("action " + value, [&] {
    py::dict ns = actionNamespace(value, program, self, homeScreen, session, kwargs);
    builtin("exec")(builtin("compile")(program, "<action " + value + ">", "exec"), ns);
  });
  if (!ran) reportFailure(value, program, self, homeScreen, session);
}

void runAction(std::string_view actionValue) {
  runActionValue(py::none(), py::str(std::string(actionValue)), py::none(), py::none(), py::kwargs());
}

void defineActions(py::module_& m) {
  m.def("fnombredes", [](const std::string& folder) { return folderDisplayName(folder, dialogsHost().translate); },
        py::arg("nom"));
  m.def("desactivadoPlugin", &checkPluginBeforeStart, py::arg("self"), py::arg("rutaplugin"));
  m.def("cbdw", &openInstallerOnYes, py::arg("respuesta") = py::none());
  m.def("comprueba", &dropResult, py::arg("retval") = true);
  m.def("cbdes", &openManagerOnYes, py::arg("respuesta") = py::none());
  m.def("MenuClosed", &menuClosed, py::arg("self") = py::none(), py::arg("dummy") = py::none());
  m.def("ejecutaMenu", &openHostMenu, py::arg("nombreid"), py::arg("selfvyx") = py::none(),
        py::arg("titulo") = py::none());
  // Straight into the module's dict, not through m.def: its look-up of an earlier overload would
  // read the published property of that name, which has no runner to give yet.
  m.add_object("newrunVyxActions",
               py::cpp_function(&runActionValue, py::name("newrunVyxActions"), py::scope(m), py::sibling(py::none()),
                                py::arg("self") = py::none(), py::arg("valormenu") = "0",
                                py::arg("selfvyx") = py::none(), py::arg("session") = py::none()),
               true);
  m.def("evalua", &evaluateCondition, py::arg("condicion"), py::arg("modulo"));
  m.def(
      "cargaAccion",
      [](const py::object& id) -> py::object {
        if (auto code = actionCode(e2::python::text(id), moduleActions())) return py::str(*code);
        return py::none();
      },
      py::arg("nmenu"));
}

}  // namespace kelvo::plugin
