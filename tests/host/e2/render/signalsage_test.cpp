// The reception details converter signalsage: its line as a plain function of the tuning
// fields, and the converter over the host's playing service and another party's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convertertest.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/python/python.hpp"
#include "e2/render/signalsage.hpp"

namespace {

namespace py = pybind11;
using namespace e2::render::reception;
using kelvo::test::ConverterTest;

// Satellite: 11778 MHz, vertical, 3/4, 27500, 19.2E.
Tuning satellite() {
  // The baseline the cases start from. Its numbers are whole, marked by the LL suffix, because the
  // fields can also hold a real, a text, an empty std::monostate or an OtherValue, and the kind of
  // value changes the result.
  Tuning t;
  // A width above zero is needed for any line at all: 0 and -1 both give an empty one below.
  t.videoWidth = 720;
  t.tunerType = "DVB-S";
  // Shown divided by 1000, as is the symbol rate: 11778000 becomes 11778 and 27500000 becomes
  // 27500.
  t.frequency = 11778000LL;
  t.symbolRate = 27500000LL;
  // An index, not a code to print: entry 1 of the polarisation list is "V", and entry 3 of the FEC
  // list is "3/4".
  t.polarization = 1LL;
  t.fecInner = 3LL;
  // Tenths of a degree east, so 192 is 19.2E; values above 1800 count on towards the west.
  t.orbitalPosition = 192LL;
  return t;
}

// The line, or "<fault>" when a value it cannot go without fails.
std::string line(const Tuning& t) {
  // Catches Fault alone. Another exception escapes and fails the test, so a case that expects the
  // marker cannot pass on the wrong error.
  try {
    return receptionText(t);
  } catch (const Fault&) {
    return "<fault>";
  }
}

// Shows the order of the decisions as well as the texts. Without a picture or a known tuner type
// the line is empty even if the frequency is missing too; a value the line needs raises Fault only
// after that. A polarisation or FEC that cannot be read does not raise, it shortens the line.
TEST(ReceptionTexts, Lines) {
  struct Case {
    const char* what;
    // Edits the tuning in place, so a case names just the fields that differ from the baseline.
    std::function<void(Tuning&)> change;
    // Compared whole, blanks at the end included: cable and a position of 0 both leave one.
    std::string out;
  };
  // The lists have 12 polarisations and 15 FEC entries and accept indexes from the end: -12 is
  // entry 0, "H", and -1 is entry 14, "None", while 12, 15 and -16 fall outside. West positions
  // are 3600 minus the value: 1801 gives 1799, so 179.9W. A named position shows the table's own
  // text instead, which is why 2875 reads 72.7W and 284 reads 28.2E. Reals lose their fraction:
  // 192.9 is looked up as 192.
  const std::vector<Case> cases = {
      {"satellite", [](Tuning&) {}, "11778 MHz  V  3/4  27500 Astra 1F (19.2E)"},
      {"no picture", [](Tuning& t) { t.videoWidth = 0; }, ""},
      {"negative width", [](Tuning& t) { t.videoWidth = -1; }, ""},
      {"FEC 10", [](Tuning& t) { t.fecInner = 10LL; }, "11778 MHz  V  None  27500 Astra 1F (19.2E)"},
      {"FEC 14", [](Tuning& t) { t.fecInner = 14LL; }, "11778 MHz  V  None  27500 Astra 1F (19.2E)"},
      {"FEC 6 and 8 in the table's own order", [](Tuning& t) { t.fecInner = 6LL; }, "11778 MHz  V  3/5  27500 Astra 1F (19.2E)"},
      {"polarisation 4", [](Tuning& t) { t.polarization = 4LL; }, "11778 MHz  na  3/4  27500 Astra 1F (19.2E)"},
      {"polarisation 11", [](Tuning& t) { t.polarization = 11LL; }, "11778 MHz  na  3/4  27500 Astra 1F (19.2E)"},
      {"negative index from the end", [](Tuning& t) { t.polarization = -12LL; t.fecInner = -1LL; },
       "11778 MHz  H  None  27500 Astra 1F (19.2E)"},
      // A polarisation or FEC that does not read: the shorter form, the position still after it.
      {"FEC 15", [](Tuning& t) { t.fecInner = 15LL; }, "11778 MHz 27500 Astra 1F (19.2E)"},
      {"FEC -16", [](Tuning& t) { t.fecInner = -16LL; }, "11778 MHz 27500 Astra 1F (19.2E)"},
      {"polarisation 12", [](Tuning& t) { t.polarization = 12LL; }, "11778 MHz 27500 Astra 1F (19.2E)"},
      {"no polarisation", [](Tuning& t) { t.polarization = std::monostate{}; }, "11778 MHz 27500 Astra 1F (19.2E)"},
      {"FEC not whole", [](Tuning& t) { t.fecInner = 3.0; }, "11778 MHz 27500 Astra 1F (19.2E)"},
      {"FEC a text", [](Tuning& t) { t.fecInner = std::string("3"); }, "11778 MHz 27500 Astra 1F (19.2E)"},
      // Positions: named, computed, none.
      {"1800", [](Tuning& t) { t.orbitalPosition = 1800LL; }, "11778 MHz  V  3/4  27500 180.0E"},
      {"1801", [](Tuning& t) { t.orbitalPosition = 1801LL; }, "11778 MHz  V  3/4  27500 179.9W"},
      {"2119", [](Tuning& t) { t.orbitalPosition = 2119LL; }, "11778 MHz  V  3/4  27500 148.1W"},
      {"2875", [](Tuning& t) { t.orbitalPosition = 2875LL; }, "11778 MHz  V  3/4  27500 Echostar 6 (72.7W)"},
      {"3592", [](Tuning& t) { t.orbitalPosition = 3592LL; }, "11778 MHz  V  3/4  27500 Thor/Intelsat (0.8W)"},
      {"282", [](Tuning& t) { t.orbitalPosition = 282LL; }, "11778 MHz  V  3/4  27500 Eurobird/Astra (28.2E)"},
      {"284", [](Tuning& t) { t.orbitalPosition = 284LL; }, "11778 MHz  V  3/4  27500 Eurobird/Astra (28.2E)"},
      {"283", [](Tuning& t) { t.orbitalPosition = 283LL; }, "11778 MHz  V  3/4  27500 28.3E"},
      {"30, the first", [](Tuning& t) { t.orbitalPosition = 30LL; }, "11778 MHz  V  3/4  27500 Telecom 2 (3.0E)"},
      {"1440, the last east", [](Tuning& t) { t.orbitalPosition = 1440LL; }, "11778 MHz  V  3/4  27500 SuperBird 7,C2 (144.0E)"},
      {"0", [](Tuning& t) { t.orbitalPosition = 0LL; }, "11778 MHz  V  3/4  27500 "},
      {"negative", [](Tuning& t) { t.orbitalPosition = -30LL; }, "11778 MHz  V  3/4  27500 "},
      {"position as text", [](Tuning& t) { t.orbitalPosition = std::string(" 130 "); }, "11778 MHz  V  3/4  27500 Hot Bird 6,7A,8 (13.0E)"},
      {"position real", [](Tuning& t) { t.orbitalPosition = 192.9; }, "11778 MHz  V  3/4  27500 Astra 1F (19.2E)"},
      {"frequency real", [](Tuning& t) { t.frequency = 11778999.5; }, "11778 MHz  V  3/4  27500 Astra 1F (19.2E)"},
      // Cable: polarisation H whatever the data says, no position, one blank at the end.
      {"cable", [](Tuning& t) { t.tunerType = "DVB-C"; t.frequency = 346000LL; t.symbolRate = 6900000LL; t.polarization = 7LL; t.orbitalPosition = std::monostate{}; },
       "346 MHz  H  3/4  6900 "},
      {"cable without FEC", [](Tuning& t) { t.tunerType = "DVB-C"; t.fecInner = std::monostate{}; }, "11778 MHz 27500 "},
      // Terrestrial: the frequency only.
      {"terrestrial", [](Tuning& t) { t.tunerType = "DVB-T"; t.frequency = 474000000LL; t.symbolRate = std::monostate{}; t.orbitalPosition = std::monostate{}; },
       "Frecuencia: 474000 MHz"},
      {"another tuner type", [](Tuning& t) { t.tunerType = "DVB-S2"; }, ""},
      {"ATSC", [](Tuning& t) { t.tunerType = "ATSC"; }, ""},
      {"no tuner type", [](Tuning& t) { t.tunerType.reset(); t.frequency = std::monostate{}; }, ""},
      // What the line cannot go without.
      {"no frequency", [](Tuning& t) { t.frequency = std::monostate{}; }, "<fault>"},
      {"frequency a text", [](Tuning& t) { t.frequency = std::string("11778000"); }, "<fault>"},
      {"no symbol rate", [](Tuning& t) { t.symbolRate = std::monostate{}; }, "<fault>"},
      {"no position", [](Tuning& t) { t.orbitalPosition = std::monostate{}; }, "<fault>"},
      {"position not a number", [](Tuning& t) { t.orbitalPosition = std::string("19.2E"); }, "<fault>"},
      {"position some object", [](Tuning& t) { t.orbitalPosition = OtherValue{}; }, "<fault>"},
      {"terrestrial without frequency", [](Tuning& t) { t.tunerType = "DVB-T"; t.frequency = std::monostate{}; }, "<fault>"},
  };
  for (const auto& c : cases) {
    // A new baseline for every case, so no change leaks into the next one.
    Tuning t = satellite();
    c.change(t);
    EXPECT_EQ(line(t), c.out) << c.what;
  }
}

// The limit is 23 code points. A longer text keeps its first 20 and gets three dots, which makes
// 23 again.
TEST(ReceptionTexts, Shortened) {
  EXPECT_EQ(shortened("12345678901234567890123"), "12345678901234567890123");
  // 24 characters, one over the limit: the last four go and "..." takes their place.
  EXPECT_EQ(shortened("123456789012345678901234"), "12345678901234567890...");
  // Code points count, not bytes.
  EXPECT_EQ(shortened("ññññññññññññññññññññññ"), "ññññññññññññññññññññññ");
  // Each of these letters takes two bytes in UTF-8, so a limit of 23 bytes would already cut a
  // text of twelve, and a cut at an odd byte would split a letter.
  EXPECT_EQ(shortened("ñññññññññññññññññññññññññ"), "ññññññññññññññññññññ...");
  EXPECT_EQ(shortened(""), "");
}

class ReceptionConverter : public ConverterTest {
 protected:
  void SetUp() override {
    // Must come first: the script below builds on Playing, Info and keys, which it does not define
    // itself.
    ConverterTest::SetUp();
    // getAll insists on True itself, so a converter that passes another argument fails here. sat()
    // drops the entries set to None, so sat(frequency=None) has no such key at all, and Tuned with
    // data None has no frontend.
    run(R"PY(
class Frontend:
    def __init__(self, data):
        self.data = data
    def getAll(self, original):
        assert original is True
        return self.data

class Tuned(Playing):
    def __init__(self, width, data):
        Playing.__init__(self, Info(values={keys.sVideoWidth: width}))
        self.frontend = None if data is None else Frontend(data)
    def frontendInfo(self):
        return self.frontend

def sat(**changes):
    data = {"tuner_type": "DVB-S", "frequency": 11778000, "symbol_rate": 27500000, "polarization": 1,
            "fec_inner": 3, "orbital_position": 192}
    data.update(changes)
    return {k: v for k, v in data.items() if v is not None}
)PY");
  }
};

// The service is a plain Python object here, so width and tuning come from calls into it, and the
// results must match those of the plain function.
TEST_F(ReceptionConverter, ReadsAnotherPartysServiceByItsMethods) {
  // The text "3592" still counts as a position: 3600 - 3592 = 8, so 0.8W. A tuner type given as
  // bytes matches no known type and leaves the line empty. The last asserts cover what Python code
  // can reach on the converter: the mode, the poll, kurz as the shortening function, and the two
  // index lists with their 15 and 12 entries.
  run(R"PY(
cases = [
    (Tuned(720, sat()), "11778 MHz  V  3/4  27500 Astra 1F (19.2E)"),
    (Tuned(720, sat(polarization=None)), "11778 MHz 27500 Astra 1F (19.2E)"),
    (Tuned(720, sat(orbital_position="3592")), "11778 MHz  V  3/4  27500 Thor/Intelsat (0.8W)"),
    (Tuned(720, {"tuner_type": "DVB-T", "frequency": 474000000}), "Frecuencia: 474000 MHz"),
    (Tuned(0, sat()), ""),
    (Tuned(720, None), ""),
    (Tuned(720, sat(tuner_type=b"DVB-S")), ""),
    (Playing(None), ""),
    (None, ""),
]
for service, text in cases:
    got = convert("signalsage", "ExpertInfo", Stand(service=service)).text
    assert got == text, (got, text)
c = convert("signalsage", "ExpertInfo", Stand(service=None))
assert (c.type, c.SMART_INFO_H, c.poll_enabled, c.poll_interval) == (1, 1, True, 30000)
assert c.kurz("123456789012345678901234") == "12345678901234567890..."
assert (len(c.ar_fec), c.ar_fec[3], c.ar_fec[14], c.ar_pol) == (15, "3/4", "None", ["H", "V", "CL", "CR"] + ["na"] * 8)
)PY");
}

// A frequency, symbol rate or position that is missing or no number gives the empty line and
// one log line, never an exception into the skin.
TEST_F(ReceptionConverter, ValuesTheLineNeedsFailSoft) {
  // Opened before the script, so that the lines its conversions log are captured.
  kelvo::test::LogCapture log;
  // A new converter is made for each of the 12 readings, so the repeat check cannot live in the
  // converter: it has to hold across instances.
  run(R"PY(
for data in (sat(frequency=None), sat(symbol_rate="fast"), sat(orbital_position=None), sat(orbital_position=[1])):
    for _ in range(3):
        c = convert("signalsage", "ExpertInfo", Stand(service=Tuned(720, data)))
        assert c.text == "", c.text
)PY");
  std::size_t failures = 0;
  // The comparison adds 1 for a matching line and 0 for another.
  for (const auto& l : log.lines) failures += l.find("signalsage text failed") != std::string::npos;
  // One line for each cause (the frequency, the symbol rate, the position twice over), however often.
  EXPECT_EQ(failures, 3u) << testing::PrintToString(log.lines);
  // The log line names the cause, which is what keeps different causes apart.
  EXPECT_TRUE(log.contains("the frequency is missing or not a number")) << testing::PrintToString(log.lines);
}

// A type string other than "ExpertInfo" exactly is a skin fault: logged once, no mode, no poll,
// an empty line; the screen opens.
TEST_F(ReceptionConverter, AnUnknownTypeIsASkinFault) {
  kelvo::test::LogCapture log;
  // Set in Python first, because standin("service") fetches it by name and the script further down
  // uses it again.
  run("service = Tuned(720, sat())\n");
  py::dict items;
  // The key "svc" is the source name that both widgets refer to.
  items["svc"] = standin("Stand")(py::arg("service") = standin("service"));
  // The two labels differ in the case of the type string, apart from name and place, so the empty
  // text of b comes from the type.
  open("<widget source=\"svc\" render=\"Label\" name=\"a\" position=\"0,0\" size=\"400,20\"><convert type=\"signalsage\">ExpertInfo</convert></widget>"
       "<widget source=\"svc\" render=\"Label\" name=\"b\" position=\"0,20\" size=\"400,20\"><convert type=\"signalsage\">expertinfo</convert></widget>",
       items);
  EXPECT_EQ(shown(), "   a eLabel @0,0 400x20: \"11778 MHz  V  3/4  27500 Astra 1F (19.2E)\"\n   b eLabel @0,20 400x20: \"\"\n");
  // A second converter with the same wrong type. It checks the attributes directly and gives the
  // log a chance to repeat the fault.
  run(R"PY(
c = convert("signalsage", "expertinfo", Stand(service=service))
assert (c.type, c.poll_enabled, c.text) == (None, False, ""), (c.type, c.poll_enabled, c.text)
)PY");
  std::size_t faults = 0;
  for (const auto& l : log.lines) faults += l.find("signalsage 'expertinfo'") != std::string::npos;
  // Two converters had the wrong type, the one in the screen and the one in the script, yet one
  // line is expected.
  EXPECT_EQ(faults, 1u) << testing::PrintToString(log.lines);
}

// The host's playing service is read typed: its picture, its tuner's type and its transponder.
TEST_F(ReceptionConverter, ReadsTheHostsPlayingService) {
  // The transponder line carries the same tuning as satellite(), so the expected text is the same.
  // Both services sit on that transponder; the fifth field makes 1001 television (1) and 3001
  // radio (2).
  writeBoxFile("/etc/enigma2/lamedb",
               "eDVB services /4/\ntransponders\n00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0:1:2:0:2\n/\n"
               "end\nservices\n1001:00c00000:0401:0001:1:0:0\nKelvo One\np:Kelvo\n"
               "3001:00c00000:0401:0001:2:0:0\nKelvo Radio\np:Kelvo\nend\n");
  // pybind11 can cast a C++ class only once it is registered with Python, so the module is
  // imported before the first cast.
  e2::python::importModule("enigma");
  // Builds the service from its reference. The shared pointer lets the Python object keep it alive
  // after the lambda returns.
  auto playing = [](const char* ref) {
    return py::cast(std::make_shared<e2::PlayableService>(e2::eServiceReference(ref)));
  };
  py::object c = standin("convert")("signalsage", "ExpertInfo",
                                    standin("Stand")(py::arg("service") = playing("1:0:1:1001:401:1:C00000:0:0:0:")));
  EXPECT_EQ(c.attr("text").cast<std::string>(), "11778 MHz  V  3/4  27500 Astra 1F (19.2E)");
  c.attr("destroy")();  // as a closing screen does: its poll ends, and what it reads goes
  // Radio has no picture.
  c = standin("convert")("signalsage", "ExpertInfo", standin("Stand")(py::arg("service") = playing("1:0:2:3001:401:1:C00000:0:0:0:")));
  // The radio service has the same transponder as the one before, so the empty line is due to the
  // missing picture and not to the tuning.
  EXPECT_EQ(c.attr("text").cast<std::string>(), "");
  c.attr("destroy")();
}

}  // namespace
