/*
 * Turns a transponder into key and value lists. transponderData picks the fields of one delivery
 * system and emits them as raw numbers; humanReadable takes such numbers as a map and turns the
 * coded ones into texts through the tables here, scaling frequencies and symbol rates. Both emit
 * entries in a fixed order per delivery system, though not the same order. Nothing is kept between
 * calls, and the tables are constant.
 */
#include "e2/service/transponder.hpp"

#include <array>
#include <initializer_list>

#include <fmt/format.h>

namespace e2 {

namespace {

struct Name {
  long long value;
  const char* text;
};
using Table = std::initializer_list<Name>;

std::string lookup(Table table, long long value) {
  // Searched by value, not by position, because the numbers may have gaps: kFec goes from 10
  // straight to 15.
  for (const auto& n : table) {
    if (n.value == value) return n.text;
  }
  return "Unknown";
}

// At namespace scope an initializer_list's backing array lives as long as the program, so passing
// a Table by value copies no entries and leaves nothing dangling.
const Table kInversion{{0, "Off"}, {1, "On"}, {2, "Auto"}};
const Table kFec{{0, "Auto"}, {1, "1/2"}, {2, "2/3"}, {3, "3/4"},  {4, "5/6"},  {5, "7/8"},
                 {6, "8/9"},  {7, "3/5"}, {8, "4/5"}, {9, "9/10"}, {10, "6/7"}, {15, "None"}};
const Table kSatModulation{{0, "Auto"}, {1, "QPSK"}, {2, "8PSK"}, {3, "QAM16"}, {4, "16APSK"}, {5, "32APSK"}};
const Table kPolarization{{0, "Horizontal"}, {1, "Vertical"}, {2, "Circular left"}, {3, "Circular right"}};
const Table kPolarizationShort{{0, "H"}, {1, "V"}, {2, "L"}, {3, "R"}};
const Table kSatSystem{{0, "DVB-S"}, {1, "DVB-S2"}};
const Table kRollOff{{0, "0.35"}, {1, "0.25"}, {2, "0.20"}, {3, "Auto"}};
const Table kPilot{{0, "Off"}, {1, "On"}, {2, "Auto"}};
const Table kPlsMode{{0, "Root"}, {1, "Gold"}, {2, "Combo"}, {3, "Unknown"}};
const Table kCableModulation{{0, "Auto"}, {1, "QAM16"}, {2, "QAM32"}, {3, "QAM64"}, {4, "QAM128"}, {5, "QAM256"}};
const Table kCableSystem{{0, "DVB-C ANNEX A"}, {1, "DVB-C ANNEX C"}};
const Table kBandwidth{{0, "8 MHz"}, {1, "7 MHz"}, {2, "6 MHz"}, {3, "Auto"}, {4, "5 MHz"}, {5, "1.712 MHz"}, {6, "10 MHz"}};
const Table kTerrFec{{0, "1/2"}, {1, "2/3"}, {2, "3/4"}, {3, "5/6"}, {4, "7/8"}, {5, "Auto"}, {6, "6/7"}, {7, "8/9"}};
const Table kTransmissionMode{{0, "2k"}, {1, "8k"}, {2, "Auto"}, {3, "4k"}, {4, "1k"}, {5, "16k"}, {6, "32k"}};
const Table kGuardInterval{{0, "1/32"}, {1, "1/16"}, {2, "1/8"},    {3, "1/4"},
                           {4, "Auto"}, {5, "1/128"}, {6, "19/128"}, {7, "19/256"}};
const Table kHierarchy{{0, "None"}, {1, "1"}, {2, "2"}, {3, "4"}, {4, "Auto"}};
const Table kConstellation{{0, "QPSK"}, {1, "QAM16"}, {2, "QAM64"}, {3, "Auto"}, {4, "QAM256"}};
const Table kTerrSystem{{0, "DVB-T"}, {1, "DVB-T2"}, {2, "DVB-T/T2"}};
const Table kAtscModulation{{0, "Auto"}, {1, "QAM16"}, {2, "QAM32"},  {3, "QAM64"},
                            {4, "QAM128"}, {5, "QAM256"}, {6, "8VSB"}, {7, "16VSB"}};
const Table kAtscSystem{{0, "ATSC"}, {1, "DVB-C ANNEX B"}};

// A frequency in MHz: whole numbers without decimals, else as many as it needs.
std::string megahertz(long long value, long long perMHz) {
  // With value 11778050 and perMHz 1000, whole is 11778 and rest is 50; dropping one zero leaves
  // rest 5 and digits 2, and zero padding to that width gives "11778.05 MHz".
  const long long whole = value / perMHz;
  long long rest = value % perMHz;
  // Must come before the loop below, which would never end with a rest of 0.
  if (rest == 0) return fmt::format("{} MHz", whole);
  if (rest < 0) rest = -rest;
  // The digit count fits the two divisors in use, 1000 for kHz and 1000000 for Hz; another divisor
  // needs its own count here.
  int digits = perMHz == 1000 ? 3 : 6;
  while (rest % 10 == 0) {
    rest /= 10;
    --digits;
  }
  return fmt::format("{}.{:0{}} MHz", whole, rest, digits);
}

}  // namespace

int normalOrbitalPosition(int position) {
  // The remainder keeps the sign of the dividend in C++, hence the correction after it: -300 stays
  // -300 and becomes 3300.
  position %= 3600;
  if (position < 0) position += 3600;
  return position;
}

std::string orbitalPositionText(int position) {
  int pos = normalOrbitalPosition(position);
  char side = 'E';
  // Exactly 1800 stays east, "180.0E"; 3300 becomes 300 and reads "30.0W".
  if (pos > 1800) {
    pos = 3600 - pos;
    side = 'W';
  }
  return fmt::format("{}.{}{}", pos / 10, pos % 10, side);
}

TransponderEntries transponderData(const Transponder& tp) {
  using K = Transponder::Kind;
  TransponderEntries out;
  // Widens the int fields to long long, the number alternative of TransponderValue.
  auto add = [&out](const char* key, long long value) { out.emplace_back(key, TransponderValue(value)); };
  switch (tp.kind) {
    case K::Satellite:
      out.emplace_back("tuner_type", TransponderValue(std::string("DVB-S")));
      add("frequency", tp.frequency);
      add("symbol_rate", tp.symbolRate);
      add("polarization", tp.polarization);
      add("fec_inner", tp.fecInner);
      add("orbital_position", tp.orbitalPosition);
      add("inversion", tp.inversion);
      add("system", tp.system);
      add("modulation", tp.modulation);
      add("rolloff", tp.rolloff);
      add("pilot", tp.pilot);
      // Multistream keys appear just when the transponder has a value, so a reader can tell an
      // absent setting from 0.
      if (tp.isId) add("is_id", *tp.isId);
      if (tp.plsCode) add("pls_code", *tp.plsCode);
      if (tp.plsMode) add("pls_mode", *tp.plsMode);
      break;
    case K::Cable:
      out.emplace_back("tuner_type", TransponderValue(std::string("DVB-C")));
      add("frequency", tp.frequency);
      add("symbol_rate", tp.symbolRate);
      add("modulation", tp.modulation);
      add("inversion", tp.inversion);
      add("fec_inner", tp.fecInner);
      add("system", tp.system);
      break;
    case K::Terrestrial:
      out.emplace_back("tuner_type", TransponderValue(std::string("DVB-T")));
      add("frequency", tp.frequency);
      add("bandwidth", tp.bandwidth);
      add("code_rate_hp", tp.codeRateHP);
      add("code_rate_lp", tp.codeRateLP);
      // The terrestrial constellation is kept in the shared modulation field but published under
      // its own key; its codes differ from the satellite ones, so it needs kConstellation, not
      // kSatModulation.
      add("constellation", tp.modulation);
      add("transmission_mode", tp.transmissionMode);
      add("guard_interval", tp.guardInterval);
      add("hierarchy_information", tp.hierarchy);
      add("inversion", tp.inversion);
      add("system", tp.system);
      add("plp_id", tp.plpId);
      break;
    case K::Atsc:
      out.emplace_back("tuner_type", TransponderValue(std::string("ATSC")));
      add("frequency", tp.frequency);
      add("modulation", tp.modulation);
      add("inversion", tp.inversion);
      add("system", tp.system);
      break;
  }
  return out;
}

TransponderEntries humanReadable(const std::map<std::string, long long>& data, std::string_view tunerType) {
  TransponderEntries out;
  auto value = [&data](const char* key) -> std::optional<long long> {
    auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    return it->second;
  };
  // A missing key adds no entry, while a number the table lacks adds "Unknown". `as` renames the
  // output, which lets one input key give two entries.
  auto text = [&](const char* key, Table table, const char* as = nullptr) {
    if (auto v = value(key)) out.emplace_back(as ? as : key, TransponderValue(lookup(table, *v)));
  };
  auto number = [&](const char* key, long long divisor = 1) {
    // Whole-number division drops the remainder: a symbol rate of 27500000 with divisor 1000 gives
    // 27500.
    if (auto v = value(key)) out.emplace_back(key, TransponderValue(*v / divisor));
  };
  auto frequency = [&](long long perMHz) {
    if (auto v = value("frequency")) out.emplace_back("frequency", TransponderValue(megahertz(*v, perMHz)));
  };

  // Matching by prefix puts "DVB-S2" in this branch too; the "system" number, not the tuner type,
  // tells the two generations apart below.
  if (tunerType.starts_with("DVB-S")) {
    out.emplace_back("tuner_type", TransponderValue(std::string("Satellite")));
    text("system", kSatSystem);
    text("modulation", kSatModulation);
    if (auto v = value("orbital_position")) {
      out.emplace_back("orbital_position", TransponderValue(orbitalPositionText(static_cast<int>(*v))));
    }
    text("polarization", kPolarization);
    text("polarization", kPolarizationShort, "polarization_abbreviation");
    text("fec_inner", kFec);
    text("inversion", kInversion);
    frequency(1000);
    number("symbol_rate", 1000);
    // Roll-off and pilot are shown for DVB-S2 alone; a missing system counts as 0, DVB-S, and
    // leaves them out.
    if (value("system").value_or(0) == dvb::SystemDvbS2) {
      text("rolloff", kRollOff);
      text("pilot", kPilot);
    }
    number("is_id");
    number("pls_code");
    text("pls_mode", kPlsMode);
  } else if (tunerType.starts_with("DVB-C")) {
    out.emplace_back("tuner_type", TransponderValue(std::string("Cable")));
    text("system", kCableSystem);
    text("modulation", kCableModulation);
    text("inversion", kInversion);
    text("fec_inner", kFec);
    frequency(1000);
    number("symbol_rate", 1000);
  } else if (tunerType.starts_with("DVB-T")) {
    out.emplace_back("tuner_type", TransponderValue(std::string("Terrestrial")));
    if (auto v = value("bandwidth")) {
      // Values above 100 are taken as Hz and the rest as table codes, so 8000000 and code 0 both
      // read "8 MHz".
      out.emplace_back("bandwidth", TransponderValue(*v > 100 ? megahertz(*v, 1000000) : lookup(kBandwidth, *v)));
    }
    text("code_rate_lp", kTerrFec);
    text("code_rate_hp", kTerrFec);
    text("constellation", kConstellation);
    text("transmission_mode", kTransmissionMode);
    text("guard_interval", kGuardInterval);
    text("hierarchy_information", kHierarchy);
    text("inversion", kInversion);
    text("system", kTerrSystem);
    number("plp_id");
    // Terrestrial and ATSC frequencies are in Hz, satellite and cable ones in kHz, hence the
    // different divisors.
    frequency(1000000);
  } else if (tunerType == "ATSC") {
    out.emplace_back("tuner_type", TransponderValue(std::string("ATSC")));
    text("system", kAtscSystem);
    text("modulation", kAtscModulation);
    text("inversion", kInversion);
    frequency(1000000);
  }
  // A tuner type that matched no branch gives an empty list.
  return out;
}

}  // namespace e2
