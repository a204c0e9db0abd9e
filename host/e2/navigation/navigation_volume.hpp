#pragma once
// The box's audio volume (eDVBVolumecontrol): left and right 0..100 and the mute switch. Every
// change of the volume is kept in config.audio.volume (saved with the settings), which the
// volume starts from.
#include "e2/base/signal.hpp"

namespace e2 {

class VolumeControl {
 public:
  static VolumeControl& instance();

  // Takes the volume from config.audio.volume (unmuted).
  void loadFromSettings();

  int volume() const { return left_; }
  int left() const { return left_; }
  int right() const { return right_; }
  bool muted() const { return muted_; }

  // Values are kept within 0..100.
  void setVolume(int left, int right);
  void volumeUp(int left = 5, int right = 5) { setVolume(left_ + left, right_ + right); }
  void volumeDown(int left = 5, int right = 5) { setVolume(left_ - left, right_ - right); }
  void mute() { setMuted(true); }
  void unMute() { setMuted(false); }
  void toggleMute() { setMuted(!muted_); }

  // Told after every change of the volume or the mute switch.
  Signal changed;

  // Back to the start: 50, unmuted (a fresh box).
  void reset();

 private:
  void setMuted(bool on);
  void save() const;

  int left_ = 50;
  int right_ = 50;
  bool muted_ = false;
};

}  // namespace e2
