// Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet: the guide module's load, in
// the order the guide relies on: its package's `_`, the host's names, the HD helpers of the main
// plug-in module, the six names of the sibling search module (a missing one fails the load),
// the guide's skin file, the date functions and the three classes. And the package itself,
// whose `_` is the guide folder's translation.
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
  std::tm t{};
  t.tm_year = seq[0].cast<int>() - 1900;
  t.tm_mon = seq[1].cast<int>() - 1;
  t.tm_mday = seq[2].cast<int>();
  t.tm_hour = seq[3].cast<int>();
  t.tm_min = seq[4].cast<int>();
  t.tm_sec = seq[5].cast<int>();
  t.tm_wday = (seq[6].cast<int>() + 1) % 7;  // Python counts from Monday
  t.tm_yday = seq[7].cast<int>() - 1;
  t.tm_isdst = seq[8].cast<int>();
  return t;
}

void registerModule() {
  static bool done = false;
  if (done) return;
  done = true;
  e2::python::registerModule(kPackageName, loadPackage, e2::python::Load::EveryImport);
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
}

}  // namespace kelvo::guidelet
