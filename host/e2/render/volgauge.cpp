// The volume converter volgauge: the volume control's volume as a percent text.
#include "e2/render/volgauge.hpp"

#include "e2/navigation/navigation_volume.hpp"
#include "e2/render/converters.hpp"

namespace e2::render {

// Shows the current volume as text, read from the volume control when text is asked for and then
// kept until clearCache. Only the type "volume" sets a mode and starts polling; without a mode the
// text stays empty and specific changes are dropped.
VolumeGauge::VolumeGauge(const std::string& type) : Poll(type) {
  if (type != "volume") {
    argumentFault("volgauge", type, "volume");
    return;
  }
  mode_ = VOLUMEN;
  setPollInterval(kPollMs);
  setPollEnabled(true);
}

std::string VolumeGauge::volumeText(std::optional<int> volume) {
  return volume ? std::to_string(*volume) + "%" : std::string();
}

std::string VolumeGauge::text() {
  // An empty text is kept too, so repeated reads between two clearings cost nothing.
  if (text_) return *text_;
  std::optional<int> volume;
  if (mode_) volume = VolumeControl::instance().volume();
  text_ = volumeText(volume);
  return *text_;
}

void VolumeGauge::changed(const python::Ref& what) {
  const ChangeNotice notice = readChange(what);
  if (notice.kind == CHANGED_SPECIFIC && (!mode_ || notice.event != static_cast<long long>(*mode_))) return;
  Poll::changed(what);
}

void VolumeGauge::clearCache() {
  text_.reset();
  Poll::clearCache();
}

}  // namespace e2::render
