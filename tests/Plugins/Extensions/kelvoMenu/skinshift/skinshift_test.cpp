// The conversion's state and decisions without the interpreter: the skin list file and its
// saves and reviews, the debug log, the decision and the hook, the start-up and the first-run
// answer.
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "boxtest.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/text/errors.hpp"

namespace {

namespace fs = std::filesystem;
namespace ss = kelvo::skinshift;
using kelvo::test::BoxTest;
using kelvo::test::readFile;
using Outcome = ss::SkinShift::Outcome;

// Expected rendering of the wall clock that SetUp fixes. The day is padded to two places, hence
// the two blanks before the 1, and the zone is the box's local CET, not UTC.
constexpr const char* kDate = "Sun Mar  1 12:00:00 CET 2026";

// Each test starts from a fixed clock, freshly created settings and a 1920x1080 desktop, so
// expected dates and scaled sizes can be written as literals. The helpers work on files below the
// test box and on settings addressed by their path under config.plugins.sdhdmaster.
class SkinShiftTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    clock().setWall(1772362800);  // 2026-03-01 12:00:00 CET
    ss::createSettings();
    e2::skin::setDesktopSize({1920, 1080});
  }
  void TearDown() override {
    // The desktop size is set through a free function and outlives the fixture object, so it is
    // put back here; otherwise the HD size would carry over into whatever test runs next in the
    // same process.
    e2::skin::setDesktopSize({1280, 720});
    BoxTest::TearDown();
  }
  void writeList(const std::string& text) { writeBoxFile(kelvo::skinmods::kInstalledList, text); }
  std::string list() { return readFile(box(kelvo::skinmods::kInstalledList)); }
  // A missing log reads as the empty string, so an expectation of "" holds both for a log that was
  // not created and for one with nothing in it.
  std::string debugLog() { return fs::exists(box(ss::kDebugLog)) ? readFile(box(ss::kDebugLog)) : ""; }
  void set(const char* key, bool on) { e2::configAt<e2::ConfigYesNo>(std::string("config.plugins.sdhdmaster.") + key).setValue(on); }
  bool setting(const char* key) { return e2::configAt<e2::ConfigYesNo>(std::string("config.plugins.sdhdmaster.") + key).value(); }
};

