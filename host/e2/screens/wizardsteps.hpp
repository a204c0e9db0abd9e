#pragma once
// The step file of a wizard: its steps in file order, each with its id, the step OK leads to,
// its text, its list (fixed entries, or a dynamic one the wizard fills from a method of its own),
// its condition and its code, as plain data. The file is a plug-in's; its code and conditions
// are that plug-in's Python, which the wizard runs.
//
//   <wizard>
//     <step id="welcome" nextstep="update">
//       <text value="Welcome"/>
//       <list>
//         <listentry caption="Yes" step="update"/>
//         <listentry caption="No" step="end"/>
//       </list>
//       <condition>self.condition = True</condition>
//       <code async="yes">self.updateopkg()</code>
//       <code pos="after">print('left')</code>
//     </step>
//   </wizard>
//
// A dynamic list: <list type="dynamic" source="method" evaluation="method"/>. What one file may
// cost is bounded (see the constants); a file past a bound is refused whole.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2 {

inline constexpr std::size_t kWizardFileMax = std::size_t{1} << 20;
inline constexpr std::size_t kWizardStepsMax = 500;
inline constexpr std::size_t kWizardListEntriesMax = 200;
inline constexpr std::size_t kWizardCodeMax = std::size_t{64} << 10;  // each code or condition
inline constexpr std::size_t kWizardCodesMax = 16;                    // codes of one step

struct WizardListEntry {
  std::string caption;
  std::string step;  // the id OK leads to from this entry; empty: the step's own next step
};

struct WizardCode {
  std::string source;  // dedented Python
  bool async = false;  // the wizard waits at the step until afterAsyncCode()
  bool after = false;  // runs when OK leaves the step instead of when the step is entered
};

struct WizardStep {
  std::string id;
  std::string nextStep;  // empty: the following step of the file
  std::string text;
  bool hasList = false;
  std::vector<WizardListEntry> list;
  std::string listSource;      // a dynamic list: the wizard's method giving (caption, value) pairs
  std::string listEvaluation;  // and the one told the chosen value on OK
  std::optional<std::string> condition;
  std::vector<WizardCode> code;
};

struct WizardSteps {
  std::vector<WizardStep> steps;
  // Why the file gave no steps (empty when it read).
  std::string error;
};

// The steps of a step file's text, within kWizardFileMax, the text taken or refused by parseXml.
WizardSteps parseWizardSteps(std::string_view xml);
// The steps of the file at path (a real path), read through loadXmlFile within kWizardFileMax:
// what parseWizardSteps gives of its text.
WizardSteps loadWizardSteps(const std::filesystem::path& path);

}  // namespace e2
