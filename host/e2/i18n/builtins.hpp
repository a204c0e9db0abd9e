#pragma once
// The translation helpers every Python plug-in finds without importing anything.
namespace e2::i18n {

// Needs the running interpreter (does nothing otherwise): installs builtins._ (translation in
// the host domain "enigma2") and binds Python's own gettext module to the host's catalogues
// (gettext.bindtextdomain("enigma2", <box>/usr/share/enigma2/po), textdomain "enigma2"), so
// plug-ins that call gettext.gettext or gettext.dgettext("enigma2", ...) find the host's texts.
// Calling it again refreshes both (e.g. after the box root changed).
void installBuiltins();

}  // namespace e2::i18n
