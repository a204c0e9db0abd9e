#pragma once
// Components.Converter.boxgauge.boxgauge: figures of the receiver itself for a label or a
// progress bar over any source:
//   <widget source="session.CurrentService" render="Label"><convert type="boxgauge">MemTotal</convert></widget>
// "MemTotal" (every 1.2 s): the share of main memory in use, "RAM: 45% ", and as a value
// (4500.0 of `range` 10000); "CpuUsage" (every 1.5 s): the processor load since the last text,
// "CPU:  23%", and its value; "Net" (every 10 s): the first adapter that is up, "IP:
// 192.168.1.10 (DHCP)". Any other type string is a skin fault, logged once: no mode, no poll,
// "" and no value.
//
// /proc/meminfo and /proc/stat are read from the box root, bounded, never through a link or a
// FIFO; the network text comes from the host's adapters. Nothing here writes or removes a file.
// The texts and values are plain functions of plain values (namespace gauge); the load monitor
// (CpuUsageMonitor) is the converter's own and measures between two of its snapshots.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "e2/render/element.hpp"

namespace e2::render {

namespace gauge {

// What one reading may cost: the bytes read of each file, and the processors counted.
inline constexpr std::size_t kMaxMeminfo = 64 * 1024;
inline constexpr std::size_t kMaxStat = 256 * 1024;
inline constexpr std::size_t kMaxCpuEntries = 1024;

// ---- Memory ---------------------------------------------------------------------------------

// Free and total main memory in kilobytes, as the memory-information file gives them.
struct Memory {
  long long free = 0;
  long long total = 0;
  bool operator==(const Memory&) const = default;
};
// The figures of a memory-information text: the last "MemTotal:" and "MemFree:" lines' second
// words (a line counts when one of its words is the key); (0, 0) when there is no total above
// 0, or a matching line's second word is missing or no whole number, or the text is no UTF-8.
Memory memoryOf(std::string_view meminfo);
// The box's /proc/meminfo; (0, 0) when it cannot be read.
Memory readMemory();
// "RAM: 45% ": the whole percent in use; "" when there is no total.
std::string memoryText(const Memory& memory);
// The whole percent in use on the scale of 10000 (45 % gives 4500.0); nothing without a total.
std::optional<double> memoryValue(const Memory& memory);

// ---- Processor load ---------------------------------------------------------------------------

// One "cpu" line of the processor statistics: its label, the sum of its counters, and that sum
// less the idle and I/O-wait counters (the fourth and fifth numbers).
struct CpuCounters {
  std::string label;
  long long total = 0;
  long long busy = 0;
  bool operator==(const CpuCounters&) const = default;
};
// Every processor first, then each single one, in file order.
using CpuSnapshot = std::vector<CpuCounters>;
// The "cpu" lines of a processor-statistics text, other lines skipped. A line with fewer than
// six words, a counter that is no whole number, or counters whose sum overflows ends the
// reading there: the lines before it count.
CpuSnapshot cpuSnapshotOf(std::string_view stat);
// The box's /proc/stat; empty when it cannot be read.
CpuSnapshot readCpuSnapshot();
// The busy share in percent between two snapshots, entry by entry of the new one (matched by
// place): 100 x busy ticks / all ticks, 1 where that gives 0 (counters that did not move). An
// entry the previous snapshot lacks counts from 0.
std::vector<double> cpuPercents(const CpuSnapshot& previous, const CpuSnapshot& current);
// The template with "$<i>" replaced (i = 0, 1, ... in turn) by the percentage i formatted with
// `percentFormat` (Python's %, "%3d%%"), and "$?" by the number of single processors, after
// "CPU: ". `percents` must not be empty. Throws when the format does not take a number.
std::string cpuText(const std::vector<double>& percents, std::string_view templ, std::string_view percentFormat);
// The first percentage (1 for none or 0) on the scale of 10000.
double cpuValue(const std::vector<double>& percents);

// ---- Network ------------------------------------------------------------------------------

using Ipv4 = std::array<int, 4>;
struct NetAdapter {
  std::string name;
  bool up = false;
  bool dhcp = false;
  std::optional<Ipv4> ip;
};
// "IP: 192.168.1.10 (DHCP)" of the first adapter that is up (0.0.0.0 when it has no address);
// "" when none is.
std::string networkText(const std::vector<NetAdapter>& adapters);

// ---- Byte counts ----------------------------------------------------------------------------

// A byte count as a short text: "1023 bytes", "1 Kb" / "1.50 Kb", "Mb", "Gb" (whole with
// `twoDecimals` false, else two decimals).
using ByteCount = std::variant<long long, double>;
std::string humanize(const ByteCount& size, bool twoDecimals);

}  // namespace gauge

// The processor load between two snapshots of /proc/stat: the first taken when it is made, each
// measure() takes the next and measures against the one before. A poll mix-in whose poll does
// nothing: its interval is set, its poll never switched on, so it has no timer running.
class CpuUsageMonitor : public Poll {
 public:
  static constexpr long kPollMs = 90000;

  CpuUsageMonitor();
  void poll() override {}
  const gauge::CpuSnapshot& snapshot() const { return current_; }
  // A new snapshot, measured against the last one, which it replaces.
  std::vector<double> measure();
  // The number of single processors of the last snapshot (-1 when it is empty).
  long long cpuCount() const { return static_cast<long long>(current_.size()) - 1; }

 private:
  gauge::CpuSnapshot current_;
};

class SystemStatus : public Poll {
 public:
  enum Mode : int { MEMTOTAL = 1, CPUUSAGE = 2, NET = 3 };
  static constexpr long long kRange = 10000;
  static constexpr long kMemoryPollMs = 1200;
  static constexpr long kCpuPollMs = 1500;
  static constexpr long kNetPollMs = 10000;

  explicit SystemStatus(const std::string& type);
  std::optional<Mode> mode() const { return mode_; }

  std::string text();
  std::optional<double> value();
  void clearCache() override;

  // The processor percentages of the last text (entry 0 every processor together).
  const std::vector<double>& percents() const { return percents_; }
  // The template of the processor text ("$0") and the format of one percentage ("%3d%%").
  const std::string& cpuTemplate() const { return template_; }
  void setCpuTemplate(std::string templ);
  const std::string& percentFormat() const { return percentFormat_; }
  void setPercentFormat(std::string format);
  // The load monitor, in the "CpuUsage" mode only.
  const std::shared_ptr<CpuUsageMonitor>& monitor() const { return monitor_; }

  // The network text of the adapters `adapters` gives; "" when it fails (logged once with what
  // failed).
  static std::string networkText(const std::function<std::vector<gauge::NetAdapter>()>& adapters);
  // The host's adapters of the box.
  static std::vector<gauge::NetAdapter> boxAdapters();

 private:
  std::optional<Mode> mode_;
  std::vector<double> percents_;
  std::string template_ = "$0";
  std::string percentFormat_ = "%3d%%";
  std::shared_ptr<CpuUsageMonitor> monitor_;
  std::optional<std::string> text_;
  std::optional<std::optional<double>> value_;
};

}  // namespace e2::render
