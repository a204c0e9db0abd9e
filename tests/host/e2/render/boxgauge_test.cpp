// The system status converter boxgauge: memory, processor load and network texts as plain
// functions, the load monitor's snapshots and measurements, and the converter over a small box
// on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "convertertest.hpp"
#include "e2/python/python.hpp"
#include "e2/render/boxgauge.hpp"

namespace {

namespace py = pybind11;
namespace gauge = e2::render::gauge;
using e2::render::SystemStatus;
using kelvo::test::ConverterTest;

TEST(SystemStatusTexts, MemoryFigures) {
  const std::pair<const char*, gauge::Memory> cases[] = {
      {"MemTotal:        1000000 kB\nMemFree:          541000 kB\nBuffers: 10 kB\n", {541000, 1000000}},
      // No free line: free 0. A later line counts over an earlier one; the key may stand anywhere.
      {"MemTotal: 2000 kB\n", {0, 2000}},
      {"MemTotal: 1 kB\nMemFree: 5 kB\nMemTotal: 3000 kB\nfree 0 MemFree:\n", {0, 3000}},
      {"MemFree: 5\r\nMemTotal: 3000\r\n", {5, 3000}},
      // No total above 0, a line of the key alone, a figure that is no whole number, no UTF-8.
      {"MemFree: 5 kB\n", {0, 0}},
      {"MemTotal: 0 kB\nMemFree: 0 kB\n", {0, 0}},
      {"MemTotal: 1000 kB\nMemFree:\n", {0, 0}},
      {"MemTotal: 1000.5 kB\n", {0, 0}},
      {"MemTotal: 1000 kB\nMemFree: 5 kB\n\xff\n", {0, 0}},
      {"", {0, 0}},
  };
  for (const auto& [text, memory] : cases) EXPECT_EQ(gauge::memoryOf(text), memory) << text;

  // 45.9 % in use: 45 in the text and the value, the fraction dropped.
  EXPECT_EQ(gauge::memoryText({541000, 1000000}), "RAM: 45% ");
  EXPECT_EQ(gauge::memoryValue({541000, 1000000}), 4500.0);
  EXPECT_EQ(gauge::memoryText({0, 2000}), "RAM: 100% ");
  EXPECT_EQ(gauge::memoryValue({0, 2000}), 10000.0);
  EXPECT_EQ(gauge::memoryText({2000, 2000}), "RAM: 0% ");
  // A figure that cannot be read is (0, 0): no text, no value.
  EXPECT_EQ(gauge::memoryText({0, 0}), "");
  EXPECT_EQ(gauge::memoryValue({0, 0}), std::nullopt);
}

TEST(SystemStatusTexts, ProcessorSnapshots) {
  using S = gauge::CpuSnapshot;
  const std::pair<const char*, S> cases[] = {
      {"cpu  10 0 10 80 0 0 0\ncpu0 10 0 10 80 0 0 0\nintr 1 2 3\nctxt 5\n", {{"cpu", 100, 20}, {"cpu0", 100, 20}}},
      // The fourth and fifth numbers (idle, I/O wait) are not busy time.
      {"cpu 10 0 10 40 40\n", {{"cpu", 100, 20}}},
      // A line of five words, or a counter that is no whole number, ends the reading there.
      {"cpu 10 0 10 40 40\ncpu0 1 2 3 4\ncpu1 10 0 10 40 40\n", {{"cpu", 100, 20}}},
      {"cpu 10 0 10 40 40\ncpu0 1 2 x 4 5\ncpu1 10 0 10 40 40\n", {{"cpu", 100, 20}}},
      {"cpu 9223372036854775807 1 0 0 0\ncpu0 1 0 0 0 0\n", {}},
      {"intr 1 2\n", {}},
      {"", {}},
  };
  for (const auto& [text, snapshot] : cases) EXPECT_EQ(gauge::cpuSnapshotOf(text), snapshot) << text;
  // Four processors: five entries.
  std::string four = "cpu 4 0 4 8 0\n";
  for (int i = 0; i < 4; ++i) four += "cpu" + std::to_string(i) + " 1 0 1 2 0\n";
  EXPECT_EQ(gauge::cpuSnapshotOf(four).size(), 5u);
  // Bounded: no more entries than kMaxCpuEntries.
  std::string many;
  for (std::size_t i = 0; i < gauge::kMaxCpuEntries + 5; ++i) many += "cpu" + std::to_string(i) + " 1 0 1 2 0\n";
  EXPECT_EQ(gauge::cpuSnapshotOf(many).size(), gauge::kMaxCpuEntries);
}

TEST(SystemStatusTexts, ProcessorMeasurements) {
  const auto snap = [](const char* text) { return gauge::cpuSnapshotOf(text); };
  // Counters that did not move read 1, never 0.
  EXPECT_EQ(gauge::cpuPercents(snap("cpu 1 2 3 4 5\ncpu0 1 2 3 4 5\n"), snap("cpu 1 2 3 4 5\ncpu0 1 2 3 4 5\n")),
            (std::vector<double>{1, 1}));
  EXPECT_EQ(gauge::cpuPercents(snap("cpu0 10 0 10 80 0 0 0\n"), snap("cpu0 20 0 20 160 0 0 0\n")), (std::vector<double>{20.0}));
  // I/O wait counts as idle: 100 ticks of it, none busy: 0, read as 1.
  EXPECT_EQ(gauge::cpuPercents(snap("cpu 10 0 10 40 40\n"), snap("cpu 10 0 10 40 140\n")), (std::vector<double>{1}));
  // A processor the last snapshot lacks counts from zero (the last one unreadable, or a
  // processor that came up): no failure, every entry measured.
  EXPECT_EQ(gauge::cpuPercents(snap("cpu 10 0 10 80 0\n"), snap("cpu 20 0 20 160 0\ncpu0 5 0 5 40 0\ncpu1 0 0 0 50 0\n")),
            (std::vector<double>{20.0, 20.0, 1}));
  EXPECT_EQ(gauge::cpuPercents({}, snap("cpu 30 0 0 70 0\n")), (std::vector<double>{30.0}));
  EXPECT_EQ(gauge::cpuPercents(snap("cpu 30 0 0 70 0\n"), {}), (std::vector<double>{}));
}

TEST(SystemStatusTexts, ProcessorTextsAndValues) {
  EXPECT_EQ(gauge::cpuText({5.7}, "$0", "%3d%%"), "CPU:   5%");
  EXPECT_EQ(gauge::cpuText({23.5, 1, 46}, "$0", "%3d%%"), "CPU:  23%");
  EXPECT_EQ(gauge::cpuText({100}, "$0", "%3d%%"), "CPU: 100%");
  EXPECT_EQ(gauge::cpuText({0, 0, 0}, "$0", "%3d%%"), "CPU:   0%");
  EXPECT_EQ(gauge::cpuText({23.5, 1, 46.9}, "$0 [$1 $2] of $?", "%d%%"), "CPU: 23% [1% 46%] of 2");
  EXPECT_THROW(gauge::cpuText({1}, "$0", "%s %s"), std::exception);
  EXPECT_EQ(gauge::cpuValue({23.53}), 2353.0);
  EXPECT_EQ(gauge::cpuValue({100}), 10000.0);
  // No measurement, or 0: read as 1.
  EXPECT_EQ(gauge::cpuValue({}), 100.0);
  EXPECT_EQ(gauge::cpuValue({0, 0, 0}), 100.0);
}

TEST(SystemStatusTexts, NetworkTexts) {
  const gauge::NetAdapter down{"eth0", false, false, gauge::Ipv4{10, 0, 0, 2}};
  const gauge::NetAdapter up{"wlan0", true, false, gauge::Ipv4{192, 168, 1, 10}};
  const gauge::NetAdapter dhcp{"eth1", true, true, gauge::Ipv4{10, 1, 2, 3}};
  const gauge::NetAdapter bare{"eth2", true, false, std::nullopt};
  EXPECT_EQ(gauge::networkText({}), "");
  EXPECT_EQ(gauge::networkText({down}), "");
  // The dotted address, without blanks; the first adapter that is up, later ones not looked at.
  EXPECT_EQ(gauge::networkText({down, up, dhcp}), "IP: 192.168.1.10");
  EXPECT_EQ(gauge::networkText({dhcp, up}), "IP: 10.1.2.3 (DHCP)");
  EXPECT_EQ(gauge::networkText({bare}), "IP: 0.0.0.0");
}

TEST(SystemStatusTexts, ByteCounts) {
  const std::tuple<gauge::ByteCount, bool, const char*> cases[] = {
      {1023LL, true, "1023 bytes"},     {1023.5, true, "1023.5 bytes"},     {-5LL, false, "-5 bytes"},
      {1024LL, true, "1.00 Kb"},        {1536LL, false, "1 Kb"},            {1536LL, true, "1.50 Kb"},
      {1048575LL, false, "1023 Kb"},    {1048576LL, true, "1.00 Mb"},       {1073741823LL, false, "1023 Mb"},
      {1073741824LL, true, "1.00 Gb"},  {5000000000000LL, false, "4656 Gb"},
  };
  for (const auto& [size, decimals, text] : cases) EXPECT_EQ(gauge::humanize(size, decimals), text) << text;
}

// A box's memory and processor files: 45.9 % of the memory in use; 23.5 % of the processors'
// time busy between the two statistics.
constexpr const char* kMeminfo = "MemTotal:        1000000 kB\nMemFree:          541000 kB\nMemAvailable:     700000 kB\n";
constexpr const char* kStatBefore = "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 50 0 50 400 0 0 0 0 0 0\ncpu1 50 0 50 400 0 0 0 0 0 0\nintr 5 1 2\n";
constexpr const char* kStatAfter = "cpu  200 0 235 1500 65 0 0 0 0 0\ncpu0 100 0 135 700 65 0 0 0 0 0\ncpu1 100 0 100 800 0 0 0 0 0 0\nintr 9 1 2\n";

class SystemStatusConverter : public ConverterTest {
 protected:
  // A probe screen with a label for each type string, over any source.
  py::object openProbe(const std::vector<std::string>& types) {
    std::string widgets;
    int y = 0;
    for (const auto& type : types) {
      widgets += "<widget source=\"any\" render=\"Label\" name=\"w" + std::to_string(y / 20) + "\" position=\"0," +
                 std::to_string(y) + "\" size=\"400,20\"><convert type=\"boxgauge\">" + type + "</convert></widget>";
      y += 20;
    }
    py::dict items;
    items["any"] = standin("Stand")();
    return open(widgets, items);
  }
  // The converters of the probe, in skin order.
  py::list converters(const py::object& screen) { return py::list(screen.attr("__getitem__")("any").attr("downstream_elements")); }
  // The box's files and their contents.
  std::map<std::string, std::string> boxFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root())) {
      if (e.is_regular_file()) out[e.path().string()] = kelvo::test::readFile(e.path());
    }
    return out;
  }
};

