#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/text/errors.hpp"

namespace {

using kelvo::plugin::loadHomeMenu;
using kelvo::plugin::markedText;
using kelvo::plugin::tagContent;
using kelvo::plugin::saveHomeMenu;
using kelvo::plugin::HomeMenuEntry;
using kelvo::plugin::hostStore;
using kelvo::plugin::kMenuFile;
using kelvo::plugin::StoreHost;
using kelvo::test::BoxTest;
using kelvo::test::LogCapture;
using Lista = std::vector<HomeMenuEntry>;

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<xml>\n\t<homemenu>\n";
constexpr std::string_view kTail = "\t</homemenu>\n</xml>\n";

// One entry as the file holds it, tags in the writer's order.
std::string content(std::string_view texto, std::string_view visible, std::string_view accion,
                    std::string_view codigo = "") {
  return "\t\t<content>\n\t\t\t<texto>" + std::string(texto) + "</texto>\n\t\t\t<ayuda>help " + std::string(texto) +
         "</ayuda>\n\t\t\t<visible>" + std::string(visible) + "</visible>\n\t\t\t<accion>" + std::string(accion) +
         "</accion>\n\t\t\t<codigo>" + std::string(codigo) + "</codigo>\n\t\t</content>\n";
}

std::string file(const std::vector<std::string>& entries) {
  std::string out(kHead);
  for (const auto& e : entries) out += e;
  return out + std::string(kTail);
}

std::vector<std::string> texts(const Lista& l) {
  std::vector<std::string> out;
  for (const auto& e : l) out.push_back(e.text);
  return out;
}

class MenuStoreTest : public BoxTest {
 protected:
  // The host's store with the receiver, its plug-ins and the translation under the test's hand.
  std::string brand = "vuplus";
  std::set<std::string> installed;
  std::string prefix;  // what `_` puts before a text

