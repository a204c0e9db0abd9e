// svcdossier over stand-in sources and a small box: the modes read from the playing service and
// the box's files, the channel and satellite names loaded on the main loop, the settings, the
// change filter, the getters failing soft, and the reachability checks with a fake ping.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "convertertest.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/render/svcdossier.hpp"
#include "e2/screens/infobar.hpp"

namespace {

namespace py = pybind11;
using e2::render::Reachability;
using kelvo::test::ConverterTest;

// Two TV bouquets (a marker, a name twice, a service in both), a radio bouquet, and satellites
// with a position twice and an entry without a name.
class DossierTest : public ConverterTest {
 protected:
  // Lays out the box's files before a test makes a converter, because the loads read them, then
  // defines the Python helpers.
  void SetUp() override {
    ConverterTest::SetUp();
    // The service type is decimal here and hexadecimal in a reference, so type 25 of 1001 and 1002
    // appears as 19 in the bouquet below. 1001 and 1003 share the name Kelvo One on purpose.
    writeBoxFile("/etc/enigma2/lamedb",
                 "eDVB services /4/\ntransponders\n00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0:1:2:0:2\n/\n"
                 "end\nservices\n"
                 "1001:00c00000:0401:0001:25:0:0\nKelvo One\np:Kelvo\n"
                 "1002:00c00000:0401:0001:25:0:0\nKelvo Two\np:Kelvo\n"
                 "1003:00c00000:0401:0001:1:0:0\nKelvo One\np:Other\n"
                 "1004:00c00000:0401:0001:1:0:0\nKelvo Four\np:Kelvo\n"
                 "3001:00c00000:0401:0001:2:0:0\nKelvo Radio\np:Kelvo\nend\n");
    // The order of these two lines sets the numbering: the channels of bouquet a come first, those
    // of b go on after them.
    writeBoxFile("/etc/enigma2/bouquets.tv",
                 "#NAME User - bouquets (TV)\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.a.tv\" ORDER BY bouquet\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.b.tv\" ORDER BY bouquet\n");
    // The entry with flag 64 is a marker and takes no number, so Kelvo Two is channel 2, not 3.
    writeBoxFile("/etc/enigma2/userbouquet.a.tv",
                 "#NAME A\n#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n#SERVICE 1:64:1:0:0:0:0:0:0:0::Marker\n"
                 "#DESCRIPTION Marker\n#SERVICE 1:0:19:1002:401:1:C00000:0:0:0:\n");
    // Continues at 3 with the second Kelvo One, which makes Kelvo Four number 4.
    writeBoxFile("/etc/enigma2/userbouquet.b.tv",
                 "#NAME B\n#SERVICE 1:0:1:1003:401:1:C00000:0:0:0:\n#SERVICE 1:0:1:1004:401:1:C00000:0:0:0:\n");
    // Radio has a list of its own, so Kelvo Radio is number 1 again.
    writeBoxFile("/etc/enigma2/bouquets.radio",
                 "#NAME User - bouquets (Radio)\n"
                 "#SERVICE 1:7:2:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.r.radio\" ORDER BY bouquet\n");
    writeBoxFile("/etc/enigma2/userbouquet.r.radio", "#NAME R\n#SERVICE 1:0:2:3001:401:1:C00000:0:0:0:\n");
    // Of two entries for 192 the later one wins, the entry without a name is left out, and -300 is
    // stored under "30.0W". A transponder position of 3300 arrives at the same key, since 3600 -
    // 3300 = 300.
    writeBoxFile("/etc/tuxbox/satellites.xml",
                 "<satellites><sat name=\"Old\" position=\"192\"/><sat name=\"Sat 1A/1B (19.2E)\" position=\"192\"/>"
                 "<sat position=\"130\"/><sat name=\"Westa\" position=\"-300\"/></satellites>");
    // playing() defaults to Kelvo Four without transponder data, so a test that needs tuning
    // passes data itself. fresh() hands the converter a poll change and returns it; the tests go
    // through it when a new answer is due after a load, a ping or a changed setting.
    run(R"PY(
def sat(position, tuner="DVB-S"):
    return {"tuner_type": tuner, "frequency": 11778000, "symbol_rate": 27500000, "polarization": 1,
            "fec_inner": 3, "orbital_position": position}
def playing(name="Kelvo Four", ref="1:0:1:1004:401:1:C00000:0:0:0:", data=None, provider="Kelvo"):
    return Playing(Info(strings={keys.sServiceref: ref, keys.sProvider: provider},
                        objects={keys.sTransponderData: data}, name=name))
def dossier(type, service):
    return convert("svcdossier", type, Stand(service=service))
def fresh(element):
    element.changed((element.CHANGED_POLL,))
    return element
)PY");
  }

