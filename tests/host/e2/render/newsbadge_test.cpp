// The updates source newsfeedsrc and the updates converter newsbadge: the converter's texts as
// plain functions, then both over a stand-in of the downloads plug-in, in a session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/render/newsbadge.hpp"
#include "sessiontest.hpp"

namespace {

namespace news = e2::render::news;

// ---- Options ----------------------------------------------------------------------------------

TEST(NewsOptions, ReadTheTypeString) {
  struct Case {
    const char* type;  // nullptr: none given
    news::Layout layout;
    bool message;
    long long max;
    bool date;
    std::vector<std::string> badMax;
  };
  const Case cases[] = {
      {nullptr, news::HORIZONTAL, false, 1024, false, {}},
      {"", news::HORIZONTAL, false, 1024, false, {}},
      {"message,vertical,max=80", news::VERTICAL, true, 80, false, {}},
      // Any case, blanks around items and around "=": the whole string is lowered first.
      {"MESSAGE, Vertical , MAX = 40 ,Date", news::VERTICAL, true, 40, true, {}},
      // The last layout wins; a value after "message" is ignored; unknown options too.
      {"vertical,horizontal,message=no,colour=red", news::HORIZONTAL, true, 1024, false, {}},
      {"max=1_000", news::HORIZONTAL, false, 1000, false, {}},
      {"max=-3", news::HORIZONTAL, false, -3, false, {}},
      {"max=99999999999999999999999", news::HORIZONTAL, false, LLONG_MAX, false, {}},
      // A "max" that is no whole number is left out: the limit stays what it was.
      {"max=abc", news::HORIZONTAL, false, 1024, false, {"abc"}},
      {"max", news::HORIZONTAL, false, 1024, false, {""}},
      {"max=60,max=", news::HORIZONTAL, false, 60, false, {""}},
      {"max=1.5,date", news::HORIZONTAL, false, 1024, true, {"1.5"}},
  };
  for (const auto& c : cases) {
    const auto o = news::parseOptions(c.type ? std::optional<std::string_view>(c.type) : std::nullopt);
    const std::string what = c.type ? c.type : "(none)";
    EXPECT_EQ(o.layout, c.layout) << what;
    EXPECT_EQ(o.message, c.message) << what;
    EXPECT_EQ(o.maxChars, c.max) << what;
    EXPECT_EQ(o.dateOnly, c.date) << what;
    EXPECT_EQ(o.badMax, c.badMax) << what;
  }
}

TEST(NewsTexts, DisplayLevelAndPieces) {
  EXPECT_EQ(news::displayLevel("1", true), 2);
  EXPECT_EQ(news::displayLevel("2", true), 2);
  EXPECT_EQ(news::displayLevel("1", false), 0);
  EXPECT_EQ(news::displayLevel("0", true), 0);
  EXPECT_EQ(news::displayLevel("0", std::nullopt), 0);  // the badge is not asked then
  EXPECT_EQ(news::displayLevel(std::nullopt, true), 1);
  EXPECT_EQ(news::displayLevel("1", std::nullopt), 1);

  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* piece;
  };
  const Case cases[] = {
      {"a:b:c", ":", "", "b"},       {"a:b", ":", "", "b"},        {"abc", ":", "", ""},
      {"a:bXc:d", ":", "X", "b"},    {"a:bc", ":", "X", "bc"},     {"a:b", "", "", ""},
      {"- one - two", "- ", "", "one "}, {"x]\n- a\n- b", "]\n", "", "- a\n- b"},
  };
  for (const auto& c : cases) EXPECT_EQ(news::between(c.text, c.start, c.end), c.piece) << c.text;
}

// ---- The updates list ---------------------------------------------------------------------------

constexpr const char* kTwoGroups =
    "  [*15-12-2026]\n- Guide: search\n- Menu: [HD] icons\n[*02-12-2026]\n- Numbers\n\n";

