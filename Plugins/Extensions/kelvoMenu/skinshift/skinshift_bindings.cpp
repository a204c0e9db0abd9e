// Plugins.Extensions.kelvoMenu.skinshift.skinshift: the load of the skin conversion module and
// the names others use: the start hooks (`autostart`, `sautostart`), the question box
// `avisoBox`, and the list editing for the list-editing screen outside the suite (`devConf`,
// `devLog`, `getElemento`, `guardalog`, `guardaconfig`). The host's skin loader reaches the
// conversion through its C++ hook, registered by the first load; a skin loader written in Python
// calls `velmora_sdhd` with the xml.etree element it is about to apply, which the same C++ hook
// rewrites through a copy. The conversion's other functions and its state (`escala`, the lists,
// ...) are published for such code too: the functions made on their first use, the state as
// properties of the module over the C++ state.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/translation_bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/debuglog.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/etree.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/infobar.hpp"

namespace kelvo::skinshift {

namespace {

namespace py = pybind11;

// The module's language: as the plug-in's other deliverables, with its own locale folder.
void setUpTranslation() { plugin::bindPluginDomain(kDomain, kLocaleFolder); }

// The first-run question, queued as a notification of the box the module publishes now: the
// answer reaches firstRunAnswered.
void queueQuestion(const std::string& question) {
  py::object box = e2::python::importModule(kModuleName).attr("avisoBox");
  e2::notifications::add(e2::python::ref(box), {}, e2::python::ref(py::dict(py::arg("text") = question)),
                         [](const e2::CloseValues& answer) { conversion().firstRunAnswered(answer.truth()); });
}

// The GUI restarted through the running info bar's session; nothing without an info bar.
void restartGui() {
  e2::python::ignoring("restarting the GUI after the skin conversion's question", [] {
    e2::InfoBar* bar = e2::InfoBar::instance();
    if (!bar) return;
    py::object session = e2::python::object(bar->session().pythonObject());
    session.attr("open")(e2::python::importModule("Screens.Standby").attr("TryQuitMainloop"), 3);
  });
}

std::optional<std::vector<TaggedEntry>> taggedEntries(const py::object& items) {
  if (items.is_none()) return std::nullopt;
  std::vector<TaggedEntry> entries;
  for (const auto item : items) {
    py::object name = item[py::int_(0)];
    py::object tag = item[py::int_(1)];
    if (!py::isinstance<py::str>(name)) throw py::type_error("a skin list entry's name must be a str");
    // A tag of another kind is no tag: the entry is in no list.
    entries.push_back({name.cast<std::string>(), py::isinstance<py::str>(tag) ? tag.cast<std::string>() : ""});
  }
  return entries;
}

py::list rows(const std::vector<ReviewRow>& rows) {
  py::list out;
  for (const auto& r : rows) out.append(py::make_tuple(r.name, r.tag, r.info));
  return out;
}

// ---- the conversion for code written in Python -------------------------------------------

using e2::python::text;
using e2::python::truthy;

std::optional<std::string> optionalPath(const py::handle& path) {
  if (path.is_none()) return std::nullopt;
  return text(path);
}

ScreenRewriter rewriter() { return ScreenRewriter(conversion().scale()); }

// fn on a copy of a Python element; what fn changed reaches the element after it.
template <typename Fn>
void onElement(const py::handle& element, Fn&& fn) {
  e2::python::ElementCopy copy(element);
  fn(copy.node());
  copy.writeBack();
}

// The hook for a skin loader written in Python: myscreen is the xml.etree element it is about to
// apply, screen the screen it applies it to (only its class's name counts), names anything whose
// text the debug log gets. The element is copied only once the desktop is known to be HD.
void velmoraHook(const py::object& myscreen, const py::object& screen, const py::object& path,
                 const py::object& names) {
  std::unique_ptr<e2::python::ElementCopy> copy;
  conversion().hook({text(py::type::handle_of(screen).attr("__name__")), optionalPath(path),
                     [&names] { return text(names); },
                     [&] {
                       copy = std::make_unique<e2::python::ElementCopy>(myscreen);
                       return copy->node();
                     },
                     [&] { copy->writeBack(); }});
}

// devStr: the text between two marks; "" for anything it cannot take.
std::string between(const py::handle& cadena, const py::handle& inicio, const py::handle& fin) {
  if (!py::isinstance<py::str>(cadena) || !py::isinstance<py::str>(fin)) return {};
  if (!inicio.is_none() && !py::isinstance<py::str>(inicio)) return {};
  const std::string start = inicio.is_none() ? std::string() : inicio.cast<std::string>();
  const auto marker = inicio.is_none() ? std::nullopt : std::optional<std::string_view>(start);
  return textBetween(cadena.cast<std::string>(), marker, fin.cast<std::string>());
}

void debugEntry(const py::handle& texto, const py::handle& titulo) {
  const DebugLog& log = conversion().debugLog;
  std::string line;
  std::string title;
  try {
    line = text(texto);
    title = text(titulo);
  } catch (const py::error_already_set&) {
    log.failedEntry(text(titulo));  // a title without a text form fails here, to the caller
    return;
  }
  log.entry(line, title);
}

// A function of the module, made while the module asks for it (so it is in sys.modules).
template <typename Fn, typename... Extra>
py::object function(const char* name, Fn&& fn, const Extra&... extra) {
  const py::object module = py::module_::import("sys").attr("modules")[kModuleName];
  return py::cpp_function(std::forward<Fn>(fn), py::name(name), py::scope(module), extra...);
}

// The functions, each made when first asked for (its defaults made then too: nothing of Python
// is kept by the table).
struct Function {
  const char* name;
  py::object (*make)(const char* name);
};

const Function kFunctions[] = {
    {"_",
     [](const char* n) {
       return function(n, [](const std::string& txt) { return e2::i18n::translate(kDomain, txt); }, py::arg("txt"));
     }},
    {"definevars", [](const char* n) { return function(n, [] { conversion().reload(); }); }},
    {"getListas",
     [](const char* n) {
       return function(n, [] {
         const SectionTexts s = SkinShift::readInstalledSections();
         return py::make_tuple(s.include, s.exclude, s.force);
       });
     }},
    {"limpiacars",
     [](const char* n) {
       return function(n, [](const std::string& t) { return cleanNames(t); }, py::arg("eltexto"));
     }},
    {"limpiacomas",
     [](const char* n) {
       return function(n, [](const std::string& t) { return listText(t); }, py::arg("eltexto"));
     }},
    {"debugTxts",
     [](const char* n) { return function(n, &debugEntry, py::arg("texto") = "", py::arg("titulo") = ""); }},
    {"esHD", [](const char* n) { return function(n, &SkinShift::desktopIsHD); }},
    {"esHDSD", [](const char* n) { return function(n, &SkinShift::desktopIsHD); }},
    {"esRutaSkin",
     [](const char* n) {
       return function(
           n, [](const py::object& path) { return conversion().isSkinFolder(text(path)); }, py::arg("cualruta") = "");
     }},
    {"skinsd",
     [](const char* n) {
       return function(
           n,
           [](const py::object& name, const py::object& path, const py::object& root) {
             const e2::python::ElementCopy copy(root);
             return conversion().shouldConvert(text(name), optionalPath(path), copy.node());
           },
           py::arg("skinxName"), py::arg("ruta"), py::arg("root"));
     }},
    {"velmora_sdhd",
     [](const char* n) {
       return function(n, &velmoraHook, py::arg("myscreen"), py::arg("screen"), py::arg("path"), py::arg("names"));
     }},
    {"ajustahdSkin",
     [](const char* n) {
       return function(
           n,
           [](const py::object& root, const py::object& dumps) {
             onElement(root, [&](pugi::xml_node node) { rewriter().rewrite(node, truthy(dumps)); });
           },
           py::arg("root"), py::arg("sidebug") = true);
     }},
    {"cambiaElemento",
     [](const char* n) {
       return function(
           n,
           [](const py::object& element, const std::string& name, const std::string& value) {
             onElement(element, [&](pugi::xml_node node) { rewriter().rewriteAttribute(node, name, value); });
           },
           py::arg("ertree"), py::arg("ernombre"), py::arg("valor"));
     }},
    {"ajustaTexto",
     [](const char* n) {
       return function(
           n,
           [](const py::object& element) {
             onElement(element, [](pugi::xml_node node) { rewriter().rewriteText(node); });
           },
           py::arg("elemento"));
     }},
    {"parseaMulti",
     [](const char* n) {
       return function(n, [](const std::string& t) { return rewriter().rewriteTemplate(t); }, py::arg("texto"));
     }},
    {"cambiaPosSize",
     [](const char* n) {
       return function(n, [](const std::string& t) { return rewriter().rewritePosSize(t); }, py::arg("valor"));
     }},
    {"chequeaGuion",
     [](const char* n) {
       return function(
           n,
           [](const std::optional<std::string>& part) -> std::optional<std::string> {
             if (!part) return std::nullopt;
             return rewriter().scaleTerms(*part);
           },
           py::arg("elvalor"));
     }},
    {"obtenValor",
     [](const char* n) {
       return function(
           n,
           [](const std::string& value, const std::string& separator) {
             const auto [first, second] = valueParts(value, separator);
             return py::make_tuple(first, second);
           },
           py::arg("valor"), py::arg("separador") = ",");
     }},
    {"devStr",
     [](const char* n) {
       return function(n, &between, py::arg("cadena"), py::arg("inicio") = py::none(), py::arg("fin") = "");
     }},
    {"firsRun", [](const char* n) { return function(n, [] { conversion().askFirstRun(); }); }},
    {"cbFrun",
     [](const char* n) {
       return function(
           n, [](const py::object& answer) { conversion().firstRunAnswered(truthy(answer)); },
           py::arg("respuesta") = py::none());
     }},
};

// The module's state, published as properties of the module: read and set, they are the C++
// state the conversion works with.
struct Global {
  const char* name;
  py::object (*read)();
  void (*write)(const py::handle& value);
};

std::string textValue(const py::handle& value, const char* name) {
  if (!py::isinstance<py::str>(value)) throw py::type_error(std::string(name) + " must be a str");
  return value.cast<std::string>();
}

const Global kGlobals[] = {
    {"escala", [] { return py::object(py::float_(conversion().scale())); },
     [](const py::handle& v) { conversion().setScale(py::float_(py::reinterpret_borrow<py::object>(v))); }},
    {"mododebug", [] { return py::object(py::bool_(conversion().debug)); },
     [](const py::handle& v) { conversion().debug = truthy(v); }},
    {"modoautomatico", [] { return py::object(py::bool_(conversion().automatic)); },
     [](const py::handle& v) { conversion().automatic = truthy(v); }},
    {"activadosdhd", [] { return py::object(py::bool_(conversion().enabled)); },
     [](const py::handle& v) { conversion().enabled = truthy(v); }},
    {"rutaSkin", [] { return py::object(py::str(conversion().skinFolder)); },
     [](const py::handle& v) { conversion().skinFolder = textValue(v, "rutaSkin"); }},
    {"skin_incluidos", [] { return py::object(py::str(conversion().lists.include)); },
     [](const py::handle& v) { conversion().lists.include = textValue(v, "skin_incluidos"); }},
    {"skins_excluidos", [] { return py::object(py::str(conversion().lists.exclude)); },
     [](const py::handle& v) { conversion().lists.exclude = textValue(v, "skins_excluidos"); }},
    {"skins_forzados", [] { return py::object(py::str(conversion().lists.force)); },
     [](const py::handle& v) { conversion().lists.force = textValue(v, "skins_forzados"); }},
};

// The module's class: the module type with the state's properties, made once per interpreter.
py::object moduleClass(const py::module_& m) {
  static py::object* made = nullptr;
  if (made) return *made;
  py::dict members;
  const py::object property = py::module_::import("builtins").attr("property");
  for (const auto& global : kGlobals) {
    members[global.name] = property(py::cpp_function([read = global.read](const py::handle&) { return read(); }),
                                    py::cpp_function([write = global.write](const py::handle&, const py::handle& v) {
                                      write(v);
                                    }));
  }
  made = new py::object(
      e2::python::deriveClass(kModuleName, "SkinShiftModule", py::make_tuple(py::type::of(m)), members));
  e2::python::onStop([] {
    delete made;
    made = nullptr;
  });
  return *made;
}

void publishForPython(py::module_& m) {
  m.attr("__class__") = moduleClass(m);
  for (const auto& f : kFunctions) e2::python::lazyGlobal(m, f.name, [f] { return f.make(f.name); });
}

void load(py::module_& m) {
  setUpTranslation();
  SkinShift& c = conversion();
  createSettings();
  c.reset();
  c.host = StartHost{queueQuestion, restartGui, [] { skinmods::downloadSkinList(); }};
  registerScreenHook();

  py::object messageBox = e2::python::importModule("Screens.MessageBox").attr("MessageBox");
  py::object box = e2::python::deriveClass(kModuleName, "avisoBox", py::make_tuple(messageBox));
  e2::python::setMethod(
      box, "__init__",
      [messageBox](py::object self, py::object session, py::object text) {
        messageBox.attr("__init__")(self, session, text, py::arg("type") = messageBox.attr("TYPE_YESNO"),
                                    py::arg("simple") = false);
        // Laid out as the skin's message box unless the skin has one of its own.
        self.attr("skinName") = py::make_tuple("avisoBox", "MessageBox");
      },
      py::arg("session"), py::arg("text"));
  m.attr("avisoBox") = box;

  m.def(
      "autostart", [](const py::object& reason, const py::kwargs&) { conversion().start(reason.equal(py::int_(0))); },
      py::arg("reason"));
  m.def(
      "sautostart", [](const py::object&, const py::kwargs&) { conversion().sessionStart(); }, py::arg("session"));
  m.def("devConf", [] { return rows(conversion().reviewInstalledList()); });
  m.def("devLog", [] { return rows(conversion().reviewDebugLog()); });
  m.def(
      "getElemento",
      [](const py::str& text) -> py::tuple {
        const auto row = SkinShift::splitRow(text.cast<std::string>());
        if (!row) return py::make_tuple(py::none(), py::none(), py::none(), py::none());
        return py::make_tuple(row->name, row->tag, row->info);
      },
      py::arg("deque"));
  m.def(
      "guardalog", [](const py::object& entries) { return conversion().mergeLists(taggedEntries(entries)); },
      py::arg("lista") = py::none());
  m.def(
      "guardaconfig", [](const py::object& entries) { return conversion().replaceLists(taggedEntries(entries)); },
      py::arg("lista") = py::none());
  publishForPython(m);
}

}  // namespace

void registerModule() {
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
  writesWhole({std::string(kMarker), std::string(kDebugLog)});
}

void startHook(bool start) {
  e2::python::importModule(kModuleName);
  conversion().start(start);
}

void sessionStartHook() {
  e2::python::importModule(kModuleName);
  conversion().sessionStart();
}

}  // namespace kelvo::skinshift
