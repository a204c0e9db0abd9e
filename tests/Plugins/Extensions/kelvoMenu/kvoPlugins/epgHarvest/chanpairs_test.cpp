// The channel-equivalence editor driven by keys: the rows of a file with protected and plain pairs
// and Latin-1 channel names, the save on leaving and a save that fails, the zap keys, the
// protection key, the pair editor with the source chooser and the box's channel selection, the
// update's outcomes, the rows' cells on both desktops, and the module as Python sees it.
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/chanpairs.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/skin.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/channelselection.hpp"
#include "e2/service/database.hpp"
#include "e2/text/str.hpp"
#include "loopbackserver.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {
namespace {

namespace py = pybind11;
namespace cp = kelvo::chanpairs;

constexpr const char* kPackage = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/";

constexpr const char* kServices =
    "eDVB services /4/\ntransponders\n"
    "00c00000:0422:0001\n\ts 10847000:22000000:1:3:192:2:0:1:2:0:2\n/\nend\nservices\n"
    "0001:00c00000:0422:0001:1:0:0\nCanal Uno\np:Sat\n"
    "0002:00c00000:0422:0001:1:0:0\nCanal Dos\np:Sat\n"
    "0004:00c00000:0422:0001:1:0:0\nCine (Cl\xC3\xA1sico)\np:Sat\n"
    "end\n";

// The grabber's list in ISO-8859-1; one id is part of another, one has four fields.
constexpr const char* kChannels =
    "# MHW2\n"
    "(Canal Uno) 1:422:1\n"
    "(Espa\xF1" "a) 7d4:41a:1\n"
    "(Nova) 17d4:41a:1\n"
    "(Cine HD) 19:3:422:1\n";

constexpr const char* kPlainSource = "1:0:1:1:422:1:C00000:0:0:0:";
constexpr const char* kUserSource = "1:0:1:7D4:41A:1:C00000:0:0:0:";
constexpr const char* kUno = "1:0:1:1:422:1:C00000:0:0:0:";
constexpr const char* kDos = "1:0:1:2:422:1:C00000:0:0:0:";
constexpr const char* kClasico = "1:0:1:4:422:1:C00000:0:0:0:";

const std::string kEquivalences = std::string("# a comment the editor drops\n") + kPlainSource + " " + kDos +
                                  " (Old name)\n" + kUserSource + " " + kClasico +
                                  " (Cine (Cl\xC3\xA1sico)) - [User]\n";

const cp::EquivRow kPlainRow{std::string(kPlainSource) + " (CANAL UNO)", std::string("-->") + kDos + " (Canal Dos)"};
const cp::EquivRow kUserRow{std::string(kUserSource) + " (ESPA\xC3\x91" "A) - [User]",
                            std::string("-->") + kClasico + " (Cine (Cl\xC3\xA1sico))"};

class ChanpairsTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    // The MHW2 timer plug-in's package, whose `_` the editor's texts go through.
    writeBoxFile(std::string(kPackage) + "__init__.py",
                 "def _(txt):\n    return {'source channels': 'source channels!'}.get(txt, txt)\n");
    writeBoxFile("/etc/enigma2/lamedb", kServices);
    writeBoxFile("/etc/enigma2/bouquets.tv",
                 "#NAME User - bouquets (TV)\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n");
    writeBoxFile("/etc/enigma2/userbouquet.favourites.tv",
                 std::string("#NAME Favourites (TV)\n#SERVICE ") + kUno + "\n#SERVICE " + kDos + "\n#SERVICE " +
                     kClasico + "\n");
    writeBoxFile("/etc/mhw_Chann.epg", kChannels);
    writeBoxFile(cp::kEquivFile, kEquivalences);
    e2::ServiceDatabase::instance().reset();
    e2::Navigation::instance().reset();
    e2::Navigation::instance().playService(e2::eServiceReference(kUno));
  }
  void TearDown() override {
    cp::ChannelCatalog::instance().clear();
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }

  cp::EquivalenceList& open() { return session->open<cp::EquivalenceList>(); }
  template <typename T>
  T& dialog() {
    return py::reinterpret_borrow<py::object>(session->currentDialog().get()).cast<T&>();
  }
  std::string equivalences() const { return readFile(box(cp::kEquivFile)); }
  std::string playing() const { return e2::Navigation::instance().currentlyPlaying().toString(); }
  // The file as the editor writes these pairs.
  static std::string written(const std::vector<cp::Pair>& pairs, std::string_view kept = {}) {
    return cp::editorFile(pairs, kept);
  }
};

