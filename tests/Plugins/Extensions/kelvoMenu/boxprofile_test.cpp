/*
 * Checks how a receiver's identification values become a brand key and a one-line model file. Most
 * tests hand receiverBrand or writeModelInfo a Platform made by FakeBox, with fixed strings, a
 * read counter and switchable failures; the last two go through /etc/boxinfo.conf instead. A
 * recognised model goes to Velmora.info, another to Velmora_ERROR.info, and an existing
 * Velmora.info stops the model from being worked out again. What a call does therefore depends on
 * the files present: the tests put Velmora.info in place to look at the brand alone, or remove it
 * to have the model identified anew.
 */
#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Plugins/suite.hpp"
#include "boxtest.hpp"
#include "e2/python/interpreter.hpp"

namespace {

using kelvo::boxprofile::Platform;
using kelvo::boxprofile::receiverBrand;
using kelvo::boxprofile::writeModelInfo;
using kelvo::test::BoxTest;

// The tables fill this by position, so the order of the fields matters: {"x", "", "evo",
// "Opticum", ""} is device x, no hardware type, name evo, brand Opticum and no make.
struct Box {
  std::string device, hardware, name, brand, make;
};

// A receiver with fixed identification values; counts how often each one is asked for.
struct FakeBox {
  Box values;
  int reads = 0;
  // Copied into the getters when platform() runs, so a flag has to be set before that call. The
  // hardware type has no flag; its getter does not fail.
  bool failDevice = false, failName = false, failBrand = false, failMake = false;