TEST_F(SkinShiftTest, ReadsTheListFileTolerantly) {
  struct Case {
    const char* text;
    ss::ListTexts lists;
  };
  // The rows fix these reading rules: names before the first section and text after a header on
  // its own line are dropped, headers are case-sensitive ([Exclude] becomes a name), a repeated
  // section adds to the earlier one, and a semicolon separates like a comma. Blanks, dots and
  // colons vanish inside a name: "A B.C:D;E" gives ABCD and E.
  const Case cases[] = {
      {"# only comments\n[include]\n[exclude]\n\n[force]\n#end\n", {",", ",", ","}},
      {"Early\n[include] Dropped\nA,B,\n# [exclude] a comment\nC,\n[exclude]\nD;E\n[force]\nF\n", {",A,B,C,", ",D,E,", ",F,"}},
      {"[include]\r\nA\r\n[Exclude]\r\nB\r\n", {",A,[Exclude],B,", ",", ","}},
      {"[include]\nA B.C:D;E\n", {",ABCD,E,", ",", ","}},
      {"[force]\nX\n[include]\nY\n[force]\n\tZ \n", {",Y,", ",", ",X,Z,"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ss::readLists(c.text), c.lists) << c.text;
  // Runs of commas get shorter but do not always end as one: five come out as two. Code that walks
  // a cleaned text must therefore cope with an empty name between two commas.
  EXPECT_EQ(ss::cleanNames("A,,,,,B"), "A,,B");
  EXPECT_EQ(ss::cleanNames(",,,,,"), ",,");
  // A list text is framed by a comma at both ends, added where it is missing, and an empty list is
  // a single comma. The frame lets a whole name be looked up as ",Name," wherever it stands in the
  // list.
  EXPECT_EQ(ss::listText(""), ",");
  EXPECT_EQ(ss::listText("A"), ",A,");
  EXPECT_EQ(ss::listText(",A,B"), ",A,B,");

  // A missing list is no list (nothing thrown at the plug-in); a link someone else may have placed
  // (into /tmp) is not followed.
  EXPECT_EQ(ss::SkinShift::readInstalledLists(), ss::ListTexts{});
  // The link's target is a well-formed list with a forced name. Following the link would yield
  // ",Linked," and fail the comparison, so an empty result cannot come from a file that merely
  // failed to parse.
  writeBoxFile("/tmp/elsewhere.conf", "[force]\nLinked\n");
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  // Nothing has written the list in this test yet, so its folder may not exist, and create_symlink
  // does not create parent folders.
  fs::create_directories(box(kelvo::skinmods::kInstalledList).parent_path());
  fs::create_symlink(box("/tmp/elsewhere.conf"), box(kelvo::skinmods::kInstalledList));
  EXPECT_EQ(ss::SkinShift::readInstalledLists(), ss::ListTexts{});
}

TEST_F(SkinShiftTest, TheReplacingSaveWritesOnlyTheGivenEntries) {
  ss::SkinShift c;
  writeList("[include]\nOld\n");
  // No value and an empty vector mean different things: std::nullopt leaves the file alone and
  // returns false, while the empty vector further down is a real save that leaves three empty
  // sections.
  EXPECT_FALSE(c.replaceLists(std::nullopt));
  EXPECT_EQ(list(), "[include]\nOld\n");
  // The tag picks the section: [+INC] goes to include and [++FOR] to force, while B with [*NA] is
  // written nowhere. The repeated A is saved once. The old file content does not survive, so Old
  // is gone.
  ASSERT_TRUE(c.replaceLists(std::vector<ss::TaggedEntry>{{"A", "[+INC]"}, {"A", "[+INC]"}, {"B", "[*NA]"}, {"C", "[++FOR]"}}));
  EXPECT_EQ(list(),
            "[include]\n# skins incluidos a convertir\nA,\n\n"
            "[exclude]\n# skins excluidos para nunca convertir (modo auto)\n\n\n"
            "[force]\n# skins para forzar convertir\nC,");
  // The lists in memory follow the save and are in framed form: the file's "A," has become ",A,".
  EXPECT_EQ(c.lists, (ss::ListTexts{",A,", ",", ",C,"}));
  ASSERT_TRUE(c.replaceLists(std::vector<ss::TaggedEntry>{}));
  EXPECT_EQ(list(),
            "[include]\n# skins incluidos a convertir\n\n\n"
            "[exclude]\n# skins excluidos para nunca convertir (modo auto)\n\n\n"
            "[force]\n# skins para forzar convertir\n");
  // The file is replaced whole: a name cannot open a line or a section of its own.
  ASSERT_TRUE(c.replaceLists(std::vector<ss::TaggedEntry>{{"X\n[force]\nY", "[+INC]"}}));
  EXPECT_EQ(c.lists, (ss::ListTexts{",X,Y,", ",", ","}));
}

// Unlike the replacing save, this one starts from the lists in memory. A given name is taken out
// of the sections it no longer belongs to and appended to the one its tag names; names that are
// not given stay where they were.
TEST_F(SkinShiftTest, TheMergedSave) {
  struct Case {
    std::vector<ss::TaggedEntry> entries;
    const char* include;
    const char* exclude;
    const char* force;
  };
  // In the first row MessageBox moves from exclude to include and InfoBar, tagged [*NA], leaves
  // include. An unknown tag acts like [*NA]. A name already in its section keeps its place. Names
  // added earlier in the same call are not matched again: Standby given twice is appended twice,
  // and InfoBar sent first to exclude and then to include ends in both. An appended list has no
  // closing comma in the file.
  const Case cases[] = {
      {{{"MessageBox", "[+INC]"}, {"ServiceInfo", "[+INC]"}, {"EPGSelection", "[++FOR]"}, {"InfoBar", "[*NA]"}},
       ",ChannelSelection,MessageBox,ServiceInfo", ",", ",EPGSelection"},
      {{}, ",InfoBar,ChannelSelection,", ",MessageBox,", ","},
      {{{"InfoBar", "[+INC]"}}, ",InfoBar,ChannelSelection,", ",MessageBox,", ","},
      {{{"Standby", "[+INC]"}, {"Standby", "[+INC]"}}, ",InfoBar,ChannelSelection,Standby,Standby", ",MessageBox,", ","},
      {{{"InfoBar", "[-EXC]"}, {"InfoBar", "[+INC]"}}, ",ChannelSelection,InfoBar", ",MessageBox,InfoBar", ","},
      {{{"MessageBox", "anything"}}, ",InfoBar,ChannelSelection,", ",", ","},
  };
  for (const auto& k : cases) {
    ss::SkinShift c;
    c.lists = {",InfoBar,ChannelSelection,", ",MessageBox,", ","};
    ASSERT_TRUE(c.mergeLists(k.entries));
    // The expected text is built with the code's own listFile, so this loop checks the contents of
    // the sections but not the file's layout. The literal text after the loop pins the layout
    // itself.
    EXPECT_EQ(list(), ss::listFile(k.include, k.exclude, k.force)) << k.include;
  }
  // The first case in full, and the lists reloaded from it.
  ss::SkinShift c;
  c.lists = {",InfoBar,ChannelSelection,", ",MessageBox,", ","};
  ASSERT_TRUE(c.mergeLists(cases[0].entries));
  EXPECT_EQ(list(),
            "[include]\n# skins incluidos a convertir\n,ChannelSelection,MessageBox,ServiceInfo"
            "\n\n[exclude]\n# skins excluidos para nunca convertir (modo auto)\n,"
            "\n\n[force]\n# skins para forzar convertir\n,EPGSelection");
  EXPECT_EQ(c.lists, (ss::ListTexts{",ChannelSelection,MessageBox,ServiceInfo,", ",", ",EPGSelection,"}));
  // Names that begin alike; no list: nothing changes.
  c.lists = {",Menu,MenuList,", ",", ","};
  // Removal works on whole names between commas. A plain substring search for Menu would also
  // damage MenuList.
  ASSERT_TRUE(c.mergeLists(std::vector<ss::TaggedEntry>{{"Menu", "[*NA]"}}));
  EXPECT_EQ(c.lists.include, ",MenuList,");
  const std::string before = list();
  EXPECT_FALSE(c.mergeLists(std::nullopt));
  EXPECT_EQ(list(), before);
  EXPECT_EQ(c.lists.include, ",MenuList,");
}

TEST_F(SkinShiftTest, ReviewsOfTheListAndTheDebugLog) {
  ss::SkinShift c;
  // A review with nothing to show returns one row of three empty strings, not an empty vector, so
  // callers have to test for this row.
  const std::vector<ss::ReviewRow> marker{{"", "", ""}};
  EXPECT_EQ(c.reviewInstalledList(), marker);  // no list installed
  EXPECT_EQ(c.reviewDebugLog(), marker);       // no log
  // Rows are deduplicated within a section, not across sections: the second InfoBar is dropped,
  // but ChannelSelection appears under both include and force. AB gets no row, yet it stays in the
  // lists in memory, as the check after the rows shows.
  writeList("[include]\n,InfoBar,ChannelSelection,InfoBar\n[exclude]\nEventView,Standby,AB\n[force]\nChannelSelection\n");
  EXPECT_EQ(c.reviewInstalledList(), (std::vector<ss::ReviewRow>{
                                         {"InfoBar", "[+INC]", "En incluidos"},
                                         {"ChannelSelection", "[+INC]", "En incluidos"},
                                         {"EventView", "[-EXC]", "En excluidos"},
                                         {"Standby", "[-EXC]", "En excluidos"},
                                         {"ChannelSelection", "[++FOR]", "En forzados"},
                                     }));
  EXPECT_EQ(c.lists, (ss::ListTexts{",InfoBar,ChannelSelection,InfoBar,", ",EventView,Standby,AB,", ",ChannelSelection,"}));
  writeList("[include]\n[exclude]\n[force]\n");
  EXPECT_EQ(c.reviewInstalledList(), marker);
  // The lists in memory are replaced even when the review returns just the marker row, so names
  // from the previous reading do not linger.
  EXPECT_EQ(c.lists, ss::ListTexts{});

  // The log review takes its tags from the lists in memory. The file on disk has empty sections at
  // this point, so InfoBar could not get [+INC] from there.
  c.lists = {",InfoBar,", ",", ","};
  // The opening header has no NAME line and gives no row. Of the two InfoBar blocks the first
  // wins, so its path stays [None], and the Standby block, which has no PATH line, gets an empty
  // third field.
  writeBoxFile(ss::kDebugLog,
               "*************************\nheader\n"
               "***************************************\nSKIN NAMES: [x]\nNAME: [InfoBar]\nPATH: [None]\n"
               "***************************************\nNAME: [Standby]\n"
               "***************************************\nNAME: [InfoBar]\nPATH: [/usr/share/enigma2/skin.xml]\n");
  EXPECT_EQ(c.reviewDebugLog(), (std::vector<ss::ReviewRow>{{"InfoBar", "[+INC]", "RUTA: [None]\n"},
                                                            {"Standby", "[*NA]", ""}}));

  struct Split {
    const char* text;
    std::optional<ss::ReviewRow> row;
  };
  // A row splits only at a bullet with a blank on both sides, and there must be exactly three
  // fields. The outer fields are trimmed, so the line feed that a log review leaves after the path
  // is lost here, while an empty third field is accepted.
  const Split splits[] = {
      {"InfoBar • [+INC] • En incluidos", ss::ReviewRow{"InfoBar", "[+INC]", "En incluidos"}},
      {"InfoBar • [*NA] • ", ss::ReviewRow{"InfoBar", "[*NA]", ""}},
      {" EventView • [*NA] • RUTA: [None]\n", ss::ReviewRow{"EventView", "[*NA]", "RUTA: [None]"}},
      {"InfoBar • [+INC]", std::nullopt},
      {"A • B • C • D", std::nullopt},
      {"InfoBar•[+INC]•x", std::nullopt},
  };
  for (const auto& s : splits) EXPECT_EQ(ss::SkinShift::splitRow(s.text), s.row) << s.text;
}

TEST_F(SkinShiftTest, DebugLogEntries) {
  const ss::DebugLog log;
  log.entry("x");
  // RESET is a command, not a text: it discards the earlier "x" and leaves just the date line.
  // INIT likewise writes a line of stars and the date, and ignores its title.
  log.entry("RESET");
  EXPECT_EQ(debugLog(), std::string(kDate) + "\n");
  log.entry("INIT", "any title");
  // An entry with neither text nor title writes nothing, whereas an empty text under a title is
  // logged as (VACIO). Control characters are written as escapes such as \x0a, which keeps an
  // entry on one line.
  log.entry();
  log.entry("", "NAME");
  log.entry("it's", "T");
  log.entry("line\nbreak\x01");
  EXPECT_EQ(debugLog(), std::string(kDate) + "\n***************\n" + kDate +
                            "\nNAME: (VACIO)\nT: it`s\nline\\x0abreak\\x01\n");
}

// The decision on an HD desktop: which screens are converted, and what the debug log says.
TEST_F(SkinShiftTest, TheDecision) {
  const std::string skinFolder = e2::resolveFilename(e2::Scope::Skin) + "MySkin/";
  struct Case {
    const char* what;
    const char* screenClass;
    bool automatic;
    std::optional<std::string> path;
    const char* attributes;
    Outcome outcome;
    const char* logged;  // the decision's entries, after the block's four
    const char* children = "";
  };
  const std::optional<std::string> none;
  const std::string other = "/usr/lib/enigma2/python/Plugins/Extensions/Other/";
  // Forced comes first and overrides the Summary name, a stated resolution, a missing size and an
  // overflow. Include wins over exclude, and automatic mode takes a screen only if it has no path.
  // At factor 1.5 a size of 640x360 becomes 960x540; center and a missing position count as 0. In
  // the overflow row 10 becomes 15, and 15 + 1920 = 1935 exceeds the width of 1920, while a size
  // that exactly fills the desktop is converted.
  const Case cases[] = {
      {"forced Summary", "ForcedSummary", false, none, R"(size="100,50")", Outcome::Converted,
       "-> Skin en Forzados\n* SKIN SD - CONVERT\n"},
      {"forced, resolution 1920", "Forced", false, none, R"(resolution="1920,1080" size="100,50")", Outcome::Converted,
       "-> Skin en Forzados\n* SKIN SD - CONVERT\n"},
      {"forced, no size", "Forced", false, none, R"(position="0,0")", Outcome::Converted,
       "-> Skin en Forzados\n* SKIN SD - CONVERT\n"},
      {"forced, overflow", "Forced", false, none, R"(size="1920,1080")", Outcome::Converted,
       "-> Skin en Forzados\n* SKIN SD - CONVERT\n"},
      {"summary", "InfoBarSummary", true, none, R"(size="100,50")", Outcome::Skipped,
       "-> Tipo Summary, vfd skin\nskiped\n"},
      {"resolution with a blank", "Included", false, other, R"(size="100,50" resolution="1920, 1080")",
       Outcome::Skipped, "-> Skin en Incluidos\n* Parameter resolution=1920,1080 skip convert\nskiped\n"},
      {"automatic, excluded and included", "Both", true, none, R"(size="640,360")", Outcome::Converted,
       "-> Skin en Incluidos\nSize[640x360] --> [960x540] - Position[xNone] --> [0x0]\n* SKIN SD - CONVERT\n"},
      {"automatic, with a path", "Plain", true, other, R"(size="640,360")", Outcome::Skipped, "skiped\n"},
      {"automatic", "Plain", true, none, R"(size="640,360" position="center,center")", Outcome::Converted,
       "-> Modo automatico, skin no en excluidos\nSize[640x360] --> [960x540] - Position[centerxcenter] --> [0x0]\n"
       "* SKIN SD - CONVERT\n"},
      {"included from the skin's folder", "Included", false, skinFolder, R"(size="100,50")", Outcome::Skipped,
       "skiped\n"},
      {"included from elsewhere", "Included", false, other, R"(size="1280,720" position="0,0")", Outcome::Converted,
       "-> Skin en Incluidos\nSize[1280x720] --> [1920x1080] - Position[0x0] --> [0x0]\n* SKIN SD - CONVERT\n"},
      {"overflow", "Included", false, other, R"(position="10,0" size="1280,720")", Outcome::Skipped,
       "-> Skin en Incluidos\nSize[1280x720] --> [1920x1080] - Position[10x0] --> [15x0]\n"
       "*** SKIN OVERFLOW -> [1935,1080] skip convert ***\nskiped\n"},
      {"no size", "Included", false, other, R"(position="10,0")", Outcome::Skipped,
       "-> Skin en Incluidos\nNO SIZE -> [,None] skip convert ***\nskiped\n"},
      {"not listed", "Plain", false, none, R"(size="100,50")", Outcome::Skipped, "skiped\n"},
      {"a failure", "Included", false, other, R"(size="100,50")", Outcome::Failed,
       "-> Skin en Incluidos\nSize[100x50] --> [150x75] - Position[xNone] --> [0x0]\n"
       "* SKIN SD - CONVERT\nSKIN CONVERT ERROR [Included]\n",
       R"(<widget name="list" itemHeight="auto"/>)"},
  };
  for (const auto& k : cases) {
    ss::SkinShift c;
    c.debug = true;
    c.automatic = k.automatic;
    c.skinFolder = skinFolder;
    c.lists = {",Included,Both,", ",Both,", ",Forced,ForcedSummary,"};
    // Entries are appended to the log, so without this removal a case would also see the blocks of
    // the cases before it.
    fs::remove(box(ss::kDebugLog));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string((std::string("<screen ") + k.attributes + ">" + k.children + "</screen>").c_str()))
        << k.what;
    // The screen is printed before and after the hook. The failing case has a size that would
    // scale and a child whose itemHeight cannot, so comparing the two texts shows that no
    // half-converted screen is left behind.
    std::ostringstream before;
    doc.first_child().print(before, "", pugi::format_raw);
    EXPECT_EQ(c.screenHook(doc.first_child(), k.screenClass, k.path, {k.screenClass}), k.outcome) << k.what;
    // The names as Python writes a list, its quotes as backticks (the log has no single quotes).
    const std::string block = "***************************************\nSKIN NAMES: [`" + std::string(k.screenClass) +
                              "`]\nNAME: [" + k.screenClass + "]\nPATH: [" + k.path.value_or("None") + "]\n";
    EXPECT_EQ(debugLog(), block + k.logged) << k.what;
    std::ostringstream after;
    doc.first_child().print(after, "", pugi::format_raw);
    if (k.outcome != Outcome::Converted) {
      EXPECT_EQ(after.str(), before.str()) << k.what;
    } else if (std::string_view(k.attributes).find("size") != std::string_view::npos) {
      EXPECT_NE(after.str(), before.str()) << k.what;
    }
  }
}

TEST_F(SkinShiftTest, TheHookOffOrOutsideDebugMode) {
  ss::SkinShift c;
  c.lists = {",Included,", ",", ","};
  // The document lives only inside the lambda. These checks therefore see the outcome and the log,
  // not the converted screen.
  auto hook = [&](const char* attributes, const std::vector<std::string>& names = {"Included"}) {
    pugi::xml_document doc;
    doc.load_string((std::string("<screen ") + attributes + "/>").c_str());
    return c.screenHook(doc.first_child(), "Included", std::nullopt, names);
  };
  // Outside debug mode only the decision's warnings and the error are written.
  EXPECT_EQ(hook(R"(size="640,360")"), Outcome::Converted);
  EXPECT_EQ(hook(R"(position="0,0")"), Outcome::Skipped);
  EXPECT_EQ(hook(R"(size="1280,720" position="center,0")"), Outcome::Converted);
  // 100 becomes 150 on both axes, so the far corner is at 150 + 1920 = 2070 and 150 + 1080 = 1230.
  // The centred screen before it counts from 0 and fits exactly.
  EXPECT_EQ(hook(R"(size="1280,720" position="100,100")"), Outcome::Skipped);
  EXPECT_EQ(debugLog(), "NO SIZE -> [,None] skip convert ***\n*** SKIN OVERFLOW -> [2070,1230] skip convert ***\n");

  // With `enable` off the hook does nothing at all, debug mode or not.
  fs::remove(box(ss::kDebugLog));
  c.debug = true;
  set("enable", false);
  // The setting was changed with no start() in between, and the hook obeys it at once.
  EXPECT_EQ(hook(R"(size="640,360")"), Outcome::Off);
  EXPECT_EQ(debugLog(), "");
  // On a desktop that is not HD nothing is converted; the block is still written.
  set("enable", true);
  e2::skin::setDesktopSize({1280, 720});
  EXPECT_EQ(hook(R"(size="640,360")", {"First", "Included"}), Outcome::NotHD);
  EXPECT_EQ(debugLog(), "***************************************\nSKIN NAMES: [`First`, `Included`]\n"
                        "NAME: [Included]\nPATH: [None]\n");
}

// A fake GUI for the start-up: what it was asked to do.
struct FakeGui {
  // The callbacks from host() capture this object, so it must outlive the SkinShift that holds
  // them and must not be moved. The tests declare it first for that reason. Of a question only the
  // first 23 characters are kept, which is the length of "It has been detected hd".
  std::vector<std::string> calls;
  ss::StartHost host() {
    return {[this](const std::string& q) { calls.push_back("ask " + q.substr(0, 23)); },
            [this] { calls.push_back("restart"); }, [this] { calls.push_back("download"); }};
  }
};

TEST_F(SkinShiftTest, StartReadsTheSettingsAndWritesTheHeader) {
  e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "MySkin/skin.xml");
  writeList("[force]\nForced\n");
  ss::SkinShift c;
  e2::configAt<e2::ConfigSelection>("config.plugins.sdhdmaster.scale").setValue(e2::ConfigValue("1.2"));
  set("debug", true);
  set("auto", true);
  // start(false) leaves the state untouched: the factor stays at its default of 1.5 despite the
  // stored 1.2, and no log is created. start(true) then reads the settings and the list, and its
  // header replaces the old log.
  c.start(false);
  EXPECT_EQ(c.scale(), 1.5);
  EXPECT_EQ(c.skinFolder, "");
  EXPECT_EQ(debugLog(), "");
  writeBoxFile(ss::kDebugLog, "an old log\n");
  c.start(true);
  EXPECT_EQ(c.scale(), 1.2);
  EXPECT_TRUE(c.debug);
  EXPECT_TRUE(c.automatic);
  EXPECT_EQ(c.lists.force, ",Forced,");
  EXPECT_EQ(c.skinFolder, e2::resolveFilename(e2::Scope::Skin) + "MySkin/");
  EXPECT_EQ(debugLog(), "*************************\n" + std::string(kDate) + "\nsdhdconvert autostart scale[1.2]\n" +
                            "current skin path[" + c.skinFolder + "] name [MySkin]\nsdhdconvert ENABLED\n");
  // Without debug mode the log is left alone.
  set("debug", false);
  c.start(true);
  EXPECT_EQ(debugLog(), "*************************\n" + std::string(kDate) + "\nsdhdconvert autostart scale[1.2]\n" +
                            "current skin path[" + c.skinFolder + "] name [MySkin]\nsdhdconvert ENABLED\n");
}