TEST_F(SystemStatusConverter, ShowsMemoryLoadAndAddressOnTheirPolls) {
  writeBoxFile("/proc/meminfo", kMeminfo);
  writeBoxFile("/proc/stat", kStatBefore);
  writeBoxFile("/etc/network/interfaces", "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
                                          "\taddress 192.168.1.10\n\tnetmask 255.255.255.0\n");
  py::object probe = openProbe({"MemTotal", "CpuUsage", "Net"});
  // The first load reading measures the moment since the converter was made: nothing moved.
  EXPECT_EQ(shown(), "   w0 eLabel @0,0 400x20: \"RAM: 45% \"\n   w1 eLabel @0,20 400x20: \"CPU:   1%\"\n"
                     "   w2 eLabel @0,40 400x20: \"IP: 192.168.1.10\"\n");
  py::list c = converters(probe);
  EXPECT_EQ(py::repr(py::make_tuple(c[0].attr("type"), c[0].attr("poll_interval"), c[0].attr("value"), c[0].attr("range")))
                .cast<std::string>(),
            "(1, 1200, 4500.0, 10000)");
  EXPECT_EQ(py::repr(py::make_tuple(c[1].attr("type"), c[1].attr("poll_interval"), c[1].attr("value"))).cast<std::string>(),
            "(2, 1500, 100.0)");
  EXPECT_EQ(py::repr(py::make_tuple(c[2].attr("type"), c[2].attr("poll_interval"), c[2].attr("value"))).cast<std::string>(),
            "(3, 10000, None)");

  // Two polls apart: the load between the two statistics, entry by entry.
  writeBoxFile("/proc/stat", kStatAfter);
  writeBoxFile("/proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\n");
  advance(1200);
  EXPECT_NE(shown().find("w0 eLabel @0,0 400x20: \"RAM: 90% \""), std::string::npos) << shown();
  EXPECT_NE(shown().find("w1 eLabel @0,20 400x20: \"CPU:   1%\""), std::string::npos) << shown();
  advance(300);
  EXPECT_NE(shown().find("w1 eLabel @0,20 400x20: \"CPU:  23%\""), std::string::npos) << shown();
  EXPECT_EQ(py::repr(c[1].attr("percentlist")).cast<std::string>(), "[23.5, 27.0, 20.0]");
  EXPECT_EQ(c[1].attr("value").cast<double>(), 2350.0);
  py::object monitor = c[1].attr("cpuUsageMonitorVYX");
  EXPECT_EQ(monitor.attr("getCpusCount")().cast<long long>(), 2);
  EXPECT_EQ(py::repr(py::make_tuple(monitor.attr("poll_interval"), monitor.attr("poll_enabled"))).cast<std::string>(),
            "(90000, False)");
  // The template may name the single processors.
  c[1].attr("sfmt") = "$0 ($1 $2) x$?";
  advance(1500);
  EXPECT_NE(shown().find("w1 eLabel @0,20 400x20: \"CPU:   1% (  1%   1%) x2\""), std::string::npos) << shown();
}

