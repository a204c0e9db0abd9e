// Key names and codes, key-map files and the table the action maps dispatch through, the ASCII
// input mode, and keymapparser / enigma.eRCInput from Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "boxtest.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/python/interpreter.hpp"

namespace e2::python {
// Declared by hand so that KeymapPython::SetUp can call it ahead of python().
void registerKeymapModules();
}

namespace {

using e2::KeyAction;
using e2::KeyFlag;
using e2::KeyId;
using e2::keymaps;
using kelvo::test::BoxTest;

// Collects the host's log lines while it lives.
class LogLines {
 public:
  // Takes the place of the current sink and keeps that one for the destructor. The lambda holds
  // this object's address, so a LogLines must stay where it was made and not be copied or moved.
  LogLines() {
    previous_ = e2::log::setSink([this](e2::log::Level level, std::string_view line) {
      // Lower levels are dropped here, so a test that wants `lines` empty still allows
      // informational messages. The text is copied into a string because the view need not outlive
      // the call.
      if (level >= e2::log::Level::Warning) lines.emplace_back(line);
    });
  }
  // Puts back the sink found at construction. With two of these alive, the younger must go first,
  // or the older one's restore would be undone.
  ~LogLines() { e2::log::setSink(std::move(previous_)); }
  bool contains(std::string_view part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::vector<std::string> lines;

 private:
  e2::log::Sink previous_;
};

// The name must be a known one, as the optional is dereferenced unchecked. Names that may be
// missing go through e2::keyCode itself.
int code(const char* name) { return *e2::keyCode(name); }

TEST(KeymapKeys, NamesAndCodes) {
  struct Case {
    const char* name;
    int code;
  };
  // These names are checked both ways, so the table takes only the name that keyName gives back
  // for a code. An alias such as KEY_ZOOM would pass the first check and fail the second.
  for (auto [name, value] : std::vector<Case>{{"KEY_OK", 352}, {"KEY_EXIT", 174}, {"KEY_BACK", 158},
                                              {"KEY_0", 11}, {"KEY_1", 2}, {"KEY_9", 10}, {"KEY_MENU", 139},
                                              {"KEY_RED", 398}, {"KEY_BLUE", 401}, {"KEY_PVR", 366},
                                              {"KEY_POWER", 116}, {"BTN_0", 0x100}, {"KEY_ASCII", e2::kKeyAscii},
                                              {"KEY_VMODE", 0x1ff}}) {
    EXPECT_EQ(e2::keyCode(name), value) << name;
    EXPECT_EQ(e2::keyName(value), name) << value;
  }
  // Every name reaches its code again through keyName, aliases included.
  auto names = e2::keyNames();
  EXPECT_GT(names.size(), 600u);
  for (auto name : names) {
    auto c = e2::keyCode(name);
    // Stops the test here because the next line dereferences `c`.
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(e2::keyCode(e2::keyName(*c)), c) << name;
  }
  // Older aliases parse; the current name is the one given back.
  EXPECT_EQ(e2::keyCode("KEY_ZOOM"), e2::keyCode("KEY_FULL_SCREEN"));
  EXPECT_EQ(e2::keyName(code("KEY_ZOOM")), "KEY_FULL_SCREEN");
  // BTN_0 has code 0x100 in the cases above, so BTN_MISC is a second name for that same code.
  EXPECT_EQ(e2::keyName(code("BTN_MISC")), "BTN_0");
  // Case matters, and KEY_MAX and KEY_CNT are limits in the Linux input header, not keys, so they
  // give no code either.
  for (const char* bad : {"KEY_NOSUCH", "key_ok", "KEY_MAX", "KEY_CNT", ""}) EXPECT_FALSE(e2::keyCode(bad)) << bad;
  // A code without a name gives an empty text rather than an error.
  EXPECT_EQ(e2::keyName(5000), "");
}

TEST(KeymapKeys, FlagsAndIds) {
  using e2::keyFlagBit;
  const auto m = keyFlagBit(KeyFlag::Make), b = keyFlagBit(KeyFlag::Break), r = keyFlagBit(KeyFlag::Repeat),
             l = keyFlagBit(KeyFlag::Long);
  EXPECT_EQ(m, 1u);
  EXPECT_EQ(l, 8u);
  struct FlagCase {
    const char* text;
    std::optional<e2::KeyFlags> flags;
  };
  // The letters may come in either order, and an empty text means make. One letter that is not
  // known voids the whole text: "m r" gives nothing because of the blank, not the make flag alone.
  for (auto [text, flags] : std::vector<FlagCase>{{"", m}, {"m", m}, {"mr", m | r}, {"rm", m | r}, {"bl", b | l},
                                                  {"mbrl", m | b | r | l}, {"x", std::nullopt},
                                                  {"M", std::nullopt}, {"m r", std::nullopt}}) {
    EXPECT_EQ(e2::parseKeyFlags(text), flags) << '"' << text << '"';
  }
  // The flags are bits and keep no order of their own, so the text has a fixed one: r, m and l
  // combined in that order still read "mrl".
  EXPECT_EQ(e2::keyFlagsText(r | m | l), "mrl");

  struct IdCase {
    const char* id;
    std::optional<KeyId> key;
  };
  // An id can be a key name, a decimal or hexadecimal code, one character, or an escaped
  // character. 0x160 is 256 + 96 = 352, the code of KEY_OK. Codes end at 0x2ff, so 0x300 is
  // refused. The two bytes c3 a4 are one UTF-8 character and pass, while "ab" is two characters,
  // ff alone is not UTF-8 and d800 is a surrogate, so these give nothing.
  for (auto [id, key] : std::vector<IdCase>{
           {"KEY_OK", KeyId::code(352)},
           {"KEY_ASCII", KeyId::code(e2::kKeyAscii)},
           {"0x160", KeyId::code(352)},
           {"352", KeyId::code(352)},
           {"0x2ff", KeyId::code(0x2ff)},
           {"a", KeyId::character(U'a')},
           {"1", KeyId::character(U'1')},  // one character, not code 1
           {"\xc3\xa4", KeyId::character(U'\u00e4')},
           {"\\x1b", KeyId::character(0x1b)},  // an escaped character
           {"\\x", std::nullopt},
           {"\\xzz", std::nullopt},
           {"\\xd800", std::nullopt},
           {"0x300", std::nullopt},
           {"-5", std::nullopt},
           {"0x", std::nullopt},
           {"12a", std::nullopt},
           {"ab", std::nullopt},
           {"\xff", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(e2::parseKeyId(id), key) << id;
  }
  // A code reads as its name and a character stands in quotes, so the two kinds of key stay apart
  // in messages.
  EXPECT_EQ(e2::keyIdText(KeyId::code(352)), "KEY_OK");
  EXPECT_EQ(e2::keyIdText(KeyId::character(U'a')), "'a'");
}

// Fixture for tests that read key maps from the box's /etc/enigma2. The binding table, the ASCII
// mode and the previous ASCII code are shared by the whole process, so SetUp resets all three.
// Without that, bindings from one test would turn up in the lookups of the next.
class KeymapFile : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    keymaps().clear();
    e2::setAsciiMode(false);
    e2::setPrevAsciiCode(0);
  }
  void TearDown() override {
    keymaps().clear();
    BoxTest::TearDown();
  }
  // Returns the path to hand to readKeymap. Writing the same name again replaces the content,
  // which the tests that read a file twice build on.
  std::string write(std::string_view name, std::string_view xml) {
    return writeBoxFile(fmt::format("/etc/enigma2/{}", name), xml).string();
  }
  // A file binding KEY_OK in OkCancelActions to `action`.
  std::string okFile(std::string_view name, std::string_view action) {
    // The XML is a format string with one placeholder, for the action. Any further brace put into
    // it would have to be doubled.
    return write(name, fmt::format(R"(<keymap><map context="OkCancelActions">
      <key id="KEY_OK" mapto="{}" flags="m"/></map></keymap>)",
                                   action));
  }
  // Reduces bindings to "context.action" and keeps their order, so that comparing the lists checks
  // the order of dispatch as well.
  static std::vector<std::string> actions(const std::vector<KeyAction>& found) {
    std::vector<std::string> out;
    for (const auto& a : found) out.push_back(a.context + "." + a.action);
    return out;
  }
  // Takes an input code only. Character keys need the table's lookup with a KeyId.
  static std::vector<std::string> lookup(int c, KeyFlag flag) { return actions(keymaps().lookup(c, flag)); }
};

using Strings = std::vector<std::string>;

TEST_F(KeymapFile, BindingsFlagsIdsAndSkippedEntries) {
  LogLines log;
  auto file = write("keymap.xml", R"xml(<?xml version="1.0"?>
<keymap>
  <!-- comment -->
  <map context="OkCancelActions">
    <key id="KEY_OK" mapto="ok" flags="m" />
    <key id="KEY_EXIT" mapto="cancel" />
    <key id="KEY_NOSUCH" mapto="nothing" flags="m" />
    <key id="KEY_UP" mapto="up" flags="mr" />
    <key id="KEY_POWER" mapto="power_up" flags="b" />
    <key id="KEY_POWER" mapto="power_long" flags="l" />
    <key id="a" mapto="letterA" />
    <key id="0x160" mapto="okByNumber" />
    <key id="103" mapto="upHeld" flags="r" />
    <key id="KEY_OK" mapto="odd" flags="mz" />
    <key id="KEY_OK" />
  </map>
  <map><key id="KEY_OK" mapto="noContext" /></map>
  <device name="front remote control (native)">
    <map context="InfobarActions"><key id="KEY_OK" mapto="toggleShow" flags="m" /></map>
  </device>
  <map context="NumberActions">
    <key id="KEY_1" mapto="1" />
    <device name="keyboard"><key id="\x31" mapto="typed1" /></device>
  </map>
</keymap>
)xml");
  auto load = e2::readKeymap(file);
  EXPECT_TRUE(load.ok);
  // Eight from OkCancelActions, one from InfobarActions and two from NumberActions.
  EXPECT_EQ(load.bindings, 11u);
  // The unknown KEY_NOSUCH, the flags "mz", the key without mapto and the key in the map without a
  // context. A bad entry costs only itself: the load still counts as ok and the entries after it
  // are kept.
  EXPECT_EQ(load.skipped, 4u);
  EXPECT_TRUE(log.contains("KEY_NOSUCH")) << fmt::format("{}", fmt::join(log.lines, "\n"));
  EXPECT_TRUE(log.contains("'mz'"));
  EXPECT_TRUE(log.contains("without an action"));
  EXPECT_TRUE(log.contains("without a context"));

  // In file order, through a <device> too; absent flags mean make.
  EXPECT_EQ(lookup(code("KEY_OK"), KeyFlag::Make),
            (Strings{"OkCancelActions.ok", "OkCancelActions.okByNumber", "InfobarActions.toggleShow"}));
  EXPECT_EQ(lookup(code("KEY_EXIT"), KeyFlag::Make), Strings{"OkCancelActions.cancel"});
  EXPECT_EQ(lookup(code("KEY_EXIT"), KeyFlag::Repeat), Strings{});
  // 103 is the code of KEY_UP, so the binding by number joins the one by name. "up" has the flags
  // "mr" and comes first in the file.
  EXPECT_EQ(lookup(code("KEY_UP"), KeyFlag::Repeat), (Strings{"OkCancelActions.up", "OkCancelActions.upHeld"}));
  EXPECT_EQ(lookup(code("KEY_UP"), KeyFlag::Break), Strings{});
  EXPECT_EQ(lookup(code("KEY_POWER"), KeyFlag::Break), Strings{"OkCancelActions.power_up"});
  EXPECT_EQ(lookup(code("KEY_POWER"), KeyFlag::Long), Strings{"OkCancelActions.power_long"});
  EXPECT_EQ(lookup(code("KEY_POWER"), KeyFlag::Make), Strings{});
  // mapped() asks for a binding under whatever flag: KEY_POWER has none for make, as the line
  // above shows, but has break and long.
  EXPECT_TRUE(keymaps().mapped(KeyId::code(code("KEY_POWER"))));

  // A character key is its own key, not the input code of the same number.
  EXPECT_EQ(actions(keymaps().lookup(KeyId::character(U'a'), KeyFlag::Make)), Strings{"OkCancelActions.letterA"});
  EXPECT_FALSE(keymaps().mapped(KeyId::code('a')));
  EXPECT_FALSE(keymaps().mapped(KeyId::code(code("KEY_2"))));

  // A context is listed once however often it binds the key. OkCancelActions has both "ok" and
  // "okByNumber" here.
  EXPECT_EQ(keymaps().contextsFor(KeyId::code(code("KEY_OK")), KeyFlag::Make),
            (Strings{"OkCancelActions", "InfobarActions"}));
  auto infobar = keymaps().bindings("InfobarActions");
  ASSERT_EQ(infobar.size(), 1u);
  // The device element stands around the map here and inside the map for NumberActions below. Its
  // name reaches the bindings within it both ways, and a binding outside such an element has an
  // empty name.
  EXPECT_EQ(infobar[0].device, "front remote control (native)");
  // Compared with the table's own entry for the file, not with the path passed in.
  EXPECT_EQ(infobar[0].file, keymaps().files().at(0));
  EXPECT_EQ(keymaps().bindings("OkCancelActions").at(0).device, "");
  auto numbers = keymaps().bindings("NumberActions");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[1].device, "keyboard");
  // The escape x31 is the character 1, a different key from the KEY_1 bound just above it in the
  // same map.
  EXPECT_EQ(numbers[1].key, KeyId::character(U'1'));
}