TEST_F(ChanpairsTest, TheRowsComeFromTheFileWithTheirNamesAndMarks) {
  cp::EquivalenceList& list = open();
  EXPECT_EQ(list.rows, (std::vector<cp::EquivRow>{kPlainRow, kUserRow}));
  EXPECT_EQ(list.status().getText(), "2 equivalences :: 4 source channels!");
  EXPECT_FALSE(list.cambiado);

  // The Python rows: the source as the key, the target in the second text cell, the mark last.
  py::list rows = e2::python::object(list.list().list());
  ASSERT_EQ(py::len(rows), 2u);
  EXPECT_EQ(py::len(rows[0]), 3u);
  ASSERT_EQ(py::len(rows[1]), 4u);
  EXPECT_EQ(rows[1].cast<py::list>()[0].cast<std::string>(), kUserRow.source);
  EXPECT_EQ(rows[1].cast<py::list>()[2].cast<py::tuple>()[7].cast<std::string>(), kUserRow.target);

  // The module's channel list is the catalog's, filled while the editor is open and emptied as it
  // closes; the channel played when it opened plays again.
  EXPECT_EQ(eval("len(__import__('" + std::string(cp::kModuleName) + "', fromlist=['x']).listacanales)"), "4");
  list.zapTarget();
  EXPECT_EQ(playing(), kDos);
  press("KEY_EXIT");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(playing(), kUno);
  EXPECT_EQ(eval("__import__('" + std::string(cp::kModuleName) + "', fromlist=['x']).listacanales"), "[]");
  EXPECT_EQ(equivalences(), kEquivalences);
}

// The package's `_` is Python (and may look for its catalogue at every call): an opening, and a
// save, ask it once for a text, however many rows name no channel. The last of two MHW2 channels
// of the same id names the source.
TEST_F(ChanpairsTest, AnOpeningAndASaveTranslateEachTextOnce) {
  writeBoxFile(std::string(kPackage) + "__init__.py", "asked = []\ndef _(txt):\n    asked.append(txt)\n    return txt\n");
  writeBoxFile("/etc/mhw_Chann.epg", std::string(kChannels) + "(Zeta) 1:422:1\n");
  std::string pairs = kEquivalences;
  for (int i = 0; i < 40; ++i) pairs += "1:0:1:" + std::to_string(100 + i) + ":999:1:C00000:0:0:0: 1:0:1:9:999:1:C00000:0:0:0:\n";
  writeBoxFile(cp::kEquivFile, pairs);
  cp::EquivalenceList& list = open();
  ASSERT_EQ(list.rows.size(), 42u);
  EXPECT_EQ(list.rows[0].source, std::string(kPlainSource) + " (ZETA)");
  EXPECT_EQ(list.rows[2].source, "1:0:1:100:999:1:C00000:0:0:0: (*** CHANNEL NOT FOUND ***)");
  EXPECT_EQ(list.rows[2].target, "-->1:0:1:9:999:1:C00000:0:0:0: (*** CHANNEL NOT FOUND ***)");
  const std::string asked = "__import__('Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest', fromlist=['x']).asked";
  EXPECT_EQ(eval(asked + ".count('*** CHANNEL NOT FOUND ***')"), "1");
  EXPECT_TRUE(list.save());
  EXPECT_EQ(eval(asked + ".count('*** CHANNEL NOT FOUND ***')"), "2");
}

TEST_F(ChanpairsTest, LeavingAsksAndSavesThePairsWithoutPlaceholders) {
  cp::EquivalenceList& list = open();
  press("KEY_RED KEY_GREEN");
  EXPECT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.status().getText(), "New entry Added 2 equivalences");
  EXPECT_EQ(list.list().index(), 1);
  press("KEY_EXIT");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Save changes to equiv file?"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_EQ(current(), "none");
  // The target's name holds " (": its reference is written whole, the name the box's own.
  EXPECT_EQ(equivalences(), written({{kUserSource, kClasico, "Cine (Cl\xC3\xA1sico)", true}}));

  // A placeholder alone is no change: EXIT closes without a question and writes nothing.
  const std::string before = equivalences();
  open();
  press("KEY_GREEN KEY_EXIT");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(equivalences(), before);
}

TEST_F(ChanpairsTest, ASaveThatFailsKeepsTheEditorOpenWithItsRows) {
  cp::EquivalenceList& list = open();
  press("KEY_RED KEY_BLUE");
  EXPECT_EQ(playing(), kClasico);
  // Something that is no file stands where the file goes.
  std::filesystem::remove(box(cp::kEquivFile));
  std::filesystem::create_directory(box(cp::kEquivFile));
  press("KEY_EXIT KEY_OK");
  ASSERT_EQ(current(), "MessageBox");
  // Why, naming the file as the receiver names it.
  EXPECT_NE(shown().find("Error by writing equiv file !!!\ncannot write /etc/mhw_Equiv.epg: /etc/mhw_Equiv.epg is a "
                         "folder, not a file, and left as it is"),
            std::string::npos)
      << shown();
  EXPECT_EQ(shown().find(root().string()), std::string::npos) << shown();
  press("KEY_OK");
  ASSERT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.rows, std::vector<cp::EquivRow>{kUserRow});
  EXPECT_TRUE(list.cambiado);
  // Nothing of the leaving happened: the channel is the one chosen here, the channel list stays.
  EXPECT_EQ(playing(), kClasico);
  EXPECT_EQ(cp::ChannelCatalog::instance().channels().size(), 4u);

  // "Save and Exit" fails the same way; once the file can be written, it saves and closes.
  list.menuChosen("salir");
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");
  std::filesystem::remove(box(cp::kEquivFile));
  list.menuChosen("salir");
  advance(0);
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(playing(), kUno);
  EXPECT_EQ(equivalences(), written({{kUserSource, kClasico, "Cine (Cl\xC3\xA1sico)", true}}));
}

