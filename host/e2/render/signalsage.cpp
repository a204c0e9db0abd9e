// The reception details converter signalsage: the line of the playing service's tuning data.
#include "e2/render/signalsage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "e2/navigation/playable.hpp"
#include "e2/python/python.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/information.hpp"
#include "e2/service/transponder.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render {

namespace reception {

namespace {

// The position in the array is the meaning: receptionText looks a text up by fec_inner, and
// fecTexts() hands the same order to skins. Index 3 reads "3/4" and 9 reads "9/10". Indexes 10 to
// 14 read "None", which still counts as a text and so keeps the long form of the line.
constexpr std::array<const char*, 15> kFec = {"Auto", "1/2", "2/3", "3/4", "5/6", "7/8", "3/5", "4/5",
                                              "8/9",  "9/10", "None", "None", "None", "None", "None"};
// Entry 0 doubles as the fixed text that receptionText shows for cable, so moving it changes the
// cable line too.
constexpr std::array<const char*, 12> kPolarisation = {"H", "V", "CL", "CR", "na", "na", "na", "na", "na", "na", "na", "na"};

// The key is in tenths of a degree, as positionName takes it; the name is shown exactly as written
// here.
struct Position {
  int key;
  const char* name;
};

// The orbital positions with a name, sorted by key. Keys above 1800 are west of Greenwich; the
// degrees inside a name are the name's own and need not be the key's.
constexpr Position kPositions[] = {
    {30, "Telecom 2 (3.0E)"},
    {48, "Sirius 4 (4.8E)"},
    {50, "Sirius 4 (5.0E)"},
    {70, "Eutelsat W3A (7.0E)"},
    {90, "Eurobird 9 (9.0E)"},
    {100, "Eutelsat W1 (10.0E)"},
    {130, "Hot Bird 6,7A,8 (13.0E)"},
    {160, "Eutelsat W2 (16.0E)"},
    {192, "Astra 1F (19.2E)"},
    {210, "AfriStar 1 (21.0E)"},
    {215, "Eutelsat (21.5E)"},
    {216, "Eutelsat W6 (21.6E)"},
    {235, "Astra 1E (23.5E)"},
    {255, "Eurobird 2 (25.5E)"},
    {260, "Badr 3/4 (26.0E)"},
    {282, "Eurobird/Astra (28.2E)"},
    {284, "Eurobird/Astra (28.2E)"},
    {285, "Eurobird 1 (28.5E)"},
    {305, "Arabsat (30.5E)"},
    {310, "Turksat (31.0E)"},
    {315, "Astra 5A (31.5E)"},
    {328, "Galaxy 11 (32.8E)"},
    {330, "Eurobird 3 (33.0E)"},
    {335, "Astra 1M (33.5E)"},
    {360, "Eutelsat Sesat (36.0E)"},
    {380, "Paksat 1 (38.0E)"},
    {390, "Hellas Sat 2 (39.0E)"},
    {400, "Express AM1 (40.0E)"},
    {420, "Turksat 2A (42.0E)"},
    {450, "Intelsat (45.0E)"},
    {480, "Eutelsat 2F2 (48.0E)"},
    {530, "Express AM22 (53.0E)"},
    {570, "Nss (57.0E)"},
    {600, "Intelsat 904 (60.0E)"},
    {620, "Intelsat 902 (62.0E)"},
    {685, "Intelsat (68.5E)"},
    {705, "Eutelsat W5 (70.5E)"},
    {720, "Intelsat (72.0E)"},
    {750, "Abs (75.0E)"},
    {765, "Telestar (76.5E)"},
    {785, "ThaiCom 5 (78.5E)"},
    {800, "Express (80.0E)"},
    {830, "Insat 4A (83.0E)"},
    {850, "Intelsat 709 (85.2E)"},
    {881, "ST1 (88.0E)"},
    {900, "Yamal 201 (90.0E)"},
    {917, "Mesat (91.5E)"},
    {950, "Insat 4B (95.0E)"},
    {951, "NSS 6 (95.0E)"},
    {1006, "AsiaSat 2 (100.5E)"},
    {1030, "Express A2 (103.0E)"},
    {1056, "Asiasat 3S (105.5E)"},
    {1082, "NSS 11 (108.2E)"},
    {1100, "BSat 1A,2A (110.0E)"},
    {1101, "N-Sat 110 (110.0E)"},
    {1131, "KoreaSat 5 (113.0E)"},
    {1220, "AsiaSat (122.0E)"},
    {1380, "Telstar 18 (138.0E)"},
    {1440, "SuperBird 7,C2 (144.0E)"},
    {2120, "Echostar 2 (148.0W)"},
    {2310, "Galaxy 27 (129.0W)"},
    {2311, "Ciel 2 (129.0W)"},
    {2390, "Echostar 9 (121.0W)"},
    {2391, "Galaxy 23 (121.0W)"},
    {2410, "Echostar 7 Anik F3 (119.0W)"},
    {2412, "DirectTV 7S (119.0W)"},
    {2500, "Echostar 10,11 (110.0W)"},
    {2502, "DirectTV 5 (110.0W)"},
    {2630, "Galaxy 19 (97.0W)"},
    {2690, "NIMIQ 1 (91.0W)"},
    {2780, "NIMIQ 4 (82.0W)"},
    {2810, "AMC5 (79.0W)"},
    {2830, "Echostar 8 (77.0W)"},
    {2860, "Horizons (74.0W)"},
    {2875, "Echostar 6 (72.7W)"},
    {2880, "AMC 6 (72.0W)"},
    {2900, "Star One (70.0W)"},
    {2985, "Echostar 3,12 (61.5W)"},
    {2990, "Amazonas (61.0W)"},
    {3020, "Intelsat 9 (58.0W)"},
    {3045, "Intelsat (55.5W)"},
    {3070, "Intelsat (53.0W)"},
    {3150, "Intelsat (45.0W)"},
    {3170, "Intelsat (43.0W)"},
    {3285, "Intelsat (31.5W)"},
    {3300, "Hispasat (30.0W)"},
    {3325, "Intelsat (27.5W)"},
    {3355, "Intelsat (24.5W)"},
    {3380, "Nss (22.0W)"},
    {3420, "Intelsat (18.0W)"},
    {3450, "Telstar (15.0W)"},
    {3460, "Express (14.0W)"},
    {3475, "Atlantic Bird (12.5W)"},
    {3520, "Atlantic Bird (8.0W)"},
    {3530, "Nilesat/Atlantic Bird (7.0W)"},
    {3550, "Atlantic Bird (5.0W)"},
    {3560, "Amos (4.0W)"},
    {3590, "Thor/Intelsat (1.0W)"},
    {3592, "Thor/Intelsat (0.8W)"},
};
// Adding or removing a position needs this count changed with it, or the build stops.
static_assert(std::size(kPositions) == 99);

// The comparison is strict, so two entries with the same key are refused at compile time just like
// entries out of order.
constexpr bool sortedByKey() {
  for (std::size_t i = 1; i < std::size(kPositions); ++i) {
    if (kPositions[i - 1].key >= kPositions[i].key) return false;
  }
  return true;
}
static_assert(sortedByKey(), "the positions are looked up by binary search");

// The search yields the first key not below the wanted one, so it must still be compared for
// equality. Key 192 finds "Astra 1F (19.2E)"; 193 lands on the entry for 210 and gives null; 4000
// reaches the end, which is tested before the entry is read.
const char* namedPosition(long long key) {
  const auto* end = std::end(kPositions);
  const auto* it = std::lower_bound(std::begin(kPositions), end, key, [](const Position& p, long long k) { return p.key < k; });
  return it != end && it->key == key ? it->name : nullptr;
}

// An entry of a list indexed as a list is: a negative index counts from the end.
template <std::size_t N>
std::optional<std::string> listEntry(const std::array<const char*, N>& list, const Field& index) {
  // No conversion is tried: a real 3.0 or the text "3" yields nothing, just like an absent value.
  const auto* i = std::get_if<long long>(&index);
  if (!i) return std::nullopt;
  const long long n = static_cast<long long>(N);
  // With the 15 FEC entries, -1 becomes 14 and -15 becomes 0, while -16 becomes -1 and fails the
  // range check below, as 15 does.
  const long long at = *i < 0 ? *i + n : *i;
  if (at < 0 || at >= n) return std::nullopt;
  return list[static_cast<std::size_t>(at)];
}

// A value divided by 1000 and rounded down, as a whole number.
long long thousandths(const Field& value, const char* what) {
  // Plain integer division would round a negative value toward zero. 11778500 gives 11778 and -1
  // gives -1.
  if (const auto* n = std::get_if<long long>(&value)) return text::floorDiv(*n, 1000LL);
  if (const auto* d = std::get_if<double>(&value)) {
    // The real number is floored before it is converted, so both number types round the same way.
    // When the conversion yields nothing, control falls to the throw below.
    if (auto q = text::wholePart(std::floor(*d / 1000.0))) return *q;
  }
  // A text ends here too, even one made of digits; wholePosition, by contrast, accepts such a
  // text.
  throw Fault(std::string("the ") + what + " is missing or not a number");
}

// The orbital position as a whole number (a real number toward zero, a text as int() reads it).
long long wholePosition(const Field& value) {
  if (const auto* n = std::get_if<long long>(&value)) return *n;
  if (const auto* d = std::get_if<double>(&value)) {
    if (auto n = text::wholePart(*d)) return *n;
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    if (auto n = text::tryParseInt(*s)) return *n;
  }
  // Reached for absent and other values, and also when a real number or a text does not convert.
  throw Fault("the orbital position is missing or not a whole number");
}

}  // namespace

std::optional<std::string> fecText(const Field& index) { return listEntry(kFec, index); }
std::optional<std::string> polarisationText(const Field& index) { return listEntry(kPolarisation, index); }
std::vector<std::string> fecTexts() { return {kFec.begin(), kFec.end()}; }
std::vector<std::string> polarisationTexts() { return {kPolarisation.begin(), kPolarisation.end()}; }

std::string positionName(long long position) {
  if (position <= 0) return "";
  // The table goes before the computed form: 282 gives "Eurobird/Astra (28.2E)" and not "28.2E".
  if (const char* name = namedPosition(position)) return name;
  // 2119 is not in the table, so it becomes 3600 - 2119 = 1481 and reads "148.1W". 1800 itself
  // still counts as east and reads "180.0E".
  if (position > 1800) return text::pyformat("%.1f", static_cast<double>(3600 - position) / 10.0) + "W";
  return text::pyformat("%.1f", static_cast<double>(position) / 10.0) + "E";
}

std::string receptionText(const Tuning& tuning) {
  // This test precedes the reading of the fields, so a service without a picture or tuner type
  // gives "" and cannot raise a Fault, however incomplete its data.
  if (tuning.videoWidth <= 0 || !tuning.tunerType) return "";
  const std::string& type = *tuning.tunerType;
  if (type == "DVB-S" || type == "DVB-C") {
    const bool satellite = type == "DVB-S";
    // Frequency is converted before symbol rate, so when both are missing the Fault names the
    // frequency.
    const std::string frequency = std::to_string(thousandths(tuning.frequency, "frequency")) + " MHz";
    const std::string symbolRate = std::to_string(thousandths(tuning.symbolRate, "symbol rate"));
    // Cable takes "H" from the table without looking at its polarization field, so for cable the
    // FEC alone decides between the long and the short form.
    const auto polarisation = satellite ? polarisationText(tuning.polarization) : std::optional<std::string>(kPolarisation[0]);
    const auto fec = fecText(tuning.fecInner);
    // One unreadable text drops both. Frequency 11778000, polarisation 1, FEC 3 and symbol rate
    // 27500000 give "11778 MHz  V  3/4  27500 ". The closing blank separates the position name and
    // stays at the end of a cable line.
    std::string out = polarisation && fec ? frequency + "  " + *polarisation + "  " + *fec + "  " + symbolRate + " "
                                          : frequency + " " + symbolRate + " ";
    // A missing position throws and costs the whole line, whereas position 0 just adds an empty
    // name.
    if (satellite) out += positionName(wholePosition(tuning.orbitalPosition));
    return out;
  }
  // The same division by 1000 applies here, so 474000000 shows as 474000.
  if (type == "DVB-T") return "Frecuencia: " + std::to_string(thousandths(tuning.frequency, "frequency")) + " MHz";
  return "";
}

std::string shortened(std::string_view text) {
  // A cut text has 20 + 3 = 23 code points, below the limit, so cutting it again leaves it alone.
  // Texts of 21 to 23 stay whole, since cutting would not make them shorter.
  if (text::len(text) < 24) return std::string(text);
  return text::slice(text, 0, 20) + "...";
}

}  // namespace reception

