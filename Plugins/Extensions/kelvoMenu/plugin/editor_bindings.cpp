// The editor's screens as classes of the plug-in module: editaLista (MenuEditor) and
// configurakvomenu (MenuSettings). Each C++ class is bound once per interpreter; each load of
// the module makes the published class over it with the host's ConfigListScreen mix-in first,
// as the screens' bases are named, whose constructor builds the C++ screen, lets the mix-in
// make the `config` list of its rows, then adds the buttons and keys.
#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/editor.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::object;
using e2::python::truthy;

py::list offeredPlugins(bool solomenu) {
  py::list out;
  for (const auto& choice : installedPluginChoices(solomenu)) out.append(py::make_tuple(choice.name, choice.text));
  return out;
}

void bindMenuEditor(py::module_& scope) {
  py::class_<MenuEditor, e2::Screen>(scope, "MenuEditor", py::dynamic_attr())
      .def(py::init([](e2::Session& session) { return new MenuEditor(session, loadHomeMenu(true, moduleStore())); }),
           py::arg("session"))
      .def_property_readonly("list", [](const MenuEditor& e) { return object(e.rowList()); })
      .def_property_readonly("lista", [](const MenuEditor& e) { return entryRecords(e.entries()); })
      .def_property("cambiado", &MenuEditor::changed, &MenuEditor::setChanged)
      .def_property("needrestart", &MenuEditor::needsRestart, &MenuEditor::setNeedsRestart)
      .def("getPluginsList", [](const MenuEditor&, bool solomenu) { return offeredPlugins(solomenu); },
           py::arg("solomenu") = false)
      .def("add", &MenuEditor::offerPlugins)
      .def(
          "PluginSelected",
          [](MenuEditor& e, const py::object& choice) {
            if (truthy(choice)) e.pluginChosen(py::str(choice[py::int_(0)]), py::str(choice[py::int_(1)]));
          },
          py::arg("choice"))
      .def("options", &MenuEditor::openSettings)
      .def("vuelta", [](MenuEditor& e, const py::object& answer) { e.settingsClosed(truthy(answer)); },
           py::arg("respuesta"))
      .def("sube", [](MenuEditor& e) { e.moveCurrent(-1); })
      .def("baja", [](MenuEditor& e) { e.moveCurrent(+1); })
      .def("key_Left", [](MenuEditor& e) { e.changeChoice(false); })
      .def("key_Right", [](MenuEditor& e) { e.changeChoice(true); })
      .def("save", &MenuEditor::save)
      .def("reiniciar", [](MenuEditor& e, const py::object& answer) { e.restartAnswered(truthy(answer)); },
           py::arg("respuesta"))
      .def("cancel", &MenuEditor::cancel)
      .def("acambiado", [](MenuEditor& e, const py::object& answer) { e.saveAnswered(truthy(answer)); },
           py::arg("respuesta"));
  // Only the published class below carries a name of the module.
  py::delattr(scope, "MenuEditor");
}

void bindMenuSettings(py::module_& scope) {
  py::class_<MenuSettings, e2::Screen>(scope, "MenuSettings", py::dynamic_attr())
      .def(py::init([](e2::Session& session) { return new MenuSettings(session); }), py::arg("session"))
      .def_property_readonly("list", [](const MenuSettings& s) { return object(s.rowList()); })
      .def("save", &MenuSettings::save)
      .def("cancel", &MenuSettings::cancel)
      .def("about", &MenuSettings::about);
  py::delattr(scope, "MenuSettings");
}

// The published class `name`: the host's ConfigListScreen, then the C++ screen T.
template <typename T>
py::object configListScreen(py::module_& m, const char* name, void (*bind)(py::module_&)) {
  py::object screen = e2::python::bindOnce<T>(m, bind);
  py::object mixin = e2::python::importModule("Components.ConfigList").attr("ConfigListScreen");
  py::object cls = e2::python::deriveClass(kModuleName, name, py::make_tuple(mixin, screen));
  e2::python::setMethod(
      cls, "__init__",
      [screen, mixin](py::object self, py::object session) {
        screen.attr("__init__")(self, session);
        T& made = self.cast<T&>();
        mixin.attr("__init__")(self, object(made.rowList()));
        made.addButtonsAndKeys();
      },
      py::arg("session"));
  return cls;
}

}  // namespace

py::object editorClass() {
  auto& state = moduleState();
  if (!state.editorClass) {
    py::module_ scope = pluginModule();
    state.editorClass = e2::python::ref(configListScreen<MenuEditor>(scope, "editaLista", bindMenuEditor));
  }
  return e2::python::object(state.editorClass);
}

e2::python::Ref settingsScreenClass() {
  auto& state = moduleState();
  if (!state.settingsClass) {
    py::module_ scope = pluginModule();
    state.settingsClass = e2::python::ref(configListScreen<MenuSettings>(scope, "configurakvomenu", bindMenuSettings));
  }
  return state.settingsClass;
}

}  // namespace kelvo::plugin
