// The home menu's rows and its pop-up submenu as names of the plug-in module: the row builders
// and their list widgets, the window-animation helpers, boundFunction2, the pop-up window
// kvoSubMenu, the hide hook alOcultar, and the home menu's methods for its submenu, its entries
// and the plug-ins it starts. Classes are small Python shells made at each load over the host's
// bases; their work is the C++ below, which reaches other names of the module as globals at
// the moment of the call.
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

using glue::ignoring;
using glue::text;
using glue::truthy;

namespace {

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

py::object tr(const py::handle& txt) { return global("_")(py::str(txt)); }

// A class of the module made from Python source; `impl` names are the C++ behind its methods.
py::object pythonClass(const char* name, const std::string& source, std::initializer_list<const char*> bases,
                       std::vector<std::pair<const char*, py::cpp_function>> impl) {
  py::dict names;
  for (const char* base : bases) names[base] = global(base);
  for (auto& [n, fn] : impl) names[n] = std::move(fn);
  return e2::python::definePython(kModuleName, source, names)[name];
}

// ---- window animations ------------------------------------------------------------------

bool animationsGone() {
  py::object cur = global("setAnim_cur");
  return !cur.is_none() && !py::isinstance<py::bool_>(cur) && cur.equal(py::int_(0));
}

void animationsGoneFromNowOn() { pluginModule().attr("setAnim_cur") = 0; }

py::object animationSetting() { return global("config").attr("misc").attr("window_animation_default"); }

bool hayanimaciones() {
  if (animationsGone()) return false;
  try {
    if (!truthy(global("isPluginInstalled")("AnimationSetup"))) {
      animationsGoneFromNowOn();
      return false;
    }
    e2::python::importModule("enigma").attr("setAnimation_current");
    return text(animationSetting().attr("value")) != "0";
  } catch (const std::exception&) {
    animationsGoneFromNowOn();
    return false;
  }
}

bool estableceAnim(py::object cual) {
  if (animationsGone()) return false;
  try {
    if (text(animationSetting().attr("value")) == "0") return false;
    py::object set = e2::python::importModule("enigma").attr("setAnimation_current");
    pluginModule().attr("setAnim_cur") = true;
    if (cual.is_none()) cual = animationSetting().attr("value");
    set(cual);
    return true;
  } catch (const std::exception&) {
    animationsGoneFromNowOn();
    return false;
  }
}

// ---- rows -------------------------------------------------------------------------------

py::tuple pair(long long a, long long b) { return py::make_tuple(a, b); }

py::object colourOf(const py::object& ercolor) {
  if (ercolor.is_none()) return py::none();
  auto colour = devColor(text(ercolor));
  if (!colour) return py::none();
  return py::int_(*colour);
}

// A picture of the icon folder: the first of the names that exists, loaded; None without one.
struct Icon {
  bool found = false;
  py::object picture = py::none();
};
Icon iconOf(std::initializer_list<std::string> names) {
  const std::string folder = text(global("devrutaimagen")("iconosMenus"));
  for (const auto& name : names) {
    const std::string path = folder + name;
    if (e2::fileExists(realPath(path))) return {true, global("LoadPixmap")(path)};
  }
  return {};
}

py::list iniciaSelListEntrySub(const py::object& texto, const py::object& infotexto, const py::object& ervalor,
                               const py::object& numero, const py::object& ic1, const py::object& ic2,
                               const py::object& colorInfo) {
  py::list row;
  row.append(ervalor);
  const Icon icon = iconOf({"ico" + text(numero) + ".png", "icon.png"});
  const SubRowLayout at = subRowLayout(icon.found);
  py::object entryText = global("MultiContentEntryText");
  py::object left = global("RT_HALIGN_LEFT");
  row.append(entryText(py::arg("pos") = pair(at.title.x, at.title.y), py::arg("size") = pair(at.title.w, at.title.h),
                       py::arg("font") = 0, py::arg("flags") = left, py::arg("text") = texto));
  row.append(entryText(py::arg("pos") = pair(at.info.x, at.info.y), py::arg("size") = pair(at.info.w, at.info.h),
                       py::arg("font") = 1, py::arg("flags") = left, py::arg("text") = infotexto,
                       py::arg("color") = colourOf(colorInfo)));
  if (!icon.picture.is_none()) {
    row.append(global("MultiContentEntryPixmapAlphaBlend")(
        py::arg("pos") = pair(at.iconX, at.iconY), py::arg("size") = py::make_tuple(ic1, ic2),
        py::arg("png") = icon.picture, py::arg("flags") = global("BT_SCALE") | global("BT_KEEP_ASPECT_RATIO")));
  }
  return row;
}

py::list iniciaSelListEntry(const py::object& serviceName, const py::object& eventName, const py::object& numero) {
  py::list row;
  row.append(serviceName);
  const Icon icon = iconOf({"ico" + text(builtin("abs")(numero)) + ".png", "ico0.png"});
  long long x = 4;
  if (icon.found && !icon.picture.is_none()) {
    row.append(py::make_tuple(global("eListboxPythonMultiContent").attr("TYPE_PIXMAP_ALPHABLEND"), 7, 8, 28, 28,
                              icon.picture));
    x = 35;
  }
  py::object entryText = global("MultiContentEntryText");
  row.append(entryText(py::arg("pos") = pair(x, 6), py::arg("size") = pair(236, 24), py::arg("font") = 0,
                       py::arg("text") = shortServiceName(text(serviceName))));
  row.append(entryText(py::arg("pos") = pair(8, 33), py::arg("size") = pair(236, 48), py::arg("font") = 1,
                       py::arg("text") = eventName, py::arg("color") = 0x999999));
  return row;
}

void listInit(const py::object& self, const py::object& list, const py::object& wrap, long long height,
              const std::string& face, int font0, int font1) {
  global("MenuList").attr("__init__")(self, list, wrap, global("eListboxPythonMultiContent"));
  py::object l = self.attr("l");
  l.attr("setItemHeight")(height);
  py::object font = global("gFont");
  l.attr("setFont")(0, font(face, font0));
  l.attr("setFont")(1, font(face, font1));
}

constexpr const char* kListSources = R"(
class IniciaSelListSub(MenuList):
    def __init__(self, list, enableWrapAround=False):
        _sub(self, list, enableWrapAround)


class IniciaSelList(MenuList):
    def __init__(self, list, enableWrapAround=False):
        _wide(self, list, enableWrapAround)
)";