  StoreHost store() {
    StoreHost h = hostStore();
    h.brandKey = [this] { return brand; };
    h.isPluginInstalled = [this](const std::string& name) { return installed.count(name) > 0; };
    h.translate = [this](const std::string& txt) { return prefix + txt; };
    return h;
  }
  std::filesystem::path menuFile() const { return box(kMenuFile); }
  void writeMenu(std::string_view text) const { writeBoxFile(kMenuFile, text); }
  std::string menuText() const { return kelvo::test::readFile(menuFile()); }
};

TEST_F(MenuStoreTest, WritesTheLayoutExactlyAndReadsItBack) {
  const Lista lista{
      {"Plugins", "All plug-ins", 0, "PluginBrowser", 1},
      {"Hidden", "Not shown", 3, "12", 0},
      {"Gone", "Marked for deletion", 3, "13", 2},
      {"Settings", "Set up", -1, "Video;Audio#x#Video help;Audio help#x#31;32", 1},
      {"Other", "Composite kept in codigo", -5, "A;B#x#ha;hb#x#1;2", 1},
      {"Tom & <Jerry>", "two\nlines", 44, "x > y & z", 1},
  };
  ASSERT_TRUE(saveHomeMenu(lista));
  EXPECT_EQ(menuText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<xml>\n"
            "\t<homemenu>\n"
            "\t\t<content>\n"
            "\t\t\t<texto>Plugins</texto>\n"
            "\t\t\t<ayuda>All plug-ins</ayuda>\n"
            "\t\t\t<visible>1</visible>\n"
            "\t\t\t<accion>0</accion>\n"
            "\t\t\t<codigo>PluginBrowser</codigo>\n"
            "\t\t</content>\n"
            "\t\t<content>\n"
            "\t\t\t<texto>Hidden</texto>\n"
            "\t\t\t<ayuda>Not shown</ayuda>\n"
            "\t\t\t<visible>0</visible>\n"
            "\t\t\t<accion>3</accion>\n"
            "\t\t\t<codigo>12</codigo>\n"
            "\t\t</content>\n"
            "\t\t<content>\n"
            "\t\t\t<texto>Settings</texto>\n"
            "\t\t\t<ayuda>Set up</ayuda>\n"
            "\t\t\t<visible>1</visible>\n"
            "\t\t\t<accion>-1</accion>\n"
            "\t\t\t<submenu>Video;Audio</submenu>\n"
            "\t\t\t<submenuyuda>Video help;Audio help</submenuyuda>\n"
            "\t\t\t<submenuacciones>31;32</submenuacciones>\n"
            "\t\t\t<codigo></codigo>\n"
            "\t\t</content>\n"
            "\t\t<content>\n"
            "\t\t\t<texto>Other</texto>\n"
            "\t\t\t<ayuda>Composite kept in codigo</ayuda>\n"
            "\t\t\t<visible>1</visible>\n"
            "\t\t\t<accion>-5</accion>\n"
            "\t\t\t<codigo>A;B#x#ha;hb#x#1;2</codigo>\n"
            "\t\t</content>\n"
            "\t\t<content>\n"
            "\t\t\t<texto>Tom & <Jerry></texto>\n"
            "\t\t\t<ayuda>two\nlines</ayuda>\n"
            "\t\t\t<visible>1</visible>\n"
            "\t\t\t<accion>44</accion>\n"
            "\t\t\t<codigo>x > y & z</codigo>\n"
            "\t\t</content>\n"
            "\t</homemenu>\n"
            "</xml>\n");

  // On a "vuplus" receiver without the media centre its entry is offered for editing only.
  const Lista editing = loadHomeMenu(true, store());
  EXPECT_EQ(editing, (Lista{lista[0], lista[1], lista[3], lista[4], lista[5]}));
  EXPECT_EQ(texts(loadHomeMenu(false, store())), (std::vector<std::string>{"Plugins", "Settings", "Other"}));

  // Read through `_` once more each time round; the entry then stores the translated text.
  prefix = "es:";
  const Lista translated = loadHomeMenu(true, store());
  EXPECT_EQ(translated[0].text, "es:Plugins");
  EXPECT_EQ(translated[0].help, "es:All plug-ins");
  EXPECT_EQ(translated[2].code, lista[3].code);  // submenu texts are not translated
  ASSERT_TRUE(saveHomeMenu(translated, store()));
  EXPECT_EQ(loadHomeMenu(true, store())[0].text, "es:es:Plugins");
}

// What another tool keeps in the file (namespace declarations and attributes on the document
// element and on <homemenu>, elements of its own there and within an entry) is written back by
// a save as the file held it, an entry's elements with that entry wherever it moved; an entry
// deleted takes its own with it. A value the box writes as it is ("&") does not lose them.
TEST_F(MenuStoreTest, ASaveKeepsWhatOtherToolsKeepInTheFile) {
  const std::string icon = R"(<k:icon xmlns:x="urn:x" x:size="2">radio.png</k:icon>)";
  const std::string note = R"(<k:note k:by="tool"><k:line>kept &amp; read</k:line></k:note>)";
  const std::string other = R"(<other a="1"><child/></other>)";
  writeMenu(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n") +
            R"(<xml xmlns:k="urn:example:tool" version="2">)" + "\n\t" + R"(<homemenu k:layout="wide">)" + "\n" +
            "\t\t<content>\n\t\t\t<texto>Radio & TV</texto>\n\t\t\t<ayuda>r</ayuda>\n\t\t\t<visible>1</visible>\n"
            "\t\t\t<accion>3</accion>\n\t\t\t<codigo>12</codigo>\n\t\t\t" + icon + "\n\t\t</content>\n" +
            "\t\t" + note + "\n" + content("Setup", "1", "4", "7") + content("Gone", "1", "5", "8").insert(13, "<k:x/>") +
            "\t</homemenu>\n\t" + other + "\n</xml>\n");
  Lista entries = loadHomeMenu(true, store());
  ASSERT_EQ(entries.size(), 3u);
  std::swap(entries[0], entries[1]);
  entries.pop_back();
  ASSERT_TRUE(saveHomeMenu(entries, store()));
  const std::string expected =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n") + R"(<xml xmlns:k="urn:example:tool" version="2">)" +
      "\n\t" + R"(<homemenu k:layout="wide">)" + "\n" + content("Setup", "1", "4", "7") +
      "\t\t<content>\n\t\t\t<texto>Radio & TV</texto>\n\t\t\t<ayuda>r</ayuda>\n\t\t\t<visible>1</visible>\n"
      "\t\t\t<accion>3</accion>\n\t\t\t<codigo>12</codigo>\n\t\t\t" + icon + "\n\t\t</content>\n" +
      "\t\t" + note + "\n\t</homemenu>\n\t" + other + "\n</xml>\n";
  EXPECT_EQ(menuText(), expected);
  // Read and saved again: the same text.
  ASSERT_TRUE(saveHomeMenu(loadHomeMenu(true, store()), store()));
  EXPECT_EQ(menuText(), expected);
}

// Layout markup in a start tag's attribute (a hand edit, another tool) is read by the loader as
// entries of the box's, which a save writes as entries: the tag is kept with that markup's "<"
// written "&lt;", so that its entries are not read again, one more each save, and the entry stays
// as the editor leaves it. A document element named as a field gives way to <xml>.
TEST_F(MenuStoreTest, LayoutMarkupInAStartTagIsReadOnce) {
  const std::string ghost = "<content><texto>Ghost</texto><ayuda>help Ghost</ayuda><visible>1</visible>"
                            "<accion>3</accion><codigo>9</codigo></content>";
  std::string escaped = ghost;
  for (std::size_t at = 0; (at = escaped.find('<', at)) != std::string::npos;) escaped.replace(at, 1, "&lt;");
  const auto text = [&](std::string_view note, std::string_view hint, std::string_view entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<xml xmlns:k=\"urn:k\" note=\"" + std::string(note) +
           "\">\n\t<homemenu k:hint=\"" + std::string(hint) + "\">\n" + std::string(entries) + "\t\t<k:x/>\n" +
           std::string(kTail);
  };
  const std::string ours = content("One", "1", "4") + content("Two", "1", "5");
  writeMenu(text(ghost, "</codigo>", ours));
  const std::string expected = text(escaped, "&lt;/codigo>", content("Ghost", "1", "3", "9") + ours);
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    const Lista entries = loadHomeMenu(true, store());
    ASSERT_EQ(texts(entries), (std::vector<std::string>{"Ghost", "One", "Two"}));
    ASSERT_TRUE(saveHomeMenu(entries, store()));
    EXPECT_EQ(menuText(), expected);
  }
  // Hidden in the editor, it stays hidden.
  Lista entries = loadHomeMenu(true, store());
  entries[0].visibility = kelvo::plugin::kHidden;
  ASSERT_TRUE(saveHomeMenu(entries, store()));
  EXPECT_EQ(texts(loadHomeMenu(false, store())), (std::vector<std::string>{"One", "Two"}));

