/*
 * Binds one gettext domain to its locale folder for the host's catalogues straight away, and for
 * Python's gettext through an import callback.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/translation_bindings.hpp"

#include <string>

#include "e2/base/directories.hpp"
#include "e2/i18n/builtins.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/registry.hpp"

namespace kelvo::plugin {

namespace py = pybind11;

void bindPluginDomain(std::string_view domain, std::string_view localeFolder) {
  e2::i18n::applyLanguageOnImport();
  const std::string ownLocale = e2::resolveFilename(e2::Scope::Plugins) + std::string(localeFolder);
  e2::i18n::bindTextDomain(domain, ownLocale);
  // Python's gettext, for code that asks it directly, when something imports it.
  e2::python::afterImport("gettext", "domain " + std::string(domain),
                          [domain = std::string(domain), ownLocale](py::module_& gettext) {
                            // This can run long after bindPluginDomain has returned, so the
                            // callback owns copies of the domain and the path instead of the
                            // caller's string_view.
                            gettext.attr("bindtextdomain")(domain, ownLocale);
                          });
}

void setUpTranslation(py::module_& m, std::string_view domain) {
  m.attr("lang") = e2::i18n::language();
  bindPluginDomain(domain, "Extensions/kelvoMenu/locale/");
}

}  // namespace kelvo::plugin