// ---- the pop-up window ------------------------------------------------------------------

py::object item(const py::object& screen, const char* name) { return screen.attr("__getitem__")(name); }

py::object instanceOf(const py::object& screen, const char* name) { return item(screen, name).attr("instance"); }

long long width(const py::object& widget) { return widget.attr("size")().attr("width")().cast<long long>(); }
long long height(const py::object& widget) { return widget.attr("size")().attr("height")().cast<long long>(); }

void subInit(py::object self, py::object session, py::object filas, py::object posicionx, py::object titulo,
             py::object activar) {
  global("Screen").attr("__init__")(self, session);
  self.attr("skinName") = "kvoSubMenu";
  self.attr("activar") = activar;
  self.attr("filas") = filas;
  self.attr("posicionx") = posicionx;
  self.attr("titulo") = titulo;
  self.attr("posiciony") = 0;
  self.attr("origpos") = 0;
  self.attr("altotitulo") = 0;
  self.attr("alto") = 0;
  self.attr("setTitle")(titulo);
  self.attr("__setitem__")("lista", global("IniciaSelListSub")(py::list()));
  for (const char* name :
       {"barrascroll_arr", "barrascroll_abj", "arriba", "abajo", "izquierda", "derecha", "fondo", "titulodummy"}) {
    self.attr("__setitem__")(name, global("Pixmap")());
  }
  ignoring([&] { self.attr("__setitem__")("borde", global("Label")()); });
  self.attr("TimerAnima") = global("eTimer")();
  self.attr("onShow").attr("append")(self.attr("anima"));
  self.attr("onClose").attr("append")(self.attr("alCerrar"));
  self.attr("onLayoutFinish").attr("append")(self.attr("buildListSub"));
}

void place(const py::object& widget, const RowBox& box) {
  widget.attr("move")(global("ePoint")(box.x, box.y));
  widget.attr("resize")(global("eSize")(box.w, box.h));
}