// Whoever sets the factor, the state keeps only one that is a resolution conversion.
TEST_F(SkinShiftTest, TheScaleIsAFactorAboveZeroUpToTheLargest) {
  ss::SkinShift c;
  // 1.8 has to stay last, because the loop below expects it as the value that survives each
  // rejected factor.
  for (double factor : {1.2, 0.5, ss::kMaxScale, 1.8}) {
    c.setScale(factor);
    EXPECT_EQ(c.scale(), factor);
  }
  // nextafter gives the closest double beyond the limit, so the limit itself is the last accepted
  // value. NaN compares false with everything, so a check that merely looks for values too small
  // or too large would let it through.
  for (double bad : {0.0, -1.5, std::nextafter(ss::kMaxScale, 11.0), HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    EXPECT_THROW(c.setScale(bad), e2::text::ValueError) << bad;
    EXPECT_EQ(c.scale(), 1.8) << bad;
  }
}

TEST_F(SkinShiftTest, SessionStartAndTheFirstRunQuestion) {
  struct Case {
    bool hd;
    bool marker;
    bool ready;
    bool enable;
    bool readyAfter;
    const char* calls;
  };
  // The marker file records that the question was answered; ready records that this HD setup is
  // done. A smaller desktop clears ready, so the next HD start downloads again. With the
  // conversion off, ready is set without a download, and without a marker the question takes the
  // download's place.
  const Case cases[] = {
      {false, false, true, true, false, ""},                 // no question on a smaller desktop
      {true, true, true, true, true, ""},                    // nothing to do
      {true, true, false, true, true, "download"},           // the first HD start after a smaller one
      {true, true, false, false, true, ""},                  // ...with the conversion off
      {true, false, false, true, true, "ask It has been detected hd"},  // asked; fetched only after
  };
  for (const auto& k : cases) {
    FakeGui gui;
    ss::SkinShift c;
    c.host = gui.host();
    e2::skin::setDesktopSize(k.hd ? e2::eSize{1920, 1080} : e2::eSize{1280, 720});
    fs::remove(box(ss::kMarker));
    if (k.marker) writeBoxFile(ss::kMarker, "answered\n");
    set("ready", k.ready);
    set("enable", k.enable);
    c.sessionStart();
    EXPECT_EQ(setting("ready"), k.readyAfter);
    std::string calls;
    for (const auto& call : gui.calls) calls += (calls.empty() ? "" : ",") + call;
    EXPECT_EQ(calls, k.calls) << k.hd << k.marker << k.ready << k.enable;
    // The next session start fetches nothing.
    gui.calls.clear();
    c.sessionStart();
    // Cases without a marker are left out, since the question is still unanswered there and the
    // calls after a second start are not checked.
    if (k.marker) {
      EXPECT_TRUE(gui.calls.empty());
    }
  }
}

TEST_F(SkinShiftTest, TheAnswerIsKeptAndAChangeRestartsTheGui) {
  FakeGui gui;
  ss::SkinShift c;
  c.host = gui.host();
  // The fake download fetches nothing, so the list is put in place beforehand. Finding Fetched in
  // memory shows that the answer reads the list again.
  writeList("[include]\nFetched\n");
  c.firstRunAnswered(true);
  EXPECT_EQ(readFile(box(ss::kMarker)), std::string(kDate) + "\nTrue\n");
  EXPECT_EQ(gui.calls, (std::vector<std::string>{"download"}));
  EXPECT_EQ(c.lists.include, ",Fetched,");
  EXPECT_TRUE(c.enabled);
  gui.calls.clear();
  c.firstRunAnswered(false);
  EXPECT_FALSE(setting("enable"));
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(readFile(box(ss::kMarker)), std::string(kDate) + "\nFalse\n");
  // The download is requested for a no as well, and the restart comes after it. The earlier yes
  // caused no restart because enable was already on.
  EXPECT_EQ(gui.calls, (std::vector<std::string>{"download", "restart"}));
  // The answer is in the settings store (the section is saved).
  EXPECT_EQ(e2::config().store().find("config.plugins.sdhdmaster.enable"), "false");
}

}  // namespace