  writeMenu("<texto>\n\t<homemenu>\n" + content("One", "1", "4") + "\t</homemenu>\n</texto>\n");
  ASSERT_TRUE(saveHomeMenu(loadHomeMenu(true, store()), store()));
  EXPECT_EQ(menuText(), file({content("One", "1", "4")}));
}

// A value holding a "<" (the box writes its values as they are) is read as the loader reads it,
// to its closing marker: another tool's elements after it, in its entry and anywhere later, are
// kept.
TEST_F(MenuStoreTest, ALessThanInAValueLosesNoElementOfAnotherTool) {
  const auto withIcon = [](std::string entry, std::string_view icon) {
    return entry.insert(entry.rfind("\t\t</content>"), "\t\t\t<k:icon>" + std::string(icon) + "</k:icon>\n");
  };
  for (const std::string value : {"A<B", "A<\"B", "A<!--B", "<B c=\"d", "A<?"}) {
    SCOPED_TRACE(value);
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<xml xmlns:k=\"urn:k\">\n\t<homemenu>\n" +
                             withIcon(content(value, "1", "3"), "one") + withIcon(content("Two", "1", "4"), "two") +
                             "\t\t<k:m/>\n\t</homemenu>\n\t<k:r>\"</k:r>\n</xml>\n";
    writeMenu(text);
    ASSERT_TRUE(saveHomeMenu(loadHomeMenu(true, store()), store()));
    EXPECT_EQ(menuText(), text);
  }
}

TEST_F(MenuStoreTest, EmptyMissingAndNoList) {
  for (bool visibles : {false, true}) EXPECT_TRUE(loadHomeMenu(visibles).empty()) << "no file, visibles " << visibles;

  ASSERT_TRUE(saveHomeMenu(Lista{}));
  EXPECT_EQ(menuText(), std::string(kHead) + std::string(kTail));
  EXPECT_TRUE(loadHomeMenu(true).empty());

  EXPECT_FALSE(saveHomeMenu());
  EXPECT_FALSE(saveHomeMenu(std::nullopt));
  EXPECT_EQ(menuText(), std::string(kHead) + std::string(kTail));
}

