// svcdossier's texts: plain functions of plain values (see svcdossier.hpp).
#include <cmath>
#include <exception>

#include "e2/render/svcdossier.hpp"
#include "e2/service/transponder.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render::dossier {

// Turns values that are already read (transponder data, names, lists, adapter states) into the
// texts shown for a service; nothing is kept between calls. The longest path is orbitalLine: it
// takes the orbital position out of the transponder data, has orbitalText write it, looks up a
// satellite name, trims that with between and appends the text of frontendText. Helpers that
// return an optional use nullopt for "cannot be made", and their caller picks the fallback. Type
// names are compared exactly, case included, and an unknown one selects ALL.
Mode modeOf(std::string_view type) {
  static const std::pair<const char*, Mode> kTypes[] = {
      {"ServiceName", SERVICENAME}, {"Number", SERVICENUMBER},   {"TunerInfo", ORBITALPOSITION},
      {"TunerType", TUNERTYPE},     {"TYPE", TUNERTYPE},         {"SatName", SATNAME},
      {"Provider", PROVIDER},       {"Config", FROMCONFIG},      {"tipotuner", TIPOTUNER},
      {"InetConection", INETCONECTION}, {"NetConection", NETCONECTION}, {"EcmInfo", ECMINFO},
      {"CamName", CAMNAME}};
  for (const auto& [name, mode] : kTypes) {
    if (type == name) return mode;
  }
  return ALL;
}

long pollIntervalOf(Mode mode) {
  switch (mode) {
    case INETCONECTION:
    case NETCONECTION: return 5000;
    case ECMINFO: return 3000;
    default: return 10000;
  }
}

// ---- Transponders -------------------------------------------------------------------------------

std::string textForm(const Value& value) {
  // What is neither a whole number nor a double must be a string: std::get throws for anything
  // else.
  if (const auto* n = std::get_if<long long>(&value)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value)) return text::repr(*d);
  return std::get<std::string>(value);
}

// A value that is no map and a key that is absent both give null. The pointer leads into fields,
// so it holds only while the data lives and the entry stays.
const Value* TransponderData::find(const std::string& key) const {
  if (kind != Kind::Map) return nullptr;
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &it->second;
}

namespace {

// Null for a missing value as well as for one that is not text, so the result of find can be
// passed in unchecked.
const std::string* textOf(const Value* v) { return v ? std::get_if<std::string>(v) : nullptr; }

bool isOneOf(const Value* v, std::initializer_list<std::string_view> names) {
  const std::string* s = textOf(v);
  if (!s) return false;
  for (auto n : names) {
    if (*s == n) return true;
  }
  return false;
}

}  // namespace

// Positions count tenths of a degree eastwards up to 3600. 192 gives 19.2 and "E"; 3300 gives
// (3600 - 3300) / 10 = 30 and "W"; 1800 itself still counts as east.
std::string orbitalText(long long position) {
  if (position > 1800) return text::repr(static_cast<double>(3600 - position) / 10.0) + "W";
  return text::repr(static_cast<double>(position) / 10.0) + "E";
}

// Only an exact channel centre matches, so the caller rounds to whole MHz first. A frequency
// between two centres has no channel.
std::optional<int> uhfChannel(double mhz) {
  for (int channel = kFirstUhfChannel; channel <= kLastUhfChannel; ++channel) {
    if (static_cast<double>(uhfCentre(channel)) == mhz) return channel;
  }
  return std::nullopt;
}

