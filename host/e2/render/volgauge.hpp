#pragma once
// Components.Converter.volgauge.volgauge: the box's audio volume as a percent text ("45%") for a
// label over any source:
//   <widget source="session.CurrentService" render="Label"><convert type="volgauge">volume</convert></widget>
// The type string "volume" (exactly) polls the volume control every 100 ms; any other string
// names no mode, polls nothing and shows "".
#include <optional>
#include <string>

#include "e2/render/element.hpp"

namespace e2::render {

class VolumeGauge : public Poll {
 public:
  static constexpr int VOLUMEN = 0;
  static constexpr long kPollMs = 100;

  explicit VolumeGauge(const std::string& type);
  std::optional<int> mode() const { return mode_; }

  // "45%": the volume as a whole number and "%"; "" when there is none to show.
  static std::string volumeText(std::optional<int> volume);

  std::string text();
  // Passes a notice on unless it is a specific change of something other than this mode.
  void changed(const python::Ref& what) override;
  void clearCache() override;

 private:
  std::optional<int> mode_;
  std::optional<std::string> text_;
};

}  // namespace e2::render
