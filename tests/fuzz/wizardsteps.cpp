// A wizard's step file: read from its text and from the box, within the reader's bounds; both
// ways must give the same steps, and a file that reads has steps within every bound.
#include <cstdio>
#include <cstdlib>

#include "e2/screens/wizardsteps.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = kelvo::fuzz::text(data, size);
  const auto parsed = e2::parseWizardSteps(text);
  const auto loaded = e2::loadWizardSteps(kelvo::fuzz::writeBoxFile("/usr/share/enigma2/wizard.xml", text));
  kelvo::fuzz::parsed(!parsed.steps.empty());
  bool sound = parsed.steps.size() == loaded.steps.size() && parsed.error.empty() == loaded.error.empty() &&
               parsed.error.empty() == !parsed.steps.empty() && parsed.steps.size() <= e2::kWizardStepsMax;
  for (const auto& step : parsed.steps) {
    sound = sound && step.list.size() <= e2::kWizardListEntriesMax && step.code.size() <= e2::kWizardCodesMax &&
            step.condition.value_or("").size() <= e2::kWizardCodeMax;
    for (const auto& code : step.code) sound = sound && code.source.size() <= e2::kWizardCodeMax;
  }
  if (!sound) {
    std::fprintf(stderr, "parsed %zu steps (%s), loaded %zu (%s)\n", parsed.steps.size(), parsed.error.c_str(),
                 loaded.steps.size(), loaded.error.c_str());
    std::abort();
  }
  return 0;
}