TEST(NewsTexts, UpdatesListInBothLayouts) {
  struct Case {
    const char* file;
    news::Layout layout;
    long long max;
    const char* text;
  };
  const Case cases[] = {
      {kTwoGroups, news::HORIZONTAL, 1024, "[15-12-2026] Guide: search \u2022 Menu: (HD) icons    [02-12-2026] Numbers"},
      {kTwoGroups, news::VERTICAL, 1024,
       "[15-12-2026]\n \u2022 Guide: search\n \u2022 Menu: (HD) icons\n[02-12-2026]\n \u2022 Numbers\n"},
      // The title that passes the limit stays whole, then "..." and the end.
      {kTwoGroups, news::HORIZONTAL, 20, "[15-12-2026] Guide: search..."},
      {kTwoGroups, news::VERTICAL, 30, "[15-12-2026]\n \u2022 Guide: search\n \u2022 Menu: (HD) icons\n..."},
      // A date line past the limit still gets its group's first title and "...".
      {kTwoGroups, news::HORIZONTAL, 5, "[15-12-2026] Guide: search..."},
      // Past the limit after a whole group (a date without titles): the list ends without "...".
      {"[*1]\n- a\n[*2222]\nno titles\n[*3]\n- c\n", news::HORIZONTAL, 8, "[1] a    [2222]"},
      // The limit counts characters, not bytes: "ü" is one.
      {"[*d]\n- \u00fc\u00fc\n- x\n", news::HORIZONTAL, 6, "[d] \u00fc\u00fc \u2022 x..."},
      // Without "[*" the whole file is one group; its text before "]" is the date.
      {"Today]\n- One\n", news::HORIZONTAL, 1024, "[Today] One"},
      // A date not closed by "]" and a line break: shown, its lines not.
      {"[*Monday\n- One\n", news::HORIZONTAL, 1024, "[Monday- One]"},
      {"[*Mon] - One\n- Two\n", news::HORIZONTAL, 1024, "[Mon]"},
      // A group with an empty date is left out whole, titles and all.
      {"[*]\n- Hidden\n[* ]\n- Hidden too\n[*d]\n- Shown\n", news::HORIZONTAL, 1024, "[d] Shown"},
      // Titles: from the first "- " to the next; lines without one, and empty titles, skipped.
      {"[*d]\n- a - b\nno dash\n- \n  - c  \n", news::HORIZONTAL, 1024, "[d] a \u2022 c"},
      // The items end at a second "]" that ends a line.
      {"[*d]\n- a [x]\n- b\n", news::HORIZONTAL, 1024, "[d] a (x"},
      {"  \n\t ", news::HORIZONTAL, 1024, ""},
      {"", news::VERTICAL, 1024, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(news::updatesList(c.file, c.layout, c.max), c.text) << c.file << " / " << c.max;
  }
}

// ---- Dates and the whole text ---------------------------------------------------------------------

TEST(NewsTexts, DatesReadAsStrptimeReadsThem) {
  // Year, month, day, hour, minute, second, weekday (Monday 0), day of the year; none when the
  // text does not read.
  struct Case {
    const char* text;
    std::vector<int> fields;
  };
  const Case cases[] = {
      {"15-12-2026 18:30:00", {2026, 12, 15, 18, 30, 0, 1, 349}},
      {"1-2-2024 7:5:9", {2024, 2, 1, 7, 5, 9, 3, 32}},
      {"29-02-2024   23:59:61", {2024, 2, 29, 23, 59, 61, 3, 60}},
      {"29-02-2023 10:00:00", {}},
      {"31-04-2026 10:00:00", {}},
      {"15-12-0000 10:00:00", {}},
      {"15-12-2026 24:00:00", {}},
      {"15-12-2026 18:30:00 ", {}},  // data left over
      {"15-12-2026", {}},
      {"2026-12-15 18:30:00", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto d = news::parseUpdateDate(c.text);
    std::vector<int> got;
    if (d) got = {d->year, d->month, d->day, d->hour, d->minute, d->second, d->weekday, d->yearday};
    EXPECT_EQ(got, c.fields) << c.text;
  }
}

TEST(NewsTexts, TheTextAtEachLevelAndMode) {
  const news::DateFormatter format = [](const news::UpdateDate& d) -> std::optional<std::string> {
    return std::to_string(d.day) + "/" + std::to_string(d.month);
  };
  const news::DateFormatter failing = [](const news::UpdateDate&) -> std::optional<std::string> { return std::nullopt; };
  const news::Translate tr = [](std::string_view id) { return "<" + std::string(id) + ">"; };
  bool asked = false;
  const auto fresh = [&] {
    asked = true;
    return true;
  };
  const auto old = [] { return false; };
  const news::UpdateFiles both{"[*d]\n- a\n", "15-12-2026 18:30:00\n"};
  auto options = [](const char* type) { return news::parseOptions(type); };

  EXPECT_EQ(news::badgeText(2, both, options(""), old, format, tr), "[d] a");
  EXPECT_EQ(news::badgeText(2, both, options("message"), old, format, tr), "<Latest Updates>: [d] a");
  EXPECT_EQ(news::badgeText(2, both, options("message"), fresh, format, tr), "<New updates!>: [d] a");
  EXPECT_EQ(news::badgeText(2, both, options("date,message"), old, format, tr), "<Latest Updates>: 15/12");
  // Levels 0 and 1 show nothing; neither does a box without the list, in either mode.
  for (int level : {0, 1}) EXPECT_EQ(news::badgeText(level, both, options("message"), fresh, format, tr), "");
  for (const char* type : {"message", "date,message"}) {
    EXPECT_EQ(news::badgeText(2, {std::nullopt, both.updates}, options(type), fresh, format, tr), "") << type;
  }
  // The date mode without the date file: nothing, not even a title.
  asked = false;
  EXPECT_EQ(news::badgeText(2, {both.lastUpdates, std::nullopt}, options("date,message"), fresh, format, tr), "");
  EXPECT_FALSE(asked);
  // A date that does not read, or a formatter that fails: the file's text without line breaks.
  EXPECT_EQ(news::badgeText(2, {"", "yesterday\nevening\n"}, options("date,message"), old, format, tr),
            "<Latest Updates>: yesterdayevening");
  EXPECT_EQ(news::badgeText(2, both, options("date"), old, failing, tr), "15-12-2026 18:30:00");
  // A list that shows nothing gets no title.
  EXPECT_EQ(news::badgeText(2, {" \n", std::nullopt}, options("message"), fresh, format, tr), "");
}

// ---- The source and the converter in a session --------------------------------------------------

constexpr const char* kPluginFolder = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/descargasKVO/";

// A stand-in of the downloads plug-in: its list, a report to every entry, and a date formatter
// that notes its arguments.
constexpr const char* kDownloads = R"PY(
import builtins
updates_event = []

def report(value):
    for callback in list(updates_event):
        callback(value)

def formateafecha(lafecha=None, sepa="/", corta=False, hora=False):
    builtins.answers.append(("formateafecha", tuple(lafecha), sepa, corta, hora))
    if getattr(builtins, "formatFails", False):
        raise RuntimeError("no date today")
    return "%d%s%d%s%d %02d:%02d" % (lafecha.tm_mday, sepa, lafecha.tm_mon, sepa, lafecha.tm_year, lafecha.tm_hour, lafecha.tm_min)
)PY";

constexpr const char* kSettings = R"PY(
from Components.config import config, ConfigSubsection, ConfigSelection, ConfigYesNo
if not hasattr(config, "misc"):
    config.misc = ConfigSubsection()
config.misc.kelvoupdates = ConfigSelection(default="1", choices=[("0", "No"), ("1", "Yes"), ("2", "Icon")])
config.misc.velmoranewsbadge = ConfigYesNo(default=True)
)PY";