  // Runs the main loop's passes until the converter's load is done.
  static void finishLoad(py::handle element) {
    // seg_plano is true while a load is under way. The limit of 100 passes keeps a load that never
    // ends from hanging the test; the asserts after it fail instead.
    for (int i = 0; i < 100 && element.attr("seg_plano").cast<bool>(); ++i) e2::MainLoop::instance().runOnce();
  }
  py::object eval(const char* code) {
    // Evaluates in the module whose names the run() scripts set, so C++ can pick up objects those
    // scripts made.
    return py::eval(code, e2::python::importModule("render_standins").attr("__dict__"));
  }
};

// First in the program: the module is imported for the first time here. Its import sets
// LANGUAGE to the host language's first two letters and makes the host's domain Python's
// default one again.
TEST_F(DossierTest, ItsImportSetsTheLanguageAndTheDefaultDomain) {
  // A language with a country part, so that the shortening from "es_ES" to "es" shows. The script
  // moves the text domain away first for the same reason: the import has something to put back.
  // Python runs a module's body once per process, so an earlier import would leave nothing to see
  // here.
  e2::i18n::setLanguage("es_ES");
  run(R"PY(
import gettext, os
gettext.textdomain("elsewhere")
assert os.environ["LANGUAGE"] == "es_ES"
import Components.Converter.svcdossier
assert os.environ["LANGUAGE"] == "es", os.environ["LANGUAGE"]
assert gettext.textdomain() == "enigma2", gettext.textdomain()
)PY");
  // Reads the process environment itself, as C++ code does, and not Python's os.environ mapping.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "es");
  // Puts another language in place of the Spanish one, since the setting outlives this test.
  e2::i18n::setLanguage("en_GB");
}

// No load has finished when these texts are read, so positions appear as numbers such as 19.2E and
// not as satellite names.
TEST_F(DossierTest, TextModesOfThePlayingService) {
  writeBoxFile("/tmp/cam.info", "camA\n");
  // The source and the time from this file appear in the EcmInfo text, with 0.120 shortened to
  // 0.12.
  writeBoxFile("/tmp/ecm.info", "caid: 0x0500\nsource: net\n120 msec\nhops: 1\necm time: 0.120\n");
  // The terrestrial frequency is in Hz: 474000000 is 474 MHz, the first entry of the UHF table,
  // channel 21, and bandwidth 0 reads as 8 MHz. The west position 3300 becomes 30.0W. The control
  // characters around "News" are removed. A value of -1 stands for a mode without a number or for
  // no service.
  run(R"PY(
s = playing(data=sat(192))
west = playing(data=sat(3300, "DVB-S2"))
terrestrial = playing(data={"tuner_type": "DVB-T", "frequency": 474000000, "bandwidth": 0})
cases = [
    ("ServiceName", s, "Kelvo Four"),
    ("ServiceName", playing(name="\u00c2\u0086News\u00c2\u0087"), "News"),
    ("Provider", s, "Kelvo"),
    ("TunerInfo", s, "19.2E 11778 MHz 27500 V 3/4"),
    ("TunerInfo", terrestrial, " 474 MHz (UHF 21) 8 MHz"),
    ("tipotuner", west, "SAT2"),
    ("tipotuner", playing(data=None), "IPTV"),
    ("SatName", west, "30.0W 11778 MHz 27500 V 3/4"),
    ("CamName", s, "camA"),
    ("EcmInfo", s, "via ::  net (0.12s) :: 0.12 secs. (1 hops)"),
    ("TunerType", terrestrial, "Kelvo Four ( 474 MHz (UHF 21) 8 MHz)"),
    ("ServiceName", None, ""),
    ("CamName", None, ""),
]
for type, service, text in cases:
    got = dossier(type, service).text
    assert got == text, (type, got, text)
assert dossier("TunerType", terrestrial).value == 2
assert dossier("TYPE", s).value == 0
assert dossier("Provider", s).value == -1
assert dossier("Provider", s).boolean is False
assert dossier("TunerType", None).value == -1
)PY");
}

// Follows one load from start to end. Reading the text starts it, the main loop carries it on in
// steps, and the finished lists appear together with a single change to the connected elements.
TEST_F(DossierTest, NamesLoadOnTheMainLoopAndArriveWhole) {
  run(R"PY(
from Components.Element import Element
seen = []
class Probe(Element):
    def changed(self, what):
        seen.append(what)
number = dossier("Number", playing())
probe = Probe()
probe.connect(number)
assert number.text == ""
assert number.seg_plano
)PY");
  py::object number = eval("number");
  // While it loads, the lists stay empty: nothing half-built is seen.
  e2::MainLoop::instance().runOnce();
  // Two passes are too few to finish even this small box, so the asserts that follow look at a
  // load in progress.
  e2::MainLoop::instance().runOnce();
  EXPECT_TRUE(number.attr("seg_plano").cast<bool>());
  // The names read so far are kept out of tv_list until the load is complete; a list filled in
  // place would hand out wrong numbers in between.
  EXPECT_EQ(py::len(number.attr("tv_list")), 0u);
  finishLoad(number);
  // Numbers are found by name, so the second Kelvo One, third in the list, also gets "1". The type
  // in the reference picks the list: Kelvo Radio is found with type 2 and not with type 1, which
  // looks among the television names. The converter made at the end has loaded nothing yet, so its
  // text has no number and a bare position.
  run(R"PY(
assert number.tv_list == ["Kelvo One", "Kelvo Two", "Kelvo One", "Kelvo Four"], number.tv_list
assert number.radio_list == ["Kelvo Radio"]
assert number.satNames == {}, "the number mode reads no satellites"
assert seen == [(Element.CHANGED_ALL,)], seen
assert number.text == "4"
assert number.getServiceNumber("Kelvo One", "1:0:1:1003:401:1:C00000:0:0:0:") == "1"
assert number.getServiceNumber("Kelvo Radio", "1:0:2:3001:401:1:C00000:0:0:0:") == "1"
assert number.getServiceNumber("Kelvo Radio", "1:0:1:3001:401:1:C00000:0:0:0:") == ""
everything = dossier("", playing(name="Kelvo One", ref="1:0:19:1001:401:1:C00000:0:0:0:", data=sat(192)))
assert everything.text == "Kelvo One (19.2E 11778 MHz 27500 V 3/4)", everything.text
)PY");
  py::object everything = eval("everything");
  finishLoad(everything);
  // With the names loaded the text gains "1. ", and the position turns into the satellite name,
  // cut at the slash: "Sat 1A/1B (19.2E)" becomes "Sat 1A (19.2E)".
  run(R"PY(
assert everything.satNames == {"19.2E": "Sat 1A/1B (19.2E)", "30.0W": "Westa"}, everything.satNames
assert fresh(everything).text == "1. Kelvo One (Sat 1A (19.2E) 11778 MHz 27500 V 3/4)", everything.text
)PY");
  // A mode that does not load never starts a load.
  for (const char* type : {"ServiceName", "EcmInfo", "tipotuner"}) {
    py::object c = e2::python::importModule("render_standins").attr("dossier")(type, eval("playing()"));
    // The reading is what would start a load, so it has to come before the check.
    c.attr("text");
    EXPECT_FALSE(c.attr("seg_plano").cast<bool>()) << type;
  }
}

// A box without bouquets: each reading starts a load, but a load that finds what the converter
// had tells no renderer, so a renderer that reads again does not start a load in a loop.
TEST_F(DossierTest, ABoxWithoutBouquetsDoesNotLoadInALoop) {
  // With both files gone the load finds empty lists, the same as the converter began with.
  std::filesystem::remove(box("/etc/enigma2/bouquets.tv"));
  std::filesystem::remove(box("/etc/enigma2/bouquets.radio"));
  // Reader reads the text again on any change, as a renderer does. If the end of the load were
  // announced here, that reading would start the next load, whose end would start another.
  run(R"PY(
from Components.Element import Element
seen = []
class Reader(Element):
    def changed(self, what):
        seen.append(what)
        self.source.text
number = dossier("Number", playing())
Reader().connect(number)
assert number.text == "" and number.seg_plano
)PY");
  py::object number = eval("number");
  finishLoad(number);
  // False after the passes means that the load ended and that nothing started a new one.
  EXPECT_FALSE(number.attr("seg_plano").cast<bool>());
  EXPECT_EQ(py::len(eval("seen")), 0u);
}

TEST_F(DossierTest, SwitchesTurnModesOffAndChooseWhatLoads) {
  e2::defineInfoBarSettings();
  // The switches change between readings, so the order matters. With kelvoinfobartp off, TunerInfo
  // is empty while Number still loads; with kelvoinfobarnum off as well, Number starts no load.
  // kelvoinfobarecm goes back on before show_cryptoinfo is turned off, which shows that either of
  // the two is enough to make hayecm() false.
  run(R"PY(
from Components.config import config
import Components.Converter.svcdossier as module
dossier("ServiceName", playing())  # a converter defines its switches
assert module.haytp() and module.hayecm()
config.misc.kelvoinfobartp.value = False
n = dossier("Number", playing())
assert n.text == "" and n.seg_plano
assert dossier("TunerInfo", playing(data=sat(192))).text == ""
config.misc.kelvoinfobarnum.value = False
assert dossier("Number", playing()).seg_plano is False
config.misc.kelvoinfobarecm.value = False
assert not module.hayecm()
assert dossier("CamName", playing()).text == ""
config.misc.kelvoinfobarecm.value = True
config.usage.show_cryptoinfo.value = False
assert not module.hayecm()
)PY");
  py::object n = eval("n");
  // n began its load before the number switch went off. The load still runs to its end and fills
  // tv_list.
  finishLoad(n);
  run("assert n.satNames == {} and n.tv_list, (n.satNames, n.tv_list)");
}

// The mode can be used before the ExtendedServiceInfo settings exist, and then shows number and
// position as if both were switched on.
TEST_F(DossierTest, TheConfigModeWithAndWithoutItsSettings) {
  // Read before the load, so there is no number yet and the position is the plain 19.2E. This
  // reading also starts the load finished below.
  run(R"PY(
s = playing(name="Kelvo Four", data=sat(192))
c = dossier("Config", s)
assert c.text == "Kelvo Four (19.2E 11778 MHz 27500 V 3/4)", c.text
)PY");
  finishLoad(eval("c"));
  // The settings are created with defaults that match their absence, so the text must not change
  // at that point. After that, showServiceNumber off takes away "4. ", and showOrbitalPosition off
  // takes away the whole bracket with the tuning data.
  run(R"PY(
from Components.config import config, ConfigSubsection, ConfigYesNo, ConfigSelection
assert fresh(c).text == "4. Kelvo Four (Sat 1A (19.2E) 11778 MHz 27500 V 3/4)", c.text
config.plugins.ExtendedServiceInfo = ConfigSubsection()
config.plugins.ExtendedServiceInfo.showServiceNumber = ConfigYesNo(default=True)
config.plugins.ExtendedServiceInfo.showOrbitalPosition = ConfigYesNo(default=True)
config.plugins.ExtendedServiceInfo.orbitalPositionType = ConfigSelection(choices=["name", "orbital-position"], default="name")
assert fresh(c).text == "4. Kelvo Four (Sat 1A (19.2E) 11778 MHz 27500 V 3/4)", c.text
config.plugins.ExtendedServiceInfo.orbitalPositionType.value = "orbital-position"
config.plugins.ExtendedServiceInfo.showServiceNumber.value = False
assert fresh(c).text == "Kelvo Four (Sat 1A (19.2E) 11778 MHz 27500 V 3/4)", c.text
config.plugins.ExtendedServiceInfo.showOrbitalPosition.value = False
assert fresh(c).text == "Kelvo Four", c.text
)PY");
}

// Three converters hang on one source, so a change sent once shows which modes let it through. A
// probe behind each one records what arrives.
TEST_F(DossierTest, ChangesOfOtherModesAreDropped) {
  // CHANGED_SPECIFIC is 3 and CHANGED_ALL is 1 in the recorded tuples. Event 9 passes the internet
  // mode alone, event 0 the name mode alone, and a change of everything passes all three; Number
  // therefore sees a single entry.
  run(R"PY(
from Components.Element import Element
seen = {}
class Probe(Element):
    def __init__(self, name):
        Element.__init__(self)
        self.name = name
    def changed(self, what):
        seen.setdefault(self.name, []).append(what)
source = Stand(service=playing())
elements = {}
for type in ("InetConection", "ServiceName", "Number"):
    elements[type] = convert("svcdossier", type, source)
    Probe(type).connect(elements[type])
source.changed((Element.CHANGED_SPECIFIC, 9))
source.changed((Element.CHANGED_SPECIFIC, 0))
source.changed((Element.CHANGED_ALL,))
assert seen["InetConection"] == [(3, 9), (1,)], seen
assert seen["ServiceName"] == [(3, 0), (1,)], seen
assert seen["Number"] == [(1,)], seen
assert elements["InetConection"].poll_interval == 5000 and elements["InetConection"].poll_enabled
)PY");
}

TEST_F(DossierTest, GettersFailSoftAndTheLanguageStaysAlone) {
  // Imported ahead of setting the variable, because the import itself writes LANGUAGE and would
  // replace the "fr" the test watches.
  run("import Components.Converter.svcdossier\n");
  ::setenv("LANGUAGE", "fr", 1);
  // Broken raises from the getters for name and data, and no mode may let that through: texts are
  // empty, value is -1, boolean is False. In floating the transponder data is a number instead of
  // a dictionary; the name still shows, while the tuning stays empty and the tuner type reads
  // IPTV, as with no data. The table has 49 entries in steps of 8 MHz: (858 - 474) / 8 + 1.
  run(R"PY(
import os
os.environ["LANGUAGE"] = "fr"
class Broken(Info):
    def getName(self):
        raise RuntimeError("no name")
    def getInfoObject(self, key):
        raise RuntimeError("no data")
broken = Playing(Broken())
for type in ("ServiceName", "Number", "TunerInfo", "tipotuner", "Config", "", "CamName", "EcmInfo"):
    assert dossier(type, broken).text == "", type
assert dossier("TunerType", broken).value == -1
assert dossier("InetConection", broken).boolean is False
floating = playing(data=0.0)
assert dossier("TunerInfo", floating).text == ""
assert dossier("TunerType", floating).value == -1
assert dossier("", floating).text == "Kelvo Four"
assert dossier("tipotuner", floating).text == "IPTV"
import Components.Converter.svcdossier as module
assert module._("No CAM") == "No CAM"
# The UHF table devchfr walks.
assert (len(module.arrfecs), module.arrfecs[0], module.arrfecs[-1]) == (49, (21, 474), (69, 858))
assert all(module.devchfr(mhz) == ch for ch, mhz in module.arrfecs)
assert os.environ["LANGUAGE"] == "fr"
)PY");
  // Bytes that are not valid UTF-8, then a very long run of separators. What the text says is left
  // open; it has to come back as a str without an exception.
  writeBoxFile("/tmp/ecm.info", std::string("===== CaID 0x\xff\xfe, \n") + std::string(200000, ':'));
  run(R"PY(assert isinstance(dossier("EcmInfo", playing()).text, str))PY");
  // The readings above must leave the process environment as the test set it, not just Python's
  // view of it.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "fr");
}

// ---- Reachability ---------------------------------------------------------------------------

class ReachabilityTest : public DossierTest {
 protected:
  // A ping on the box that logs its arguments, then runs `body`.
  void fakePing(const std::string& body) {
    // Appends the arguments before the body runs, so a ping that hangs or fails is logged too.
    // Calling this again replaces the script but keeps the log, and the counts go on across both.
    const auto path = writeBoxFile("/bin/ping", "#!/bin/sh\necho \"$@\" >> " + box("/tmp/ping.args").string() + "\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> pings() {
    std::vector<std::string> out;
    // If no ping has run there is no log file; the stream then fails to open and the result is
    // empty.
    std::ifstream in(box("/tmp/ping.args"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Waits until the fake ping has logged `n` starts (it logs before it runs on).
  void waitForStarts(std::size_t n) {
    while (pings().size() < n) ::usleep(2000);
  }
  static void waitForPing(Reachability::Target target) {
    // Keeps the main loop's inputs served while it waits. It has no limit of its own, so it suits
    // a ping that answers, not the hanging one.
    auto check = Reachability::shared(target);
    while (check->running()) e2::MainLoop::instance().pollInputs(100);
  }
};

// A reading returns the result of the last finished ping and starts the next one, so an answer is
// always one reading behind.
TEST_F(ReachabilityTest, TheInternetCheckReportsThePreviousPing) {
  fakePing("exit 0");
  run(R"PY(
inet = dossier("InetConection", playing())
assert inet.boolean is False
)PY");
  // Without this wait the next reading could come before the first ping has ended and still see
  // its old result.
  waitForPing(Reachability::Target::Internet);
  run("assert fresh(inet).boolean is True");
  waitForPing(Reachability::Target::Internet);
  // Two readings so far, two pings, with the exact arguments.
  EXPECT_EQ(pings(), (std::vector<std::string>{std::string("-q -c 1 -s 6 -w 2 ") + Reachability::kInternetHost,
                                               std::string("-q -c 1 -s 6 -w 2 ") + Reachability::kInternetHost}));
  // From here pings fail. The reading that starts the first failing one still reports the success
  // before it; False comes one reading later.
  fakePing("exit 1");
  run("assert fresh(inet).boolean is True");  // the ping before
  waitForPing(Reachability::Target::Internet);
  run("assert fresh(inet).boolean is False");
  // The last reading started one more ping. It is waited for, so that it does not run on into the
  // next test.
  waitForPing(Reachability::Target::Internet);
  run("inet.destroy()");
}

// Covers a host that never answers: readings must not pile up processes, and a ping that takes too
// long is ended and counts as not reachable.
TEST_F(ReachabilityTest, AHangingPingRunsAloneAndIsEnded) {
  // exec makes the sleep take the place of the shell, so ending the started process ends the sleep
  // as well and leaves no child behind.
  fakePing("exec sleep 60");
  auto check = Reachability::shared(Reachability::Target::Internet);
  // The count is compared by difference, since the check is shared and may have started pings
  // before this test.
  const std::size_t before = check->starts();
  // Two converters read here, but they share the check for this target, so they cause one start
  // between them.
  run(R"PY(
inet = dossier("InetConection", playing())
other = dossier("InetConection", playing())
assert inet.boolean is False and other.boolean is False
)PY");
  // The process is up and logged before the clock moves on.
  waitForStarts(1);
  // One poll interval later the first ping still runs. Both readings return at once with False and
  // start nothing.
  advance(5000);
  run("assert fresh(inet).boolean is False and fresh(other).boolean is False");
  EXPECT_TRUE(check->running());
  EXPECT_EQ(check->starts() - before, 1u);
  // Now 10000 have passed since the start, and the reading replaces the ping.
  advance(5000);
  run("assert fresh(inet).boolean is False");
  EXPECT_EQ(check->starts() - before, 2u);  // the first was ended after its time, the next started
  // The second process must have read the hanging script before the file is replaced below, or it
  // could run the new one and answer.
  waitForStarts(2);
  // The second is ended the same way, and a ping that answers takes its place.
  fakePing("exit 0");
  // The whole time limit in one step, with no reading in between: the next reading is the one that
  // ends the second ping and starts the third.
  advance(10000);
  run("assert fresh(inet).boolean is False");
  waitForPing(Reachability::Target::Internet);
  // Reports the third ping, the first that answered, and starts one more, which the line after
  // waits for.
  run("assert fresh(inet).boolean is True; inet.destroy(); other.destroy()");
  waitForPing(Reachability::Target::Internet);
}

TEST_F(ReachabilityTest, TheGatewayCheckPingsTheFirstAdapterThatIsUp) {
  fakePing("exit 0");
  // eth0 comes first and has a gateway but no "auto" line, so it does not count as up. wlan0 has
  // both, and its gateway is the one to ping.
  writeBoxFile("/etc/network/interfaces",
               "auto lo\niface lo inet loopback\n\niface eth0 inet static\n address 192.168.1.10\n gateway 192.168.1.1\n\n"
               "auto wlan0\niface wlan0 inet static\n address 10.0.0.7\n gateway 10.0.0.1\n");
  run(R"PY(
net = dossier("NetConection", playing())
assert net.boolean is False
)PY");
  waitForPing(Reachability::Target::Gateway);
  run("assert fresh(net).boolean is True; net.destroy()");
  // Looks at the first ping alone, because the second reading may have started another.
  EXPECT_EQ(pings().front(), "-q -c 1 -s 6 -w 2 10.0.0.1");
}

// Each reading lacks one thing a ping needs, so it must answer False without starting a process.
TEST_F(ReachabilityTest, NoPingWithoutGatewayServiceOrSwitch) {
  fakePing("exit 0");
  // Here eth0 is up but has no gateway. The check stops at this first adapter and does not go on
  // to wlan0, although that one is up and has a gateway.
  writeBoxFile("/etc/network/interfaces",
               "auto eth0\niface eth0 inet static\n address 192.168.1.10\n\nauto wlan0\niface wlan0 inet static\n"
               " address 10.0.0.7\n gateway 10.0.0.1\n");
  // The order counts: the internet switch goes off last, so the readings before it fail for their
  // own reason, the missing gateway or the missing service.
  run(R"PY(
from Components.config import config
assert dossier("NetConection", playing()).boolean is False
assert dossier("NetConection", None).boolean is False
assert dossier("InetConection", None).boolean is False
config.misc.kelvoinfobarinet.value = False
assert dossier("InetConection", playing()).boolean is False
)PY");
  // The fake ping logs as soon as it starts, so an empty log stands for no start at all.
  EXPECT_TRUE(pings().empty());
}

}  // namespace
