#pragma once
// The translation helpers every Python plug-in finds without importing anything.
namespace e2::i18n {

// Needs the running interpreter (does nothing otherwise): installs builtins._ (translation in
// the host domain "enigma2") and binds Python's own gettext module to the host's catalogues
// (gettext.bindtextdomain("enigma2", <box>/usr/share/enigma2/po), textdomain "enigma2"), so
// plug-ins that call gettext.gettext or gettext.dgettext("enigma2", ...) find the host's texts.
// Calling it again refreshes both (e.g. after the box root changed).
void installBuiltins();

// What a translated module of the box sets up as it is imported (needs the running interpreter,
// does nothing otherwise): LANGUAGE, the process's and Python's, becomes the first two characters
// of the host's language, and Python's gettext has "enigma2" bound to the host's catalogues and
// made its default domain again (as soon as something imports gettext; at once when it is).
void applyLanguageOnImport();

}  // namespace e2::i18n