class NewsTest : public kelvo::test::SessionTest {
 protected:
  std::string prelude() const override {
    return "import builtins\nfrom Plugins.Extensions.kelvoMenu.kvoPlugins.descargasKVO import plugin as downloads\n";
  }
  void installDownloads() {
    writeBoxFile(std::string(kPluginFolder) + "__init__.py", "");
    writeBoxFile(std::string(kPluginFolder) + "plugin.py", kDownloads);
  }
  void SetUp() override {
    SessionTest::SetUp();
    installDownloads();
  }
  void TearDown() override {
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('formatFails', None)\n");
    SessionTest::TearDown();
  }
  void settings() { e2::python::exec(kSettings); }
};

// First in the program: the modules are made for the first time here. Without the downloads
// plug-in neither module imports, the session starts without the source (one log line), and
// both import once it is installed.
class NewsWithoutPlugin : public kelvo::test::SessionTest {};

TEST_F(NewsWithoutPlugin, TheSessionStartsWithoutTheSourceAndTheModulesLoadLater) {
  kelvo::test::LogCapture log;
  run(R"PY(
for name in ("Components.Sources.newsfeedsrc", "Components.Converter.newsbadge"):
    try:
        __import__(name)
        raise AssertionError(name + " imported without the downloads plug-in")
    except ImportError:
        pass
)PY");
  startInfoBar();
  EXPECT_EQ(eval("'newsfeedsrc' in session.screen"), "False");
  EXPECT_EQ(eval("'CurrentService' in session.screen"), "True");
  EXPECT_EQ(current(), "InfoBar");
  EXPECT_TRUE(log.contains("no updates source (session.newsfeedsrc)")) << testing::PrintToString(log.lines);
  writeBoxFile(std::string(kPluginFolder) + "plugin.py", kDownloads);
  // The converter's import sets LANGUAGE to the host language's first two letters and makes the
  // host's domain Python's default one again.
  e2::i18n::setLanguage("es_ES");
  run("import importlib, gettext, os\nimportlib.invalidate_caches()\ngettext.textdomain('elsewhere')\n"
      "from Components.Converter.newsbadge import newsbadge\nfrom Components.Sources.newsfeedsrc import newsfeedsrc\n"
      "assert newsbadge('date').solofecha\n"
      "assert (os.environ['LANGUAGE'], gettext.textdomain()) == ('es', 'enigma2'), os.environ['LANGUAGE']\n");
  EXPECT_STREQ(std::getenv("LANGUAGE"), "es");
  e2::i18n::setLanguage("en_GB");
}

