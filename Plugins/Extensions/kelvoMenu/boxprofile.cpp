/*
 * Works out which receiver the program runs on and writes one model line to a file, and separately
 * reduces the brand to a short key. The model is looked for first by exact device name, then by a
 * list of clauses over name, make, brand and type. In each table the first row that holds decides,
 * so the order of rows is part of the logic. The values come through the functions of a Platform,
 * which lets a caller supply another source. receiverBrand() runs writeModelInfo() before it
 * answers, so asking for the brand also creates the file.
 */
#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/boxinfo.hpp"
#include "e2/text/text.hpp"

namespace kelvo::boxprofile {
namespace {

// The values the model table tests: name, make and brand lower-cased, and the type text.
struct Values {
  std::string name;
  std::string make;
  std::string brand;
  // Lower-cased and with its blanks removed, so a key tested against it must contain none:
  // "Premium Plus" arrives as "premiumplus".
  std::string type;
};

// None marks an unused slot of a clause.
enum class Field { None, Name, Make, Brand, Type };
// Is compares the whole value, Has looks for the key anywhere in it. With Is, "solo" does not
// match the name "solo se"; with Has it would.
enum class Op { Is, Has };
enum class Join { Any, All };

// A default-made Test has the field None, which is what the {} entries in the clause builders rely
// on. The key is only a view; the tables give it string literals, which live as long as the
// program.
struct Test {
  Field field = Field::None;
  Op op = Op::Is;
  std::string_view key;

  // Picks the value by pointer, so no string is copied while the long table is searched. Keys must
  // be written in lower case, since the values arrive lower-cased and the comparison itself does
  // not fold case.
  bool holds(const Values& v) const {
    const std::string* value = nullptr;
    switch (field) {
      case Field::Name: value = &v.name; break;
      case Field::Make: value = &v.make; break;
      case Field::Brand: value = &v.brand; break;
      case Field::Type: value = &v.type; break;
      // Clause::holds skips unused slots before calling this, so the answer matters only to a
      // direct caller.
      case Field::None: return false;
    }
    return op == Op::Is ? *value == key : value->find(key) != std::string::npos;
  }
};

// One row of the model table: up to three tests, how they are joined, and the line to write when
// they hold.
struct Clause {
  Join join;
  std::array<Test, 3> tests;
  std::string_view line;