// What the rows cannot show is kept: an entry line of one reference is written back after the
// pairs. A file that cannot be read whole (past the byte bound) is said so, and never saved over.
TEST_F(ChanpairsTest, NothingTheFileHoldsIsLostByTheEditor) {
  const std::string oneReference = std::string(kUserSource) + " (Only a source) - [User]";
  writeBoxFile(cp::kEquivFile, kEquivalences + oneReference + "\n");
  cp::EquivalenceList& list = open();
  EXPECT_EQ(list.rows, (std::vector<cp::EquivRow>{kPlainRow, kUserRow}));
  EXPECT_EQ(list.status().getText(), "2 equivalences :: 4 source channels! :: 1 more entries kept as they are");
  press("KEY_RED KEY_EXIT KEY_OK");
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(equivalences(), written({{kUserSource, kClasico, "Cine (Cl\xC3\xA1sico)", true}}, oneReference + "\n"));

  // Read again (as after an update) when it has grown past the bound.
  cp::EquivalenceList& again = open();
  const std::string large = kEquivalences + std::string(cp::kMaxEquivBytes, '#') + "\n";
  writeBoxFile(cp::kEquivFile, large);
  again.buildList();
  advance(0);
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Error reading /etc/mhw_Equiv.epg!"), std::string::npos) << shown();
  press("KEY_OK");
  // The box said it; the status line counts as usual.
  EXPECT_EQ(again.status().getText(), "0 equivalences :: 4 source channels!");
  EXPECT_TRUE(again.rows.empty());
  press("KEY_GREEN KEY_RED KEY_EXIT KEY_OK");  // a change, then yes to the save
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("the file could not be read whole, and is kept as it is"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_EQ(current(), "IniciaSel");
  EXPECT_EQ(equivalences(), large);
  // Nor does the update write over it.
  again.updateAnswered(true);
  EXPECT_EQ(equivalences(), large);
}

// A channel list that is not there (the grabber has not written it yet) or cannot be read is said
// in an error box over the editor, whose pairs still show; so does cargalista given a screen.
TEST_F(ChanpairsTest, AChannelListThatCannotBeReadIsSaidInAnErrorBox) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "missing");
    std::filesystem::remove(box(cp::kChannelFile));
    if (folder) std::filesystem::create_directory(box(cp::kChannelFile));
    cp::EquivalenceList& list = open();
    advance(0);
    ASSERT_EQ(current(), "MessageBox");
    EXPECT_NE(shown().find("[MessageBox] \"Select source channel\""), std::string::npos) << shown();
    EXPECT_NE(shown().find("Error reading /etc/mhw_Chann.epg!"), std::string::npos) << shown();
    press("KEY_OK");
    ASSERT_EQ(current(), "IniciaSel");
    EXPECT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.status().getText(), "2 equivalences :: 0 source channels!");
    press("KEY_EXIT");
  }
  open();
  advance(0);
  press("KEY_OK");
  run("from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import chanpairs as c\n"
      "builtins.answers.append(c.cargalista(None))\n"
      "builtins.answers.append(c.cargalista(session.current_dialog))\n");
  EXPECT_EQ(answers(), "[0, 0]");
  advance(0);
  ASSERT_EQ(current(), "MessageBox");  // one box: cargalista without a screen opens none
  EXPECT_NE(shown().find("Error reading /etc/mhw_Chann.epg!"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_EQ(current(), "IniciaSel");
}

TEST_F(ChanpairsTest, ZapKeysPlayTheReferencesAndNeverAPlaceholder) {
  cp::EquivalenceList& list = open();
  press("KEY_GREEN");  // the placeholder row, selected
  struct Case {
    int row;
    const char* key;
    std::string status;
    std::string plays;
  } cases[] = {
      {1, "KEY_YELLOW", std::string("Zap to source: ") + kUserSource, kUserSource},
      {1, "KEY_BLUE", std::string("Zap to target: ") + kClasico, kClasico},
      {2, "KEY_YELLOW", "Zap to source: no channel set in this entry", kDos},
      {2, "KEY_BLUE", "Zap to target: no channel set in this entry", kDos},
  };
  e2::Navigation::instance().playService(e2::eServiceReference(kDos));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " on row " + std::to_string(c.row));
    list.list().moveToIndex(c.row);
    e2::Navigation::instance().playService(e2::eServiceReference(kDos));
    press(c.key);
    EXPECT_EQ(list.status().getText(), c.status);
    EXPECT_EQ(playing(), c.plays);
  }
  // The pair editor's keys take the same care.
  press("KEY_OK");
  ASSERT_EQ(current(), "SelEquiv");
  press("KEY_YELLOW");
  EXPECT_EQ(dialog<cp::PairEditor>().status().getText(), "Zap to source: no channel set in this entry");
  EXPECT_EQ(playing(), kDos);
}