TEST_F(KeymapFile, ReadingAgainReplacesAndRemoveTakesOnlyThatFile) {
  auto a = okFile("a.xml", "fromA");
  auto b = okFile("b.xml", "fromB");
  const int ok = code("KEY_OK");
  ASSERT_TRUE(e2::readKeymap(a).ok);
  ASSERT_TRUE(e2::readKeymap(b).ok);
  // Reading a file a second time must neither double its bindings nor move them behind those of
  // b.xml. The lookup below would show either.
  EXPECT_TRUE(e2::readKeymap(a).ok);
  // The same file by another spelling of its path.
  EXPECT_TRUE(e2::readKeymap(box("/etc/enigma2/../enigma2/./a.xml")).ok);
  EXPECT_EQ(lookup(ok, KeyFlag::Make), (Strings{"OkCancelActions.fromA", "OkCancelActions.fromB"}));
  EXPECT_EQ(keymaps().files().size(), 2u);

  // A changed file read again replaces its bindings in its place.
  okFile("a.xml", "changedA");
  EXPECT_TRUE(e2::readKeymap(a).ok);
  EXPECT_EQ(lookup(ok, KeyFlag::Make), (Strings{"OkCancelActions.changedA", "OkCancelActions.fromB"}));

  // The result tells whether there was something to remove: false for a file that was not read,
  // and false again for a.xml once it is gone.
  EXPECT_FALSE(e2::removeKeymap(box("/etc/enigma2/never.xml")));
  EXPECT_TRUE(e2::removeKeymap(a));
  EXPECT_EQ(lookup(ok, KeyFlag::Make), Strings{"OkCancelActions.fromB"});
  EXPECT_FALSE(e2::removeKeymap(a));
  EXPECT_TRUE(e2::readKeymap(a).ok);  // read again after removal: now after b
  EXPECT_EQ(lookup(ok, KeyFlag::Make), (Strings{"OkCancelActions.fromB", "OkCancelActions.changedA"}));
}

