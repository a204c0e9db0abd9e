// kelvoTeamMenu, the home menu screen: a strip of up to seven icon slots over the home-menu
// entries, with the focused entry's help text and position, a pop-up submenu over the focused
// icon (its methods come from addSubmenuMethods), the inactivity close and the ways out. The
// class is a Python shell with the bases Screen and ProtectedScreen made at each load; its
// methods are the C++ below, and the strip's arithmetic is homemenu.hpp. Other names of the
// module (the store, the editor, the animation helpers, the submenu window) are looked up when
// they are used.
#include <optional>
#include <string>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/screens/parental.hpp"

namespace kelvo::plugin {

using glue::truthy;

namespace {

constexpr const char* kClassName = "kelvoTeamMenu";
// Shown in the help line when the home-menu file yields no entry.
constexpr const char* kEmptyMenu = "The home menu has no entries. Add them with the menu editor.";

template <typename Fn, typename... Extra>
void method(py::object& cls, const char* name, Fn&& fn, const Extra&... extra) {
  cls.attr(name) = py::cpp_function(std::forward<Fn>(fn), py::name(name), py::is_method(cls), extra...);
}

// A global of the module that may be missing (a helper not installed): nothing then.
py::object optionalGlobal(const char* name) {
  py::module_ m = pluginModule();
  return py::hasattr(m, name) ? m.attr(name) : py::object(py::none());
}

py::object item(const py::object& self, const std::string& name) { return self.attr("__getitem__")(name); }

// The strip's numbers as the screen keeps them (attributes that code holding the screen may read
// and change).
Strip strip(const py::object& self) {
  return {self.attr("menuactivo").cast<long long>(), self.attr("actual").cast<long long>(),
          self.attr("maxentry").cast<long long>(), self.attr("maxpantalla").cast<long long>()};
}

void store(const py::object& self, const Strip& s) {
  self.attr("menuactivo") = s.menuactivo;
  self.attr("actual") = s.actual;
  self.attr("maxentry") = s.maxentry;
  self.attr("maxpantalla") = s.maxpantalla;
}

// Takes a fresh entry list and resets the strip over it.
void setEntries(const py::object& self, const py::object& lista) {
  self.attr("listaMenus") = lista;
  store(self, initialStrip(static_cast<long long>(py::len(lista))));
}

// The focused entry's record, or nothing for an empty menu.
std::optional<py::object> focused(const py::object& self) {
  const Strip s = strip(self);
  py::object lista = self.attr("listaMenus");
  if (s.maxentry <= 0 || s.menuactivo < 1 || s.menuactivo > static_cast<long long>(py::len(lista))) return std::nullopt;
  return py::object(lista[py::int_(s.menuactivo - 1)]);
}

bool hasSubmenu(const py::object& entry) { return entry[py::int_(2)].cast<long long>() < 0; }

void showStatus(const py::object& self) {
  if (auto entry = focused(self)) {
    item(self, "estado").attr("setText")(oneLine(py::str((*entry)[py::int_(1)]).cast<std::string>()));
    item(self, "estado2").attr("setText")(positionText(strip(self)));
  } else {
    item(self, "estado").attr("setText")(translate(kEmptyMenu));
    item(self, "estado2").attr("setText")("");
  }
}

void setTitleFromFocus(const py::object& self) {
  if (auto entry = focused(self)) {
    self.attr("pontitulo")((*entry)[py::int_(0)]);
  } else {
    self.attr("setTitle")(translate("Menu"));
  }
}

void stopTimers(const py::object& self) {
  for (const char* name : {"TimerClose", "timerMenu", "TimerTemp"}) self.attr(name).attr("stop")();
}

// ---- construction -------------------------------------------------------------------------

void init(py::object self, py::object session, py::object /*args*/) {
  pluginModule().attr("archivoXml") = std::string(kArchivoXml);
  global("Screen").attr("__init__")(self, session);
  global("ProtectedScreen").attr("__init__")(self);
  self.attr("skinName") = kClassName;
  py::object lista = global("cargaxml2")();
  self.attr("listapluginsmenu") = py::list();
  self.attr("mostrado") = false;
  self.attr("ventanaactiva") = session.attr("current_dialog");
  setEntries(self, lista);

  py::object pixmap = global("Pixmap");
  py::object label = global("Label");
  for (int n = 1; n <= kStripSlots; ++n) self.attr("__setitem__")("imagen" + std::to_string(n), pixmap());
  self.attr("__setitem__")("seleccion", pixmap());
  for (int n = 1; n <= kStripSlots; ++n) self.attr("__setitem__")("texto" + std::to_string(n), label(""));
  glue::ignoring([&] {
    for (int n = 1; n <= kStripSlots; ++n) self.attr("__setitem__")("texto" + std::to_string(n) + "p", label(""));
  });
  self.attr("__setitem__")("estado2", label(""));
  self.attr("__setitem__")("estado", label("1/" + std::to_string(strip(self).maxentry)));

  py::dict actions;
  for (auto [action, handler] : {std::pair{"yellow", "ira"}, {"red", "cambia"}, {"back", "n_exit"}, {"home", "exit"},
                                 {"ok", "n_ok"}, {"left", "n_key_left"}, {"right", "n_key_right"},
                                 {"up", "n_key_up"}, {"down", "n_key_down"}, {"info", "key_info"},
                                 {"menu", "key_menu"}, {"MostrarMenuHome", "exit"}, {"power_down", "apagar"},
                                 {"power_up", "apagar_suelta"}}) {
    actions[action] = self.attr("_accion")(handler);
  }
  self.attr("__setitem__")(
      "setupActions",
      global("ActionMap")(py::make_tuple("GlobalActions", "WizardActions", "DirectionActions", "ColorActions",
                                         "NumberActions", "MenuActions", "EPGSelectActions", "InfobarActions"),
                          actions, -2));

  self.attr("SUBMENUdialog") = py::none();
  self.attr("activadalista") = false;
  py::object timer = global("eTimer");
  self.attr("TimerClose") = timer();
  self.attr("timerMenu") = timer();
  self.attr("iniciado") = false;
  self.attr("scrKvo") = false;
  self.attr("TimerTemp") = timer();
  self.attr("pulsadopower") = false;

  self.attr("timerMenu").attr("callback").attr("append")(self.attr("_accion")("mostrar_sub"));
  self.attr("TimerClose").attr("callback").attr("append")(self.attr("exit"));
  self.attr("onLayoutFinish").attr("append")(self.attr("buildList"));
  self.attr("onShow").attr("append")(self.attr("mostrar"));

  self.attr("hayiconos") = true;
  self.attr("ic") = self.attr("icondata")();

  py::object animaciones = optionalGlobal("hayanimaciones");
  const SubmenuDelays delays = submenuDelays(!animaciones.is_none() && truthy(animaciones()));
  self.attr("retardoabrir") = delays.abrir;
  self.attr("retardomover") = delays.mover;

  // Hidden under another screen, the menu neither closes for inactivity nor pops a submenu up;
  // showing again restarts the inactivity close.
  self.attr("onHide").attr("append")(self.attr("pausa"));
  py::object ocultar = optionalGlobal("alOcultar");
  if (!ocultar.is_none()) self.attr("onHide").attr("append")(ocultar);
  self.attr("onClose").attr("append")(self.attr("liberar"));
}

// ---- drawing ------------------------------------------------------------------------------

bool iconsOff(const py::object& self) {
  py::object first = item(self, "imagen1");
  py::object instance = first.attr("instance");
  if (instance.is_none()) return false;
  py::object size = instance.attr("size")();
  return size.attr("width")().cast<long long>() == 1 && size.attr("height")().cast<long long>() == 1;
}

void buildList(py::object self) {
  if (truthy(self.attr("hayiconos")) && iconsOff(self)) self.attr("hayiconos") = false;
  const Strip s = strip(self);
  py::object lista = self.attr("listaMenus");
  for (long long slot = 1; slot <= s.maxpantalla; ++slot) {
    const auto index = slotEntry(s, slot);
    if (!index || *index >= static_cast<long long>(py::len(lista))) continue;
    py::object entry = lista[py::int_(*index)];
    self.attr("anadeLista")(std::to_string(slot), entry[py::int_(0)], entry[py::int_(1)], entry[py::int_(2)]);
  }
  self.attr("activamenu")(s.actual);
  if (!truthy(self.attr("mostrado"))) {
    self.attr("mostrado") = true;
    showStatus(self);
  }
  self.attr("autoclose")();
}

void anadeLista(py::object self, py::object numero, py::object texto, py::object /*info*/, py::object naccion) {
  const std::string n = py::str(numero);
  item(self, "texto" + n).attr("setText")(texto);
  glue::ignoring([&] { item(self, "texto" + n + "p").attr("setText")(texto); });
  if (!truthy(self.attr("hayiconos"))) return;
  const std::string folder = py::str(global("rutaimagen"));
  std::string file = realPath(folder + iconName(naccion.cast<long long>()));
  if (!e2::fileExists(file)) file = realPath(folder + std::string(kFallbackIcon));
  if (!e2::fileExists(file)) return;
  py::object widget = item(self, "imagen" + n).attr("instance");
  if (widget.is_none()) return;
  widget.attr("setPixmapFromFile")(file);
  widget.attr("setScale")(esHD() ? 1 : 0);
}

void pontitulo(py::object self, py::object texto) {
  self.attr("setTitle")(py::str(texto).cast<std::string>() + " - " + translate("Menu"));
}

void activamenu(py::object self, long long mactivo) {
  const long long slots = self.attr("maxpantalla").cast<long long>();
  for (long long i = 1; i <= slots; ++i) {
    py::object caption = item(self, "texto" + std::to_string(i));
    if (i != mactivo) {
      caption.attr("hide")();
      continue;
    }
    caption.attr("show")();
    py::object icon = item(self, "imagen" + std::to_string(i)).attr("instance");
    if (icon.is_none()) continue;
    py::object at = icon.attr("position")();
    item(self, "seleccion").attr("move")(at.attr("x")(), at.attr("y")().cast<long long>() - kMarkerRaise);
  }
}

// The icon size of the submenu rows: the pieces of the active skin's icons.info, or fhd(25)
// square without a usable file (missing, unreadable, or not two whole numbers first).
py::object icondata(py::object /*self*/) {
  py::list fallback;
  fallback.append(fhd(25));
  fallback.append(fhd(25));
  const std::string path = realPath(e2::resolveFilename(e2::Scope::ActiveSkin) + std::string(kIconsInfo));
  auto text = e2::readFile(path);
  if (!text) return fallback;
  py::list pieces = py::str(*text).attr("split")(",");
  if (py::len(pieces) < 2) return fallback;
  try {
    py::int_(py::object(pieces[0]));
    py::int_(py::object(pieces[1]));
  } catch (py::error_already_set&) {
    return fallback;
  }
  return pieces;
}

// ---- focus --------------------------------------------------------------------------------

void moveFocus(py::object self, bool right) {
  if (!self.attr("SUBMENUdialog").is_none()) self.attr("cierraSub")();
  Strip s = strip(self);
  const Move move = right ? stepRight(s) : stepLeft(s);
  if (move == Move::None) return;
  store(self, s);
  if (move == Move::Scroll) {
    self.attr("repintar")();
  } else {
    self.attr("activamenu")(s.actual);
  }
  showStatus(self);
  self.attr("autoclose")();
}

// ---- showing and leaving ------------------------------------------------------------------

void mostrar(py::object self) {
  if (py::str(self.attr("ventanaactiva")).cast<std::string>().find(kClassName) != std::string::npos) {
    // Opened over another home menu: this one goes at once, its timers stopped.
    stopTimers(self);
    self.attr("close")();
    return;
  }
  py::module_ m = pluginModule();
  if (truthy(m.attr("cambiadalista"))) {
    m.attr("cambiadalista") = false;
    setEntries(self, global("cargaxml2")());
    self.attr("mostrado") = false;  // the help and position lines follow the new focus
    self.attr("buildList")();
  }
  if (!truthy(self.attr("iniciado"))) {
    self.attr("iniciado") = true;
    self.attr("timerMenu").attr("stop")();
    auto entry = focused(self);
    if (entry && hasSubmenu(*entry) && self.attr("SUBMENUdialog").is_none()) {
      self.attr("timerMenu").attr("start")(self.attr("retardoabrir"), true);
    }
  }
  self.attr("autoclose")();
  setTitleFromFocus(self);
}

void leave(py::object self) {
  stopTimers(self);
  if (!self.attr("SUBMENUdialog").is_none()) self.attr("cierraSub")();
  self.attr("close")();
}

void autoclose(py::object self) {
  py::object timer = self.attr("TimerClose");
  timer.attr("stop")();
  timer.attr("startLongTimer")(kInactivitySeconds);
}

void apagar(py::object self) {
  if (truthy(self.attr("pulsadopower"))) return;
  self.attr("pulsadopower") = true;
  global("Notifications").attr("AddNotification")(global("Standby").attr("Standby"));
  self.attr("exit")();
}

void editaMenu(py::object self) {
  self.attr("cierraSub")();
  self.attr("TimerClose").attr("stop")();
  self.attr("timerMenu").attr("stop")();
  self.attr("session").attr("open")(global("editaLista"));
}

void resh(py::object self, py::object resp) {
  if (!truthy(resp)) return;
  self.attr("TimerTemp").attr("stop")();
  py::object timer = global("eTimer")();
  timer.attr("callback").attr("append")(self.attr("exit"));
  self.attr("TimerTemp") = timer;
  timer.attr("startLongTimer")(1);
}

bool isProtected(py::object /*self*/) {
  py::object pc = global("config").attr("ParentalControl");
  if (!truthy(pc.attr("setuppinactive").attr("value"))) return false;
  std::optional<bool> section;
  glue::ignoring([&] { section = truthy(pc.attr("config_sections").attr("kvomenu").attr("value")); });
  return menuProtected(true, section);
}

// Runs one action of the key map by the name of the method that handles it, looked up when the
// key comes (the submenu's handlers are added to the class after it is made). Keys that act on
// the focused entry do nothing while the menu has no entry.
void accion(py::object self, const std::string& nombre) {
  static const char* const needEntry[] = {"n_ok", "n_key_left", "n_key_right", "n_key_up", "n_key_down",
                                          "mostrar_sub"};
  for (const char* n : needEntry) {
    if (nombre == n && !focused(self)) return;
  }
  self.attr(nombre.c_str())();
}

// The menu's own parental-control entry beside the host's (off, as theirs).
void defineProtection() {
  e2::defineParentalControlSettings();
  auto* sections = dynamic_cast<e2::ConfigSubsection*>(e2::configFind("config.ParentalControl.config_sections"));
  if (sections && !sections->contains("kvomenu")) sections->emplace<e2::ConfigYesNo>("kvomenu", false);
}

py::object makeClass() {
  py::dict names;
  names["Screen"] = global("Screen");
  names["ProtectedScreen"] = global("ProtectedScreen");
  names["_init"] = py::cpp_function(&init);
  names["_run"] = py::cpp_function(&accion);
  return e2::python::definePython(kModuleName, R"PY(
class kelvoTeamMenu(Screen, ProtectedScreen):
    def __init__(self, session, args=0):
        _init(self, session, args)

    def _accion(self, nombre):
        return lambda: _run(self, nombre)
)PY",
                                  names)[kClassName];
}

}  // namespace