TEST_F(NewsTest, TheSourceKeepsEachReportAsItCame) {
  run(R"PY(
from Components.Sources.newsfeedsrc import newsfeedsrc
from Components.Element import Element
seen = []
class Probe(Element):
    def changed(self, what):
        seen.append((what, source.boolean, source.value))
source = newsfeedsrc(session)
assert source.session is session
assert source.boolean is False and source.value is False
assert len(downloads.updates_event) == 1
Probe().connect(source)
for value in (True, 1, "yes", 0, "", None, [], True, True):
    downloads.report(value)
assert seen == [((1,), True, True), ((1,), True, 1), ((1,), True, "yes"), ((1,), False, 0), ((1,), False, ""),
                ((1,), False, None), ((1,), False, []), ((1,), True, True), ((1,), True, True)], seen
marker = object()
source.gotUpdate(marker)
assert source.value is marker and source.boolean is True
source.gotUpdate()
assert source.value is None and source.boolean is False
# The trace hook keeps nothing.
from Components.Sources.newsfeedsrc import pondebugs
assert pondebugs("read") is None and source.value is None

# Destroyed: out of the list, twice without harm, and a report from a copy of the list made
# before does not reach it.
entries = list(downloads.updates_event)
source.destroy()
source.destroy()
assert downloads.updates_event == []
del seen[:]
for entry in entries:
    entry(True)
source.gotUpdate(True)
assert seen == [] and source.value is None and source.boolean is False
)PY");
}

TEST_F(NewsTest, TheSessionHoldsOneSourceThatLeavesWithIt) {
  startInfoBar();
  EXPECT_EQ(eval("type(session.screen['newsfeedsrc']).__name__"), "'newsfeedsrc'");
  EXPECT_EQ(eval("session.screen['newsfeedsrc'].session is session"), "True");
  EXPECT_EQ(eval("len(downloads.updates_event)"), "1");
  run("downloads.report(True)\n");
  EXPECT_EQ(eval("session.screen['newsfeedsrc'].boolean"), "True");
  session->clear();
  EXPECT_EQ(eval("downloads.updates_event"), "[]");
}