TEST_F(ChanpairsTest, KeyZeroAsksOnceThenTogglesTheProtection) {
  cp::EquivalenceList& list = open();
  press("KEY_0");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Entry user"), std::string::npos) << shown();
  press("KEY_DOWN KEY_OK");  // no
  EXPECT_EQ(list.rows[0], kPlainRow);
  EXPECT_FALSE(list.cambiado);
  press("KEY_0");
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");  // yes
  EXPECT_EQ(list.rows[0].source, kPlainRow.source + " - [User]");
  EXPECT_EQ(list.status().getText(), kPlainRow.source + " - [User]\nEntry now is User protected");
  EXPECT_TRUE(list.cambiado);
  press("KEY_0");
  EXPECT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.rows[0], kPlainRow);
  EXPECT_EQ(list.status().getText(), kPlainRow.source + "\nUser protection removed");
  // A pair read protected loses its tag the same way.
  press("KEY_DOWN KEY_0");
  EXPECT_EQ(list.rows[1].source, std::string(kUserSource) + " (ESPA\xC3\x91" "A)");
}

TEST_F(ChanpairsTest, TheChooserStartsOnTheChannelOfTheExactIdAndGivesItsSourceText) {
  cp::ChannelCatalog::instance().load();
  struct Case {
    std::string current;
    int start;
    const char* title;
  } cases[] = {
      {kUserRow.source, 2, "Source channel :: 7D4:41A:1 (ESPA\xC3\x91" "A) - [User]"},
      {"1:0:1:17D4:41A:1:C00000:0:0:0: (NOVA)", 3, "Source channel :: 17D4:41A:1 (NOVA)"},
      {"<Source channel>", 0, "Source channel :: <Source channel>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    auto& chooser = session->open<cp::SourceChooser>(c.current);
    EXPECT_EQ(chooser.title(), c.title);
    EXPECT_EQ(chooser.list().index(), c.start);
    press("KEY_RED");
    EXPECT_EQ(current(), "none");
  }
  // Four id fields: the service type is the reference's own.
  std::vector<std::string> results;
  auto& chooser = session->openWithCallback<cp::SourceChooser>(
      [&](const e2::CloseValues& v) { results.push_back(v.text(0).value_or("None")); }, "");
  ASSERT_EQ(chooser.channels.size(), 4u);
  press("KEY_DOWN KEY_OK");
  EXPECT_EQ(results, std::vector<std::string>{"1:0:19:3:422:1:C00000:0:0:0: (CINE HD)"});

  // Without channels OK does nothing; red closes with False.
  cp::ChannelCatalog::instance().clear();
  session->openWithCallback<cp::SourceChooser>(
      [&](const e2::CloseValues& v) { results.push_back(v.text(0).value_or("None")); }, "");
  press("KEY_OK");
  EXPECT_EQ(current(), "ElegirCanal");
  press("KEY_RED");
  EXPECT_EQ(results.back(), "False");
}

// A channel id of 7 characters or fewer never moves the chooser's cursor; one of 8 or more does.
// Ids compare case-sensitively: one in lower case names no channel.
TEST_F(ChanpairsTest, AShortChannelIdLeavesTheChooserOnTheFirstRow) {
  writeBoxFile("/etc/mhw_Chann.epg",
               "(Short) 1:2:3\n(Seven) 12:34:5\n(Eight) 12:34:56\n(Hd) 19:1:2:3\n(A first) abc:def:1\n(Zed) abc:def:2\n");
  ASSERT_EQ(cp::ChannelCatalog::instance().load(), 6u);  // A FIRST, EIGHT, HD, SEVEN, SHORT, ZED
  struct Case {
    const char* current;
    int start;
  } cases[] = {
      {"1:0:1:1:2:3:C00000:0:0:0: (SHORT)", 0},
      {"1:0:1:12:34:5:C00000:0:0:0: (SEVEN) - [User]", 0},
      {"1:0:1:12:34:56:C00000:0:0:0: (EIGHT)", 1},
      {"1:0:19:1:2:3:C00000:0:0:0: (HD)", 2},  // the service type is part of the id
      {"1:0:1:ABC:DEF:2:C00000:0:0:0: (ZED)", 5},
      {"1:0:1:abc:def:2:C00000:0:0:0: (ZED)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    auto& chooser = session->open<cp::SourceChooser>(c.current);
    EXPECT_EQ(chooser.list().index(), c.start);
    press("KEY_RED");
  }
}

TEST_F(ChanpairsTest, AChosenSourceComesBackAndExitOnTheNoticeKeepsIt) {
  cp::EquivalenceList& list = open();
  press("KEY_OK");
  ASSERT_EQ(current(), "SelEquiv");
  EXPECT_EQ(dialog<cp::PairEditor>().rows, (std::vector<std::string>{kPlainRow.source, kPlainRow.target}));
  press("KEY_OK");
  ASSERT_EQ(current(), "ElegirCanal");
  EXPECT_EQ(dialog<cp::SourceChooser>().list().index(), 0);
  press("KEY_DOWN KEY_DOWN KEY_OK");  // ESPAÑA
  ASSERT_EQ(current(), "SelEquiv");
  const std::string espana = std::string(kUserSource) + " (ESPA\xC3\x91" "A) - [User]";
  EXPECT_EQ(dialog<cp::PairEditor>().rows[0], espana);
  press("KEY_GREEN");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Equivalence changed"), std::string::npos) << shown();
  press("KEY_EXIT");  // the notice left with EXIT: the edit stands
  ASSERT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.rows[0], (cp::EquivRow{espana, kPlainRow.target}));
  EXPECT_EQ(list.status().getText(), espana + kPlainRow.target + " Modified");
  EXPECT_TRUE(list.cambiado);
  EXPECT_TRUE(list.avisado);

  // Told once: green on the next pair saves at once, unchanged.
  press("KEY_DOWN KEY_OK KEY_GREEN");
  EXPECT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.rows[1], kUserRow);
}