  // The getters refer to the strings in values and to reads, so the FakeBox must outlive the
  // Platform, and a value changed later is seen by the next read.
  Platform platform() {
    auto get = [this](const std::string& v, bool fail) {
      return [this, &v, fail] {
        // Counted before the failure, so a getter that throws counts as a read too.
        ++reads;
        if (fail) throw std::runtime_error("no answer");
        return v;
      };
    };
    return {get(values.device, failDevice), get(values.hardware, false), get(values.name, failName),
            get(values.brand, failBrand), get(values.make, failMake)};
  }
};

class BoxprofileTest : public BoxTest {
 protected:
  std::filesystem::path info() const { return box("/usr/bin/Velmora.info"); }
  std::filesystem::path error() const { return box("/usr/bin/Velmora_ERROR.info"); }
  // Either file may be absent: remove() then returns false and does not throw.
  void clear() const {
    std::filesystem::remove(info());
    std::filesystem::remove(error());
  }
};

struct ModelCase {
  Box box;
  const char* line;  // the line written
  bool known;        // in Velmora.info (else Velmora_ERROR.info)
  const char* key;   // receiverBrand()
};

// The line and the key are decided separately: device premium+ with brand Vu+ gives an AzboxHD
// line but the key vuplus.
TEST_F(BoxprofileTest, ModelTableGivesLineAndBrandKey) {
  const ModelCase cases[] = {
      // Stage 1 decides on the device name alone.
      {{"premium+", "x", "duo", "Vu+", ""}, "[104]AzboxHD Premium Plus-mipsel", true, "vuplus"},
      {{"me", "me", "", "AZBox", ""}, "[101]AzboxHD Me-mipsel", true, "azbox"},
      // Names, makes and brands are compared lower-cased.
      {{"duo4k", "duo4k", "Duo4K", "Vu+", "vuduo4k"}, "[213]Vu+ Duo 4K-ARM", true, "vuplus"},
      {{"vusolo2", "", "Solo\u00B2", "Vu+", ""}, "[204]Vu+ Solo2-mipsel", true, "vuplus"},
      {{"x", "", "uno4k se", "Vu+", ""}, "[210]Vu+ Uno 4K SE-ARM", true, "vuplus"},
      // The type text: the hardware type lower-cased without spaces.
      {{"x", "Premium Plus", "", "AZBox", ""}, "[104]AzboxHD Premium Plus-mipsel", true, "azbox"},
      {{"x", "Premium", "", "", ""}, "[103]AzboxHD Premium-mipsel", true, "azbox"},
      {{"x", "Mini Me", "", "AzBox", ""}, "[101]AzboxHD Me-mipsel", true, "azbox"},
      {{"x", "MiniMe", "", "Other", ""}, "[102]AzboxHD MiniMe-mipsel", true, "azbox"},
      {{"x", "GB Ultra SE", "ultra se", "GigaBlue", ""}, "[105]AzboxHD Ultra-mipsel", true, "gigablue"},
      {{"x", "", "ultra se", "GigaBlue", ""}, "[808]GigaBlue ULTRASE-mipsel", true, "gigablue"},
      // Rows that need two tests, or take either of several keys.
      {{"x", "", "ET9000", "Xtrend", "et9x00"}, "[500]ET9000-mipsel", true, "xtrend"},
      {{"x", "", "et4x00", "xtrend", ""}, "[530]ET4000-mipsel", true, "xtrend"},
      {{"x", "", "spark reloaded", "Golden Media", ""}, "[300]Golden Media Spark 990/Reloaded-sh4", true, "golden"},
      {{"x", "", "evo", "Opticum", ""}, "[400]AX-ODIN/ODINM7-mipsel", true, "opticum"},
      {{"x", "", "e3hd-c", "", ""}, "[410]E3HD-mipsel", true, "e3hd"},
      {{"x", "", "h9.2h", "Air Digital", ""}, "[923]ZGemma H92H-ARM", true, "azbox"},
      {{"x", "", "", "Galaxy Innovations", "ET7X00MINI"}, "[1100]Galaxy Innovations ET7x00 Mini-mipsel", true, "gi"},
      {{"x", "", "sfx6018", "Octagon", ""}, "[1513]Octagon SFX60x8-ARM", true, "octagon"},
      // Makes, and lines that are not assembled from their keys.
      {{"x", "", "", "GigaBlue", "gbx3"}, "[811]GigaBlue X3-mipsel", true, "gigablue"},
      {{"x", "", "", "ZGemma", "zgemmah9sse"}, "[927]ZGemma H9S SE-ARM", true, "zgemma"},
      {{"x", "", "h4", "ZGemma", ""}, "[918]ZGemma H4", true, "zgemma"},
      {{"x", "", "viper combo", "Amiko", ""}, "[1800]Amiko Viper Combo", true, "amiko"},
      {{"x", "", "dinobot 4k mini", "Dinobot", ""}, "[1603]Dinobot U5 mini-ARM", true, "azbox"},
      {{"x", "", "os mini +", "Edision", ""}, "[1301]Edision OS Mini Plus-mipsel", true, "edision"},
      {{"x", "", "os mio 4k plus", "Edision", ""}, "[1310]Edision OS Mio+ 4k x32-ARM", true, "edision"},
      {{"x", "", "hd51", "Mut@nt", ""}, "[1407]Mutant HD51-ARM", true, "mutant"},
      {{"x", "", "", "Maxytec", "maxytecmulti"}, "[2100]Maxytec Multibox-ARM", true, "maxytec"},
      {{"x", "", "", "AX", "axmultiboxse"}, "[2602]AX Multibox SE-ARM", true, "ax"},
      {{"x", "", "", "AB-COM", "pulse4kmini"}, "[2501]AB-COM Pulse 4K Mini-ARM", true, "abcom"},
      // Not in the table: the hardware type and device name as returned, in the error file.
      {{"dm900", "DM 900 UHD", "dm900", "Dream", "dm900"}, "[0]DM 900 UHD/dm900", false, "azbox"},
      {{"et9x00", "ET 9x00", "et9000", "Clarke-Tech", ""}, "[0]ET 9x00/et9x00", false, "azbox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this, the Velmora.info of the row before would stand and this row's model would not
    // be written.
    clear();
    FakeBox fake{c.box};
    EXPECT_EQ(receiverBrand(false, fake.platform()), c.key);
    // The two checks together say that exactly one of the files is written.
    EXPECT_EQ(std::filesystem::exists(info()), c.known);
    EXPECT_EQ(std::filesystem::exists(error()), !c.known);
    EXPECT_EQ(kelvo::test::readFile(c.known ? info() : error()), c.line);
  }
}

// The brand is tried before the name: "evo" gives opticum under an unlisted maker, but azbox when
// the brand is AZBox. When neither is known, as with Dream Property and dm900, the key falls back
// to azbox.
TEST_F(BoxprofileTest, BrandKeyTable) {
  writeBoxFile("/usr/bin/Velmora.info", "");  // no identification: only the brand counts
  const struct {
    const char* brand;
    const char* name;
    const char* key;
  } cases[] = {
      {"Vu+", "", "vuplus"},
      {"MUT@NT", "", "mutant"},
      {"Galaxy Innovations", "", "gi"},
      {"Maxytec", "", "maxytec"},
      {"AX Technology", "", "ax"},
      {"Some Maker", "evo", "opticum"},
      {"AZBox", "evo", "azbox"},
      {"", "E3HD", "e3hd"},
      {"VisionNet", "", "vnet"},
      {"James Donkey", "", "jd"},
      {"Dream Property", "dm900", "azbox"},
      {"", "", "azbox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand);
    FakeBox fake{{"", "", c.name, c.brand, ""}};
    EXPECT_EQ(receiverBrand(false, fake.platform()), c.key);
  }
}

// The full brand is the lower-cased text itself, not a key: "Vu+" gives "vu+" where the key would
// be "vuplus". An empty brand gives way to the name.
TEST_F(BoxprofileTest, FullBrandGivesBrandOrName) {
  writeBoxFile("/usr/bin/Velmora.info", "");
  FakeBox vu{{"", "", "Duo4K", "Vu+", ""}};
  EXPECT_EQ(receiverBrand(true, vu.platform()), "vu+");
  FakeBox nameless{{"", "", "Duo4K", "", ""}};
  EXPECT_EQ(receiverBrand(true, nameless.platform()), "duo4k");
}

TEST_F(BoxprofileTest, ExistingInfoFileIsNeverReadNorRewritten) {
  // Whatever the file holds, even nothing, it stands: the hardware is not asked again.
  for (const char* held : {"", "[0]stale"}) {
    writeBoxFile("/usr/bin/Velmora.info", held);
    FakeBox fake{{"duo4k", "duo4k", "duo4k", "Vu+", ""}};
    // A request for the device name would throw out of receiverBrand, so this guards the shortcut
    // along with the read count below.
    fake.failDevice = true;
    EXPECT_EQ(receiverBrand(false, fake.platform()), "vuplus");
    EXPECT_EQ(fake.reads, 2);  // brand and name only
    EXPECT_EQ(kelvo::test::readFile(info()), held);
    EXPECT_FALSE(std::filesystem::exists(error()));
  }
}

TEST_F(BoxprofileTest, WrittenOnceForKnownReceiverEveryTimeForUnknown) {
  FakeBox unknown{{"box1", "Type A", "", "", ""}};
  writeModelInfo(unknown.platform());
  EXPECT_EQ(kelvo::test::readFile(error()), "[0]Type A/box1");
  // The second line shows the new type, so an error file does not count as an identification: the
  // receiver is asked again and the file replaced.
  unknown.values.hardware = "Type B";
  writeModelInfo(unknown.platform());
  EXPECT_EQ(kelvo::test::readFile(error()), "[0]Type B/box1");
  EXPECT_FALSE(std::filesystem::exists(info()));

  FakeBox vu{{"", "", "duo", "Vu+", ""}};
  writeModelInfo(vu.platform());
  EXPECT_EQ(kelvo::test::readFile(info()), "[200]Vu+ Duo-mipsel");
  // A different model, which would change the line if it were looked at. Zero reads show that
  // writeModelInfo checks for the file before it calls a getter.
  FakeBox other{{"", "", "zero", "Vu+", ""}};
  writeModelInfo(other.platform());
  EXPECT_EQ(kelvo::test::readFile(info()), "[200]Vu+ Duo-mipsel");
  EXPECT_EQ(other.reads, 0);
}

TEST_F(BoxprofileTest, UnknownLineStaysOneLine) {
  FakeBox fake{{"box\n", "Type\r\nA", "", "", ""}};
  writeModelInfo(fake.platform());
  // Each line-break character becomes one space: "\r\n" leaves two between Type and A, and the
  // "\n" after box leaves one at the end.
  EXPECT_EQ(kelvo::test::readFile(error()), "[0]Type  A/box ");
}

TEST_F(BoxprofileTest, Failures) {
  // Identification failures reach the caller of receiverBrand, and nothing is written.
  FakeBox broken{{"x", "", "", "", ""}};
  // Device x is not decided in stage 1, so the identification goes on to the make and fails there.
  // This case has to come first, while no Velmora.info exists.
  broken.failMake = true;
  EXPECT_THROW(receiverBrand(false, broken.platform()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(info()));
  EXPECT_FALSE(std::filesystem::exists(error()));

  // A stage-1 receiver is written before name, brand and make are asked for.
  FakeBox azbox{{"ultra", "", "", "", ""}};
  azbox.failName = azbox.failBrand = azbox.failMake = true;
  EXPECT_NO_THROW(writeModelInfo(azbox.platform()));
  EXPECT_EQ(kelvo::test::readFile(info()), "[105]AzboxHD Ultra-mipsel");

  // With the file in place, a brand that cannot be read gives "azbox", full brand or not.
  FakeBox noBrand{{"", "", "duo", "Vu+", ""}};
  // Velmora.info is there from the case above, so the failure comes from the brand lookup, which
  // falls back to a key instead of throwing. The name duo does not matter.
  noBrand.failBrand = true;
  EXPECT_EQ(receiverBrand(false, noBrand.platform()), "azbox");
  EXPECT_EQ(receiverBrand(true, noBrand.platform()), "azbox");
}

TEST_F(BoxprofileTest, WriteFailureIsLoggedAndRetried) {
  std::filesystem::create_directories(box("/usr"));
  // A plain file where the folder belongs makes the write fail whatever rights the test runs with.
  writeBoxFile("/usr/bin", "not a folder");
  FakeBox vu{{"", "", "duo", "Vu+", ""}};
  {
    kelvo::test::LogCapture log;
    // The brand is still returned: a failed write costs one log line, not the answer.
    EXPECT_EQ(receiverBrand(false, vu.platform()), "vuplus");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("the box profile '" + box("/usr/bin/Velmora.info").string() + "' cannot be written: "),
              std::string::npos)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find(box("/usr/bin").string() + " is no folder"), std::string::npos) << log.lines[0];
  }
  // The failed write left no Velmora.info behind, so with the obstacle gone the next call
  // identifies the receiver again and writes the line.
  std::filesystem::remove(box("/usr/bin"));
  EXPECT_EQ(receiverBrand(false, vu.platform()), "vuplus");
  EXPECT_EQ(kelvo::test::readFile(info()), "[200]Vu+ Duo-mipsel");
}

TEST_F(BoxprofileTest, SampleBoxThroughHost) {
  auto sample = kelvo::test::readFile(std::filesystem::path(KELVO_SOURCE_DIR) / "box/etc/boxinfo.conf");
  writeBoxFile("/etc/boxinfo.conf", sample);
  // Called without a Platform, so the values come from the sample file laid at /etc/boxinfo.conf.
  // This first call also writes the model line checked at the end.
  EXPECT_EQ(receiverBrand(), "vuplus");
  EXPECT_EQ(receiverBrand(true), "vu+");
  EXPECT_EQ(kelvo::test::readFile(info()), "[213]Vu+ Duo 4K-ARM");
}

TEST_F(BoxprofileTest, PythonModule) {
  kelvo::registerSuite();
  python();
  // The device name and hardware type match no model, so H7 and Air Digital decide the line. Air
  // Digital has no key of its own, hence 'azbox' from tipoModelo() but 'air digital' when the full
  // brand is asked for.
  writeBoxFile("/etc/boxinfo.conf",
               "device_name=box1\nhardware_type=Mystery Box\nmachine_name=H7\nmachine_brand=Air Digital\n");
  e2::python::exec(R"PY(
from Plugins.Extensions.kelvoMenu.boxprofile import tipoModelo, creamodeloinfo
assert tipoModelo() == 'azbox', tipoModelo()
assert tipoModelo(True) == 'air digital'
assert tipoModelo(completo=1) == 'air digital'
assert creamodeloinfo() is None
)PY");
  EXPECT_EQ(kelvo::test::readFile(info()), "[915]ZGemma H7-ARM");

  // An unknown receiver: the error file, over and over.
  std::filesystem::remove(info());
  // Rewritten while the same interpreter runs: the expected line needs the values to be read anew,
  // without the earlier name and brand.
  writeBoxFile("/etc/boxinfo.conf", "device_name=box1\nhardware_type=Mystery Box\n");
  e2::python::exec("from Plugins.Extensions.kelvoMenu.boxprofile import creamodeloinfo\ncreamodeloinfo()\n");
  EXPECT_EQ(kelvo::test::readFile(error()), "[0]Mystery Box/box1");
  EXPECT_FALSE(std::filesystem::exists(info()));
}

}  // namespace