// What the loader cannot read gives an empty menu; a save of that menu keeps a text or a folder
// aside as "<file>_old", so that nothing of it is lost, on a file system that makes hard links or
// one that makes none (vfat, or fs.protected_hardlinks with another user's file): a copy of a
// text, or the folder moved there. What no save replaces (a FIFO, the owner's link into a folder
// anyone may write) stays as it is, the save failing. A readable file is just replaced.
TEST_F(MenuStoreTest, UnreadableFileGivesNoEntriesAndASaveKeepsItAside) {
  namespace fs = std::filesystem;
  const std::string latin1 = file({content("Caf\xe9", "1", "3")});  // not UTF-8
  const std::string readable = file({content("Old", "1", "3")});
  const fs::path old = menuFile().string() + "_old", outside = box("/outside");
  const fs::path target = outside / (menuFile().filename().string() + ".target");
  const Lista saved{{"New", "help New", 3, "", 1}};
  const std::string savedText = file({content("New", "1", "3")});
  enum Kind { Latin1, Folder, Fifo, Link, Readable };
  for (bool linksRefused : {false, true}) {
    std::optional<kelvo::test::FileSystemCallsReplaced> noLinks;
    if (linksRefused) noLinks.emplace(e2::FileSystemCalls{.link = kelvo::test::failingWith(EPERM)});
    for (Kind kind : {Latin1, Folder, Fifo, Link, Readable}) {
      SCOPED_TRACE(testing::Message() << kind << (linksRefused ? ", links refused" : ""));
      fs::remove_all(old);
      using kelvo::test::BadFile;
      switch (kind) {
        case Latin1: writeMenu(latin1); break;
        case Folder: kelvo::test::layBadFile(menuFile(), BadFile::Folder, readable, outside); break;
        case Fifo: kelvo::test::layBadFile(menuFile(), BadFile::Fifo, readable, outside); break;
        case Link: kelvo::test::layBadFile(menuFile(), BadFile::Link, readable, outside); break;
        case Readable: writeMenu(readable); break;
      }
      if (kind != Readable) {
        EXPECT_TRUE(loadHomeMenu(true, store()).empty());
      }
      LogCapture log;
      if (kind == Fifo || kind == Link) {
        // What no save replaces stays as it is, and the save says why.
        EXPECT_THROW(saveHomeMenu(saved, store()), std::system_error);
        EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
        if (kind == Fifo) {
          EXPECT_EQ(fs::symlink_status(menuFile()).type(), fs::file_type::fifo);
        }
        if (kind == Link) {
          EXPECT_EQ(fs::read_symlink(menuFile()), target);
          EXPECT_EQ(kelvo::test::readFile(target), readable);
        }
        fs::remove(menuFile());
        continue;
      }
      ASSERT_TRUE(saveHomeMenu(saved, store()));
      EXPECT_EQ(menuText(), savedText);
      EXPECT_EQ(log.contains("it is kept as"), kind != Readable);
      switch (kind) {
        case Latin1: EXPECT_EQ(kelvo::test::readFile(old), latin1); break;
        case Folder: EXPECT_TRUE(fs::is_regular_file(old / "inside")); break;
        case Readable: EXPECT_FALSE(fs::exists(fs::symlink_status(old))); break;
        default: break;
      }
    }
  }
}

