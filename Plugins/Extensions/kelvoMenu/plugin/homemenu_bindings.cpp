// kelvoTeamMenu as the plug-in module publishes it: the C++ HomeMenu (homemenu.hpp) bound once
// per interpreter, with the host's ProtectedScreen mixed in by a class made at each load, its
// state as the attributes other code reads and writes, its operations as the methods the key
// map, the actions engine and action code call.
#include <string>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/parental.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::object;
using e2::python::ref;
using e2::python::text;
using e2::python::truthy;

// The home menu over the plug-in module: its `_`, its menu file and edit flag, the actions
// engine and the editor as the module publishes them, the animation helpers' memory.
HomeMenuHost moduleHost() {
  HomeMenuHost host;
  host.translate = [](std::string_view msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); };
  host.loadEntries = [] {
    pluginModule().attr("archivoXml") = std::string(kMenuFile);
    return loadHomeMenu(false, hostStore());
  };
  host.takeListChanged = [] { return std::exchange(moduleState().listChanged, false); };
  // The actions engine and the editor, unless Python put others in their place.
  host.runAction = [](HomeMenu& menu, const MenuAction& action) {
    py::object self = py::cast(&menu);
    py::object value = std::visit([](const auto& v) -> py::object { return py::cast(v); }, action);
    if (const auto& runner = moduleState().actionRunner) {
      e2::python::object(runner)(self, value, self);
    } else {
      runActionValue(self, value, self, py::none(), py::kwargs());
    }
  };
  host.openEditor = [](HomeMenu& menu) { menu.session().open(ref(editorClass()), ref(py::tuple()), ref(py::dict())); };
  host.animations = moduleAnimationState();
  return host;
}

// What icondata gives: the pieces of icons.info, else the default size.
py::object iconData(const std::optional<std::vector<std::string>>& pieces) {
  if (pieces) return py::cast(*pieces);
  return py::cast(std::vector<long long>{fhd(25), fhd(25)});
}

// A reference attribute; None empties it.
e2::python::Ref optional(const py::object& v) { return v.is_none() ? e2::python::Ref() : ref(v); }