  // Any returns at the first test that holds; All has to go through its tests and gathers the
  // result in all. For both(nameIs("et9000"), brandHas("xtrend")) with the name "et9000" and
  // another brand, all is true after the first test and false after the second, so the clause
  // fails.
  bool holds(const Values& v) const {
    bool all = true;
    for (const auto& t : tests) {
      // Unused slots must not count: their false would make a two-test All clause impossible to
      // satisfy.
      if (t.field == Field::None) continue;
      bool h = t.holds(v);
      if (join == Join::Any && h) return true;
      all = all && h;
    }
    // An Any clause that gets here had no test that held, so it is false whatever all says.
    return join == Join::All && all;
  }
};

// These helpers and the clause builders below are constexpr, so the tables are built at compile
// time and need no set-up at start.
constexpr Test nameIs(std::string_view k) { return {Field::Name, Op::Is, k}; }
constexpr Test makeIs(std::string_view k) { return {Field::Make, Op::Is, k}; }
constexpr Test brandHas(std::string_view k) { return {Field::Brand, Op::Has, k}; }
constexpr Test typeHas(std::string_view k) { return {Field::Type, Op::Has, k}; }

// Pads the three slots with empty tests. With a single test the join makes no difference to the
// result; Any is simply used.
constexpr Clause one(Test a, std::string_view line) { return {Join::Any, {a, {}, {}}, line}; }
constexpr Clause any(Test a, Test b, std::string_view line) { return {Join::Any, {a, b, {}}, line}; }
constexpr Clause any(Test a, Test b, Test c, std::string_view line) { return {Join::Any, {a, b, c}, line}; }
// The only builder that joins with All: it serves rows where one value is too general alone, such
// as a name that counts only together with its brand.
constexpr Clause both(Test a, Test b, std::string_view line) { return {Join::All, {a, b, {}}, line}; }

// Stage 1: the device name as the hardware reports it, exact.
constexpr std::pair<std::string_view, std::string_view> kStage1[] = {
    {"elite", "[100]AzboxHD Elite-mipsel"},
    {"me", "[101]AzboxHD Me-mipsel"},
    {"minime", "[102]AzboxHD MiniMe-mipsel"},
    {"premium", "[103]AzboxHD Premium-mipsel"},
    {"premium+", "[104]AzboxHD Premium Plus-mipsel"},
    {"ultra", "[105]AzboxHD Ultra-mipsel"},
};

// Stage 2, tried in order; the first clause that holds decides. The lines are fixed texts.
constexpr Clause kStage2[] = {
    one(nameIs("duo"), "[200]Vu+ Duo-mipsel"),
    one(nameIs("solo"), "[201]Vu+ Solo-mipsel"),
    one(nameIs("ultimo"), "[202]Vu+ Ultimo-mipsel"),
    one(nameIs("uno"), "[203]Vu+ Uno-mipsel"),
    one(nameIs("solo\u00B2"), "[204]Vu+ Solo2-mipsel"),
    one(nameIs("duo\u00B2"), "[205]Vu+ Duo2-mipsel"),
    one(nameIs("solo se"), "[206]Vu+ Solo SE-mipsel"),
    one(nameIs("zero"), "[207]Vu+ Zero-mipsel"),
    one(nameIs("solo4k"), "[208]Vu+ Solo 4K-ARM"),
    one(nameIs("ultimo4k"), "[209]Vu+ Ultimo 4K-ARM"),
    one(nameIs("uno4k se"), "[210]Vu+ Uno 4K SE-ARM"),
    one(nameIs("uno4k"), "[211]Vu+ Uno 4K-ARM"),
    one(nameIs("zero4k"), "[212]Vu+ Zero 4K-ARM"),
    one(nameIs("duo4k"), "[213]Vu+ Duo 4K-ARM"),
    one(typeHas("elite"), "[100]AzboxHD Elite-mipsel"),
    both(typeHas("me"), brandHas("azbox"), "[101]AzboxHD Me-mipsel"),
    one(typeHas("minime"), "[102]AzboxHD MiniMe-mipsel"),
    any(typeHas("premium+"), typeHas("premiumplus"), "[104]AzboxHD Premium Plus-mipsel"),
    one(typeHas("premium"), "[103]AzboxHD Premium-mipsel"),
    one(typeHas("ultra"), "[105]AzboxHD Ultra-mipsel"),
    any(nameIs("spark 990 lx"), nameIs("spark reloaded"), "[300]Golden Media Spark 990/Reloaded-sh4"),
    any(nameIs("spark one"), nameIs("spark triplex"), "[301]Golden Media Spark One/Triplex-sh4"),
    any(nameIs("ax odin"), nameIs("ax odin-c"), nameIs("evo"), "[400]AX-ODIN/ODINM7-mipsel"),
    any(nameIs("e3hd"), nameIs("e3hd-c"), "[410]E3HD-mipsel"),
    both(nameIs("et9000"), brandHas("xtrend"), "[500]ET9000-mipsel"),
    both(nameIs("et9200"), brandHas("xtrend"), "[501]ET9200-mipsel"),
    both(nameIs("et9500"), brandHas("xtrend"), "[502]ET9500-mipsel"),
    both(nameIs("et6500"), brandHas("xtrend"), "[510]ET6500-mipsel"),
    both(nameIs("et6000"), brandHas("xtrend"), "[511]ET6000-mipsel"),
    both(nameIs("et5000"), brandHas("xtrend"), "[520]ET5000-mipsel"),
    both(nameIs("et4x00"), brandHas("xtrend"), "[530]ET4000-mipsel"),
    both(nameIs("et8000"), brandHas("xtrend"), "[540]ET8000-mipsel"),
    both(nameIs("et10000"), brandHas("xtrend"), "[550]ET10000-mipsel"),
    one(nameIs("xp1000"), "[600]XP1000-mipsel"),
    one(nameIs("marvel 1"), "[700]VisionNet Marvel1-mipsel"),
    one(nameIs("800 se"), "[800]GigaBlue 800SE-mipsel"),
    one(nameIs("800 se plus"), "[801]GigaBlue 800SEPLUS-mipsel"),
    one(nameIs("800 solo"), "[802]GigaBlue 800SOLO-mipsel"),
    one(nameIs("800 ue"), "[803]GigaBlue 800UE-mipsel"),
    one(nameIs("800 ue plus"), "[804]GigaBlue 800UEPLUS-mipsel"),
    one(nameIs("ipbox"), "[805]GigaBlue IPBOX-mipsel"),
    one(nameIs("quad"), "[806]GigaBlue QUAD-mipsel"),
    one(nameIs("quad plus"), "[807]GigaBlue QUADPLUS-mipsel"),
    one(nameIs("ultra se"), "[808]GigaBlue ULTRASE-mipsel"),
    one(nameIs("ultra ue"), "[809]GigaBlue ULTRAUE-mipsel"),
    one(makeIs("gbx1"), "[810]GigaBlue X1-mipsel"),
    one(makeIs("gbx3"), "[811]GigaBlue X3-mipsel"),
    one(makeIs("gbx2"), "[812]GigaBlue X2-mipsel"),
    one(nameIs("uhd quad 4k"), "[813]GigaBlue UHD QUAD 4K-ARM"),
    one(nameIs("uhd ue 4k"), "[814]GigaBlue UHD UE 4K-ARM"),
    one(nameIs("uhd trio 4k"), "[815]GigaBlue UHD Trio 4K-ARM"),
    one(nameIs("uhd x3 4k"), "[816]GigaBlue UHD X3 4K-ARM"),
    one(nameIs("uhd trio 4k pro"), "[817]GigaBlue UHD Trio 4K Pro-ARM"),
    one(nameIs("uhd quad 4k pro"), "[818]GigaBlue UHD QUAD 4K PRO-ARM"),
    one(nameIs("star h1"), "[900]ZGemma-Star H1-mipsel"),
    one(nameIs("star h2"), "[901]ZGemma-Star H2-mipsel"),
    one(nameIs("star s"), "[902]ZGemma-Star S-mipsel"),
    one(nameIs("star 2s"), "[903]ZGemma-Star 2S-mipsel"),
    one(nameIs("h.s"), "[904]ZGemma H.S-mipsel"),
    one(nameIs("h.2s"), "[905]ZGemma H.2S-mipsel"),
    one(nameIs("h.2h"), "[906]ZGemma H.2H-mipsel"),
    one(nameIs("h5"), "[907]ZGemma H5-mipsel"),
    one(nameIs("star lc"), "[908]ZGemma LC-mipsel"),
    one(nameIs("i55"), "[909]ZGemma i55-mipsel"),
    one(nameIs("h5.2s"), "[910]ZGemma H5.2S-mipsel"),
    one(nameIs("h5.2tc"), "[911]ZGemma H5.2TC-mipsel"),
    one(nameIs("h3.2tc"), "[912]ZGemma H3.2TC-mipsel"),
    one(nameIs("h.2s plus"), "[913]ZGemma H.2S PLUS-mipsel"),
    one(nameIs("h5.2s plus"), "[914]ZGemma H5.2S PLUS-mipsel"),
    one(nameIs("h7"), "[915]ZGemma H7-ARM"),
    one(nameIs("h7s"), "[916]ZGemma H7S-ARM"),
    one(nameIs("h7c"), "[917]ZGemma H7C-ARM"),
    one(nameIs("h4"), "[918]ZGemma H4"),
    any(nameIs("h9s"), nameIs("h9.s"), "[919]ZGemma H9S-ARM"),
    any(nameIs("h9s plus"), nameIs("h9.s plus"), "[920]ZGemma H9S PLUS-ARM"),
    any(nameIs("h9t"), nameIs("h9.t"), "[921]ZGemma H9T-ARM"),
    any(nameIs("h92s"), nameIs("h9.2s"), "[922]ZGemma H92S-ARM"),
    any(nameIs("h92h"), nameIs("h9.2h"), "[923]ZGemma H92H-ARM"),
    one(nameIs("i55 plus"), "[924]ZGemma i55 Plus-ARM"),
    one(nameIs("h9 combo"), "[925]ZGemma H9 Combo-ARM"),
    one(nameIs("h9 twin"), "[926]ZGemma H9 Twin-ARM"),
    one(makeIs("zgemmah9sse"), "[927]ZGemma H9S SE-ARM"),
    one(makeIs("zgemmah92hse"), "[928]ZGemma H9.2H SE-ARM"),
    one(makeIs("zgemmah82h"), "[929]ZGemma H8.2H-ARM"),
    one(makeIs("zgemmah11s"), "[930]ZGemma H11S-ARM"),
    one(makeIs("zgemmah17combo"), "[931]ZGemma H17 Combo-ARM"),
    one(nameIs("play"), "[1000]WeTek Play-ARM"),
    one(nameIs("play2"), "[1001]WeTek Play2-ARM"),
    any(makeIs("et7x00mini"), nameIs("et7x00mini"), "[1100]Galaxy Innovations ET7x00 Mini-mipsel"),
    one(nameIs("f1"), "[1200]Formuler F1-mipsel"),
    one(nameIs("f3"), "[1201]Formuler F3-mipsel"),
    one(nameIs("f4"), "[1202]Formuler F4-mipsel"),
    one(nameIs("f4 turbo"), "[1203]Formuler F4 Turbo-mipsel"),
    one(nameIs("os mini"), "[1300]Edision OS Mini-mipsel"),
    one(nameIs("os mini +"), "[1301]Edision OS Mini Plus-mipsel"),
    one(nameIs("os mega"), "[1302]Edision OS Mega-mipsel"),
    one(nameIs("os nino"), "[1303]Edision OS Nino-mipsel"),
    one(nameIs("os nino+"), "[1304]Edision OS Nino Plus-mipsel"),
    one(nameIs("os nino pro"), "[1305]Edision OS Nino Pro-mipsel"),
    one(nameIs("os mio 4k"), "[1309]Edision OS Mio 4k x32-ARM"),
    one(nameIs("os mio 4k plus"), "[1310]Edision OS Mio+ 4k x32-ARM"),
    one(nameIs("os mini 4k"), "[1311]Edision OS Mini 4k x32-ARM"),
    one(nameIs("hd11"), "[1400]Mutant HD11-mipsel"),
    one(nameIs("hd500c"), "[1401]Mutant HD500C-mipsel"),
    one(nameIs("hd1100"), "[1402]Mutant HD1100-mipsel"),
    one(nameIs("hd1200"), "[1403]Mutant HD1200-mipsel"),
    one(nameIs("hd1265"), "[1404]Mutant HD1265-mipsel"),
    one(nameIs("hd1500"), "[1405]Mutant HD1500-mipsel"),
    one(nameIs("hd2400"), "[1406]Mutant HD2400-mipsel"),
    one(nameIs("hd51"), "[1407]Mutant HD51-ARM"),
    one(nameIs("hd52"), "[1408]Mutant HD52-ARM"),
    one(nameIs("hd60"), "[1409]Mutant HD60-ARM"),
    one(nameIs("sf8"), "[1500]Octagon SF8-mipsel"),
    one(nameIs("sf98"), "[1501]Octagon SF98-mipsel"),
    one(nameIs("sf108 e2hd"), "[1502]Octagon SF108-mipsel"),
    one(nameIs("sf128"), "[1503]Octagon SF128-mipsel"),
    one(nameIs("sf138"), "[1504]Octagon SF138-mipsel"),
    one(nameIs("sf208 e2 hd lcd single"), "[1505]Octagon SF208-mipsel"),
    one(nameIs("sf228 e2 hd lcd twin"), "[1506]Octagon SF228-mipsel"),
    one(nameIs("sf238 e2 hd lcd twin"), "[1507]Octagon SF238-mipsel"),
    one(nameIs("sf3038"), "[1508]Octagon SF3038-mipsel"),
    one(nameIs("sf4008"), "[1509]Octagon SF4008-ARM"),
    one(makeIs("sf8008"), "[1510]Octagon SF8008-ARM"),
    one(makeIs("sf8008m"), "[1511]Octagon SF8008 Mini-ARM"),
    one(makeIs("sx988"), "[1512]Octagon SX988-ARM"),
    any(makeIs("sfx6008"), nameIs("sfx6018"), "[1513]Octagon SFX60x8-ARM"),
    one(nameIs("dinobot 4k"), "[1600]Dinobot 4K-ARM"),
    one(nameIs("dinobot 4kse"), "[1601]Dinobot 4KSE-ARM"),
    one(nameIs("dinobot 4k plus"), "[1602]Dinobot 4Kplus-ARM"),
    one(nameIs("dinobot 4k mini"), "[1603]Dinobot U5 mini-ARM"),
    one(nameIs("dinobot 4k twin"), "[1604]Dinobot 4K Twin-ARM"),
    one(nameIs("lunix3 4k"), "[1700]Qviart Lunix3 4K-ARM"),
    one(nameIs("lunix"), "[1701]Qviart Lunix-mipsel"),
    one(nameIs("lunix 4k"), "[1702]Qviart Lunix 4K-ARM"),
    one(nameIs("dual 4k uhd"), "[1703]Qviart Dual-ARM"),
    one(nameIs("viper combo"), "[1800]Amiko Viper Combo"),
    one(nameIs("alien5"), "[1801]Amiko Alien5-ARM"),
    one(makeIs("hitube4k"), "[1900]Hitube 4K-ARM"),
    one(makeIs("hitube4kpro"), "[1901]Hitube 4K Pro-ARM"),
    one(makeIs("iziboxone4k"), "[2000]Izibox One 4K-ARM"),
    one(nameIs("eco twin hd"), "[2001]Izibox Eco Twin HD-ARM"),
    one(makeIs("iziboxx3"), "[2002]Izibox X3-ARM"),
    one(makeIs("maxytecmulti"), "[2100]Maxytec Multibox-ARM"),
    one(makeIs("arivacombo"), "[2200]Ferguson Ariva ATV Combo-ARM"),
    one(makeIs("arivatwin"), "[2201]Ferguson Ariva ATV TT-ARM"),
    one(makeIs("ustym4kpro"), "[2300]Uclan Ustym 4k PRO-ARM"),
    one(makeIs("jdhdduo"), "[2400]James Donkey HD Duo-ARM"),
    one(makeIs("pulse4k"), "[2500]AB-COM Pulse 4K-ARM"),
    one(makeIs("pulse4kmini"), "[2501]AB-COM Pulse 4K Mini-ARM"),
    one(makeIs("axmulticombo"), "[2600]AX Multibox Combo-ARM"),
    one(makeIs("axmultitwin"), "[2601]AX Multibox TWIN-ARM"),
    one(makeIs("axmultiboxse"), "[2602]AX Multibox SE-ARM"),
};

// The brand key: substring tests on the lower-cased brand, in order; two rows also (or only)
// take an exact machine name. The short "ax" comes late, so brands such as "galaxy innovations"
// and "maxytec" keep their own key.
struct BrandRow {
  std::string_view brandPart;             // empty: the row tests the name only
  // Slots left out are empty views, which brandKey() has to skip.
  std::array<std::string_view, 2> names;  // exact machine names that also match
  std::string_view key;
};

constexpr BrandRow kBrands[] = {
    {"azbox", {}, "azbox"},
    {"opticum", {"evo"}, "opticum"},
    {"visionnet", {}, "vnet"},
    {"xtrend", {}, "xtrend"},
    {"gigablue", {}, "gigablue"},
    {"golden media", {}, "golden"},
    {"vu+", {}, "vuplus"},
    {"", {"e3hd", "e3hd-c"}, "e3hd"},
    {"mk-digital", {}, "mkdigital"},
    {"zgemma", {}, "zgemma"},
    {"wetek", {}, "wetek"},
    {"galaxy innovations", {}, "gi"},
    {"formuler", {}, "formuler"},
    {"edision", {}, "edision"},
    {"mut@nt", {}, "mutant"},
    {"octagon", {}, "octagon"},
    {"vivant", {}, "vivant"},
    {"qviart", {}, "qviart"},
    {"amiko", {}, "amiko"},
    {"hitube", {}, "hitube"},
    {"izibox", {}, "izibox"},
    {"maxytec", {}, "maxytec"},
    {"ax", {}, "ax"},
    {"ferguson", {}, "ferguson"},
    {"uclan", {}, "uclan"},
    {"james donkey", {}, "jd"},
    {"ab-com", {}, "abcom"},
};

// Tries the rows from the top, and a name match counts as much as a brand match. With the brand
// "gigablue" and the name "evo" the answer is "opticum", because that row stands before the one
// for "gigablue". An empty brand can still be decided by name: "e3hd" gives "e3hd". Both arguments
// must be lower-cased already.
std::string brandKey(const std::string& brand, const std::string& name) {
  for (const auto& row : kBrands) {
    // find() with an empty text succeeds at position 0, so without the empty() test the name-only
    // row would take every brand that reaches it.
    bool holds = !row.brandPart.empty() && brand.find(row.brandPart) != std::string::npos;
    // Without the empty() test an empty machine name would equal an unused slot, and the very
    // first row would match.
    for (auto n : row.names) holds = holds || (!n.empty() && name == n);
    if (holds) return std::string(row.key);
  }
  // Reached when no row holds, for example when both brand and name are empty.
  return "azbox";
}

// The unknown-receiver line keeps the values as returned, but never a line break: the file is
// one line for the programs that read it.
std::string oneLine(std::string_view s) {
  // Carriage return and line feed are replaced one by one, so a "\r\n" pair becomes two blanks.
  return e2::text::replace(e2::text::replace(s, "\r", " "), "\n", " ");
}

}  // namespace

// The object is made at the first call and lives until the program ends, so the reference may be
// kept and can serve as the default argument in the header.
const Platform& hostPlatform() {
  // The entries are matched to Platform's members by position. They have the same type, so two
  // swapped lines would still compile and silently mix up the values. Each lambda asks the host
  // anew when called; nothing is cached here.
  static const Platform platform{
      [] { return e2::boxinfo::deviceName(); },  [] { return e2::boxinfo::hardwareType(); },
      [] { return e2::boxinfo::machineName(); }, [] { return e2::boxinfo::machineBrand(); },
      [] { return e2::boxinfo::machineMake(); },
  };
  return platform;
}

void writeModelInfo(const Platform& platform) {
  // Starts as the information file and is switched to the error file for an unknown receiver, so
  // both outcomes share the write below.
  std::string_view file = kFileInfo;
  // Only the information file ends the work early. The error file is not tested, so an unknown
  // receiver is identified again at each call, and a table that has since gained its model then
  // yields the proper file.
  if (e2::fileExists(e2::boxPath(file).string())) return;

  const std::string deviceName = platform.deviceName();
  const std::string hardwareType = platform.hardwareType();

  // Empty means not identified yet; this decides whether the second stage and then the fallback
  // run.
  std::optional<std::string> modelLine;
  for (const auto& [device, line] : kStage1) {
    // Compared as reported, with no lower-casing: "premium" matches here, "Premium" goes on to the
    // second stage.
    if (deviceName == device) {
      modelLine = std::string(line);
      break;
    }
  }
  // Name, brand and make are asked for only here, so a failing source among them does not matter
  // to a device the first stage knows.
  if (!modelLine) {
    Values v;
    v.name = e2::text::lower(platform.machineName());
    v.brand = e2::text::lower(platform.machineBrand());
    v.make = e2::text::lower(platform.machineMake());
    // Removing the blanks lets one key cover both spellings, with and without a space.
    v.type = e2::text::replace(e2::text::lower(hardwareType), " ", "");
    // Order matters where one key contains another. The type "premium+" also contains "premium",
    // but the clause for "premium+" comes first and gives the [104] line; placed after it, that
    // clause would not be reached.
    for (const auto& clause : kStage2) {
      if (clause.holds(v)) {
        modelLine = std::string(clause.line);
        break;
      }
    }
  }
  if (!modelLine) {
    // With the hardware type "Box X" and the device name "abc" the line is "[0]Box X/abc". The
    // original spelling is kept, not the lower-cased values of the second stage.
    modelLine = "[0]" + oneLine(hardwareType) + "/" + oneLine(deviceName);
    file = kFileError;
  }

  try {
    // Since mere existence of the information file ends later calls, a partly written one would
    // stay for good; the atomic write avoids that.
    e2::writeFileAtomic(e2::boxPath(file), *modelLine);
  } catch (const std::exception& e) {
    // Not written: the information file is still missing, so the next call tries again.
    e2::log::once(e2::log::Level::Error, "box profile " + std::string(file), "the box profile {} cannot be written: {}",
                  e2::log::quotePath(e2::boxPath(file).string()), e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

std::string receiverBrand(bool fullBrand, const Platform& platform) {
  // Stands outside the try block, so a failure to identify the receiver is passed on and not
  // turned into "azbox".
  writeModelInfo(platform);
  std::string key = "azbox";
  try {
    // Both values are read before either is used, so a failing machine name gives "azbox" even
    // when the brand was read and would have been enough.
    const std::string brand = e2::text::lower(platform.machineBrand());
    const std::string machineName = e2::text::lower(platform.machineName());
    // Here the brand table is not consulted: the brand "Vu+" gives "vu+", where the short form
    // gives "vuplus".
    if (fullBrand) return brand.empty() ? machineName : brand;
    key = brandKey(brand, machineName);
  } catch (const std::exception& e) {
    e2::log::once(e2::log::Level::Warning, "box profile brand", "the receiver's brand cannot be read, taken as azbox: {}",
                  e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    // Applies to fullBrand as well, so a caller cannot tell this answer from a real azbox; only
    // the log shows it.
    return "azbox";
  }
  return key;
}

}  // namespace kelvo::boxprofile