// Unreadable figures give nothing to show: no memory text and no value; the load 0 % with the
// value 100.0 (0 read as 1). A processor statistics file that appears later (more entries than
// the last, empty, snapshot) is measured from zero, without a failure.
TEST_F(SystemStatusConverter, UnreadableFiguresShowNothing) {
  kelvo::test::LogCapture log;
  writeBoxFile("/proc/meminfo", "MemFree: 100 kB\n");
  py::object probe = openProbe({"MemTotal", "CpuUsage", "Net"});
  EXPECT_EQ(shown(), "   w0 eLabel @0,0 400x20: \"\"\n   w1 eLabel @0,20 400x20: \"CPU:   0%\"\n   w2 eLabel @0,40 400x20: \"\"\n");
  py::list c = converters(probe);
  EXPECT_TRUE(c[0].attr("value").is_none());
  EXPECT_EQ(c[1].attr("value").cast<double>(), 100.0);
  EXPECT_EQ(py::repr(c[1].attr("percentlist")).cast<std::string>(), "[0.0, 0.0, 0.0]");
  std::filesystem::remove(box("/proc/meminfo"));
  writeBoxFile("/proc/stat", kStatAfter);
  advance(1500);
  EXPECT_TRUE(c[0].attr("value").is_none());
  // From zero: 435 busy ticks of 2000.
  EXPECT_NE(shown().find("w1 eLabel @0,20 400x20: \"CPU:  21%\""), std::string::npos) << shown();
  EXPECT_FALSE(log.contains("failed")) << testing::PrintToString(log.lines);
}