// A probe screen with the two converters the sample skin shows, over the session's source.
constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen
class NewsProbe(Screen):
    skin = """<screen name="NewsProbe" position="0,0" size="900,200" title="N">
        <widget source="session.newsfeedsrc" render="Label" name="list" position="0,0" size="900,20"><convert type="newsbadge">message,horizontal,max=40</convert></widget>
        <widget source="session.newsfeedsrc" render="Label" name="date" position="0,20" size="900,20"><convert type="newsbadge">MESSAGE, Date</convert></widget>
    </screen>"""
builtins.probe = session.open(NewsProbe)
)PY";

TEST_F(NewsTest, ShowsTheListAndTheDateTitledByTheSource) {
  settings();
  writeBoxFile("/etc/lastupdates.txt", "[*15-12-2026]\n- Guide: search by title\n- Menu: icons\n[*02-12-2026]\n- Numbers\n");
  writeBoxFile("/etc/updates.txt", "15-12-2026 18:30:00\n");
  startInfoBar();
  run(kProbe);
  const auto line = [&](const char* name) {
    const std::string all = shown();
    const auto at = all.find(std::string("   ") + name + " eLabel");
    return at == std::string::npos ? all : all.substr(at, all.find('\n', at) - at);
  };
  EXPECT_EQ(line("list"), "   list eLabel @0,0 900x20: \"Latest Updates: [15-12-2026] Guide: search by title \u2022 Menu: icons...\"");
  EXPECT_EQ(line("date"), "   date eLabel @0,20 900x20: \"Latest Updates: 15/12/2026 18:30\"");
  EXPECT_EQ(eval("sorted(set(a for a in builtins.answers if a[0] == 'formateafecha'))"),
            "[('formateafecha', (2026, 12, 15, 18, 30, 0, 1, 349, -1), '/', False, True)]");
  // The plug-in reports updates: the source's change reaches the labels.
  run("downloads.report(True)\n");
  EXPECT_EQ(line("date"), "   date eLabel @0,20 900x20: \"New updates!: 15/12/2026 18:30\"");
  EXPECT_NE(line("list").find("\"New updates!: [15-12-2026]"), std::string::npos) << line("list");
  // A formatter that fails shows the file's date as it is.
  run("builtins.formatFails = True\ndownloads.report(False)\n");
  EXPECT_EQ(line("date"), "   date eLabel @0,20 900x20: \"Latest Updates: 15-12-2026 18:30:00\"");
  run("builtins.probe.close()\nbuiltins.__dict__.pop('probe')\n");
}

TEST_F(NewsTest, SettingsAndFilesDecideWhatShows) {
  run(R"PY(
from Components.Converter.newsbadge import newsbadge, simostrar
conv = newsbadge("message")
date = newsbadge("date")
def state():
    conv.changed((conv.CHANGED_ALL,))
    date.changed((date.CHANGED_ALL,))
    return (simostrar(), conv.boolean, conv.text, date.text)
# The main plug-in's settings are not there: level 1, nothing shows.
builtins.state = state
)PY");
  writeBoxFile("/etc/lastupdates.txt", "[*d]\n- a\n");
  EXPECT_EQ(eval("state()"), "(1, False, '', '')");
  settings();
  // Level 2; the date mode without /etc/updates.txt shows nothing.
  EXPECT_EQ(eval("state()"), "(2, True, 'Latest Updates: [d] a', '')");
  run("from Components.config import config\nconfig.misc.kelvoupdates.value = '0'\n");
  EXPECT_EQ(eval("state()"), "(0, False, '', '')");
  run("from Components.config import config\nconfig.misc.kelvoupdates.value = '2'\n"
      "config.misc.velmoranewsbadge.value = False\n");
  EXPECT_EQ(eval("state()"), "(0, False, '', '')");
  run("from Components.config import config\nconfig.misc.velmoranewsbadge.value = True\n");
  // Only a regular file counts: a link someone else may have placed (into /tmp) in the list's
  // place is not followed.
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  std::filesystem::rename(box("/etc/lastupdates.txt"), box("/tmp/elsewhere.txt"));
  std::filesystem::create_symlink(box("/tmp/elsewhere.txt"), box("/etc/lastupdates.txt"));
  writeBoxFile("/etc/updates.txt", "15-12-2026 18:30:00\n");
  EXPECT_EQ(eval("state()"), "(2, False, '', '')");
  std::filesystem::remove(box("/etc/lastupdates.txt"));
  ASSERT_EQ(::mkfifo(box("/etc/lastupdates.txt").c_str(), 0644), 0);
  EXPECT_EQ(eval("state()"), "(2, False, '', '')");
  std::filesystem::remove(box("/etc/lastupdates.txt"));
  // Text that is not UTF-8 fails the reading: nothing shows, once in the log.
  kelvo::test::LogCapture log;
  writeBoxFile("/etc/lastupdates.txt", "[*d]\n- caf\xe9\n");
  EXPECT_EQ(eval("state()"), "(2, True, '', '15/12/2026 18:30')");
  EXPECT_TRUE(log.contains("newsbadge text failed")) << testing::PrintToString(log.lines);
  run("builtins.__dict__.pop('state')\n");
}

