// The actions engine as functions of the plug-in module: the missing and deactivated plug-in
// dialogs (fnombredes, desactivadoPlugin, cbdw, comprueba, cbdes), the host menus (MenuClosed,
// ejecutaMenu), the runner (newrunVyxActions) and the actions file's reader (evalua,
// cargaAccion).
#include <memory>

#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/dialogs.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/screens/menu.hpp"

namespace kelvo::plugin {

namespace {

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

// The running info bar, or None.
py::object infoBar() { return e2::python::importModule("Screens.InfoBar").attr("InfoBar").attr("instance"); }

std::string textOf(const py::handle& value) { return py::str(value).cast<std::string>(); }

const DialogsHost& dialogsHost() {
  static const DialogsHost host{
      [](const std::string& path) { return e2::fileExists(realPath(path)); },
      [](const std::string& name) { return py::bool_(global("isPluginInstalled")(name)).cast<bool>(); },
      [](const std::string& txt) { return translate(txt); },
  };
  return host;
}

std::string displayName() { return fnombredes(textOf(global("nombredes")), dialogsHost().translate); }

// The yes/no question on the caller's session, with its title.
void ask(const py::object& self, const char* callback, const std::string& text, const std::string& title) {
  py::object messageBox = global("MessageBox");
  py::object box = self.attr("session").attr("openWithCallback")(global(callback), messageBox, text,
                                                                  messageBox.attr("TYPE_YESNO"));
  box.attr("setTitle")(title);
}

bool desactivadoPlugin(const py::object& self, const std::string& rutaplugin) {
  const ModuleFiles files = moduleFiles(rutaplugin);
  const DialogsHost& host = dialogsHost();
  const PluginState state = checkPlugin(files, host);
  if (state == PluginState::Present) return false;
  pluginModule().attr("nombredes") = files.relative;
  switch (state) {
    case PluginState::Present:
      return false;
    case PluginState::Deactivated:
      ask(self, "cbdes", deactivatedQuestion(displayName(), host), translate("Deactivated Plugin"));
      return true;
    case PluginState::IpToSat: {
      py::object session = infoBar().attr("session");
      py::object setup = e2::python::importModule("Plugins.Extensions.IPToSAT.plugin").attr("IPToSATSetup");
      session.attr("openWithCallback")(global("comprueba"), setup);
      return true;
    }
    case PluginState::NotInstalled:
      break;
  }
  ask(self, "cbdw", notInstalledQuestion(displayName(), host), notInstalledTitle(displayName(), host));
  return true;
}

// A yes opens another plug-in's screen on the info bar's session; a plug-in that is not there,
// or no running info bar, leaves it at that.
template <typename Open>
void onYes(const py::object& respuesta, const char* what, Open&& open) {
  if (respuesta.is_none() || !py::bool_(respuesta)) return;
  try {
    open();
  } catch (const py::error_already_set& e) {
    e2::log::info("{} not opened: {}", what, e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  } catch (const std::exception& e) {
    e2::log::info("{} not opened: {}", what, e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

void cbdes(const py::object& respuesta) {
  onYes(respuesta, "plug-in manager", [] {
    py::object manager =
        e2::python::importModule("Plugins.Extensions.kelvoMenu.kvoPlugins.gesPluginsVelmora.plugin").attr("gesPlugins");
    py::object session = infoBar().attr("session");
    session.attr("open")(manager, py::arg("inicial") = global("nombredes"));
  });
}

void cbdw(const py::object& respuesta) {
  onYes(respuesta, "plug-in installer", [] {
    py::object installer = e2::python::importModule("Plugins.Extensions.VelmoraPlug.plugin").attr("VelmoraPlug");
    py::object session = infoBar().attr("session");
    session.attr("openWithCallback")(global("comprueba"), installer);
  });
}

bool ejecutaMenu(const py::object& nombreid, const py::object& selfvyx, const py::object& titulo) {
  if (selfvyx.is_none()) return false;
  try {
    py::object menu = e2::python::importModule("Screens.Menu").attr("Menu");
    py::object bar = infoBar();
    auto doc = std::make_shared<pugi::xml_document>();
    const std::string path = e2::resolveFilename(e2::Scope::CurrentSkin, kHostMenuFile);
    if (!e2::loadXmlFile(*doc, path, pugi::parse_default | pugi::parse_ws_pcdata) || !doc->document_element()) {
      return false;
    }
    const HostMenuMatch match = findHostMenu(doc->document_element(), textOf(nombreid), !bar.is_none());
    if (match.node) {
      py::object screen = bar.attr("session").attr("openWithCallback")(global("MenuClosed"), menu,
                                                                        e2::MenuNode{doc, match.node});
      if (!titulo.is_none() && !textOf(titulo).empty()) screen.attr("setTitle")(translate(textOf(titulo)));
    }
    return match.answered;
  } catch (const py::error_already_set& e) {
    e2::log::debug("host menu {} not opened: {}", e2::log::quote(textOf(nombreid)),
                   e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  } catch (const std::exception& e) {
    e2::log::debug("host menu {} not opened: {}", e2::log::quote(textOf(nombreid)),
                   e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  return false;
}

// The session a failure is shown on: the info bar's, else the caller's.
py::object reportSession(const py::object& self, const py::object& selfvyx, const py::object& session) {
  if (py::object bar = infoBar(); !bar.is_none()) return bar.attr("session");
  if (!session.is_none()) return session;
  for (const py::object& screen : {selfvyx, self}) {
    if (!screen.is_none() && py::hasattr(screen, "session") && !screen.attr("session").is_none()) {
      return screen.attr("session");
    }
  }
  return py::none();
}

// The failure entry replaces the actions log, and an error box closing after 10 seconds names
// the menu item.
void reportFailure(const std::string& valor, const std::string& lacc, const py::object& self,
                   const py::object& selfvyx, const py::object& session) {
  rewriteActionsLog(failureEntry(valor, lacc));
  try {
    py::object target = reportSession(self, selfvyx, session);
    if (target.is_none()) {
      e2::log::warning("action {} failed; no session to show it on", e2::log::quote(valor));
      return;
    }
    py::object messageBox = global("MessageBox");
    const std::string text = translate("Program not found for menu item ") + valor + "\n" +
                             translate("It is possible that the program has been deleted or is disabled.");
    py::object box = target.attr("open")(messageBox, text, messageBox.attr("TYPE_ERROR"), py::arg("timeout") = 10);
    box.attr("setTitle")(translate("velmora Menu"));
  } catch (const std::exception& e) {
    e2::log::warning("action {} failed; its error box could not open: {}", e2::log::quote(valor),
                     e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

void runPluginListEntry(const std::string& valor, const py::object& self, const py::object& selfvyx,
                        const py::object& session) {
  if (selfvyx.is_none()) return;
  const auto n = pluginListIndex(valor);
  py::object lista = py::getattr(selfvyx, "listapluginsmenu", py::none());
  const bool isList = py::isinstance<py::list>(lista) || py::isinstance<py::tuple>(lista);
  if (!n || !isList || *n < 0 || *n >= static_cast<long long>(py::len(lista))) {
    e2::log::warning("menu value {}: no such entry in the plug-in list", e2::log::quote(valor));
    return;
  }
  try {
    py::object record = lista[py::int_(*n)];
    if (record.is_none()) return;
    record[py::int_(1)]();
    return;
  } catch (const py::error_already_set& e) {
    e2::log::warning("menu value {} failed: {}", e2::log::quote(valor), e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::warning("menu value {} failed: {}", e2::log::quote(valor),
                     e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  reportFailure(valor, "", self, selfvyx, session);
}

void newrunVyxActions(const py::object& self, const py::object& valormenu, const py::object& selfvyx,
                      const py::object& session, const py::kwargs& kwargs) {
  const std::string valor = textOf(valormenu);
  if (valor.find("99_") != std::string::npos) {
    runPluginListEntry(valor, self, selfvyx, session);
    return;
  }
  py::object infoBarClass = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  py::object result = global("cargaAccion")(valor);
  if (result.is_none()) return;
  const std::string lacc = textOf(result);
  if (lacc.empty()) return;
  try {
    py::dict ns;
    ns["InfoBar"] = infoBarClass;
    ns["autosalir"] = false;
    ns["infoerror"] = "";
    ns["kwargs"] = kwargs;
    ns["lacc"] = lacc;
    ns["mostrarerror"] = true;
    ns["self"] = self;
    ns["selfvyx"] = selfvyx;
    ns["session"] = session;
    ns["sierror"] = false;
    ns["valormenu"] = valor;
    ns.attr("update")(pluginModule().attr("__dict__"));
    if (!ns.contains("__builtins__")) ns["__builtins__"] = py::module_::import("builtins");
    py::object code = builtin("compile")(lacc, "<action " + valor + ">", "exec");
    builtin("exec")(code, ns);
    return;
  } catch (const py::error_already_set& e) {
    e2::log::warning("action {} failed: {}", e2::log::quote(valor), e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::warning("action {} failed: {}", e2::log::quote(valor),
                     e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  reportFailure(valor, lacc, self, selfvyx, session);
}

py::object evalua(const std::string& condicion, const std::string& modulo) {
  const std::string label = conditionLabel(modulo);
  try {
    py::dict locals;
    locals["condicion"] = condicion;
    locals["cret"] = false;
    locals["modulo"] = label;
    return builtin("eval")(condicion, pluginModule().attr("__dict__"), locals);
  } catch (const py::error_already_set& e) {
    appendActionsLog(conditionErrorEntry(label, condicion, textOf(e.value())));
    return py::bool_(false);
  }
}

// The reader as the module's own code sees it: the home-menu file is the module's global and
// conditions go through the module's evalua at the moment of the call.
ActionsHost moduleActions() {
  ActionsHost host = hostActions();
  host.archivoXml = [] { return textOf(global("archivoXml")); };
  host.evalua = [](const std::string& condicion, const std::string& label) {
    try {
      return py::bool_(global("evalua")(condicion, label)).cast<bool>();
    } catch (const py::error_already_set& e) {
      appendActionsLog(conditionErrorEntry(conditionLabel(label), condicion, textOf(e.value())));
      return false;
    }
  };
  return host;
}

}  // namespace

void defineActions(py::module_& m) {
  m.def("fnombredes", [](const std::string& nom) { return fnombredes(nom, dialogsHost().translate); },
        py::arg("nom"));
  m.def("desactivadoPlugin", &desactivadoPlugin, py::arg("self"), py::arg("rutaplugin"));
  m.def("cbdw", &cbdw, py::arg("respuesta") = py::none());
  m.def("comprueba", [](const py::object&) {}, py::arg("retval") = true);
  m.def("cbdes", &cbdes, py::arg("respuesta") = py::none());
  m.def("MenuClosed", [](const py::object&, const py::object&) {}, py::arg("self") = py::none(),
        py::arg("dummy") = py::none());
  m.def("ejecutaMenu", &ejecutaMenu, py::arg("nombreid"), py::arg("selfvyx") = py::none(),
        py::arg("titulo") = py::none());
  m.def("newrunVyxActions", &newrunVyxActions, py::arg("self") = py::none(), py::arg("valormenu") = "0",
        py::arg("selfvyx") = py::none(), py::arg("session") = py::none());
  m.def("evalua", &evalua, py::arg("condicion"), py::arg("modulo"));
  m.def(
      "cargaAccion",
      [](const py::object& nmenu) -> py::object {
        if (auto code = cargaAccion(textOf(nmenu), moduleActions())) return py::str(*code);
        return py::none();
      },
      py::arg("nmenu"));
}

}  // namespace kelvo::plugin
