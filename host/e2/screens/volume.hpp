#pragma once
// The volume keys: KEY_VOLUMEUP / KEY_VOLUMEDOWN (the global actions volumeUp, volumeDown) move
// the volume by 5 and show the volume bar (the dialog Volume, skin screen "Volume", its slider
// "Volume") for three seconds; KEY_MUTE (volumeMute) switches the sound off and on, and the
// dialog Mute shows while it is off. Components.VolumeControl.VolumeControl.instance offers the
// same to plug-ins (volUp, volDown, volMute).
#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"
#include "e2/screens/sessionkeys.hpp"

namespace e2 {

class Volume : public Screen {
 public:
  explicit Volume(Session& session);
  // Shows a volume (0..100) on the bar.
  void setValue(int volume);
};

class Mute : public Screen {
 public:
  explicit Mute(Session& session);
};

class VolumeKeys : public SessionKeys<VolumeKeys> {
 public:
  // The keys of a session (its dialogs made when first shown, the global actions set); replaces
  // an earlier one, whose dialogs are forgotten.
  static void start(Session& session);

  void volUp();
  void volDown();
  void volMute();

 private:
  explicit VolumeKeys(Session& session);
  // The dialogs, made when first shown.
  Screen& dialog(python::Ref& dialog, const char* module, const char* cls);
  void showVolume();
  void showMute();

  python::Ref volume_;
  python::Ref mute_;
  eTimer hideTimer_;
};

}  // namespace e2
