// svcdossier's texts as plain functions: modes, transponder lines, small texts, compositions,
// the CAM name and the ECM line. No interpreter.
#include <gtest/gtest.h>

#include "e2/render/svcdossier.hpp"

namespace {

using namespace e2::render::dossier;

// Sets the kind to Map even when `fields` is empty, so `map({})` differs from a
// default-constructed TransponderData. The orbital test checks both.
TransponderData map(std::map<std::string, Value> fields) {
  TransponderData d;
  d.kind = TransponderData::Kind::Map;
  d.fields = std::move(fields);
  return d;
}

// Raw values of a complete satellite transponder, with the position in tenths of a degree: 192 is
// printed as 19.2E. The fixed fields give the constant tail of the expected lines: 11778000
// becomes 11778 MHz, 27500000 becomes 27500, polarization 0 becomes H and fec_inner 3 becomes 3/4.
// The LL suffixes matter because integers and doubles are told apart; see the fractional position
// below.
TransponderData satellite(const char* type, long long position) {
  return map({{"tuner_type", type},
              {"frequency", 11778000LL},
              {"symbol_rate", 27500000LL},
              {"polarization", 0LL},
              {"fec_inner", 3LL},
              {"orbital_position", position}});
}

// Frequency is in Hz here, unlike the satellite's kHz. Bandwidth is a code, not a width: 0 prints
// as 8 MHz and 1 as 7 MHz.
TransponderData terrestrial(long long hz, long long bandwidth = 0) {
  return map({{"tuner_type", "DVB-T"}, {"frequency", hz}, {"bandwidth", bandwidth}});
}

// Wraps each id in angle brackets, so an expected text shows which words went through translation:
// `<secs.>` did, `net` did not.
std::string tr(std::string_view id) { return "<" + std::string(id) + ">"; }

// The match is exact and case-sensitive: "tipotuner" has its own mode, while "TipoTuner",
// "servicename" and the empty string fall back to ALL. The interval depends on the mode alone:
// 3000 for ECMINFO, 5000 for the two connection modes, 10000 for the rest listed here.
TEST(ServiceDossierTexts, TypeStringsChooseModesAndPollIntervals) {
  struct Case {
    const char* type;
    Mode mode;
    long poll;
  } cases[] = {{"ServiceName", SERVICENAME, 10000}, {"Number", SERVICENUMBER, 10000}, {"TunerInfo", ORBITALPOSITION, 10000},
               {"TunerType", TUNERTYPE, 10000},     {"TYPE", TUNERTYPE, 10000},       {"SatName", SATNAME, 10000},
               {"Provider", PROVIDER, 10000},       {"Config", FROMCONFIG, 10000},    {"tipotuner", TIPOTUNER, 10000},
               {"TipoTuner", ALL, 10000},           {"InetConection", INETCONECTION, 5000},
               {"NetConection", NETCONECTION, 5000}, {"EcmInfo", ECMINFO, 3000},      {"CamName", CAMNAME, 10000},
               {"servicename", ALL, 10000},         {"", ALL, 10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(modeOf(c.type), c.mode) << c.type;
    EXPECT_EQ(pollIntervalOf(modeOf(c.type)), c.poll) << c.type;
  }
}

TEST(ServiceDossierTexts, OrbitalLinesOfEachDeliverySystem) {
  // The keys are the formatted position, so a name is found only after the number has been turned
  // into text such as 19.2E. The first value carries both cut characters, the second already
  // contains its own position and must not get it again in brackets.
  const SatelliteNames names{{"19.2E", "Sat 1A/1B (19.2E)"}, {"13.0E", "13.0E Hotsat"}, {"0.0E", "Zero"}};
  const TransponderData none;
  TransponderData number;
  number.kind = TransponderData::Kind::Number;
  // The fixture minus one field: a single missing value costs the whole line, not just its own
  // part.
  auto withoutFec = satellite("DVB-S", 192);
  withoutFec.fields.erase("fec_inner");
  // The same position as a double. It is not accepted as 192, although the value is equal.
  auto fractional = satellite("DVB-S", 192);
  fractional.fields["orbital_position"] = 192.0;
  // Positions above 1800 count back from 3600: 3300 leaves 300, hence 30.0W, and 1801 leaves 1799,
  // hence 179.9W. UHF channels step by 8 MHz from 474 at 21, so 858 is 21 + 384 / 8 = 69, and 866
  // would be 70, which is reported as NA. The blank results differ on purpose: two blanks for no
  // data, an empty map or ATSC, one blank for a filled map with a missing or unusable field, and
  // nothing for a number.
  struct Case {
    const char* what;
    TransponderData data;
    const char* line;
  } cases[] = {
      {"east, name cut at ( and /", satellite("DVB-S", 192), "Sat 1A (19.2E) 11778 MHz 27500 H 3/4"},
      {"the name holds the position", satellite("DVB-S2", 130), "13.0E Hotsat 11778 MHz 27500 H 3/4"},
      {"west without a name", satellite("DVB-S2X", 3300), "30.0W 11778 MHz 27500 H 3/4"},
      {"180.0 is east", satellite("DVB-S", 1800), "180.0E 11778 MHz 27500 H 3/4"},
      {"above it west", satellite("DVB-S", 1801), "179.9W 11778 MHz 27500 H 3/4"},
      {"0.0E is looked up", satellite("DVB-S", 0), "Zero (0.0E) 11778 MHz 27500 H 3/4"},
      {"UHF 21", terrestrial(474000000), " 474 MHz (UHF 21) 8 MHz"},
      {"UHF 69", terrestrial(858000000, 1), " 858 MHz (UHF 69) 7 MHz"},
      {"off the raster", terrestrial(866000000), " 866 MHz (UHF NA) 8 MHz"},
      {"VHF, half to even", terrestrial(177500000, 1), " 178 MHz (UHF NA) 7 MHz"},
      {"cable", map({{"tuner_type", "DVB-C"}, {"frequency", 346000LL}, {"symbol_rate", 6900000LL}}), " 346 MHz 6900"},
      {"ATSC", map({{"tuner_type", "ATSC"}, {"frequency", 57000000LL}}), "  "},
      {"no data", none, "  "},
      {"an empty map", map({}), "  "},
      {"a number instead of a map", number, ""},
      {"no tuner type", map({{"frequency", 1LL}}), " "},
      {"a fractional position", fractional, " "},
      {"a field missing", withoutFec, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(orbitalLine(c.data, names), c.line) << c.what;
}

TEST(ServiceDossierTexts, TunerTypes) {
  TransponderData number;
  number.kind = TransponderData::Kind::Number;
  // The number groups the delivery systems by family, so DVB-S2 and DVB-S2X are both 0, and -1
  // stands for anything unrecognised. An unknown string such as ISDB-T is kept as its own label,
  // but a type that is absent or not a string is labelled IPTV. The text still shows a numeric
  // type, 4 as "4".
  struct Case {
    TransponderData data;
    int number;
    const char* text;
    const char* label;
  } cases[] = {{map({{"tuner_type", "DVB-S2X"}}), 0, "DVB-S2X", "SAT2X"},
               {map({{"tuner_type", "DVB-S2"}}), 0, "DVB-S2", "SAT2"},
               {map({{"tuner_type", "DVB-C2"}}), 1, "DVB-C2", "Cable2"},
               {map({{"tuner_type", "DVB-T2"}}), 2, "DVB-T2", "TDT2"},
               {map({{"tuner_type", "ATSC"}}), 3, "ATSC", "ATSC"},
               {map({{"tuner_type", "ISDB-T"}}), -1, "ISDB-T", "ISDB-T"},
               {map({{"tuner_type", 4LL}}), -1, "4", "IPTV"},
               {map({}), -1, "", "IPTV"},
               {number, -1, "", "IPTV"},
               {TransponderData{}, -1, "", "IPTV"}};
  for (const auto& c : cases) {
    EXPECT_EQ(tunerTypeNumber(c.data), c.number) << c.text;
    EXPECT_EQ(tunerTypeText(c.data), c.text);
    EXPECT_EQ(tunerTypeLabel(c.data), c.label) << c.text;
  }
}

TEST(ServiceDossierTexts, SmallTexts) {
  // The piece after the start marker is trimmed, which removes the blank behind the colon.
  EXPECT_EQ(between("caid: 0x0500", "caid:"), "0x0500");
  EXPECT_EQ(between("a:b:c"), "b");
  // A start marker that is not found hands back the text untouched, blanks included. Passing no
  // start marker, as in the next check, takes the whole text but trims it.
  EXPECT_EQ(between(" abc ", "#"), " abc ");
  EXPECT_EQ(between(" abc ", std::nullopt), "abc");
  EXPECT_EQ(between("Sat 1A/1B (19.2E)", std::nullopt, "("), "Sat 1A/1B");
  EXPECT_EQ(between("a:b(c", ":", "("), "b");
  EXPECT_EQ(between("(x:b", ":", "("), "b");  // the end marker only outside the piece
  EXPECT_EQ(between(std::nullopt), "");
  // An empty start marker is not the same as none: it gives an empty result instead of the whole
  // text.
  EXPECT_EQ(between("abc", ""), "");

  // Groups are counted from the right, and a length divisible by three gets no leading mark.
  EXPECT_EQ(commafy("1234567"), "1#234#567");
  EXPECT_EQ(commafy("123456"), "123#456");
  EXPECT_EQ(commafy("123"), "123");
  EXPECT_EQ(commafy(""), "");

  // Ties round to the even neighbour, so 0.5 gives 0 while 1.5 gives 2. The sign stays outside the
  // grouping, and missing decimals are filled with zeros: -1234.5 with two decimals is -1.234,50.
  struct Case {
    double value;
    long decimals;
    const char* text;
  } cases[] = {{999, 0, "999"},           {1000, 0, "1.000"},           {-1000, 0, "-1.000"},
               {0.5, 0, "0"},             {1.5, 0, "2"},                {1234567.8, 0, "1.234.568"},
               {1234567.891, 2, "1.234.567,89"}, {-1234.5, 2, "-1.234,50"}};
  for (const auto& c : cases) EXPECT_EQ(formatWithCommas(c.value, ".", ",", c.decimals), c.text) << c.value;
  EXPECT_EQ(formatWithCommas(1234.5, ".", ",", 1, " EUR"), "1.234,5 EUR");
  EXPECT_EQ(formatWithCommas(1, ".", ",", 0, "%d"), std::nullopt);  // a directive without its argument

  // U+0086 and U+0087 are the DVB emphasis on and off codes. Their UTF-8 bytes start with C2,
  // which turns into a U+00C2 of its own when the bytes are read as Latin-1, so that character has
  // to go with them.
  EXPECT_EQ(cleanName("\u00c2\u0086News\u00c2\u0087"), "News");
  EXPECT_EQ(cleanName("\u0086News\u0087"), "News");
  // 474 MHz is the centre of channel 21. 470 is only its lower edge and matches no channel.
  EXPECT_EQ(uhfChannel(474.0), 21);
  EXPECT_EQ(uhfChannel(470.0), std::nullopt);
}

TEST(ServiceDossierTexts, NumbersAndCompositions) {
  // The television list comes first, then the radio list. "One" appears twice on purpose: the
  // first hit gives the number, yet the duplicate still takes a place, so "Three" is 4.
  const ChannelNames lists{{"One", "Two", "One", "Three"}, {"Radio A"}};
  EXPECT_EQ(serviceNumber(lists, "One", "1:0:1:1:2:3:C00000:0:0:0:"), "1");
  EXPECT_EQ(serviceNumber(lists, "Three", "1:0:19:1:2:3:C00000:0:0:0:"), "4");
  // The third field of the reference picks the list: 2 searches radio, 1 and 19 search television.
  // The same name with type 1 is therefore not found in the next check.
  EXPECT_EQ(serviceNumber(lists, "Radio A", "1:0:2:1:2:3:C00000:0:0:0:"), "1");
  EXPECT_EQ(serviceNumber(lists, "Radio A", "1:0:1:1:2:3:C00000:0:0:0:"), "");
  // "One" is in the list, but a 4097 reference gets no number.
  EXPECT_EQ(serviceNumber(lists, "One", "4097:0:1:1:2:3:0:0:0:0:http%3a//x"), "");
  EXPECT_EQ(serviceNumber(lists, "Four", "1:0:1:1:2:3:C00000:0:0:0:"), "");

  // The first flag puts the number in front, the third chooses the satellite name over the orbital
  // position. The second stays true in every check here.
  const Composition all{true, true, true};
  EXPECT_EQ(composeConfigured(all, "One", "12", "19.2E", "SatA"), "12. One (SatA)");
  EXPECT_EQ(composeConfigured({true, true, false}, "One", "12", "19.2E", "SatA"), "12. One (19.2E)");
  EXPECT_EQ(composeConfigured({false, true, true}, "One", "12", "19.2E", "SatA"), "One (SatA)");
  // An empty part takes its punctuation along: no number means no ". ", and the next check drops
  // the brackets when there is nothing to put in them.
  EXPECT_EQ(composeConfigured(all, "One", "", "19.2E", "SatA"), "One (SatA)");
  EXPECT_EQ(composeConfigured(all, "One", "12", "", ""), "12. One");
  // The orbital line is inserted as it is, so the leading blank of a terrestrial line shows up
  // after the bracket.
  EXPECT_EQ(composeDefault("One", "12", " 474 MHz (UHF 21) 8 MHz"), "12. One ( 474 MHz (UHF 21) 8 MHz)");
  EXPECT_EQ(composeDefault("One", "", ""), "One");
}

TEST(ServiceDossierTexts, CamName) {
  using O = std::optional<std::string>;
  EXPECT_EQ(camName(O("camA\n"), std::nullopt, tr), "camA");
  // Both texts lose their line break and are joined without a separator.
  EXPECT_EQ(camName(O("camA\n"), O("camB\n"), tr), "camAcamB");
  // "no" means no CAM only in the second text. In the first it is taken as a name, as the next
  // check shows.
  EXPECT_EQ(camName(std::nullopt, O("no\n"), tr), "<No CAM>");
  EXPECT_EQ(camName(O("no"), std::nullopt, tr), "no");
  EXPECT_EQ(camName(std::nullopt, std::nullopt, tr), "<No CAM>");
  EXPECT_EQ(camName(O("\n"), O(""), tr), "<No CAM>");
}

TEST(ServiceDossierTexts, EcmLinesOfEachLayout) {
  // The share list that provider lines are looked up in: 032830 has dist:3, which differs from the
  // hops: 1 in the reports, so the result shows which of the two was used.
  const std::string share = "id:1 card 0500 prov:032830 dist:3 level:1\nid:2 card 1830 prov:000000 dist:1\n";
  // The first two hex digits of the CAID choose the system: 05 is via, 18 is nagra, and an
  // unlisted 4B is printed itself. 0x500 works like 0x0500. Times in msec are divided by 1000, so
  // 654 becomes 0.654, except beside a response time, where 654 stays as it is. Reader names are
  // cut to 20 characters before the dots, with the port kept. With decode: Local, provider 032830
  // raises the hops from 1 to 3; with decode: Network they stay at 1.
  struct Case {
    const char* what;
    const char* report;
    const char* line;
  } cases[] = {
      {"key and value lines",
       "caid: 0x0500\nsource: net\n120 msec\naddress: 10.0.0.5:12000\nhops: 1\necm time: 0.120\n",
       "via :: 10.0.0.5:12000 ::  net (0.12s) :: 0.12 <secs.> (1 <hops>)"},
      {"free to air", "system: FTA\n", "<FTA channel>"},
      {"the system replaces it", "system: FTA\nCAID: 0x500\n", "via"},
      {"separator layout: milliseconds", "===== ECM on CaID 0x1830, pid 0x0105 =====\necm time: 654 msec\n",
       "nagra :: 0.654 <secs.>"},
      {"separator with source and response time",
       "===== ECM on CaID 0x1830, pid 0x0105 =====\nsource: local\nresponse time: 5 ms decoded by x\n"
       "ecm time: 654 msec\n",
       "nagra ::  5 ms  x :: 654  <secs.>"},
      {"a bracketed time", "ecm time: (0.3)\n", "  :: 0.3) <secs.>"},
      {"a CAID without x", "caid: 0500\n", " "},
      {"an unknown system", "caid: 0x4B00\n", "4B"},
      {"a long reader address", "address: averyveryverylongreadername:8000\n", "  :: averyveryverylongrea...:8000"},
      {"no port", "address:10.0.0.5\n", "  :: 10.0.0.5"},
      {"no port after a blank", "address: myhost\n", "  :: myhost"},
      {"reader and port", "from: reader1\nport: 12000\n", "  :: reader1:12000"},
      {"hops without a time", "hops: 2\n", " "},
      {"shares of a local card", "===== ECM on CaID 0x0500, pid 0x0105 =====\ndecode: Local\nprov: 032830\necm time: 120 msec\nhops: 1\n",
       "via :: 0.12 <secs.> (3 <hops>)"},
      {"shares not of a network card",
       "===== ECM on CaID 0x0500, pid 0x0105 =====\ndecode: Network\nprov: 032830\necm time: 120 msec\nhops: 1\n",
       "via :: 0.12 <secs.> (1 <hops>)"},
      {"empty", "", " "},
      {"nothing known", "hello\nworld", " "},
      {"a separator without CaID", "===== ECM =====\necm time: 654 msec\n", "  :: 0.654 <secs.>"},
      {"source as the last line", "source: net", "  ::  net"},
      {"no number after the source", "source: net\nabc msec\n", "  ::  net"},
      {"port before from", "port: 12000\n", "  :: :12000"},
      {"provider without its separator", "===== CaID 0x0500, x =====\ndecode: Local\nprov:032830\n", "via"},
      {"a separator time that is no number", "===== CaID 0x0500, x =====\necm time: abcdef\n", "via :: 0 <secs.>"},
  };
  for (const auto& c : cases) {
    // The share list is passed as a callable, so ecmSummary decides whether and when it is read.
    EXPECT_EQ(ecmSummary(c.report, [&] { return std::optional(share); }, systemCaids(), tr), c.line) << c.what;
  }
  // Without a share list the first pass's hop count stays.
  EXPECT_EQ(ecmSummary("===== CaID 0x0500, x =====\ndecode: Local\nprov: 032830\nhops: 1\necm time: 120 msec\n",
                       [] { return std::optional<std::string>(); }, systemCaids(), tr),
            "via :: 0.12 <secs.> (1 <hops>)");
  // The share list is read once, however many provider lines ask.
  int reads = 0;
  // The provider values differ, so a single read has to serve several lookups. The returned line
  // is dropped because only the counter matters.
  ecmSummary("===== CaID 0x0500, x =====\ndecode: Local\nprov: 1\nprov: 2\nprov: 3\n",
             [&] {
               ++reads;
               return std::optional(share);
             },
             systemCaids(), tr);
  EXPECT_EQ(reads, 1);
}

TEST(ServiceDossierTexts, GatewayOfTheFirstAdapterThatIsUp) {
  EXPECT_EQ(gatewayToPing({{"eth0", false, "192.168.1.1"}, {"wlan0", true, "10.0.0.1"}}), "10.0.0.1");
  EXPECT_EQ(gatewayToPing({{"eth0", true, "0.0.0.0"}, {"wlan0", true, "10.0.0.1"}}), std::nullopt);
  EXPECT_EQ(gatewayToPing({{"eth0", true, std::nullopt}, {"wlan0", true, "10.0.0.1"}}), std::nullopt);
  EXPECT_EQ(gatewayToPing({{"eth0", false, "10.0.0.1"}}), std::nullopt);
  EXPECT_EQ(gatewayToPing({}), std::nullopt);
}

}  // namespace