namespace py = pybind11;

namespace {

reception::Field fieldOf(const py::handle& v) {
  if (!v || v.is_none()) return std::monostate{};
  if (PyBool_Check(v.ptr())) return static_cast<long long>(v.ptr() == Py_True);
  if (PyLong_Check(v.ptr())) {
    // An integer too large for long long sets this flag instead of raising a Python error, which
    // also tells a real -1 from the -1 returned on overflow. Such a value becomes OtherValue,
    // which thousandths and wholePosition refuse and listEntry passes over.
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow == 0) return n;
    return reception::OtherValue{};
  }
  if (PyFloat_Check(v.ptr())) return PyFloat_AsDouble(v.ptr());
  if (PyUnicode_Check(v.ptr())) return v.cast<std::string>();
  return reception::OtherValue{};
}

// Typed data yields a whole number or a text; real numbers and OtherValue arise from Python
// objects alone.
reception::Field fieldOf(const TransponderValue& v) {
  if (const auto* n = std::get_if<long long>(&v)) return *n;
  return std::get<std::string>(v);
}

}  // namespace

ReceptionDetails::ReceptionDetails(const std::string& type) : Poll(type) {
  if (type != "ExpertInfo") {
    // Returning here leaves mode_ empty, which is what makes text() stay empty without touching
    // the source.
    argumentFault("signalsage", type, "ExpertInfo");
    return;
  }
  mode_ = SMART_INFO_H;
  setPollInterval(kPollMs);
  setPollEnabled(true);
}

