/*
 * Keeps the box's one volume state in step with its setting: changes are clamped to 0..100, the
 * left value is stored, and listeners are told through the changed signal.
 */
#include "e2/navigation/navigation_volume.hpp"

#include <algorithm>

#include "e2/config/config.hpp"

namespace e2 {

namespace {
ConfigInteger* volumeSetting() { return dynamic_cast<ConfigInteger*>(configFind("config.audio.volume")); }
}  // namespace

VolumeControl& VolumeControl::instance() {
  static VolumeControl control;
  return control;
}

void VolumeControl::loadFromSettings() {
  muted_ = false;
  if (auto* setting = volumeSetting()) {
    // One stored number sets both channels: a setting of 40 gives 40 left and 40 right.
    left_ = right_ = static_cast<int>(std::clamp<std::int64_t>(setting->value(), 0, 100));
  }
  changed("volume changed");
}

void VolumeControl::setVolume(int left, int right) {
  left_ = std::clamp(left, 0, 100);
  right_ = std::clamp(right, 0, 100);
  save();
  changed("volume changed");
}

void VolumeControl::setMuted(bool on) {
  // Setting the state it already has tells nobody.
  if (muted_ == on) return;
  muted_ = on;
  changed("volume changed");
}

void VolumeControl::save() const {
  auto* setting = volumeSetting();
  // Skips the write when the stored number already equals the left channel.
  if (!setting || setting->value() == left_) return;
  setting->setValue(left_);
  setting->save();
}

void VolumeControl::reset() {
  left_ = right_ = 50;
  muted_ = false;
}

}  // namespace e2
