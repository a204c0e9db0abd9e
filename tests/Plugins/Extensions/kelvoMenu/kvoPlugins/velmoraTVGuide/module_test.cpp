// The guide module's load: what it binds and needs, its date functions as Python calls them, the
// list's skin lookups, and its translation.
#include "guidetest.hpp"

#include "e2/i18n/i18n.hpp"

namespace kelvo::test {
namespace {

// Works on the module itself as well as on the screen, so the language and the builtins names that
// its tests change must be put back by them.
class GuideModule : public GuideTest {
 protected:
  void TearDown() override {
    // The language is global; left on Spanish, it would reach the English texts that other tests
    // expect.
    e2::i18n::setLanguage("en_GB");
    GuideTest::TearDown();
  }
  std::string prelude() const override {
    // With a non-empty fromlist, __import__ returns the guidelet module itself; without one it
    // would return the top package, Plugins. The search module is not imported here by name,
    // unlike in the base prelude.
    return "import builtins, time\nimport Plugins.Extensions.kelvoMenu.plugin as plugin\n"
           "g = getattr(builtins, 'g', None)\nl = getattr(builtins, 'l', None)\n"
           "guidelet = __import__('Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet', fromlist=['x'])\n";
  }
};

TEST_F(GuideModule, DateTextsFromPython) {
  // 2026-12-13 20:00 and 2026-12-05 08:00 local.
  run("import time\nsunday = time.localtime(1797188400)\nsaturday = time.localtime(1796454000)\n"
      "builtins.t = (sunday, saturday)\n");
  // Left out, the separator is the module's own " of "; given, it stands between day, month and
  // year. The short date accepts one as well, but its text shows none.
  EXPECT_EQ(eval("guidelet.formateafecha(builtins.t[0])"), "'Sunday, 13 of December of 2026'");
  EXPECT_EQ(eval("guidelet.formateafecha(builtins.t[1], '/')"), "'Saturday, 05/December/2026'");
  EXPECT_EQ(eval("guidelet.formateafechacorta(builtins.t[1], '-')"), "'Sat. 05'");
  // Without a date: today on the box's clock (Thursday, 1 January 2026).
  EXPECT_EQ(eval("guidelet.formateafecha()"), "'Thursday, 01 of January of 2026'");
  EXPECT_EQ(eval("guidelet.vyxEPGList().formatTiempo(5400, True)"), "'+1h 30m'");
  // 90000 s is more than the 86400 of a day, so the text is capped and carries no plus although a
  // sign is asked for. Floats and an integer flag are accepted from Python.
  EXPECT_EQ(eval("guidelet.vyxEPGList().formatTiempo(90000.0, 1)"), "'>24h'");
  run("try:\n    guidelet.formateafecha('monday')\nexcept TypeError:\n    builtins.answers.append('type')\n");
  EXPECT_EQ(answers(), "['type']");
  run("del builtins.t\n");
}

// at() changes one field of a valid tuple, so each case has a single cause. outcome() reduces a
// success to its type name: the texts themselves are not compared here, only whether and how a
// call fails.
TEST_F(GuideModule, DateTextsRaiseWhatPythonsTimeFunctionsRaise) {
  // Each tuple given to both date texts and to time.strftime: the same error (type and text), or
  // a text from all three.
  run(R"PY(
base = (2026, 12, 16, 10, 0, 0, 2, 350, 0)
def at(i, v):
    t = list(base)
    t[i] = v
    return tuple(t)
cases = [base, at(1, 13), at(1, 0), at(1, -1), at(2, 40), at(2, 0), at(0, -2**31), at(0, -2**31 + 1900),
         at(0, 2**31 - 1), at(0, 2**31), at(0, -2**31 - 1), at(0, 2**63), at(3, 25), at(4, 60), at(5, 62),
         at(6, -2), at(6, 2**31 - 1), at(7, 367), at(7, 0), at(8, 2**40), at(1, 1.5), at(2, '3')]
def outcome(f, t):
    try:
        return type(f(t)).__name__
    except Exception as e:
        return '%s: %s' % (type(e).__name__, e)
builtins.answers = [(t, outcome(lambda t: time.strftime('%A %d %B %Y', t), t), outcome(guidelet.formateafecha, t),
                     outcome(guidelet.formateafechacorta, t))
                    for t in cases]
builtins.answers = [a for a in builtins.answers if not a[1] == a[2] == a[3]]
)PY");
  // Only tuples on which the three functions disagree are left in the list, so a failure prints
  // the tuple with its three outcomes.
  EXPECT_EQ(answers(), "[]");
  // The lowest year that works: struct tm stores year - 1900, here exactly -2**31, the smallest
  // int. The weekday comes from the tuple's own field (2 is Wednesday), not from the date.
  EXPECT_EQ(eval("guidelet.formateafecha((-2**31 + 1900, 12, 16, 10, 0, 0, 2, 350, 0))"),
            "'Wednesday, 16 of December of -2147481748'");
}

TEST_F(GuideModule, TheListWithoutArgumentsAndItsSkinLookups) {
  // These two icons back the paths checked at indexes 6 and 29 of the clocks, so they are written
  // before the list is built.
  for (const char* icon : {"zapclock_pre.png", "repzaprecclock_post.png"}) {
    writeBoxFile(std::string("/usr/share/enigma2/skin_default/icons/") + icon, "png");
  }
  run("builtins.l = guidelet.vyxEPGList()\n");
  EXPECT_EQ(eval("(l.type, l.genero, l.orden, l.cambiado, l.colorDate)"), "(0, True, 0, True, None)");
  EXPECT_EQ(eval("len(l.clocks)"), "30");
  EXPECT_EQ(eval("l.clocks[2] is l.clock_pixmap"), "True");
  EXPECT_EQ(eval("l.clocks[6].path.endswith('skin_default/icons/zapclock_pre.png')"), "True");
  EXPECT_EQ(eval("l.clocks[29].path.endswith('skin_default/icons/repzaprecclock_post.png')"), "True");
  run("l.skinAttributes = [('fontEvent', 'Bold;22'), ('colorDate', '#101010'), ('colorDate', '#202020'),"
      " ('fontEvent', '24')]\n");
  // For a colour given twice the first one wins; for a font, below, it is the last. Names are
  // matched with their case, so 'colordate' finds nothing and yields the default.
  EXPECT_EQ(eval("l.getColorSkin('colorDate', '#53a9ff')"), "'#101010'");
  EXPECT_EQ(eval("l.getColorSkin('colordate', 'none')"), "'none'");
  // A value without a family gets Regular. fontDate is not among the attributes, so the default
  // text is parsed in its place, and its third part is ignored.
  EXPECT_EQ(eval("l.getSizeSkin('fontEvent', '20')"), "['Regular', 24]");
  EXPECT_EQ(eval("l.getSizeSkin('fontDate', 'Mono;21;x')"), "['Mono', 21]");
  EXPECT_EQ(eval("hex(l.devColor('#53a9ff'))"), "'0x53a9ff'");
  // The first row reads the attributes, once.
  run("l.buildSingleEntry(None, None, 'Today', None, None)\nl.skinAttributes = []\n");
  // The attributes were emptied after the row was built, yet the values remain: they are kept in
  // the list's fields, where colorDate was None until then.
  EXPECT_EQ(eval("(l.colorDate, l.sizeEvent, l.posEvent)"), "('#101010', ['Regular', 24], 185)");
  run("del builtins.l\n");
}

TEST_F(GuideModule, NeedsTheSearchModule) {
  std::filesystem::remove(box("/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/EPGSearch.py"));
  // Goes through exec() and not run(), because this fixture's prelude imports guidelet outside any
  // try and would fail before the except is reached.
  e2::python::exec("import builtins\ntry:\n    import Plugins.Extensions.kelvoMenu.plugin\n"
                   "    import Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet\n"
                   "except ImportError as e:\n    builtins.answers.append(e.name.rsplit('.', 1)[1])\n");
  // e.name is the full dotted name of the module that was not found; its last part shows that the
  // search module is the cause, not the guide.
  EXPECT_EQ(answers(), "['EPGSearch']");
}

TEST_F(GuideModule, SpanishTexts) {
  // Has to come before open(): the first script loads the module, and the load fixes the long
  // date's separator.
  e2::i18n::setLanguage("es_ES");
  open();
  EXPECT_EQ(text("key_yellow"), "Ordenar A-Z");
  EXPECT_EQ(text("key_rw"), "Día");
  EXPECT_EQ(text("semana3"), "m");
  EXPECT_EQ(drawn().front(), "Hoy Jueves, 01 de Enero de 2026");
  // Row 0 is today, rows 1 to 3 are Thursday's events, so row 4 opens Friday.
  EXPECT_EQ(drawn()[4], "Mañana Viernes, 02 de Enero de 2026");
  moveTo(1);
  // The month is checked only after the selection has rested on an event row for a while. It keeps
  // the catalogue's lower case, while the long date capitalises the same word.
  advance(700);
  EXPECT_EQ(text("mes"), "enero");
  // The separator of the long date stays the one of the module's load.
  e2::i18n::setLanguage("en_GB");
  EXPECT_EQ(eval("guidelet.formateafecha(time.localtime(1797188400))"), "'Sunday, 13 de December de 2026'");
}

}  // namespace
}  // namespace kelvo::test
