// Python side of translations: Components.Language, builtins._ and Python's gettext module
// bound to the host's catalogues.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/i18n/bindings.hpp"

#include "e2/base/clock.hpp"
#include "e2/i18n/fuzzydate.hpp"
#include "e2/i18n/builtins.hpp"
#include "e2/i18n/fuzzydate.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/unicode.hpp"

namespace e2::python {
namespace {

// The Python `language` object; all its state is the host's.
struct LanguageApi {};

struct Held {
  py::object languageType;  // made once per interpreter: a bound class registers only once
  // Python listeners of language changes, each with its place in the host's listener list.
  std::vector<std::pair<py::object, Connection>> callbacks;
  bool releaseHooked = false;
};

// Emptied by the onStop hook before the interpreter ends.
Held& held() {
  static Held h;
  return h;
}

void hookRelease() {
  auto& h = held();
  if (h.releaseHooked) return;
  h.releaseHooked = true;
  onStop([] {
    auto& h = held();
    for (auto& [fn, connection] : h.callbacks) connection.disconnect();
    h.callbacks.clear();
    h.languageType = py::object();
    h.releaseHooked = false;
  });
}

void addCallback(py::object fn) {
  hookRelease();
  auto connection = i18n::onLanguageChanged([callable = fn.ptr()] {
    py::gil_scoped_acquire gil;
    callLogged("language change callback", [&] { py::handle{callable}(); });
  });
  held().callbacks.emplace_back(std::move(fn), std::move(connection));
}

// Python's gettext takes the host's catalogues as its default domain, when something imports it
// (the host itself never does: its translations are its own).
void bindPythonGettext(const std::filesystem::path& localeDir) {
  afterImport("gettext", "host domain", [dir = localeDir.string()](py::module_& gettext) {
    gettext.attr("bindtextdomain")(std::string(i18n::kHostDomain), dir);
    gettext.attr("textdomain")(std::string(i18n::kHostDomain));
  });
}

void initLanguageModule(py::module_& m) {
  hookRelease();
  auto& h = held();
  if (!h.languageType) {
    h.languageType = py::class_<LanguageApi>(m, "Language")
                         .def(py::init<>())
                         .def("getLanguage", [](const LanguageApi&) { return i18n::language(); })
                         .def("getActiveLanguage", [](const LanguageApi&) { return i18n::language(); })
                         .def("activateLanguage",
                              [](const LanguageApi&, std::string_view code) { i18n::setLanguage(code); })
                         .def("addCallback", [](const LanguageApi&, py::object fn) {
                           if (!PyCallable_Check(fn.ptr())) throw py::type_error("callback is not callable");
                           addCallback(std::move(fn));
                         });
  } else {
    m.attr("Language") = h.languageType;
  }
  m.attr("language") = h.languageType();
  i18n::installBuiltins();
}

}  // namespace

void registerI18nModules() {
  i18n::detail::setHooks({
      .languageSet =
          [](const std::string& lang) {
            if (!running()) return;
            py::gil_scoped_acquire gil;
            // Python keeps its own copy of the environment; gettext of other parties reads it.
            callLogged("passing the language to Python",
                       [&] { py::module_::import("os").attr("environ")["LANGUAGE"] = lang; });
          },
      .hostDomainBound =
          [](const std::filesystem::path& dir) {
            if (!running()) return;
            py::gil_scoped_acquire gil;
            bindPythonGettext(dir);
          },
  });
  registerModule("Components.Language", initLanguageModule);
  registerModule("Tools.FuzzyDate", [](py::module_& m) {
    m.def(
        "FuzzyTime",
        [](double t, bool inPast) {
          const i18n::FuzzyDate d = i18n::fuzzyTime(static_cast<std::time_t>(t), inPast, clock().seconds());
          return py::make_tuple(d.date, d.time);
        },
        py::arg("t"), py::arg("inPast") = false);
  });
}

}  // namespace e2::python

namespace e2::i18n {

void installBuiltins() {
  if (!python::running()) return;
  namespace py = pybind11;
  py::gil_scoped_acquire gil;
  auto builtins = py::module_::import("builtins");
  builtins.attr("_") = py::cpp_function([](std::string_view msgid) { return gettext(msgid); }, py::name("_"),
                                        py::arg("text"));
  python::bindPythonGettext(boxPath(kHostLocaleDir));
}

void applyLanguageOnImport() {
  if (!python::running()) return;
  pybind11::gil_scoped_acquire gil;
  python::setEnvironment("LANGUAGE", text::slice(language(), 0, 2));  // characters, not bytes
  python::bindPythonGettext(boxPath(kHostLocaleDir));
}

}  // namespace e2::i18n
