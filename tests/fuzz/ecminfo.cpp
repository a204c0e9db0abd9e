// The softcam's ECM report as svcdossier's line: the input is the report and also the share list
// it may ask for. Whatever the text, a line comes back without an exception, and its length is
// bounded by what is read of the two files (the report's first 64 KiB, 512 lines; the share
// list's first 256 KiB), so one report costs at most a few passes over those bytes.
#include "e2/render/svcdossier.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  using namespace e2::render::dossier;
  const std::string input(kelvo::fuzz::text(data, size));
  const auto tr = [](std::string_view id) { return std::string(id); };
  const std::string line = ecmSummary(input, [&] { return std::optional(input); }, systemCaids(), tr);
  kelvo::fuzz::parsed(line != " ");
  if (line.empty() || line.size() > 2 * kMaxEcmReport + kMaxShareList + 1024) __builtin_trap();
  return 0;
}
