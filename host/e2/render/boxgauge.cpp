// The system status converter boxgauge: memory in use, processor load and the network address,
// and the processor load monitor.
#include "e2/render/boxgauge.hpp"

#include <algorithm>
#include <cmath>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/net/network.hpp"
#include "e2/render/converters.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace gauge {

namespace {

// The first part of a box file; a last line the bound cut through is left out.
std::optional<std::string> boxFileStart(const char* path, std::size_t maxBytes) {
  // A text as long as the bound counts as cut even if the file ends exactly there. If it then ends
  // in a newline, nothing is dropped.
  auto text = readFileStart(boxPath(path), maxBytes);
  if (text && text->size() >= maxBytes) {
    const auto end = text->rfind('\n');
    // With no newline at all the single line is incomplete, so an empty text is left instead of a
    // partial number that would still parse.
    text->resize(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

bool holds(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The whole percent of used memory as a real number (no fraction); nothing without a total.
std::optional<double> percentInUse(const Memory& m) {
  // This guard also keeps the division below from having a zero divisor.
  if (m.total <= 0) return std::nullopt;
  // The figures come from text and may be as large as long long holds, so the difference and its
  // product with 100 are worked out in 128 bits.
  const __int128 used = static_cast<__int128>(m.total) - m.free;
  // Total 1000 and free 550 give 55000 / 1000 = 55.0. Adding 0.0 turns a negative zero into plain
  // zero: free 1003 of 1000 gives -0.3, which truncates to -0.0 and would print as "-0".
  return std::trunc(static_cast<double>(used * 100) / static_cast<double>(m.total)) + 0.0;
}

}  // namespace

// ---- Memory ---------------------------------------------------------------------------------

Memory memoryOf(std::string_view meminfo) {
  if (!text::isValidUtf8(meminfo)) return {};
  Memory m;
  for (const auto& line : text::splitlines(meminfo)) {
    const auto words = text::split(line);
    const bool total = holds(words, "MemTotal:");
    const bool free = holds(words, "MemFree:");
    if (!total && !free) continue;
    // A damaged line discards the whole reading, so a total is never paired with a free figure
    // that failed to parse.
    if (words.size() < 2) return {};
    const auto n = text::tryParseInt(words[1]);
    if (!n) return {};
    if (total) m.total = *n;
    if (free) m.free = *n;
  }
  // A text with a free figure but no usable total gives (0, 0), not a lone free figure.
  if (m.total <= 0) return {};
  return m;
}

Memory readMemory() {
  const auto text = boxFileStart("/proc/meminfo", kMaxMeminfo);
  return text ? memoryOf(*text) : Memory{};
}

std::string memoryText(const Memory& memory) {
  const auto percent = percentInUse(memory);
  if (!percent) return "";
  return "RAM: " + text::pyformat("%.0f", *percent) + "% ";
}

std::optional<double> memoryValue(const Memory& memory) {
  const auto percent = percentInUse(memory);
  if (!percent) return std::nullopt;
  // The percentage is already whole, so the value moves in steps of 100 and full memory gives
  // 10000.0.
  return *percent * 10000.0 / 100.0;
}

// ---- Processor load ---------------------------------------------------------------------------

CpuSnapshot cpuSnapshotOf(std::string_view stat) {
  CpuSnapshot out;
  for (const auto& line : text::splitlines(stat)) {
    if (!line.starts_with("cpu")) continue;
    // Both limits end the reading but keep the entries gathered so far. The encoding is checked
    // per line here, so bad bytes in lines of other kinds do no harm.
    if (out.size() >= kMaxCpuEntries || !text::isValidUtf8(line)) break;
    const auto words = text::split(line);
    std::vector<long long> counters;
    long long total = 0;
    // Word 0 is the label, so the counters start at word 1 and counters[0] is the line's first
    // number.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const auto n = text::tryParseInt(words[i]);
      // On overflow the sum holds a wrapped value, but it is dropped because the line has not been
      // added to the result yet.
      if (!n || __builtin_add_overflow(total, *n, &total)) return out;
      counters.push_back(*n);
    }
    // The idle and I/O-wait counters are the line's fourth and fifth numbers.
    if (words.size() < 6) return out;
    long long busy = 0;
    // For "cpu 100 0 50 800 50" the total is 1000 and busy is 1000 - 800 - 50 = 150.
    if (__builtin_sub_overflow(total, counters[3], &busy) || __builtin_sub_overflow(busy, counters[4], &busy)) return out;
    out.push_back({words[0], total, busy});
  }
  return out;
}

CpuSnapshot readCpuSnapshot() {
  const auto text = boxFileStart("/proc/stat", kMaxStat);
  return text ? cpuSnapshotOf(*text) : CpuSnapshot{};
}

std::vector<double> cpuPercents(const CpuSnapshot& previous, const CpuSnapshot& current) {
  std::vector<double> out;
  out.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) {
    // A processor the last snapshot did not have counts from zero.
    const CpuCounters before = i < previous.size() ? previous[i] : CpuCounters{};
    // Two long long counters can differ by more than long long holds, hence 128 bits before the
    // subtraction and the multiplication by 100.
    const __int128 busy = static_cast<__int128>(current[i].busy) - before.busy;
    const __int128 total = static_cast<__int128>(current[i].total) - before.total;
    // Busy going from 150 to 180 while the total goes from 1000 to 1100 gives 3000 / 100 = 30.0.
    // Equal totals would divide by zero and count as 0.
    double p = total == 0 ? 0.0 : static_cast<double>(busy * 100) / static_cast<double>(total);
    // An idle processor and one whose counters stood still both end up as 1, so callers cannot
    // tell them apart.
    if (p == 0) p = 1;
    out.push_back(p);
  }
  return out;
}

std::string cpuText(const std::vector<double>& percents, std::string_view templ, std::string_view percentFormat) {
  std::string out(templ);
  for (std::size_t i = 0; i < percents.size(); ++i) {
    // The format gets a real number: 23.4 with "%3d%%" becomes " 23%", the fraction being cut off
    // by the d conversion.
    out = text::replace(out, "$" + std::to_string(i), text::pyformat(percentFormat, percents[i]));
  }
  // Entry 0 is all processors together, so three entries mean two single ones.
  out = text::replace(out, "$?", std::to_string(static_cast<long long>(percents.size()) - 1));
  return "CPU: " + out;
}

double cpuValue(const std::vector<double>& percents) {
  // An empty list starts as 0 and is raised to 1 below, giving 100.0; 23.4 gives 2340.0.
  double v = percents.empty() ? 0.0 : percents[0];
  if (v == 0) v = 1;
  return v * 10000.0 / 100.0;
}

// ---- Network ------------------------------------------------------------------------------

std::string networkText(const std::vector<NetAdapter>& adapters) {
  for (const auto& a : adapters) {
    if (!a.up) continue;
    // The search stops at the first adapter that is up even if it has no address; a later one with
    // an address is not considered.
    const Ipv4 ip = a.ip.value_or(Ipv4{0, 0, 0, 0});
    std::string out = "IP: " + std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                      std::to_string(ip[3]);
    if (a.dhcp) out += " (DHCP)";
    return out;
  }
  return "";
}

// ---- Byte counts ----------------------------------------------------------------------------

std::string humanize(const ByteCount& size, bool twoDecimals) {
  const double bytes = std::visit([](auto v) { return static_cast<double>(v); }, size);
  // The comparison is made in the count's own type. Negative counts are below the limit too and
  // are printed as plain bytes.
  const bool below = std::visit([](auto v) { return v < 1024; }, size);
  if (below) {
    // A real count keeps its Python look, so 512.0 gives "512.0 bytes" where the integer 512 gives
    // "512 bytes".
    const std::string asText =
        std::visit([](auto v) { return std::is_same_v<decltype(v), double> ? text::repr(double(v)) : std::to_string(v); }, size);
    return asText + " bytes";
  }
  // "%d" cuts the fraction off instead of rounding: 2047 bytes are "1 Kb" without decimals and
  // "2.00 Kb" with them.
  const char* form = twoDecimals ? "%.2f %s" : "%d %s";
  if (bytes < 1048576.0) return text::pyformat(form, bytes / 1024.0, "Kb");
  if (bytes < 1073741824.0) return text::pyformat(form, bytes / 1048576.0, "Mb");
  return text::pyformat(form, bytes / 1073741824.0, "Gb");
}

}  // namespace gauge

// ---- The load monitor -------------------------------------------------------------------------

CpuUsageMonitor::CpuUsageMonitor() : current_(gauge::readCpuSnapshot()) {
  // As the Python mix-in over an object that is no converter: switched on, it would poll
  // whether or not anything shows it.
  setPollsWhileSuspended(true);
  setPollInterval(kPollMs);
}

std::vector<double> CpuUsageMonitor::measure() {
  // The old snapshot must be moved out before the next line overwrites it. If that read fails, the
  // current snapshot is empty and so is the result, and the following call then measures from zero
  // counters.
  gauge::CpuSnapshot previous = std::move(current_);
  current_ = gauge::readCpuSnapshot();
  return gauge::cpuPercents(previous, current_);
}

// ---- The converter ------------------------------------------------------------------------------

SystemStatus::SystemStatus(const std::string& type) : Poll(type) {
  if (type == "MemTotal") {
    mode_ = MEMTOTAL;
    setPollInterval(kMemoryPollMs);
  } else if (type == "CpuUsage") {
    mode_ = CPUUSAGE;
    setPollInterval(kCpuPollMs);
    // The monitor takes its first snapshot while being made, so the first text covers the time
    // since this converter was constructed.
    monitor_ = std::make_shared<CpuUsageMonitor>();
  } else if (type == "Net") {
    mode_ = NET;
    setPollInterval(kNetPollMs);
  } else {
    argumentFault("boxgauge", type, "MemTotal, CpuUsage or Net");
    return;
  }
  setPollEnabled(true);
}

void SystemStatus::setCpuTemplate(std::string templ) {
  template_ = std::move(templ);
  // The cached text was made with the old template. Dropping it means the next text() also takes a
  // new processor measurement.
  clearCache();
}

void SystemStatus::setPercentFormat(std::string format) {
  percentFormat_ = std::move(format);
  clearCache();
}

std::string SystemStatus::text() {
  // In the processor mode each computed text replaces the monitor's snapshot, so repeated reads
  // must come from the cache or they would measure tiny intervals.
  if (text_) return *text_;
  std::string out;
  if (mode_) {
    guarded("boxgauge text", [&] {
      switch (*mode_) {
        case MEMTOTAL: out = gauge::memoryText(gauge::readMemory()); break;
        case CPUUSAGE:
          percents_ = monitor_->measure();
          // Three zeros stand in for a failed reading, so "$0", "$1" and "$2" in a template are
          // still replaced.
          if (percents_.empty()) percents_ = {0, 0, 0};
          out = gauge::cpuText(percents_, template_, percentFormat_);
          break;
        case NET: out = networkText(boxAdapters); break;
      }
    });
  }
  text_ = out;
  return out;
}

std::optional<double> SystemStatus::value() {
  // The outer optional says whether a value was worked out, the inner one whether there is one;
  // "no value" is cached as well.
  if (value_) return *value_;
  std::optional<double> out;
  if (mode_ == MEMTOTAL) out = gauge::memoryValue(gauge::readMemory());
  // This takes no measurement of its own but uses the percentages of the last text(). Before the
  // first text the list is empty and the value is 100.0.
  if (mode_ == CPUUSAGE) out = gauge::cpuValue(percents_);
  value_ = out;
  return out;
}

// The percentages are kept, so a value asked for before the next text still shows the previous
// measurement.
void SystemStatus::clearCache() {
  text_.reset();
  value_.reset();
  Poll::clearCache();
}

std::string SystemStatus::networkText(const std::function<std::vector<gauge::NetAdapter>()>& adapters) {
  std::string out;
  // The adapters are fetched inside the guard, so a failure while listing them is handled like one
  // while formatting.
  guarded("boxgauge network", [&] { out = gauge::networkText(adapters()); });
  return out;
}

std::vector<gauge::NetAdapter> SystemStatus::boxAdapters() {
  std::vector<gauge::NetAdapter> out;
  for (const auto& a : net::Network::instance().adapters()) out.push_back({a.name, a.up, a.dhcp, a.ip});
  return out;
}

}  // namespace e2::render