TEST_F(KeymapFile, BadFilesAreLoggedAndChangeNothing) {
  auto good = okFile("good.xml", "ok");
  ASSERT_TRUE(e2::readKeymap(good).ok);
  const auto before = lookup(code("KEY_OK"), KeyFlag::Make);

  struct Case {
    std::string path;
    const char* message;
  };
  // Columns count from 0. In broken.xml the keymap and map tags take 8 + 17 characters and the key
  // tag 28, so the closing map tag starts at 53 and its name, where the error points, at 55.
  std::vector<Case> cases{
      {write("broken.xml", "<keymap><map context=\"X\"><key id=\"KEY_UP\" mapto=\"up\"></map></keymap>"),
       "mismatched tag: line 1, column 55"},
      {write("empty.xml", ""), "no element found: line 1, column 0"},
      {write("other.xml", "<skin><map context=\"X\"><key id=\"KEY_UP\" mapto=\"up\"/></map></skin>"), "not a key map"},
      {box("/etc/enigma2/missing.xml").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    // A new collector for each case, so that a message logged for an earlier file cannot satisfy
    // the check.
    LogLines log;
    auto load = e2::readKeymap(c.path);
    EXPECT_FALSE(load.ok) << c.path;
    EXPECT_NE(load.error.find(c.path), std::string::npos) << load.error;
    EXPECT_NE(load.error.find(c.message), std::string::npos) << load.error;
    EXPECT_TRUE(log.contains(c.message)) << c.path;
  }
  EXPECT_EQ(keymaps().files().size(), 1u);
  // broken.xml and other.xml both hold a KEY_UP binding, the first of them ahead of its error.
  // Finding none shows that a failed read puts nothing into the table.
  EXPECT_FALSE(keymaps().mapped(KeyId::code(code("KEY_UP"))));

  // A loaded file that turns bad keeps what it had.
  write("good.xml", "<keymap><map context=\"X\">");
  // The document ends with its tags open. The old bindings may be replaced only after the whole
  // file has parsed, or this read would lose them.
  EXPECT_FALSE(e2::readKeymap(good).ok);
  EXPECT_EQ(lookup(code("KEY_OK"), KeyFlag::Make), before);
}

TEST_F(KeymapFile, SampleBoxKeymapLoadsCompletely) {
  LogLines log;
  // Read from the source tree and not from the test's box, so the key map checked is the one kept
  // there.
  auto load = e2::readKeymap(KELVO_SOURCE_DIR "/box/usr/share/enigma2/keymap.xml");
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.skipped, 0u);
  EXPECT_TRUE(log.lines.empty()) << fmt::format("{}", fmt::join(log.lines, "\n"));

  auto has = [](const char* key, KeyFlag flag, const std::string& what) {
    auto found = lookup(code(key), flag);
    return std::find(found.begin(), found.end(), what) != found.end();
  };
  EXPECT_TRUE(has("KEY_POWER", KeyFlag::Make, "GlobalActions.power_down"));
  EXPECT_TRUE(has("KEY_POWER", KeyFlag::Break, "GlobalActions.power_up"));
  EXPECT_TRUE(has("KEY_POWER", KeyFlag::Long, "GlobalActions.power_long"));
  EXPECT_TRUE(has("KEY_MENU", KeyFlag::Make, "InfobarMenuActions.mainMenu"));
  EXPECT_TRUE(has("KEY_OK", KeyFlag::Make, "OkCancelActions.ok"));
  EXPECT_TRUE(has("KEY_EXIT", KeyFlag::Make, "WizardActions.back"));
  EXPECT_TRUE(has("KEY_ASCII", KeyFlag::Make, "NumberActions.gotAsciiCode"));
  // Held, a direction key gives the repeated action first, then the plain one.
  auto held = lookup(code("KEY_UP"), KeyFlag::Repeat);
  auto rep = std::find(held.begin(), held.end(), "DirectionActions.upRepeated");
  // The search for the plain action starts at the repeated one, so a list with "up" only ahead of
  // "upRepeated" fails.
  EXPECT_TRUE(rep != held.end() && std::find(rep, held.end(), "DirectionActions.up") != held.end());
}