// A file whose last entry is cut short (a field of it not there or not closed, and no
// "</content>" or "</homemenu>" after it) reads as the entries before that one, and says so; the
// first save keeps its text beside it. A file cut between entries, after them, or after the last
// entry's fields (its "</codigo>") reads whole and goes unremarked.
TEST_F(MenuStoreTest, FileCutShortIsReportedAndKeptBeforeASave) {
  namespace fs = std::filesystem;
  const std::string whole = file({content("One", "1", "3"), content("Two", "1", "0", "PluginBrowser")});
  const auto upTo = [&](std::size_t n) { return whole.substr(0, n); };
  // The last entry's tags in another order, its code first.
  const std::string reordered = std::string(kHead) + content("One", "1", "3") +
                                "\t\t<content>\n\t\t\t<codigo></codigo>\n\t\t\t<texto>Two</texto>\n\t\t\t<visible>1";
  const fs::path damaged = menuFile().string() + "_damaged";
  const struct {
    std::string cut;
    std::vector<std::string> read;
    const char* where;  // where the log says the cut entry starts and the text ends; nullptr: whole
  } cases[] = {
      {upTo(0), {}, nullptr},
      {upTo(kHead.size()), {}, nullptr},
      {upTo(whole.rfind("<texto>")), {"One"}, "from line 11, column 2, is cut short: the text ends at line 12, column 3"},
      {upTo(whole.rfind("</accion>") + 9), {"One"}, "from line 11, column 2, is cut short: the text ends at line 15, column 21"},
      {upTo(whole.rfind("Browser")), {"One"}, "from line 11, column 2, is cut short: the text ends at line 16, column 17"},
      {upTo(whole.rfind("</codigo>") + 4), {"One"}, "from line 11, column 2, is cut short: the text ends at line 16, column 28"},
      {reordered, {"One"}, "from line 11, column 2, is cut short: the text ends at line 14, column 13"},
      // Every field there and closed: what is missing after them holds no data.
      {upTo(whole.rfind("</codigo>") + 9), {"One", "Two"}, nullptr},
      {upTo(whole.rfind("</content>") + 5), {"One", "Two"}, nullptr},
      {upTo(whole.rfind("\t\t<content>")), {"One"}, nullptr},  // between the entries
      {upTo(whole.size() - kTail.size()), {"One", "Two"}, nullptr},  // only "</homemenu>" and "</xml>" are missing
      {upTo(whole.size() - 7), {"One", "Two"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut.size());
    fs::remove(damaged);
    const std::string& cut = c.cut;
    writeMenu(cut);
    LogCapture log;
    const Lista read = loadHomeMenu(true, store());
    EXPECT_EQ(texts(read), c.read);
    if (!c.where) {
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
      ASSERT_TRUE(saveHomeMenu(read, store()));
      EXPECT_FALSE(fs::exists(damaged));
      continue;
    }
    EXPECT_TRUE(log.contains("is damaged: its last entry, " + std::string(c.where) + "; the entries before it are read"))
        << (log.lines.empty() ? "no log line" : log.lines.front());
    ASSERT_TRUE(saveHomeMenu(read, store()));
    EXPECT_EQ(kelvo::test::readFile(damaged), cut);
    EXPECT_TRUE(log.contains("could not be read whole (its last entry, from line 11")) << testing::PrintToString(log.lines);
    EXPECT_TRUE(log.contains("it is kept as " + e2::log::quotePath(damaged))) << testing::PrintToString(log.lines);
    // Whole again: the next save leaves the kept text alone.
    EXPECT_EQ(loadHomeMenu(true, store()), read);
    ASSERT_TRUE(saveHomeMenu(Lista{}, store()));
    EXPECT_EQ(kelvo::test::readFile(damaged), cut);
  }
}

// The last entry a submenu (action -1): its empty "<codigo></codigo>" holds nothing, so a file cut
// after the three submenu fields reads whole; cut before the last of them is closed, it is damaged.
TEST_F(MenuStoreTest, ASubmenuEntryCutBeforeItsEmptyCodeReadsWhole) {
  const std::string plugins =
      "\t\t<content>\n\t\t\t<texto>Plugins</texto>\n\t\t\t<ayuda>help</ayuda>\n\t\t\t<visible>1</visible>\n"
      "\t\t\t<accion>-1</accion>\n\t\t\t<submenu>A;B</submenu>\n\t\t\t<submenuyuda>a;b</submenuyuda>\n"
      "\t\t\t<submenuacciones>20;21</submenuacciones>\n\t\t\t<codigo></codigo>\n\t\t</content>\n";
  const std::string whole = file({content("One", "1", "3"), plugins});
  const auto upTo = [&](std::string_view marker, std::size_t past) { return whole.substr(0, whole.rfind(marker) + past); };
  const std::string otherAction = [&] {
    std::string t = upTo("</submenuacciones>", 18);
    return t.replace(t.rfind("-1"), 2, "-2");
  }();
  const struct {
    std::string cut;
    bool whole;
  } cases[] = {
      {upTo("</submenuacciones>", 18), true},
      {upTo("\t\t\t<codigo>", 0), true},
      {upTo("\t\t\t<codigo>", 11), false},     // "<codigo>" opened, not closed
      {upTo("</submenuacciones>", 5), false},   // its last submenu field not closed
      {upTo("<submenuacciones>", 0), false},    // not there
      {otherAction, false},                     // another action writes its code in "<codigo>"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut.substr(c.cut.size() - 30));
    writeMenu(c.cut);
    LogCapture log;
    const Lista read = loadHomeMenu(true, store());
    if (c.whole) {
      ASSERT_EQ(texts(read), (std::vector<std::string>{"One", "Plugins"}));
      EXPECT_EQ(read[1].code, "A;B#x#a;b#x#20;21");
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    } else {
      EXPECT_EQ(texts(read), std::vector<std::string>{"One"});
      EXPECT_TRUE(log.contains("is damaged: its last entry, from line 11, column 2")) << testing::PrintToString(log.lines);
    }
  }
}

// A kept text is never replaced by a later one, which takes the next free name, and a text kept
// already is not kept twice. While it is set aside and written, the file stays in its place: a
// write that fails after the set-aside leaves it as it was.
TEST_F(MenuStoreTest, KeptTextsAreNeverReplacedAndTheFileStaysInPlace) {
  namespace fs = std::filesystem;
  const std::string first = file({content("One", "1", "3")}).substr(0, kHead.size() + 20);
  const std::string second = file({content("Two", "1", "3")}).substr(0, kHead.size() + 25);
  const std::string damaged = menuFile().string() + "_damaged";
  for (const auto& [text, keptAs] : std::vector<std::pair<std::string, std::string>>{
           {first, damaged}, {second, damaged + ".1"}, {first, damaged}, {second, damaged + ".1"}}) {
    writeMenu(text);
    LogCapture log;
    ASSERT_TRUE(saveHomeMenu(Lista{}, store()));
    EXPECT_TRUE(log.contains("it is kept as " + e2::log::quotePath(keptAs))) << testing::PrintToString(log.lines);
  }
  EXPECT_EQ(kelvo::test::readFile(damaged), first);
  EXPECT_EQ(kelvo::test::readFile(damaged + ".1"), second);
  EXPECT_FALSE(fs::exists(damaged + ".2"));

  // The new file cannot be written whole (its size is over the process's bound): the cut one stays.
  const std::string third = file({content("Three", "1", "3")}).substr(0, kHead.size() + 26);
  writeMenu(third);
  const Lista many(200, HomeMenuEntry{"An entry of a long menu", "", 3, "", 1});
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit bound = was;
  bound.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
  EXPECT_THROW(saveHomeMenu(many, store()), std::system_error);
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(menuText(), third);
  EXPECT_EQ(kelvo::test::readFile(damaged + ".2"), third);
}

// One bad entry costs that entry only, with a log line; its neighbours load.
TEST_F(MenuStoreTest, MalformedEntryIsSkippedWithALogLine) {
  struct Case {
    std::string entry;
    const char* logged;  // part of the log line, or nullptr when the entry is never read
  };
  const std::string noVisible = "<content><texto>Bad</texto><accion>3</accion></content>";
  const std::string noAccion = "<content><texto>Bad</texto><visible>1</visible></content>";
  const std::vector<Case> cases{
      {content("Bad", "yes", "3"), "visibility 'yes'"},
      {content("Bad", "1.0", "3"), "visibility '1.0'"},
      {noVisible, "visibility ''"},
      {content("Bad", "1", "three"), "action 'three'"},
      {content("Bad", "1", ""), "action ''"},
      {noAccion, "action ''"},
      {content("Bad", "1", "99999999999999999999"), "action '99999999999999999999'"},
  };
  for (const auto& c : cases) {
    for (bool visibles : {false, true}) {
      SCOPED_TRACE(c.entry + (visibles ? " (all)" : " (shown)"));
      writeMenu(file({content("First", "1", "3"), c.entry, content("Last", "1", "0", "X")}));
      LogCapture log;
      EXPECT_EQ(texts(loadHomeMenu(visibles, store())), (std::vector<std::string>{"First", "Last"}));
      EXPECT_TRUE(log.contains(c.logged)) << (log.lines.empty() ? "no log line" : log.lines.front());
      EXPECT_TRUE(log.contains("Bad"));
    }
  }

  // A hidden entry's action is looked at only when hidden entries are asked for; a block
  // without "<texto>" is never read.
  writeMenu(file({content("Hidden", "0", "three"), "<content><ayuda>x</ayuda><visible>bad</visible></content>",
                   content("Last", "1", "0")}));
  LogCapture log;
  EXPECT_EQ(texts(loadHomeMenu(false, store())), (std::vector<std::string>{"Last"}));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(texts(loadHomeMenu(true, store())), (std::vector<std::string>{"Last"}));
  EXPECT_TRUE(log.contains("action 'three'"));
}

TEST_F(MenuStoreTest, ReaderTakesTagsInAnyShape) {
  writeMenu(
      "<content><codigo>c1</codigo><accion> 3 </accion><visible>\t1\n</visible><other>x</other>"
      "<ayuda>h1</ayuda><texto>One</texto></content>"
      "<content>\r\n  <texto>Two\r\nlines</texto>\r<visible>1_0</visible><accion>+7</accion></content>"
      "<content><texto>Three</texto><visible>١</visible><accion>-2</accion><codigo>z</codigo>"
      "<submenu>a;b</submenu><submenuyuda>ha;hb</submenuyuda><submenuacciones>1;2</submenuacciones></homemenu>");
  const Lista got = loadHomeMenu(true, store());
  EXPECT_EQ(got, (Lista{{"One", "h1", 3, "c1", 1},
                        {"Two\nlines", "", 7, "", 10},
                        {"Three", "", -2, "a;b#x#ha;hb#x#1;2", 1}}));
}

TEST_F(MenuStoreTest, SubmenuEntries) {
  // Action code -1: code string through the three tags; missing parts are written empty,
  // parts after the third are dropped, an empty first part reads back as an empty code string.
  struct Case {
    std::string written, read;
  };
  const std::vector<Case> cases{
      {"a;b#x#ha;hb#x#1;2", "a;b#x#ha;hb#x#1;2"},
      {"a;b#x#ha;hb#x#1;2#x#extra", "a;b#x#ha;hb#x#1;2"},
      {"a;b#x#ha;hb", "a;b#x#ha;hb#x#"},
      {"lonely", "lonely#x##x#"},
      {"#x#ha#x#1", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    writeMenu("previous");
    ASSERT_TRUE(saveHomeMenu(Lista{{"Menu", "Help", -1, c.written, 1}}, store()));
    const Lista got = loadHomeMenu(true, store());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, c.read);
  }

  // A "submenu" value wins over "codigo"; without one, "codigo" is the code string.
  writeMenu(file({"<content><texto>S</texto><visible>1</visible><accion>-3</accion><codigo>ignored</codigo>"
                  "<submenu>x;y</submenu><submenuyuda>hx;hy</submenuyuda><submenuacciones>5;6</submenuacciones>",
                  "<content><texto>P</texto><visible>1</visible><accion>-3</accion><codigo>kept</codigo>"
                  "<submenu></submenu><submenuyuda>hx</submenuyuda>"}));
  const Lista got = loadHomeMenu(false, store());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, "x;y#x#hx;hy#x#5;6");
  EXPECT_EQ(got[1].code, "kept");
}

