/*
 * Runs Python scripts in the host's interpreter to check that gettext, the language module, the
 * builtin underscore and a date helper agree with the C++ side. A test prepares the C++ state,
 * formats paths or the language into a script, and lets the script's asserts do the checking; some
 * then read the C++ state back.
 */
#include <string>

#include <fmt/format.h>

#include "e2/base/boxpath.hpp"
#include "e2/i18n/builtins.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/interpreter.hpp"
#include "i18n_fixture.hpp"

namespace kelvo::test {
namespace {

namespace i18n = e2::i18n;
using e2::python::exec;

class I18nPythonTest : public I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    python();
  }
};

TEST_F(I18nPythonTest, PythonGettextReadsTheBuiltCatalogues) {
  // What another party's plug-in does with its own domain; both byte orders.
  exec(fmt::format(R"PY(
import gettext, os
os.environ["LANGUAGE"] = "es"
for path in ('{}', '{}'):
    gettext.bindtextdomain("kelvoTest", path)
    assert gettext.dgettext("kelvoTest", "Hello") == "Hola", path
    assert gettext.dngettext("kelvoTest", "%d file", "%d files", 2) == "%d archivos", path
    assert gettext.dpgettext("kelvoTest", "menu", "Open") == "Abrir (menú)", path
)PY",
                   kLocaleLittle.string(), kLocaleBig.string()));
}

// The callback reads its values while it runs, so the expected tuple shows that the active
// language, the LANGUAGE variable and the underscore have changed before listeners are told, and
// that they are told once.
TEST_F(I18nPythonTest, LanguageModuleFollowsTheHost) {
  installHostCatalogues();
  exec(fmt::format(R"PY(
import os
from Components.Language import language
assert language.getLanguage() == '{}'
seen = []
language.addCallback(lambda: seen.append((language.getActiveLanguage(), os.environ.get("LANGUAGE"), _("Yes"))))
language.activateLanguage("es_ES")
assert seen == [("es_ES", "es_ES", "Sí")], seen
try:
    language.activateLanguage("")
except ValueError:
    pass
else:
    raise AssertionError("an empty language was taken")
try:
    language.addCallback(42)
except TypeError:
    pass
else:
    raise AssertionError("a number was taken as a callback")
)PY",
                   i18n::language()));
  EXPECT_EQ(i18n::language(), "es_ES");
  EXPECT_EQ(i18n::gettext("Cancel"), "Cancelar");
}

TEST_F(I18nPythonTest, BuiltinUnderscoreAndGettextUseHostCatalogues) {
  installHostCatalogues();
  i18n::installBuiltins();
  setLanguageEnv("es");
  exec(fmt::format(R"PY(
import gettext
assert _("Yes") == "Sí"
assert _("") == ""
assert _("Nowhere") == "Nowhere"
assert gettext.dgettext("enigma2", "Cancel") == "Cancelar"

# A plug-in's two-step translation, the usual way.
gettext.bindtextdomain("kelvoTest", '{}')
def pluginText(txt):
    t = gettext.dgettext("kelvoTest", txt)
    if t == txt:
        t = gettext.gettext(txt)
    return t
assert pluginText("Hello") == "Hola"
assert pluginText("Yes") == "Sí"
assert pluginText("Nowhere") == "Nowhere"
)PY",
                   kLocaleLittle.string()));

  // Rebinding the host domain after the box root moved also moves Python's binding.
  TempDir other;
  // The root has to move before the domain is bound again. In the script, bindtextdomain without a
  // directory just asks for the present binding.
  e2::setBoxRoot(other.path());
  i18n::bindHostDomain();
  exec(fmt::format(R"PY(
import gettext
assert gettext.bindtextdomain("enigma2") == '{}', gettext.bindtextdomain("enigma2")
)PY",
                   e2::boxPath("/usr/share/enigma2/po").string()));
  // The binding is process-wide and outlasts the other directory, so both are put back here.
  e2::setBoxRoot(root());
  i18n::bindHostDomain();
}

TEST_F(I18nPythonTest, FuzzyTimeGivesTheDateAndTheTimeOfDay) {
  // The base is midnight UTC on 1 December 2026. Fourteen days and 19:15 later is 20:15 CET on the
  // clock's own day, hence 'Today'; ten days and 8 hours gives 09:00 on Friday the 11th.
  clock().setWall(1796083200 + 14 * 86400 + 11 * 3600);  // 15 December 2026, 12:00 CET
  exec(R"PY(
from Tools.FuzzyDate import FuzzyTime
assert FuzzyTime(1796083200 + 14 * 86400 + 19 * 3600 + 900) == ('Today', '20:15'), FuzzyTime(0)
assert FuzzyTime(1796083200 + 10 * 86400 + 8 * 3600, inPast=True) == ('Fri', '09:00')
)PY");
}

}  // namespace
}  // namespace kelvo::test