// The two empty results differ: " " means there is nothing to tell, and orbitalLine still shows
// the satellite name before it; nullopt means the data lacks something needed, and orbitalLine
// then drops the whole line.
std::optional<std::string> frontendText(const TransponderData& data) {
  if (data.kind == TransponderData::Kind::None) return " ";
  if (data.kind != TransponderData::Kind::Map) return std::nullopt;
  if (data.fields.empty()) return " ";
  // The host's human-readable form takes the whole numbers of the data.
  std::map<std::string, long long> numbers;
  for (const auto& [key, value] : data.fields) {
    if (const auto* n = std::get_if<long long>(&value)) numbers[key] = *n;
  }
  const Value* type = data.find("tuner_type");
  if (!type) return std::nullopt;
  const std::string* typeText = textOf(type);
  std::map<std::string, Value> human;
  // A tuner type that is not text is passed as an empty name. It matches none of the families
  // below either, so such data ends in the " " at the bottom.
  for (auto& [key, value] : humanReadable(numbers, typeText ? std::string_view(*typeText) : std::string_view())) {
    if (const auto* n = std::get_if<long long>(&value)) {
      human.emplace(key, *n);
    } else {
      human.emplace(key, std::get<std::string>(value));
    }
  }
  auto field = [&human](const char* key) -> std::optional<std::string> {
    auto it = human.find(key);
    if (it == human.end()) return std::nullopt;
    return textForm(it->second);
  };
  if (isOneOf(type, {"DVB-S", "DVB-S2", "DVB-S2X"})) {
    auto frequency = field("frequency"), symbolRate = field("symbol_rate"), polarization = field("polarization"),
         fec = field("fec_inner");
    // One missing part rejects the whole text rather than leaving a gap in it.
    if (!frequency || !symbolRate || !polarization || !fec) return std::nullopt;
    // Only the first character is shown, "Horizontal" becoming "H"; an empty polarization is
    // caught before its first character is taken.
    const std::string pol = polarization->empty() ? std::string() : text::at(*polarization, 0);
    return *frequency + " " + *symbolRate + " " + pol + " " + *fec;
  }
  if (isOneOf(type, {"DVB-T", "DVB-T2"})) {
    auto frequency = field("frequency"), bandwidth = field("bandwidth");
    if (!frequency || !bandwidth) return std::nullopt;
    // Reduces the readable frequency to a number: "474,000 MHz" becomes "474.000 MHz", then
    // "474.000". The unit has to go before the blanks, since without its blank " MHz" would no
    // longer match and the letters would stop the parse.
    std::string f = text::replace(*frequency, ",", ".");
    f = text::replace(f, " MHz", "");
    f = text::replace(f, " ", "");
    const auto mhz = text::tryParseFloat(f);
    // Infinity and not-a-number have no whole value to round to, so they are refused here.
    if (!mhz || !std::isfinite(*mhz)) return std::nullopt;
    // uhfChannel compares exactly, so 473.834 must become 474 before the lookup.
    const long long rounded = text::round(*mhz);
    const auto channel = uhfChannel(static_cast<double>(rounded));
    return std::to_string(rounded) + " MHz (UHF " + (channel ? std::to_string(*channel) : std::string("NA")) + ") " +
           *bandwidth;
  }
  if (isOneOf(type, {"DVB-C", "DVB-C2"})) {
    auto frequency = field("frequency"), symbolRate = field("symbol_rate");
    if (!frequency || !symbolRate) return std::nullopt;
    return *frequency + " " + *symbolRate;
  }
  return " ";
}

std::string orbitalLine(const TransponderData& data, const SatelliteNames& names) {
  // "0" marks that there is no satellite position. It cannot clash with a real one, because
  // orbitalText ends each result in "E" or "W".
  std::string orbital = "0";
  switch (data.kind) {
    case TransponderData::Kind::Number: return "";
    case TransponderData::Kind::Other: return " ";
    case TransponderData::Kind::None: break;
    case TransponderData::Kind::Map: {
      const Value* type = data.find("tuner_type");
      if (!type) break;
      if (!isOneOf(type, {"DVB-S", "DVB-S2", "DVB-S2X"})) break;
      const Value* position = data.find("orbital_position");
      if (!position) return " ";
      // Going through text accepts a position stored as a number as well as one stored as digits.
      const auto number = text::tryParseInt(textForm(*position));
      if (!number) return " ";
      orbital = orbitalText(*number);
      break;
    }
  }
  std::string name;
  if (orbital != "0") {
    auto it = names.find(orbital);
    // A position without a listed name stands in for the name. It then contains itself, so the
    // check below does not add it a second time in brackets.
    const std::string satName = it == names.end() ? orbital : it->second;
    if (!satName.empty()) {
      // "Sat A/B (19.2E)" is cut to "Sat A/B", then to "Sat A", and gets its position back as "Sat
      // A (19.2E)".
      const std::string cut = between(satName, std::nullopt, "(");
      name = between(cut, std::nullopt, "/");
      if (cut.find(orbital) == std::string::npos) name += " (" + orbital + ")";
    }
  }
  const auto fe = frontendText(data);
  if (!fe) return " ";
  return name + " " + *fe;
}