TEST_F(ChanpairsTest, AChosenTargetMarksThePairOnceAndCancellingAsksFirst) {
  cp::EquivalenceList& list = open();
  press("KEY_OK KEY_RED");  // nothing chosen: closes with False
  EXPECT_EQ(current(), "IniciaSel");
  EXPECT_FALSE(list.cambiado);

  press("KEY_OK");
  auto& editor = dialog<cp::PairEditor>();
  for (int time = 0; time < 2; ++time) {
    press("KEY_DOWN KEY_OK");
    ASSERT_EQ(current(), "SimpleChannelSelection");
    auto& selection = dialog<e2::SimpleChannelSelection>();
    EXPECT_EQ(selection.title(), "Select target channel");
    ASSERT_TRUE(selection.setCurrentSelection(e2::eServiceReference(kClasico)));
    selection.channelSelected();
    advance(0);
    ASSERT_EQ(current(), "SelEquiv");
    EXPECT_EQ(editor.rows,
              (std::vector<std::string>{kPlainRow.source + " - [User]",
                                        std::string("-->") + kClasico + " (Cine (Cl\xC3\xA1sico))"}));
  }
  // A chosen service without a name reads " ()": the chooser gave no name, none was not found.
  const std::vector<std::string> chosen = editor.rows;
  editor.targetChosen(e2::eServiceReference("1:0:19:1001:401:1:C00000:0:0:0:"));
  EXPECT_EQ(editor.rows[1], "-->1:0:19:1001:401:1:C00000:0:0:0: ()");
  editor.rows = chosen;
  press("KEY_RED");
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("Save changes to this equivalence?"), std::string::npos);
  press("KEY_DOWN KEY_OK");  // no: the editor stays with its choice
  ASSERT_EQ(current(), "SelEquiv");
  EXPECT_TRUE(editor.cambiado);
  press("KEY_EXIT KEY_OK KEY_OK");  // yes, then the notice
  ASSERT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.rows[0].target, std::string("-->") + kClasico + " (Cine (Cl\xC3\xA1sico))");
}

class ChanpairsUpdateTest : public ChanpairsTest {
 protected:
  void SetUp() override {
    ChanpairsTest::SetUp();
    server_.server().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(body_, "text/plain");
    });
    server_.start();
    skinmods::serverSetting().setValue(server_.url("/DescargasFirm/Velmora/"));
  }
  void serve(std::string body, int status) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
  }
  // MENU, the update (key 3), yes.
  void update() {
    press("KEY_MENU KEY_3");
    ASSERT_EQ(current(), "MessageBox");
    EXPECT_NE(shown().find("Update equivalences from Internet"), std::string::npos) << shown();
    press("KEY_OK");
  }

  LoopbackServer server_;
  std::mutex mutex_;
  std::string body_;
  int status_ = 200;
};