TEST_F(MenuStoreTest, VelmoraEntryFollowsTheSetting) {
  writeMenu(file({content("Velmora", "1", "-22"), content("Spaced", "1", " -22"), content("Last", "1", "0")}));
  for (bool on : {true, false}) {
    kelvo::plugin::kelvoMenuVelmoraSetting().setValue(on);
    for (bool visibles : {false, true}) {
      SCOPED_TRACE(std::string(on ? "on" : "off") + (visibles ? " all" : " shown"));
      const auto got = texts(loadHomeMenu(visibles, store()));
      EXPECT_EQ(got, on ? (std::vector<std::string>{"Velmora", "Spaced", "Last"})
                        : (std::vector<std::string>{"Spaced", "Last"}));
    }
  }
}

TEST_F(MenuStoreTest, KodiEntryByReceiverAndPlugin) {
  struct Case {
    const char* brand;
    const char* pluginFile;  // box path created, or ""
    bool xbmc;               // host reports "xbmc" installed
    bool shown, all;         // returned with visibles false / true
    const char* text;
  };
  const std::vector<Case> cases{
      {"vuplus", "", false, false, true, "Kodi"},
      {"vuplus", "/usr/lib/enigma2/python/Plugins/Extensions/xbmc/plugin.pyo", false, true, true, "Kodi"},
      {"vuplus", "", true, false, true, "XBMC"},
      {"zgemma", "/usr/lib/enigma2/python/Plugins/Extensions/Kodi/plugin.py", false, true, true, "Kodi"},
      {"zgemma", "/usr/lib/enigma2/python/Plugins/Extensions/StartKodi/plugin.py", false, false, true, "Kodi"},
      {"wetek", "/usr/lib/enigma2/python/Plugins/Extensions/StartKodi/plugin.pyc", true, true, true, "Kodi"},
      {"azbox", "/usr/lib/enigma2/python/Plugins/Extensions/Kodi/plugin.py", false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.brand) + " " + c.pluginFile);
    std::filesystem::remove_all(box("/usr/lib/enigma2/python/Plugins"));
    if (*c.pluginFile) writeBoxFile(c.pluginFile, "");
    brand = c.brand;
    installed = c.xbmc ? std::set<std::string>{"xbmc"} : std::set<std::string>{};
    prefix = "_";
    writeMenu(file({content("Kodi", "1", "44"), content("Zero", "1", "044")}));
    const Lista shown = loadHomeMenu(false, store());
    const Lista all = loadHomeMenu(true, store());
    // "044" is not the media-centre entry, though it reads as 44.
    ASSERT_EQ(shown.size(), c.shown ? 2u : 1u);
    ASSERT_EQ(all.size(), c.all ? 2u : 1u);
    EXPECT_EQ(all.back(), (HomeMenuEntry{"_Zero", "_help Zero", 44, "", 1}));
    if (c.all) {
      EXPECT_EQ(all.front().text, std::string("_") + c.text);
    }
  }
}