void bindHomeMenu(py::module_& scope) {
  py::module_::import("Screens.Screen");
  using M = HomeMenu;
  py::class_<M, e2::Screen> cls(scope, "kelvoTeamMenu", py::dynamic_attr());
  cls.def(py::init([](e2::Session& session, py::object /*args*/) { return new M(session, moduleHost()); }),
          py::arg("session"), py::arg("args") = 0);

  // The state other code reads and changes.
  cls.def_property_readonly("listaMenus", [](M& m) { return entryRecords(m.entries()); });
  auto stripField = [&cls](const char* name, long long Strip::*field) {
    cls.def_property(
        name, [field](M& m) { return m.strip().*field; },
        [field](M& m, long long v) {
          Strip s = m.strip();
          s.*field = v;
          m.setStrip(s);
        });
  };
  stripField("menuactivo", &Strip::focus);
  stripField("actual", &Strip::focusSlot);
  stripField("maxentry", &Strip::entryCount);
  stripField("maxpantalla", &Strip::slotsInUse);
  cls.def_property(
         "listapluginsmenu", [](M& m) { return object(m.pluginEntries); },
         [](M& m, py::object v) { m.pluginEntries = ref(v); })
      .def_property(
          "SUBMENUdialog", [](M& m) { return object(m.submenuDialog()); },
          [](M& m, py::object v) { m.setSubmenuDialog(optional(v)); })
      .def_property_readonly("ventanaactiva", [](M& m) { return object(m.openedOver()); })
      .def_readwrite("activadalista", &M::listActive)
      .def_readwrite("mostrado", &M::statusShown)
      .def_readwrite("iniciado", &M::started)
      .def_readwrite("scrKvo", &M::redFlag)
      .def_readwrite("hayiconos", &M::iconsWanted)
      .def_readwrite("skinName", &M::skinName)
      .def_property(
          "retardoabrir", [](M& m) { return m.delays.afterShow; }, [](M& m, int v) { m.delays.afterShow = v; })
      .def_property(
          "retardomover", [](M& m) { return m.delays.afterMove; }, [](M& m, int v) { m.delays.afterMove = v; })
      .def_property_readonly("ic", [](M& m) { return iconData(m.iconPieces); })
      .def_property_readonly("TimerClose", [](M& m) { return object(m.closeTimer.pythonObject()); })
      .def_property_readonly("timerMenu", [](M& m) { return object(m.popupTimer.pythonObject()); })
      .def_property_readonly("TimerTemp", [](M& m) { return object(m.lateCloseTimer.pythonObject()); });

  // The strip.
  cls.def("buildList", &M::buildList)
      .def("repintar", &M::buildList)
      .def(
          "anadeLista",
          [](M& m, py::object numero, py::object texto, py::object /*info*/, long long naccion) {
            m.fillSlot(py::int_(numero).cast<long long>(), text(texto), naccion);
          },
          py::arg("numero"), py::arg("texto"), py::arg("info"), py::arg("naccion"))
      .def(
          "pontitulo", [](M& m, py::object texto) { m.showEntryTitle(text(texto)); }, py::arg("texto"))
      .def("activamenu", &M::markSlot, py::arg("mactivo"))
      .def("icondata", [](M&) { return iconData(iconsInfo()); })
      .def("key_right", &M::focusRight)
      .def("key_left", &M::focusLeft);

  // Showing, leaving and the minor keys.
  auto nothing = [](M&) {};
  cls.def("mostrar", &M::shown)
      .def("exit", &M::leave)
      .def("n_exit", &M::back)
      .def("key_menu", &M::leave)
      .def("apagar", &M::powerPressed)
      .def("autoclose", &M::restartInactivityClose)
      .def("edita_menu", &M::openEditor)
      .def(
          "resh", [](M& m, py::object resp) { m.leaveSoon(truthy(resp)); }, py::arg("resp"))
      .def(
          "calbacksel", [](M& m, py::object respuesta) { m.closeIf(truthy(respuesta)); }, py::arg("respuesta"))
      .def("isProtected", &M::isProtected)
      .def("cambia", [](M& m) { m.redFlag = !m.redFlag; })
      .def("ira", nothing)
      .def("key_info", nothing)
      .def("key_up", nothing)
      .def("key_down", nothing)
      .def(
          "mainMenuClosed", [](M&, py::object) {}, py::arg("dummy") = false)
      .def(
          "MenuClosed", [](M&, py::object) {}, py::arg("dummy"));

  // Entries, the submenu and plug-ins.
  cls.def("runMenu", &M::runFocusedEntry)
      .def(
          "buildListSubMenu",
          [](M& m, py::object listamenu) {
            std::vector<SubItem> items;
            for (auto it : listamenu) items.push_back({text(it[py::int_(0)]), text(it[py::int_(1)]), text(it[py::int_(2)])});
            m.fillSubmenu(items);
          },
          py::arg("listamenu"))
      .def("obtenlistaplugins", &M::collectMainMenuPlugins)
      .def(
          "getColorSkin",
          [](M& m, py::object obj, py::object nombreatr, py::object valordefecto) -> py::object {
            py::object screen = obj.is_none() ? py::cast(&m) : obj;
            std::vector<std::pair<std::string, std::string>> attributes;
            try {
              for (auto pair : screen.attr("skinAttributes")) {
                attributes.emplace_back(text(pair[py::int_(0)]), text(pair[py::int_(1)]));
              }
            } catch (const py::error_already_set& e) {
              if (!e.matches(PyExc_AttributeError)) throw;  // a screen without skin attributes: the default
            }
            auto value = skinAttribute(attributes, text(nombreatr));
            return value ? py::object(py::str(*value)) : valordefecto;
          },
          py::arg("obj") = py::none(), py::arg("nombreatr") = "colorInfo", py::arg("valordefecto") = py::none())
      .def(
          "runPlugin", [](M& m, py::object nombre) { m.runPlugin(text(nombre)); }, py::arg("nombre"))
      .def(
          "ejecutaPlugin", [](M& m, py::object nombre) { m.startPlugin(text(nombre)); }, py::arg("nombre"))
      .def(
          "mostrarExtensiones", [](M& m, py::object, py::object) { return m.showExtensions(); },
          py::arg("arg1") = py::none(), py::arg("arg2") = py::none())
      .def("n_key_left", &M::moveLeft)
      .def("n_key_right", &M::moveRight)
      .def("n_key_up", &M::submenuUp)
      .def("n_key_down", &M::submenuDown)
      .def("n_ok", &M::ok)
      .def("devSub", &M::runSelectedRow)
      .def("pontitulosub", &M::showRowTitle)
      .def("mostrar_sub", &M::popUpSubmenu)
      .def("cierraSub", &M::closeSubmenu);
}

// The menu's own parental-control entry beside the host's (off, as theirs).
void defineProtection() {
  e2::defineParentalControlSettings();
  auto* sections = dynamic_cast<e2::ConfigSubsection*>(e2::configFind("config.ParentalControl.config_sections"));
  if (sections && !sections->contains("kvomenu")) sections->emplace<e2::ConfigYesNo>("kvomenu", false);
}

}  // namespace

void defineHomeMenu(py::module_& m) {
  defineProtection();
  // The class is made when first asked for (the menu's first opening), and the host's parental
  // control screens with it.
  e2::python::lazyGlobal(m, "kelvoTeamMenu", [] {
    py::module_ scope = pluginModule();
    py::object base = e2::python::bindOnce<HomeMenu>(scope, bindHomeMenu);
    // The host's ProtectedScreen stays a base: it asks for the PIN at the first exec when the
    // menu is protected.
    py::object protectedScreen = e2::python::importModule("Screens.ParentalControlSetup").attr("ProtectedScreen");
    py::object cls = e2::python::deriveClass(kModuleName, "kelvoTeamMenu", py::make_tuple(base, protectedScreen));
    e2::python::setMethod(
        cls, "__init__",
        [base, protectedScreen](py::object self, py::object session, py::object args) {
          base.attr("__init__")(self, session, args);
          protectedScreen.attr("__init__")(self);
        },
        py::arg("session"), py::arg("args") = 0);
    return cls;
  });
}

}  // namespace kelvo::plugin