TEST_F(NewsTest, OptionsFaultsAndTheLanguageStayAlone) {
  run("import Components.Converter.newsbadge\n");
  ::setenv("LANGUAGE", "fr", 1);
  kelvo::test::LogCapture log;
  run(R"PY(
import os, gettext
os.environ["LANGUAGE"] = "fr"
gettext.textdomain("elsewhere")
domain = gettext.textdomain()
from Components.Converter.newsbadge import newsbadge, _, lang
made = [newsbadge(t) for t in (None, "max=abc", "MAX", "vertical, message ,max = 7 ,date")]
assert [(c.type, c.mensaje, c.ncaracteres, c.solofecha) for c in made] == [
    (1, False, 1024, False), (1, False, 1024, False), (1, False, 1024, False), (2, True, 7, True)], made
assert (newsbadge.HORIZONTAL, newsbadge.VERTICAL) == (1, 2)
assert _("Latest Updates") == "Latest Updates"
assert made[0].devStrTm("a:b:c", ":", "") == "b" and made[0].devStrTm("a:b", "", "") == ""
assert made[0].devStrTm(None, ":", "") == ""
assert os.environ["LANGUAGE"] == "fr" and gettext.textdomain() == domain
)PY");
  EXPECT_STREQ(std::getenv("LANGUAGE"), "fr");
  // The host's language code, as the module found it.
  ASSERT_FALSE(e2::i18n::language().empty());
  EXPECT_EQ(eval("__import__('Components.Converter.newsbadge', fromlist=['lang']).lang"), "'" + e2::i18n::language() + "'");
  EXPECT_TRUE(log.contains("skin: newsbadge max='abc' is no whole number")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("skin: newsbadge max='' is no whole number")) << testing::PrintToString(log.lines);
}

TEST_F(NewsTest, PollsEveryFiveMinutesShownOrNotAndFiltersSpecificChanges) {
  run(R"PY(
from Components.Converter.newsbadge import newsbadge
from Components.Element import Element
seen = {}
class Probe(Element):
    def __init__(self, name):
        Element.__init__(self)
        self.name = name
    def changed(self, what):
        seen.setdefault(self.name, []).append(what)
builtins.seen = seen
builtins.converters = {}
for type in ("horizontal", "vertical"):
    c = newsbadge(type)
    Probe(type).connect(c)
    builtins.converters[type] = c
    assert (c.poll_interval, c.poll_enabled) == (300000, True)
    for what in ((c.CHANGED_SPECIFIC, 1), (c.CHANGED_SPECIFIC, 2), (c.CHANGED_ALL,)):
        c.changed(what)
assert seen == {"horizontal": [(3, 1), (1,)], "vertical": [(3, 2), (1,)]}, seen
seen.clear()
# Suspending changes nothing: the poll runs outside exec too.
converters["vertical"].execBegin()
converters["vertical"].execEnd()
)PY");
  advance(299999);
  EXPECT_EQ(eval("seen"), "{}");
  advance(1);
  EXPECT_EQ(eval("sorted(seen.items())"), "[('horizontal', [(4,)]), ('vertical', [(4,)])]");
  run("for c in converters.values():\n    c.destroy()\nseen.clear()\n");
  advance(600000);
  EXPECT_EQ(eval("seen"), "{}");
  run("builtins.__dict__.pop('converters')\nbuiltins.__dict__.pop('seen')\n");
}

}  // namespace
