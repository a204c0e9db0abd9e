#pragma once
// The translation set-up the suite's modules share: the main plug-in module, the keyboard's and
// the skin conversion's. Only bindings files include this header (it brings pybind11 in).
#include <string_view>

#include "e2/python/python.hpp"

namespace kelvo::plugin {

// A deliverable's translation: LANGUAGE (process and Python) the first two characters of the
// host's language, `domain` bound to `localeFolder` (under the plug-ins' folder) for the host's
// catalogues, and, when something imports Python's gettext, "enigma2" its default domain and
// `domain` bound there too.
void bindPluginDomain(std::string_view domain, std::string_view localeFolder);
// The same for a module of the plug-in folder (this one and the keyboard's), whose locale folder
// is the plug-in's; the module's `lang` is the host's language.
void setUpTranslation(pybind11::module_& m, std::string_view domain);

}  // namespace kelvo::plugin