void buildListSub(py::object self) {
  item(self, "barrascroll_arr").attr("hide")();
  item(self, "barrascroll_abj").attr("hide")();
  SubmenuFrame frame;
  ignoring([&] { frame.posiciony = self.attr("instance").attr("position")().attr("y")().cast<long long>(); });
  self.attr("posiciony") = frame.posiciony;
  self.attr("origpos") = frame.posiciony;
  ignoring([&] { frame.margenextra = width(instanceOf(self, "borde")); });
  frame.margeny = height(instanceOf(self, "arriba"));
  frame.margenyb = height(instanceOf(self, "abajo"));
  frame.margenx = width(instanceOf(self, "izquierda"));
  frame.altotitulo = height(instanceOf(self, "titulodummy"));
  if (frame.altotitulo == 1) frame.altotitulo = 0;
  self.attr("altotitulo") = frame.altotitulo;
  frame.width = width(self.attr("instance"));

  const SubmenuLayout at = submenuLayout(py::int_(self.attr("filas")).cast<long long>(),
                                         py::int_(self.attr("posicionx")).cast<long long>(), frame);
  self.attr("alto") = at.alto;
  place(instanceOf(self, "lista"), at.lista);
  place(instanceOf(self, "arriba"), at.arriba);
  place(instanceOf(self, "abajo"), at.abajo);
  place(instanceOf(self, "izquierda"), at.izquierda);
  place(instanceOf(self, "derecha"), at.derecha);
  place(instanceOf(self, "fondo"), at.fondo);
  ignoring([&] { place(instanceOf(self, "borde"), at.fondo); });
  self.attr("origpos") = frame.posiciony + frame.altotitulo;
  place(self.attr("instance"), {at.windowX, at.windowY, at.wsizex, at.alto});
  if (!truthy(self.attr("activar"))) item(self, "lista").attr("selectionEnabled")(0);
  self.attr("setTitle")(self.attr("titulo"));
}

constexpr const char* kSubMenuSource = R"(
class kvoSubMenu(Screen):
    def __init__(self, session, filas=3, posicionx=600, titulo="Submenu", activar=True):
        _init(self, session, filas, posicionx, titulo, activar)

    def buildListSub(self):
        _buildListSub(self)

    def anima(self):
        self.TimerAnima.stop()

    def updatescr(self):
        _updatescr(self)

    def alCerrar(self):
        _alCerrar(self)
)";

constexpr const char* kBoundFunctionSource = R"(
class boundFunction2:
    def __init__(self, fnc, *args):
        self.fnc = fnc
        self.args = args

    def __call__(self):
        self.fnc(*self.args)
)";

// ---- the home menu: entries and submenu contents ----------------------------------------

py::object focusedEntry(const py::object& self) {
  const long long n = py::int_(self.attr("menuactivo")).cast<long long>();
  return self.attr("listaMenus").attr("__getitem__")(n - 1);
}

long long actionCode(const py::object& entry) { return py::int_(entry[py::int_(2)]).cast<long long>(); }

bool isNone(const py::object& self, const char* name) { return self.attr(name).is_none(); }

py::object setting(const std::string& path) {
  py::object node = global("config");
  for (const auto& part : e2::text::split(path, ".")) node = node.attr(part.c_str());
  return node.attr("value");
}

// The active skin's folder as a box path ("/usr/share/enigma2/<skin>/").
std::string activeSkinFolder() {
  std::string folder = text(global("resolveFilename")(global("SCOPE_ACTIVE_SKIN")));
  const std::string root = e2::boxRoot().string();
  if (!root.empty() && root != "/" && folder.starts_with(root)) folder.erase(0, root.size());
  return folder;
}

const SubItemHost& subItemHost() {
  static const SubItemHost host{
      [] { return text(setting("servicelist.lastmode")); },
      [] { return activeSkinFolder(); },
      [](int n) { return truthy(setting("plugins.Chromium.showinmenu" + std::to_string(n))); },
      [](const std::string& name) { return truthy(global("isPluginInstalled")(name)); },
      [](const std::string& txt) { return text(global("_")(txt)); },
  };
  return host;
}