// Data that is no map, or has no text as its type, matches no family and gives -1.
int tunerTypeNumber(const TransponderData& data) {
  const Value* type = data.find("tuner_type");
  if (isOneOf(type, {"DVB-S", "DVB-S2", "DVB-S2X"})) return 0;
  if (isOneOf(type, {"DVB-C", "DVB-C2"})) return 1;
  if (isOneOf(type, {"DVB-T", "DVB-T2"})) return 2;
  if (isOneOf(type, {"ATSC"})) return 3;
  return -1;
}

std::string tunerTypeText(const TransponderData& data) {
  const Value* type = data.find("tuner_type");
  return type ? textForm(*type) : std::string();
}

std::string tunerTypeLabel(const TransponderData& data) {
  const std::string* type = textOf(data.find("tuner_type"));
  if (!type) return "IPTV";
  // Only the family part is replaced, so the generation stays: "DVB-S2" becomes "SAT2" and
  // "DVB-T2" becomes "TDT2". A type without these parts, such as "ATSC", passes unchanged.
  std::string label = text::replace(*type, "DVB-S", "SAT");
  label = text::replace(label, "DVB-T", "TDT");
  return text::replace(label, "DVB-C", "Cable");
}

// ---- Small texts ------------------------------------------------------------------------------

std::string between(std::optional<std::string_view> text, std::optional<std::string_view> start,
                    std::optional<std::string_view> end) {
  // Cuts out what lies between two markers, either of which may be left out: "a[b]c" with "[" and
  // "]" gives "b". A marker that is given but empty yields "".
  if (!text) return "";
  std::string_view piece = *text;
  if (start) {
    if (start->empty()) return "";
    const auto first = text->find(*start);
    // Without the start marker the whole text comes back, neither cut at the end marker nor
    // stripped.
    if (first == std::string_view::npos) return std::string(*text);
    piece = text->substr(first + start->size());
    // The piece also ends at the next start marker, which makes equal markers work: "x|y|z" with
    // "|" twice gives "y".
    const auto second = piece.find(*start);
    if (second != std::string_view::npos) piece = piece.substr(0, second);
  }
  if (end) {
    if (end->empty()) return "";
    if (text->find(*end) != std::string_view::npos) {
      const auto cut = piece.find(*end);
      if (cut != std::string_view::npos) piece = piece.substr(0, cut);
    }
  }
  return text::strip(piece);
}

std::string commafy(std::string_view digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Counts from the right: in "1234567" six digits remain at the 2 and three at the 5, giving
    // "1#234#567". The test on i keeps "123" from starting with a separator.
    if (i > 0 && (n - i) % 3 == 0) out += '#';
    out += digits[i];
  }
  return out;
}