std::optional<reception::Tuning> ReceptionDetails::tuning() const {
  py::object service = read::attr(source(), "service");
  if (service.is_none()) return std::nullopt;
  reception::Tuning t;
  if (py::isinstance<PlayableService>(service)) {
    // The host's playing service: read typed, as its front end's getAll(True) gives it.
    const auto& playing = service.cast<const PlayableService&>();
    const auto frontend = playing.frontend();
    if (!frontend) return std::nullopt;
    t.videoWidth = playing.info(info::sVideoWidth);
    t.tunerType = frontend->tunerType;
    // A missing transponder does not reject the reading: the fields stay absent, and receptionText
    // decides whether it can do without them.
    if (const auto tp = playing.transponder()) {
      for (const auto& [key, value] : transponderData(*tp)) {
        if (key == "frequency") t.frequency = fieldOf(value);
        if (key == "symbol_rate") t.symbolRate = fieldOf(value);
        if (key == "polarization") t.polarization = fieldOf(value);
        if (key == "fec_inner") t.fecInner = fieldOf(value);
        if (key == "orbital_position") t.orbitalPosition = fieldOf(value);
      }
    }
    return t;
  }
  // Another party's service, by its methods.
  py::object information = read::call(service, "info");
  if (information.is_none() || !PyObject_IsTrue(information.ptr())) return std::nullopt;
  const auto width = read::integer(information.attr("getInfo")(static_cast<int>(info::sVideoWidth)));
  py::object frontend = read::call(service, "frontendInfo");
  if (frontend.is_none()) return std::nullopt;
  py::object data = frontend.attr("getAll")(true);
  if (data.is_none()) return std::nullopt;
  // A width that does not read as an integer counts as 0, which receptionText treats as no
  // picture.
  t.videoWidth = width.value_or(0);
  // For a dict, get answers None for a missing key, and fieldOf turns that into an absent field.
  py::object get = data.attr("get");
  py::object type = get("tuner_type");
  // A tuner type that is no text leaves tunerType empty, so the line is "".
  if (PyUnicode_Check(type.ptr())) t.tunerType = type.cast<std::string>();
  t.frequency = fieldOf(get("frequency"));
  t.symbolRate = fieldOf(get("symbol_rate"));
  t.polarization = fieldOf(get("polarization"));
  t.fecInner = fieldOf(get("fec_inner"));
  // Membership is asked first because indexing a dict with a missing key raises KeyError. The
  // field is fetched for satellite alone, the one type whose line uses it.
  if (t.tunerType == "DVB-S" && py::bool_(data.attr("__contains__")("orbital_position"))) {
    t.orbitalPosition = fieldOf(data.attr("__getitem__")("orbital_position"));
  }
  return t;
}

std::string ReceptionDetails::text() {
  // An empty result is kept as well, so a failed reading is not tried again until clearCache()
  // runs.
  if (text_) return *text_;
  std::string out;
  if (mode_) {
    guarded("signalsage text", [&] {
      // The assignment happens after receptionText has returned, so a Fault leaves the line empty,
      // not half built.
      if (auto t = tuning()) out = reception::receptionText(*t);
    });
  }
  text_ = out;
  return out;
}

void ReceptionDetails::clearCache() {
  text_.reset();
  Poll::clearCache();
}

}  // namespace e2::render