// The update keeps the user's pairs of the rows as they stand, and writes the file once, with the
// list it took. An update that fails says why and leaves the file byte for byte as it was, the
// rows and their changes on the screen.
TEST_F(ChanpairsUpdateTest, TheUpdateKeepsTheUsersPairsOfTheRowsAndSaysHowItWent) {
  cp::EquivalenceList& list = open();
  list.updateUrl = server_.url("/Kd7yR2m$w&/mhwV2/mhw_Equiv.epg");
  serve("Not here", 404);
  press("KEY_0");  // a change: the plain pair protected
  ASSERT_EQ(current(), "MessageBox");
  press("KEY_OK");
  const auto rows = list.rows;
  update();
  ASSERT_EQ(current(), "MessageBox");
  EXPECT_NE(shown().find("ERROR updating equivalences, try later\nHTTP status 404"), std::string::npos) << shown();
  press("KEY_OK");
  EXPECT_EQ(list.status().getText(), "ERROR updating equivalences, try later");
  EXPECT_EQ(equivalences(), kEquivalences);
  EXPECT_EQ(list.rows, rows);
  EXPECT_TRUE(list.cambiado);

  // The server's list repeats the user's pair under another name and brings a new one.
  serve(std::string(kUserSource) + " " + kClasico + " (Server)\n" + kUno + " " + kUno + " (Canal Uno)\n", 200);
  press("KEY_RED");  // the plain pair goes before the update: not taken back
  update();
  EXPECT_EQ(current(), "IniciaSel");
  EXPECT_EQ(list.status().getText(), "Equivalences updated from Internet!");
  EXPECT_EQ(list.rows, (std::vector<cp::EquivRow>{kUserRow, {std::string(kUno) + " (CANAL UNO)",
                                                             std::string("-->") + kUno + " (Canal Uno)"}}));
  EXPECT_FALSE(list.cambiado);
  EXPECT_EQ(readFile(box(cp::kBackupFile)), kEquivalences);
}

// Lines that are not UTF-8 (a Latin-1 "é" an older tool left), and a service list's name too:
// their rows show U+FFFD for those bytes, as the grabber reads them, and the keys act on the rows
// shown. A reference the user did not change is written back byte for byte: by a save, after the
// protection key, after an edit of the pair's other half, and by the update, which keeps the
// user's line so.
TEST_F(ChanpairsUpdateTest, LinesThatAreNotUtf8AreShownAndTheirReferencesKeptByteForByte) {
  writeBoxFile("/etc/enigma2/lamedb", e2::text::replace(kServices, "Canal Dos", "Canal D\xF3s"));
  e2::ServiceDatabase::instance().reset();
  const std::string dos = "Canal D\uFFFDs";
  const std::string source = std::string(kPlainSource) + "\xe9";
  const std::string target = std::string(kDos) + "\xff";
  writeBoxFile(cp::kEquivFile, source + " " + kDos + " (Old \xe9)\n" + kUserSource + " " + target + " (x) - [User]\n" +
                                   kUserSource + " " + kUno + " (Canal Uno)\n");
  cp::EquivalenceList& list = open();
  advance(0);
  ASSERT_EQ(current(), "IniciaSel");
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].source, std::string(kPlainSource) + "\uFFFD (CANAL UNO)");
  EXPECT_EQ(list.rows[0].target, std::string("-->") + kDos + " (" + dos + ")");
  EXPECT_TRUE(list.rows[1].target.starts_with(std::string("-->") + kDos + "\uFFFD (")) << list.rows[1].target;
  EXPECT_EQ(py::len(py::list(e2::python::object(list.list().list()))), 3u);
  press("KEY_DOWN KEY_DOWN KEY_RED");  // the row under the cursor goes
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.status().getText(), "Entry Deleted 2 equivalences");
  // The box's name of the reference shown, then ")".
  const std::string named = list.rows[1].target.substr(std::string("-->").size() + std::string(kDos).size() + 5);
  const std::string saved = std::string(kUserSource) + " " + target + " (" + named + " - [User]\n";
  ASSERT_TRUE(list.save());
  EXPECT_EQ(equivalences(), written({{source, kDos, dos, false}}) + saved) << equivalences();

  // The first pair protected, then its target changed in the pair editor.
  list.list().moveToIndex(0);
  press("KEY_0 KEY_OK");
  ASSERT_TRUE(list.save());
  EXPECT_EQ(equivalences(), written({{source, kDos, dos, true}}) + saved);
  press("KEY_OK KEY_DOWN KEY_OK");
  auto& selection = dialog<e2::SimpleChannelSelection>();
  ASSERT_TRUE(selection.setCurrentSelection(e2::eServiceReference(kClasico)));
  selection.channelSelected();
  advance(0);
  press("KEY_GREEN KEY_OK");  // saved, the notice seen
  ASSERT_EQ(current(), "IniciaSel");
  ASSERT_TRUE(list.save());
  EXPECT_EQ(equivalences(), written({{source, kClasico, "Cine (Cl\xC3\xA1sico)", true}}) + saved);

  // The update keeps the user's lines as the editor writes them.
  list.updateUrl = server_.url("/Kd7yR2m$w&/mhwV2/mhw_Equiv.epg");
  serve(std::string(kUno) + " " + kUno + " (Canal Uno)\n", 200);
  update();
  EXPECT_EQ(list.status().getText(), "Equivalences updated from Internet!");
  const std::string updated = equivalences();
  EXPECT_NE(updated.find("\n# User entrys\n" + source + " " + kClasico + " (Cine (Cl\xC3\xA1sico)) - [User]\n" + saved +
                         "# Udated channels\n" + kUno + " " + kUno + " (Canal Uno)\n"),
            std::string::npos)
      << updated;
  EXPECT_EQ(list.rows.size(), 3u);
}