std::optional<std::string> formatWithCommas(double value, std::string_view thousands, std::string_view decimal,
                                            long decimals, std::string_view currency) {
  // Decimals and currency both become part of the pattern: 2 and " EUR" make "%.2f EUR".
  const std::string pattern = "%." + std::to_string(decimals) + "f" + std::string(currency);
  std::string formatted;
  try {
    formatted = text::format(pattern, {value});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The first run of digits is the integer part (a sign is a run of its own before it).
  std::string out;
  bool grouped = false;
  std::size_t i = 0;
  // Walks over alternating runs of digits and other characters. "1234567.89" splits into
  // "1234567", "." and "89"; grouped lets only the first digit run be separated, so decimals stay
  // whole.
  while (i < formatted.size()) {
    const bool digit = formatted[i] >= '0' && formatted[i] <= '9';
    std::size_t j = i;
    while (j < formatted.size() && (formatted[j] >= '0' && formatted[j] <= '9') == digit) ++j;
    const std::string_view run(formatted.data() + i, j - i);
    if (digit && !grouped) {
      out += commafy(run);
      grouped = true;
    } else {
      out += run;
    }
    i = j;
  }
  // The decimal point is replaced while the groups still carry "#". With "." for thousands and ","
  // for decimals "1#234.50" becomes "1#234,50" and then "1.234,50"; the other order would turn the
  // new dots into commas.
  out = text::replace(out, ".", decimal);
  return text::replace(out, "#", thousands);
}

std::string cleanName(std::string_view name) {
  // Removes the DVB emphasis marks U+0086 and U+0087. The pairs with U+00C2 go first, because
  // removing the lone marks first would leave that character behind in the name.
  std::string out = text::replace(name, "\u00c2\u0086", "");
  out = text::replace(out, "\u00c2\u0087", "");
  out = text::replace(out, "\u0086", "");
  return text::replace(out, "\u0087", "");
}

// ---- Service numbers ------------------------------------------------------------------------

std::string serviceNumber(const ChannelNames& lists, std::string_view name, std::string_view reference) {
  const std::vector<std::string>* list = nullptr;
  // Only the beginning of the reference is compared, so "1:0:19:" also selects the television
  // list.
  if (reference.starts_with("1:0:2")) {
    list = &lists.radio;
  } else if (reference.starts_with("1:0:1")) {
    list = &lists.tv;
  }
  if (!list) return "";
  for (std::size_t i = 0; i < list->size(); ++i) {
    // The number is the place in the list counted from 1, and the first of several equal names
    // wins.
    if ((*list)[i] == name) return std::to_string(i + 1);
  }
  return "";
}

// ---- Compositions -----------------------------------------------------------------------------

std::string composeConfigured(const Composition& settings, std::string_view name, std::string_view number,
                              std::string_view orbital, std::string_view satName) {
  std::string out = settings.showServiceNumber && !number.empty() ? std::string(number) + ". " + std::string(name)
                                                                  : std::string(name);
  // The orbital text decides whether brackets appear at all, even when byName puts the satellite
  // name into them.
  if (settings.showOrbitalPosition && !orbital.empty()) {
    out += " (" + std::string(settings.byName ? satName : orbital) + ")";
  }
  return out;
}

std::string composeDefault(std::string_view name, std::string_view number, std::string_view orbital) {
  std::string out = number.empty() ? std::string(name) : std::string(number) + ". " + std::string(name);
  if (!orbital.empty()) out += " (" + std::string(orbital) + ")";
  return out;
}

std::string camName(const std::optional<std::string>& camInfo, const std::optional<std::string>& activeCamd,
                    const Translate& tr) {
  std::string out;
  if (camInfo) out += text::replace(*camInfo, "\n", "");
  if (activeCamd) {
    out += text::replace(*activeCamd, "\n", "");
    // The joined text is tested, so an active name of "no" is recognised when camInfo is absent or
    // empty.
    if (out == "no") out = tr("No CAM");
  }
  if (out.empty()) out = tr("No CAM");
  return out;
}

// ---- Reachability ---------------------------------------------------------------------------

std::optional<std::string> gatewayToPing(const std::vector<AdapterState>& adapters) {
  // The first adapter that is up decides. If it has no usable gateway there is nothing to ping,
  // even when a later adapter has one.
  for (const auto& a : adapters) {
    if (!a.up) continue;
    if (!a.gateway || *a.gateway == "0.0.0.0") return std::nullopt;
    return a.gateway;
  }
  return std::nullopt;
}

}  // namespace e2::render::dossier