TEST_F(MenuStoreTest, RefusesValuesThatWouldReadBackAsOtherEntries) {
  writeMenu("previous");
  const std::vector<HomeMenuEntry> bad{
      {"A<content>B", "", 0, "", 1},
      {"A", "x</ayuda>y", 0, "", 1},
      {"A", "", 0, "<texto>", 0},
      {"A", "", -1, "a#x#<accion>#x#1", 1},
      {"A</homemenu>", "", 0, "", 1},
  };
  for (const auto& e : bad) {
    SCOPED_TRACE(e.text + "|" + e.help + "|" + e.code);
    EXPECT_THROW(saveHomeMenu(Lista{{"Good", "", 0, "", 1}, e}, store()), e2::text::ValueError);
    EXPECT_EQ(menuText(), "previous");
  }
  // What is dropped anyway is not looked at: a deleted entry, parts after the third.
  EXPECT_TRUE(saveHomeMenu(Lista{{"<content>", "", 0, "", 2}, {"A", "", -1, "a#x#b#x#c#x#<content>", 1}}, store()));
}

// A folder in the file's place that cannot be moved aside either (every name it may take is taken).
TEST_F(MenuStoreTest, FailedWriteLeavesTheFileAndReachesTheCaller) {
  std::filesystem::create_directories(menuFile() / "occupied");
  for (int n = 0; n < e2::kKeptNamesMax; ++n) {
    std::filesystem::create_directories(menuFile().string() + "_old" + (n ? "." + std::to_string(n) : "") + "/full");
  }
  EXPECT_THROW(saveHomeMenu(Lista{{"A", "", 0, "", 1}}, store()), std::system_error);
  EXPECT_TRUE(std::filesystem::is_directory(menuFile() / "occupied"));
  EXPECT_TRUE(std::filesystem::is_directory(menuFile().string() + "_old/full"));
}

TEST(MenuStoreText, TextBetweenMarkers) {
  struct Case {
    const char* cadena;
    const char* inicio;
    const char* fin;
    const char* want;
  };
  const Case cases[]{
      {"a<t>x</t>b", "<t>", "</t>", "x"},
      {"a<t>x<t>y</t>", "<t>", "</t>", "x"},  // cut at a second opening marker
      {"a<t>x<t>y", "<t>", "", "x"},
      {"a<t>xy", "<t>", "</t>", "xy"},
      {"<t>x</t>y</t>", "<t>", "</t>", "x"},
      {"no marker", "<t>", "</t>", ""},
      {"abc", "", "c", ""},
      {"", "<t>", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markedText(c.cadena, c.inicio, c.fin), c.want) << c.cadena << " " << c.inicio << " " << c.fin;
  }
  EXPECT_EQ(tagContent("<texto>a</texto><ayuda>b</ayuda>", "ayuda"), "b");
}

}  // namespace