// The type strings count exactly: others are a skin fault, logged once, with no mode, no poll,
// no text and no value; the screen opens.
TEST_F(SystemStatusConverter, AnUnknownTypeIsASkinFault) {
  kelvo::test::LogCapture log;
  writeBoxFile("/proc/meminfo", kMeminfo);
  py::object probe = openProbe({"memtotal", "CPUUsage", "memtotal"});
  EXPECT_EQ(shown(), "   w0 eLabel @0,0 400x20: \"\"\n   w1 eLabel @0,20 400x20: \"\"\n   w2 eLabel @0,40 400x20: \"\"\n");
  py::list all = converters(probe);
  // The skin strips its text; another party may not.
  all.append(standin("convert")("boxgauge", "MemTotal ", standin("Stand")()));
  for (auto c : all) {
    EXPECT_TRUE(c.attr("type").is_none());
    EXPECT_FALSE(c.attr("poll_enabled").cast<bool>());
    EXPECT_TRUE(c.attr("value").is_none());
    EXPECT_TRUE(c.attr("cpuUsageMonitorVYX").is_none());
  }
  std::size_t faults = 0;
  for (const auto& l : log.lines) faults += l.find("skin: boxgauge 'memtotal'") != std::string::npos;
  EXPECT_EQ(faults, 1u) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("skin: boxgauge 'CPUUsage'")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("skin: boxgauge 'MemTotal '")) << testing::PrintToString(log.lines);
}