TEST_F(ChanpairsTest, RowCellsOnBothDesktops) {
  struct Case {
    e2::eSize desktop;
    e2::eRect first, second, mark;
  } cases[] = {
      {{1280, 720}, {{4, 0}, {1040, 25}}, {{24, 25}, {920, 25}}, {{756, 2}, {32, 32}}},
      {{1920, 1080}, {{6, 0}, {1560, 38}}, {{36, 38}, {1380, 38}}, {{1134, 2}, {48, 48}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop.w);
    e2::skin::setDesktopSize(c.desktop);
    const e2::MultiContentRow row = cp::rowCells("x - [User] y", "-->t");
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(std::get<e2::TextCell>(row[0]).rect, c.first);
    const auto& second = std::get<e2::TextCell>(row[1]);
    EXPECT_EQ(second.rect, c.second);
    EXPECT_EQ(second.font, 1);
    EXPECT_EQ(second.color, e2::gRGB{0x999999});
    const auto& mark = std::get<e2::PictureCell>(row[2]);
    EXPECT_EQ(mark.rect, c.mark);
    EXPECT_EQ(mark.picture, cp::kUserIcon);
    EXPECT_EQ(mark.flags, e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO);
  }
  // The mark is "[User]" exactly.
  EXPECT_EQ(cp::rowCells("x - [user]", "").size(), 2u);
  EXPECT_TRUE(std::filesystem::is_regular_file(box(cp::kUserIcon)));
}

// The suite's skins place the three screens, every widget within the window and the window within
// the desktop, with lists as wide as their rows.
TEST_F(ChanpairsTest, TheSuitesSkinsPlaceTheScreens) {
  struct Case {
    e2::eSize desktop;
    const char* file;
  } cases[] = {{{1280, 720}, "skins.xml"}, {{1920, 1080}, "skinsHD.xml"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    e2::skin::setDesktopSize(k.desktop);
    session->clear();
    session = std::make_unique<e2::Session>(k.desktop);
    ASSERT_TRUE(e2::skin::loadSkin(e2::resolveFilename(e2::Scope::Plugins) + "Extensions/kelvoMenu/skins/" + k.file));
    const int rowWidth = e2::skin::desktopSize().width() > 1400 ? 6 + 1560 : 4 + 1040;
    auto check = [&](e2::Screen& screen, std::vector<const char*> names) {
      const auto& window = screen.instance();
      EXPECT_GE(window.position().x, 0);
      EXPECT_GE(window.position().y, 0);
      EXPECT_LE(window.position().x + window.size().width(), k.desktop.width());
      EXPECT_LE(window.position().y + window.size().height(), k.desktop.height());
      for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto* widget = e2::python::object(screen.item(name)).cast<e2::GUIComponent&>().instance();
        ASSERT_NE(widget, nullptr);
        EXPECT_LE(widget->position().x + widget->size().width(), window.size().width());
        EXPECT_LE(widget->position().y + widget->size().height(), window.size().height());
        if (std::string(name) == "list") {
          EXPECT_GE(widget->size().width(), rowWidth);
        }
      }
    };
    check(open(), {"list", "status", "key_red", "key_green", "key_yellow", "key_blue", "key_user"});
    press("KEY_OK");
    check(dialog<cp::PairEditor>(), {"list", "status", "key_red", "key_green", "key_yellow", "key_blue"});
    press("KEY_OK");
    check(dialog<cp::SourceChooser>(), {"list", "key_red", "key_green"});
    e2::skin::clearSkins();
  }
}

// The three screens' operations and state as Python calls them: the same rows and flags as C++'s.
TEST_F(ChanpairsTest, ThePythonOperationsActOnTheScreensThemselves) {
  cp::EquivalenceList& list = open();
  run("builtins.s = session.current_dialog\n"
      "from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import chanpairs\n"
      "builtins.c = chanpairs\n"
      "s.anadir()\n"
      "builtins.answers.append((len(s['list'].list), s.avisado, s.avisadoUsuario, s.oldService.toString()))\n"
      "s.usuario(True)\n"
      "s['list'].moveToIndex(0)\n"
      "s.delete()\n"
      "s.callbackeditar(['" + std::string(kPlainSource) + " (CANAL UNO) - [User]', '-->" + kUno + " (x)'])\n"
      "s.callbackeditar(False)\n"
      "builtins.answers.append((len(s['list'].list), s.avisado, s.avisadoUsuario))\n");
  EXPECT_EQ(answers(), "[(3, False, False, '" + std::string(kUno) + "'), (2, True, True)]");
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[0].source, std::string(kPlainSource) + " (CANAL UNO) - [User]");
  EXPECT_TRUE(list.cambiado);
  // The options menu's answer goes where the menu's own does: "add" adds a row.
  run("s.cbselmenu(('Add entry', 'add'))\ns.cbselmenu(None)\n");
  EXPECT_EQ(list.rows.size(), 3u);
  // guardar writes the rows; the placeholder stays out of the file.
  run("s.guardar()\n");
  EXPECT_FALSE(list.cambiado);
  EXPECT_NE(equivalences().find(std::string(kPlainSource) + " " + kUno), std::string::npos) << equivalences();

  // The pair editor: its texts, a chosen source and target, and its result.
  run("builtins.answers.clear()\n"
      "e = session.openWithCallback(lambda *v: builtins.answers.append(v), c.SelEquiv, tsource='a', ttarget='b', avisado=True)\n"
      "e.buildList2()\n"
      "e.finishedServiceSelection1('" + std::string(kDos) + " (CANAL DOS)')\n"
      "e.finishedServiceSelection1(False)\n"
      "e.finishedServiceSelection2()\n"
      "builtins.answers.append((e.tmp1, e.tmp2, e.avisadocambio, e.cambiado))\n"
      "e.volver(True)\n");
  advance(0);
  EXPECT_EQ(answers(), "[('a', 'b', True, True), (['" + std::string(kDos) + " (CANAL DOS) - [User]', 'b'],)]");
  // The chooser: its caption and its cancel.
  run("builtins.answers.clear()\n"
      "ch = session.openWithCallback(lambda *v: builtins.answers.append(v), c.ElegirCanal, '" + std::string(kPlainSource) + " (CANAL UNO)')\n"
      "builtins.answers.append(ch.ini)\n"
      "ch.cerrar()\n");
  advance(0);
  EXPECT_EQ(answers(), "['1:422:1 (CANAL UNO)', (False,)]");
  run("for n in ('s', 'c'):\n    builtins.__dict__.pop(n, None)\n");
}

