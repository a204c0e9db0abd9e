// The box's memory and processor statistics as boxgauge reads them: the input is both files.
// Whatever the text, the figures come back without an exception: a total above 0 or (0, 0), at
// most kMaxCpuEntries processors each with a "cpu" label, and a measurement of one entry per
// processor between two snapshots, each entry a number (1 where it would be 0); one pass over
// the lines each.
#include <cmath>

#include "e2/render/boxgauge.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  namespace gauge = e2::render::gauge;
  const std::string_view input = kelvo::fuzz::text(data, size);
  const gauge::Memory memory = gauge::memoryOf(input);
  if (memory.total < 0 || (memory.total == 0 && memory.free != 0)) __builtin_trap();
  if (gauge::memoryText(memory).empty() != (memory.total == 0)) __builtin_trap();

  const auto [first, second] = kelvo::fuzz::split(input);
  const gauge::CpuSnapshot before = gauge::cpuSnapshotOf(first);
  const gauge::CpuSnapshot after = gauge::cpuSnapshotOf(input);
  if (after.size() > gauge::kMaxCpuEntries) __builtin_trap();
  kelvo::fuzz::parsed(memory.total > 0 || !after.empty());
  for (const auto& c : after) {
    if (!c.label.starts_with("cpu")) __builtin_trap();
  }
  const auto percents = gauge::cpuPercents(before, after);
  if (percents.size() != after.size()) __builtin_trap();
  for (double p : percents) {
    if (std::isnan(p) || p == 0) __builtin_trap();
  }
  if (!percents.empty() && !gauge::cpuText(percents, "$0 $1 $?", "%3d%%").starts_with("CPU: ")) __builtin_trap();
  (void)second;
  return 0;
}