void runMenu(py::object self) {
  self.attr("timerMenu").attr("stop")();
  self.attr("autoclose")();
  py::object entry = focusedEntry(self);
  const long long code = actionCode(entry);
  if (code < 0) {
    if (!isNone(self, "SUBMENUdialog")) return;
    const auto lists = splitSubmenuCode(text(entry[py::int_(3)]));
    if (!lists) {
      e2::log::warning("home menu entry {} has no submenu lists", e2::log::quote(text(entry[py::int_(0)])));
      return;
    }
    const std::string icon = "imagen" + text(self.attr("actual"));
    const long long x = submenuX(instanceOf(self, icon.c_str()).attr("position")().attr("x")().cast<long long>());
    py::list items;
    if (code == -22) {
      self.attr("obtenlistaplugins")();
      long long n = 0;
      for (auto el : self.attr("listapluginsmenu")) {
        items.append(py::make_tuple(tr(el[py::int_(0)]), "99_" + std::to_string(n++),
                                    tr(py::str("Plugin for system main menu"))));
      }
    }
    for (const auto& i : submenuItems(*lists, subItemHost())) items.append(py::make_tuple(i.text, i.value, i.help));
    if (py::len(items) == 0) return;  // nothing to choose: no window
    global("estableceAnim")(0);
    py::object dialog = self.attr("session").attr("instantiateDialog")(
        global("kvoSubMenu"), py::arg("filas") = py::len(items), py::arg("titulo") = tr(entry[py::int_(0)]),
        py::arg("posicionx") = x, py::arg("activar") = self.attr("activadalista"));
    self.attr("SUBMENUdialog") = dialog;
    dialog.attr("show")();
    self.attr("buildListSubMenu")(items);
  } else if (code == 0) {
    py::object name = entry[py::int_(3)];
    if (!name.is_none() && !text(name).empty()) self.attr("runPlugin")(name);
  } else if (code == 44) {
    global("newrunVyxActions")(self, 44, self);
  } else if (code == 3) {
    self.attr("TimerClose").attr("stop")();
    global("newrunVyxActions")(self, 3, self);
  }
}

long long iconSize(const py::object& ic, int i) {
  try {
    return py::int_(ic[py::int_(i)]).cast<long long>();
  } catch (const std::exception&) {
    return 25;  // an icon size that is not a number: the rows' default
  }
}

void buildListSubMenu(py::object self, py::object listamenu) {
  if (isNone(self, "SUBMENUdialog")) return;
  py::object dialog = self.attr("SUBMENUdialog");
  py::object ic = self.attr("ic");
  const long long ic1 = iconSize(ic, 0), ic2 = iconSize(ic, 1);
  py::list rows;
  py::object build = global("IniciaSelListEntrySub");
  for (auto it : listamenu) {
    py::object value = it[py::int_(1)];
    rows.append(build(it[py::int_(0)], py::str(it[py::int_(2)]), value, py::str(value), ic1, ic2,
                      self.attr("getColorSkin")(dialog, "colorInfo", py::none())));
  }
  py::object lista = item(dialog, "lista");
  lista.attr("setList")(rows);
  dialog.attr("updatescr")();
  if (truthy(self.attr("activadalista"))) {
    if (auto last = lastRow(static_cast<long long>(py::len(lista.attr("list"))))) lista.attr("moveToIndex")(*last);
  }
}

py::object getColorSkin(py::object self, py::object obj, py::object nombreatr, py::object valordefecto) {
  if (obj.is_none()) obj = self;
  try {
    for (auto pair : obj.attr("skinAttributes")) {
      py::object name = pair[py::int_(0)], value = pair[py::int_(1)];
      if (name.equal(nombreatr) && !value.equal(py::str("default"))) return value;
    }
  } catch (const py::error_already_set&) {
    // A screen without skin attributes gives the default.
  }
  return valordefecto;
}

