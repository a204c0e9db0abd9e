// Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet: the guide module's load, in
// the order the guide relies on: its package's `_`, the host's names, the HD helpers of the main
// plug-in module, the six names of the sibling search module (a missing one fails the load),
// the guide's skin file, the date functions and the three classes. And the package itself,
// whose `_` is the guide folder's translation.
#include <array>
#include <climits>
#include <initializer_list>
#include <string>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/errors.hpp"

namespace kelvo::guidelet {

namespace {

// The long date's default separator, as the module's `_` gave it when the module last loaded.
std::string& dateSeparator() {
  static std::string separator = " of ";
  return separator;
}

struct Import {
  const char* module;
  std::initializer_list<const char*> names;
};

// from module import names..., in order.
void bindAll(py::module_& m, std::initializer_list<Import> rows) {
  for (const auto& row : rows) {
    py::module_ source = e2::python::importModule(row.module);
    for (const char* name : row.names) m.attr(name) = source.attr(name);
  }
}

void bindHostNames(py::module_& m) {
  bindAll(m, {
                 {"Screens.Screen", {"Screen"}},
                 {"Screens.ChoiceBox", {"ChoiceBox"}},
                 {"Screens.EventView", {"EventViewBase"}},
                 {"Screens.EpgSelection", {"EPGSelection"}},
                 {"Screens.TimerEdit", {"TimerSanityConflict"}},
                 {"Components.ActionMap", {"ActionMap"}},
                 {"Components.EpgList", {"EPGList", "EPG_TYPE_SINGLE"}},
                 {"Components.Label", {"Label", "MultiColorLabel"}},
                 {"Components.MultiContent", {"MultiContentEntryText", "MultiContentEntryPixmapAlphaBlend"}},
                 {"Components.Pixmap", {"Pixmap"}},
                 {"Tools.Directories", {"resolveFilename", "SCOPE_PLUGINS", "SCOPE_CURRENT_SKIN", "fileExists"}},
                 {"Tools.LoadPixmap", {"LoadPixmap"}},
                 {"RecordTimer", {"AFTEREVENT"}},
                 {"enigma", {"gFont", "eListboxPythonMultiContent", "RT_HALIGN_LEFT", "RT_HALIGN_RIGHT",
                             "RT_VALIGN_CENTER", "BT_SCALE", "BT_KEEP_ASPECT_RATIO", "eTimer", "eServiceReference",
                             "getBestPlayableServiceReference"}},
                 {"skin", {"parseColor", "loadSkin"}},
                 {"time", {"localtime", "strftime", "time"}},
             });
}

void loadGuideSkin() {
  const std::string file = e2::resolveFilename(e2::Scope::Plugins) + std::string(kSkinFolder) +
                           (plugin::hdDesktop() ? "skinsHD.xml" : "skins.xml");
  e2::skin::loadSkin(file);
}

void defineDateTexts(py::module_& m) {
  m.def(
      "formateafechacorta",
      [](const py::object& date, const py::object&) { return shortDate(brokenDownTime(date), localized); },
      py::arg("lafecha") = py::none(), py::arg("sepa") = "/");
  dateSeparator() = longDateSeparator(localized);
  m.def(
      "formateafecha",
      [](const py::object& date, const std::string& separator) {
        return longDate(brokenDownTime(date), localized, separator);
      },
      py::arg("lafecha") = py::none(), py::arg("sepa") = dateSeparator());
}

void load(py::module_& m) {
  bindAll(m, {{kPackageName, {"_"}}});
  bindHostNames(m);
  bindAll(m, {{"Plugins.Extensions.kelvoMenu.plugin", {"esHD", "fhd"}}});
  bindAll(m, {{kSearchModule,
               {"EPGSearch", "rutapiconS", "isInTimer", "getgenero", "geticonogenero", "getBouquetServices"}}});
  loadGuideSkin();
  defineDateTexts(m);
  bindSimpleView(m);
  bindEventList(m);
  bindGuideScreen(m);
}

// The package of the guide folder: its `_`.
void loadPackage(py::module_& m) {
  e2::i18n::bindTextDomain(kDomain, e2::resolveFilename(e2::Scope::Plugins) + std::string(kLocaleFolder));
  m.def("_", [](const std::string& txt) { return translate(txt); }, py::arg("txt"));
}

}  // namespace

const std::string& moduleDateSeparator() { return dateSeparator(); }

std::string translate(std::string_view txt) { return e2::i18n::translate(kDomain, txt); }

std::string localized(std::string_view msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

std::tm brokenDownTime(const py::handle& value) {
  if (value.is_none()) return e2::clock().localTime();
  if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PySequence_Size(value.ptr()) < 9) {
    PyErr_Clear();
    throw py::type_error("Tuple or struct_time argument required");
  }
  auto seq = py::reinterpret_borrow<py::sequence>(value);
  // Each field a C int, as Python's time functions take them: an item that is not an integer
  // is a TypeError, one beyond a C int an OverflowError, in the order of the items.
  std::array<int, 9> fields{};
  for (std::size_t n = 0; n < fields.size(); ++n) {
    const py::object item = seq[n];
    const long v = PyLong_AsLong(item.ptr());
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (v > INT_MAX || v < INT_MIN) {
      PyErr_SetString(PyExc_OverflowError,
                      v > INT_MAX ? "signed integer is greater than maximum" : "signed integer is less than minimum");
      throw py::error_already_set();
    }
    fields[n] = static_cast<int>(v);
  }
  try {
    return tupleTime(fields);
  } catch (const e2::text::OverflowError& e) {
    PyErr_SetString(PyExc_OverflowError, e.what());
    throw py::error_already_set();
  }
}

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kPackageName, loadPackage, e2::python::Load::EveryImport);
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::guidelet