// The network converter leaves the box's files alone, /etc/default_gw too, however few
// adapters are configured.
TEST_F(SystemStatusConverter, TheNetworkTextRemovesNoFile) {
  writeBoxFile("/etc/network/interfaces", "auto eth0\niface eth0 inet dhcp\n\taddress 192.168.1.10\n");
  writeBoxFile("/sys/class/net/wlan0/operstate", "down\n");
  writeBoxFile("/etc/default_gw", "192.168.1.1\n");
  const auto before = boxFiles();
  openProbe({"Net"});
  advance(30000);
  EXPECT_EQ(shown(), "   w0 eLabel @0,0 400x20: \"IP: 192.168.1.10 (DHCP)\"\n");
  EXPECT_EQ(boxFiles(), before);
}

// A failure of the network service gives the empty text and one log line with its traceback.
TEST_F(SystemStatusConverter, NetworkFailuresAreCaught) {
  kelvo::test::LogCapture log;
  const auto failing = []() -> std::vector<gauge::NetAdapter> {
    py::exec("def adapters():\n    raise RuntimeError('no network service')\nadapters()\n");
    return {};
  };
  EXPECT_EQ(SystemStatus::networkText(failing), "");
  EXPECT_EQ(SystemStatus::networkText(failing), "");
  const auto broken = []() -> std::vector<gauge::NetAdapter> { throw std::runtime_error("adapters unreadable"); };
  EXPECT_EQ(SystemStatus::networkText(broken), "");
  std::size_t lines = 0;
  for (const auto& l : log.lines) lines += l.find("no network service") != std::string::npos;
  EXPECT_EQ(lines, 1u) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("Traceback")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("adapters unreadable")) << testing::PrintToString(log.lines);
}

// What the module publishes besides the class.
TEST_F(SystemStatusConverter, ModuleFunctions) {
  writeBoxFile("/proc/meminfo", kMeminfo);
  writeBoxFile("/proc/stat", kStatBefore);
  writeBoxFile("/etc/network/interfaces", "auto eth0\niface eth0 inet dhcp\n\taddress 10.0.0.7\n");
  run(R"PY(
import Components.Converter.boxgauge as m
assert m.getMemoria() == (541000, 1000000), m.getMemoria()
assert m.getInfoNet() == "IP: 10.0.0.7 (DHCP)", m.getInfoNet()
assert [m.Humanizer(1536, 0), m.Humanizer(1536), m.Humanizer(1023), m.Humanizer(1536.0, 1)] == ["1 Kb", "1.50 Kb", "1023 bytes", "1.50 Kb"]
monitor = m.vyxCpuUsageMonitor()
assert monitor.getCpusInfo() == [["cpu", 1000, 200], ["cpu0", 500, 100], ["cpu1", 500, 100]], monitor.getCpusInfo()
assert monitor.getCpusCount() == 2
assert monitor.poll() is None
assert monitor.pollx() == [1, 1, 1]
# A poll mix-in whose poll is never switched on: the interval is set, the switch is not.
from Components.Converter.Poll import PollConverter
assert isinstance(monitor, PollConverter)
assert (monitor.poll_interval, monitor.poll_enabled) == (90000, False)
)PY");
  std::filesystem::remove(box("/proc/meminfo"));
  run("assert m.getMemoria() == (0, 0)\n");
}

}  // namespace