// The weight of a main-menu entry as the sort reads it: a whole number, else nothing.
std::optional<long long> weightOf(const py::object& w) {
  if (w.is_none()) return std::nullopt;
  try {
    return py::int_(w).cast<long long>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void obtenlistaplugins(py::object self) {
  py::list out;
  self.attr("listapluginsmenu") = out;
  std::vector<py::object> entries;
  std::vector<MenuPlugin> infos;
  for (auto e : global("plugins").attr("getPluginsForMenu")("mainmenu")) {
    try {
      py::object entry = py::reinterpret_borrow<py::object>(e);
      if (py::len(entry) < 4) continue;
      infos.push_back({text(entry[py::int_(2)]), text(entry[py::int_(0)]), weightOf(entry[py::int_(3)])});
      entries.push_back(entry);
    } catch (const std::exception&) {
      // An entry that is not (text, function, id, weight) is not listed.
    }
  }
  py::object bound = global("boundFunction2");
  for (std::size_t i : mainMenuPlugins(infos)) {
    const py::object& e = entries[i];
    py::object weight = e[py::int_(3)];
    out.append(py::make_tuple(e[py::int_(0)], bound(e[py::int_(1)], self.attr("session")), e[py::int_(2)],
                              truthy(weight) ? weight : py::int_(kDefaultWeight)));
  }
}

// ---- the home menu: plug-in launch ------------------------------------------------------

py::list launchKinds() {
  py::object d = global("PluginDescriptor");
  py::list kinds;
  for (const char* k : {"WHERE_PLUGINMENU", "WHERE_EXTENSIONSMENU", "WHERE_EVENTINFO"}) kinds.append(d.attr(k));
  return kinds;
}

// Starts the first descriptor of the plug-in and extensions lists named `nombre` (translated).
void startByName(const py::object& self, const py::object& nombre) {
  py::object wanted = tr(nombre);
  for (auto d : global("plugins").attr("getPlugins")(launchKinds())) {
    if (py::object(d.attr("name")).equal(wanted)) {
      d(py::arg("session") = self.attr("session"));
      return;
    }
  }
}

void startGuide(const py::object& self, const char* module) {
  py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  if (!truthy(infoBar) || !truthy(infoBar.attr("instance"))) throw std::runtime_error("no info bar to take the channels from");
  py::object servicelist = infoBar.attr("instance").attr("servicelist");
  e2::python::importModule(module).attr("main")(self.attr("session"), servicelist);
}

void runPlugin(py::object self, py::object nombre) {
  try {
    const std::string name = text(nombre);
    if (name == "Cool TV Guide") {
      startGuide(self, "Plugins.Extensions.CoolTVGuide.plugin");
    } else if (nombre.equal(tr(py::str("Graphical Multi EPG")))) {
      startGuide(self, "Plugins.Extensions.GraphMultiEPG.plugin");
    } else {
      startByName(self, nombre);
    }
    return;
  } catch (const py::error_already_set& e) {
    e2::log::warning("plug-in {} not started: {}", e2::log::quote(text(nombre)), e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::warning("plug-in {} not started: {}", e2::log::quote(text(nombre)),
                     e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  std::string message = text(tr(py::str("Error in Plugin or not exist (%s).")));
  message = e2::text::replace(message, "%s", text(nombre), 1);
  global("Notifications").attr("AddPopup")(py::arg("text") = message,
                                           py::arg("type") = global("MessageBox").attr("TYPE_ERROR"),
                                           py::arg("timeout") = 20, py::arg("id") = "HomeMenu");
}

bool mostrarExtensiones(py::object) {
  py::object infoBar = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  if (!truthy(infoBar) || !truthy(infoBar.attr("instance"))) return false;
  infoBar.attr("showExtensionSelection")(infoBar.attr("instance"));
  return true;
}

// ---- the home menu: submenu navigation --------------------------------------------------

void moveFocus(py::object self, const char* step) {
  self.attr("timerMenu").attr("stop")();
  self.attr(step)();
  py::object entry = focusedEntry(self);
  self.attr("pontitulo")(entry[py::int_(0)]);
  if (actionCode(entry) < 0 && isNone(self, "SUBMENUdialog")) {
    self.attr("timerMenu").attr("start")(self.attr("retardomover"), true);
  }
}

void mostrarSub(py::object self) {
  self.attr("timerMenu").attr("stop")();
  self.attr("activadalista") = false;
  if (actionCode(focusedEntry(self)) < 0 && isNone(self, "SUBMENUdialog")) {
    self.attr("activadalista") = true;
    self.attr("runMenu")();
  }
}

void nOk(py::object self) {
  self.attr("timerMenu").attr("stop")();
  if (isNone(self, "SUBMENUdialog")) {
    self.attr("activadalista") = true;
    self.attr("runMenu")();
  } else {
    self.attr("devSub")();
  }
}

long long rowCount(const py::object& lista) { return static_cast<long long>(py::len(lista.attr("list"))); }

void devSub(py::object self) {
  if (isNone(self, "SUBMENUdialog")) return;
  py::object lista = item(self.attr("SUBMENUdialog"), "lista");
  if (!truthy(self.attr("activadalista"))) {
    lista.attr("selectionEnabled")(1);
    if (auto last = lastRow(rowCount(lista))) lista.attr("moveToIndex")(*last);
    self.attr("activadalista") = true;
  }
  py::object rows = lista.attr("list");
  if (rows.is_none() || py::len(rows) == 0) {
    self.attr("cierraSub")();  // nothing to run: the submenu goes
    return;
  }
  const std::string valor = text(rows[lista.attr("getSelectionIndex")()][py::int_(0)]);
  self.attr("cierraSub")();
  global("newrunVyxActions")(self, valor, self);
  self.attr("cierraSub")();
}

void pontitulosub(py::object self) {
  if (!truthy(self.attr("activadalista"))) return;
  ignoring([&] {
    py::object lista = item(self.attr("SUBMENUdialog"), "lista");
    py::object row = lista.attr("list")[lista.attr("getSelectionIndex")()];
    py::object label = row[py::int_(1)][py::int_(7)];
    self.attr("setTitle")(text(label) + " - " + text(focusedEntry(self)[py::int_(0)]));
  });
}

void moveRow(py::object self, const char* keyWithout, bool up) {
  if (isNone(self, "SUBMENUdialog")) {
    self.attr(keyWithout)();
    return;
  }
  ignoring([&] {
    py::object lista = item(self.attr("SUBMENUdialog"), "lista");
    const long long count = rowCount(lista);
    std::optional<long long> target;
    if (truthy(self.attr("activadalista"))) {
      const long long index = py::int_(lista.attr("getSelectionIndex")()).cast<long long>();
      target = up ? rowUp(index, count) : rowDown(index, count);
    } else {
      lista.attr("selectionEnabled")(1);
      target = up ? lastRow(count) : (count > 0 ? std::optional<long long>(0) : std::nullopt);
      self.attr("activadalista") = true;
    }
    if (target) lista.attr("moveToIndex")(*target);
  });
  self.attr("pontitulosub")();
  self.attr("autoclose")();
}

void cierraSub(py::object self) {
  self.attr("pontitulo")(focusedEntry(self)[py::int_(0)]);
  self.attr("activadalista") = false;
  if (isNone(self, "SUBMENUdialog")) return;
  std::string failure;
  try {
    py::object dialog = self.attr("SUBMENUdialog");
    dialog.attr("TimerAnima").attr("stop")();
    self.attr("session").attr("deleteDialog")(dialog);
    self.attr("activadalista") = false;
    self.attr("SUBMENUdialog") = py::none();
    return;
  } catch (const py::error_already_set& e) {
    failure = text(e.value());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  py::object box = global("MessageBox");
  self.attr("session").attr("open")(box, "Error " + failure, box.attr("TYPE_INFO"));
  self.attr("SUBMENUdialog") = py::none();
}

void setPythonMethod(py::object& cls, const char* name, const char* signature, const char* call, py::cpp_function impl) {
  cls.attr(name) = glue::pythonFunction(name, signature, call, std::move(impl));
}

}  // namespace

void defineMenuRows(py::module_& m) {
  m.attr("boundFunction2") = pythonClass("boundFunction2", kBoundFunctionSource, {}, {});
  m.def("estableceAnim", &estableceAnim, py::arg("cual") = py::none());
  m.def("hayanimaciones", &hayanimaciones);
  py::cpp_function sub([](py::object self, py::object list, py::object wrap) {
    listInit(self, list, wrap, subRowHeight(), fontHD("Regular"), 19, 17);
  });
  py::cpp_function wide([](py::object self, py::object list, py::object wrap) {
    listInit(self, list, wrap, kWideRowHeight, "Regular", 20, 16);
  });
  {
    py::dict names;
    names["MenuList"] = global("MenuList");
    names["_sub"] = sub;
    names["_wide"] = wide;
    py::dict ns = e2::python::definePython(kModuleName, kListSources, names);
    m.attr("IniciaSelList") = ns["IniciaSelList"];
    m.attr("IniciaSelListSub") = ns["IniciaSelListSub"];
  }
  m.def("IniciaSelListEntry", &iniciaSelListEntry, py::arg("serviceName"), py::arg("eventName"),
        py::arg("numero") = 0);
  m.def(
      "devColor", [](const py::object& ercolor) { return colourOf(ercolor); }, py::arg("ercolor"));
  m.def("IniciaSelListEntrySub", &iniciaSelListEntrySub, py::arg("texto"), py::arg("infotexto") = "",
        py::arg("ervalor") = 0, py::arg("numero") = 0, py::arg("ic1") = 25, py::arg("ic2") = 25,
        py::arg("colorInfo") = py::none());
  m.attr("kvoSubMenu") =
      pythonClass("kvoSubMenu", kSubMenuSource, {"Screen"},
                  {{"_init", py::cpp_function(&subInit)},
                   {"_buildListSub", py::cpp_function(&buildListSub)},
                   {"_updatescr",
                    py::cpp_function([](py::object self) { global("velmoraSB")(self, py::arg("altoitem") = 50); })},
                   {"_alCerrar", py::cpp_function([](py::object) { global("estableceAnim")(0); })}});
  m.attr("alOcultar") = glue::pythonFunction("alOcultar", "(self=None)", "()",
                                              py::cpp_function([] { global("estableceAnim")(); }));
}

void addSubmenuMethods(py::module_& /*m*/, py::object cls) {
  setPythonMethod(cls, "runMenu", "(self)", "(self)", py::cpp_function(&runMenu));
  setPythonMethod(cls, "buildListSubMenu", "(self, listamenu)", "(self, listamenu)", py::cpp_function(&buildListSubMenu));
  setPythonMethod(cls, "obtenlistaplugins", "(self)", "(self)", py::cpp_function(&obtenlistaplugins));
  setPythonMethod(cls, "getColorSkin", "(self, obj=None, nombreatr='colorInfo', valordefecto=None)",
            "(self, obj, nombreatr, valordefecto)", py::cpp_function(&getColorSkin));
  setPythonMethod(cls, "runPlugin", "(self, nombre)", "(self, nombre)", py::cpp_function(&runPlugin));
  setPythonMethod(cls, "ejecutaPlugin", "(self, nombre)", "(self, nombre)",
            py::cpp_function([](py::object self, py::object nombre) {
              ignoring([&] { startByName(self, nombre); });
            }));
  setPythonMethod(cls, "mostrarExtensiones", "(self, arg1=None, arg2=None)", "(self)",
            py::cpp_function(&mostrarExtensiones));
  setPythonMethod(cls, "n_key_left", "(self)", "(self)", py::cpp_function([](py::object self) { moveFocus(self, "key_left"); }));
  setPythonMethod(cls, "n_key_right", "(self)", "(self)",
            py::cpp_function([](py::object self) { moveFocus(self, "key_right"); }));
  setPythonMethod(cls, "n_key_up", "(self)", "(self)",
            py::cpp_function([](py::object self) { moveRow(self, "key_up", true); }));
  setPythonMethod(cls, "n_key_down", "(self)", "(self)",
            py::cpp_function([](py::object self) { moveRow(self, "key_down", false); }));
  setPythonMethod(cls, "n_ok", "(self)", "(self)", py::cpp_function(&nOk));
  setPythonMethod(cls, "devSub", "(self)", "(self)", py::cpp_function(&devSub));
  setPythonMethod(cls, "pontitulosub", "(self)", "(self)", py::cpp_function(&pontitulosub));
  setPythonMethod(cls, "mostrar_sub", "(self)", "(self)", py::cpp_function(&mostrarSub));
  setPythonMethod(cls, "cierraSub", "(self)", "(self)", py::cpp_function(&cierraSub));
}

}  // namespace kelvo::plugin