// A receiver's own key map loads whole: every key it names is known, the video-mode key of its
// remote too.
TEST_F(KeymapFile, RealKeymapLoadsCompletely) {
  KELVO_REAL_DATA_OR_SKIP(file, "enigma2-core/keymap.xml");
  LogLines log;
  auto load = e2::readKeymap(file);
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.skipped, 0u);
  EXPECT_TRUE(log.lines.empty()) << fmt::format("{}", fmt::join(log.lines, "\n"));
  // Must hold before code() is called with the same name below.
  ASSERT_TRUE(e2::keyCode("KEY_VMODE"));
  auto found = lookup(code("KEY_VMODE"), KeyFlag::Break);
  EXPECT_NE(std::find(found.begin(), found.end(), "InfobarVmodeButtonActions.vmodeSelection"), found.end());
  found = lookup(code("KEY_VMODE"), KeyFlag::Long);
  EXPECT_NE(std::find(found.begin(), found.end(), "HotkeyActions.vmode_long"), found.end());
}

// Adds the interpreter to the key-map fixture. The modules are registered before python(), and the
// table is cleared in between by the base.
class KeymapPython : public KeymapFile {
 protected:
  void SetUp() override {
    e2::python::registerKeymapModules();
    KeymapFile::SetUp();
    python();
  }
  // Runs a script and turns an exception into a test failure with its message. That is how a
  // failed Python assert gets reported. The failure does not end the test, so the C++ checks after
  // it still run.
  void run(const std::string& source) {
    try {
      e2::python::exec(source);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
};

TEST_F(KeymapPython, KeymapparserReadsAndRemoves) {
  auto file = okFile("plugin.xml", "fromPython");
  write("other.xml", "<keymap><map context=\"C\"><key id=\"KEY_RED\" mapto=\"red\"/></map></keymap>");
  LogLines log;
  // The script reads one file by the path that write() returned and one by its path within the
  // box, and both must load. A missing file raises KeymapError here, where the C++ call returns a
  // result with ok unset, while removing a file that was not read raises nothing. SystemExit is no
  // KeymapError, so the except clause lets it through as a failure.
  run(fmt::format(R"(
import keymapparser
keymapparser.readKeymap("{}")
keymapparser.readKeymap("/etc/enigma2/other.xml")   # a box path
keymapparser.removeKeymap("/etc/enigma2/never-read.xml")
try:
    keymapparser.readKeymap("/etc/enigma2/missing.xml")
    raise SystemExit("no error for a missing file")
except keymapparser.KeymapError as e:
    assert "missing.xml" in str(e) and "No such file or directory" in str(e), str(e)
)",
                  file));
  EXPECT_EQ(lookup(code("KEY_OK"), KeyFlag::Make), Strings{"OkCancelActions.fromPython"});
  EXPECT_EQ(lookup(code("KEY_RED"), KeyFlag::Make), Strings{"C.red"});
  EXPECT_TRUE(log.contains("missing.xml"));

  run("import keymapparser\nkeymapparser.removeKeymap('/etc/enigma2/other.xml')\n");
  // Removing other.xml takes its KEY_RED and leaves the KEY_OK of plugin.xml.
  EXPECT_FALSE(keymaps().mapped(KeyId::code(code("KEY_RED"))));
  EXPECT_TRUE(keymaps().mapped(KeyId::code(code("KEY_OK"))));
}

TEST_F(KeymapPython, KeyboardModeAndPrevAsciiCode) {
  // Relies on SetUp having switched the ASCII mode off and set the previous code to 0. getInstance
  // must hand out one and the same object.
  run(R"(
from enigma import eRCInput, getPrevAsciiCode
rc = eRCInput.getInstance()
assert rc is eRCInput.getInstance()
assert (eRCInput.kmNone, eRCInput.kmAscii) == (0, 1)
assert rc.getKeyboardMode() == eRCInput.kmNone
rc.setKeyboardMode(eRCInput.kmAscii)
assert rc.getKeyboardMode() == eRCInput.kmAscii
assert getPrevAsciiCode() == 0
)");
  // The mode set from Python is the flag that C++ reads.
  EXPECT_TRUE(e2::asciiMode());

  // A code point above 255, the euro sign, shows that the value reaches Python whole and not cut
  // to a byte.
  e2::setPrevAsciiCode(0x20AC);
  run(R"(
from enigma import eRCInput, getPrevAsciiCode
assert chr(getPrevAsciiCode()) == "\u20ac", getPrevAsciiCode()
eRCInput.getInstance().setKeyboardMode(eRCInput.kmNone)
)");
  EXPECT_FALSE(e2::asciiMode());
}

}  // namespace