void defineHomeMenu(py::module_& m) {
  defineProtection();
  py::object cls = makeClass();
  method(cls, "buildList", &buildList);
  method(cls, "anadeLista", &anadeLista, py::arg("numero"), py::arg("texto"), py::arg("info"), py::arg("naccion"));
  method(cls, "pontitulo", &pontitulo, py::arg("texto"));
  method(cls, "activamenu", &activamenu, py::arg("mactivo"));
  method(cls, "icondata", &icondata);
  method(cls, "repintar", [](py::object self) { self.attr("buildList")(); });
  method(cls, "key_right", [](py::object self) { moveFocus(self, true); });
  method(cls, "key_left", [](py::object self) { moveFocus(self, false); });

  method(cls, "mostrar", &mostrar);
  method(cls, "exit", &leave);
  method(cls, "n_exit", [](py::object self) {
    if (!self.attr("SUBMENUdialog").is_none()) {
      self.attr("cierraSub")();
    } else {
      self.attr("exit")();
    }
  });
  method(cls, "key_menu", [](py::object self) { self.attr("exit")(); });
  method(cls, "apagar", &apagar);
  // The break of the POWER press whose make the menu took already acted; a break alone (its
  // make went to a screen that has gone since, such as the standby screen) does nothing.
  method(cls, "apagar_suelta", [](py::object) {});
  method(cls, "autoclose", &autoclose);
  method(cls, "edita_menu", &editaMenu);
  method(cls, "resh", &resh, py::arg("resp"));
  method(cls, "calbacksel", [](py::object self, py::object respuesta) {
    if (truthy(respuesta)) self.attr("close")();
  }, py::arg("respuesta"));
  method(cls, "isProtected", &isProtected);
  method(cls, "cambia", [](py::object self) { self.attr("scrKvo") = !truthy(self.attr("scrKvo")); });
  for (const char* name : {"ira", "key_info", "key_up", "key_down"}) method(cls, name, [](py::object) {});
  method(cls, "mainMenuClosed", [](py::object, py::object) {}, py::arg("dummy") = false);
  method(cls, "MenuClosed", [](py::object, py::object) {}, py::arg("dummy"));
  // Hidden: no inactivity close and no pending pop-up beneath another screen.
  method(cls, "pausa", [](py::object self) {
    self.attr("TimerClose").attr("stop")();
    self.attr("timerMenu").attr("stop")();
  });
  // Closed, whichever way: no timer of the menu runs any more, and an open submenu goes too. The
  // timers are replaced by idle ones, which lets go of the callbacks that hold the screen.
  method(cls, "liberar", [](py::object self) {
    stopTimers(self);
    if (!self.attr("SUBMENUdialog").is_none()) self.attr("cierraSub")();
    for (const char* name : {"TimerClose", "timerMenu", "TimerTemp"}) self.attr(name) = global("eTimer")();
  });

  m.attr(kClassName) = cls;
  addSubmenuMethods(m, cls);
}

}  // namespace kelvo::plugin