TEST_F(ChanpairsTest, TheModuleAsPythonSeesIt) {
  run("from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import chanpairs as c\n"
      "builtins.answers.append(c.nombrelista('-->" + std::string(kClasico) + " (Old (name))', True))\n"
      "builtins.answers.append(c.nombrelista('" + std::string(kDos) + "'))\n"
      "builtins.answers.append(c.cargalista(None))\n"
      "builtins.answers.append(c.nombrelista2('1:0:1:7D4:41A:1:C00000:0:0:0:[User]'))\n"
      "row = c.IniciaSelListEntry('a - [User]', 'b')\n"
      "builtins.answers.append((row[0], row[2][7], len(row)))\n"
      "builtins.answers.append(c.listacanales[0])\n"
      "builtins.answers.append(type(c.IniciaSelList2([], 36)).__name__)\n"
      "c.main(session)\n");
  EXPECT_EQ(answers(), "['" + std::string(kClasico) + "', '" + std::string(kDos) +
                           " (Canal Dos)', 4, '1:0:1:7D4:41A:1:C00000:0:0:0:[User] (ESPAÑA) - [User]', "
                           "('a - [User]', 'b', 4), 'CANAL UNO --> 1:422:1\\n', 'IniciaSelList2']");
  EXPECT_EQ(current(), "IniciaSel");
}


// The update Python code asks for (updateMhw2) says only False; a file it cannot read whole, which
// it leaves as it is, is told on screen too, once however often it is asked.
TEST_F(ChanpairsTest, AnUpdateFromPythonThatCannotSaveIsToldOnce) {
  std::vector<std::pair<std::string, e2::NoticeKind>> told;
  const auto previous = e2::setUserNotice(
      [&](std::string_view, std::string_view text, e2::NoticeKind kind) { told.emplace_back(text, kind); });
  std::filesystem::resize_file(box(cp::kEquivFile), cp::kMaxEquivBytes + 1);
  run("from Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest import chanpairs as c\n"
      "builtins.answers.append(c.updateMhw2())\n"
      "builtins.answers.append(c.updateMhw2())\n");
  e2::setUserNotice(previous);
  EXPECT_EQ(answers(), "[False, False]");
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
  EXPECT_EQ(told[0].first, "The channel equivalences cannot be saved:\n" + std::string(cp::kEquivFile) +
                               " could not be read whole, and is left as it is.");
  EXPECT_EQ(told[0].second, e2::NoticeKind::Error);
  EXPECT_EQ(std::filesystem::file_size(box(cp::kEquivFile)), cp::kMaxEquivBytes + 1);
}

}  // namespace
}  // namespace kelvo::test
