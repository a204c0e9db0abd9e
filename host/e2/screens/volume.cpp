/*
 * Turns the volume actions into changes on the one VolumeControl instance and shows the result in
 * two dialogs. Each key handler changes the sound first and then reads the state back for display,
 * so the screens follow the control. The dialogs come from Python classes on first use and are
 * kept for later presses. A timer hides the bar, while the mute sign follows the muted state
 * alone.
 */
#include "e2/screens/volume.hpp"

#include <memory>

#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/navigation_volume.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
constexpr long kVolumeShownMs = 3000;
}  // namespace

Volume::Volume(Session& session) : Screen(session) {
  setTitle("Volume");
  setItem("Volume", python::ref(python::importModule("Components.ProgressBar").attr("ProgressBar")()));
}

void Volume::setValue(int volume) { python::object(item("Volume")).cast<ProgressBar&>().setValue(volume); }

Mute::Mute(Session& session) : Screen(session) { setTitle("Mute"); }

VolumeKeys::VolumeKeys(Session& session) : SessionKeys(session) {
  hideTimer_.callback().append([this] {
    if (volume_) screenOf(volume_).hide();
  });
}

void VolumeKeys::start(Session& session) {
  run(std::unique_ptr<VolumeKeys>(new VolumeKeys(session)),
      {{"volumeUp", &VolumeKeys::volUp}, {"volumeDown", &VolumeKeys::volDown}, {"volumeMute", &VolumeKeys::volMute}});
  VolumeControl::instance().loadFromSettings();
}

Screen& VolumeKeys::dialog(python::Ref& dialog, const char* module, const char* cls) {
  if (!dialog) {
    py::object c = python::importModule(module).attr(cls);
    dialog = session()->instantiateDialog(python::ref(c), python::Ref::steal(PyTuple_New(0)),
                                          python::Ref::steal(PyDict_New()));
  }
  return screenOf(dialog);
}

void VolumeKeys::showVolume() {
  // The cast is unchecked: it holds only while the Python class Volume of Screens.Volume makes a
  // C++ Volume.
  auto& bar = static_cast<Volume&>(dialog(volume_, "Screens.Volume", "Volume"));
  bar.setValue(VolumeControl::instance().volume());
  bar.show();
  hideTimer_.start(kVolumeShownMs, true);
}

void VolumeKeys::showMute() {
  const bool muted = VolumeControl::instance().muted();
  // With the sound on and no sign made yet there is nothing to hide, so no dialog is made for it.
  if (!muted && !mute_) return;
  auto& sign = dialog(mute_, "Screens.Mute", "Mute");
  muted ? sign.show() : sign.hide();
}

void VolumeKeys::volUp() {
  auto& control = VolumeControl::instance();
  // Unmuting first lets showMute() below read the sound as on and take the sign away.
  if (control.muted()) control.unMute();
  control.volumeUp();
  showMute();
  showVolume();
}

void VolumeKeys::volDown() {
  auto& control = VolumeControl::instance();
  if (control.muted()) control.unMute();
  control.volumeDown();
  showMute();
  showVolume();
}

void VolumeKeys::volMute() {
  VolumeControl::instance().toggleMute();
  showMute();
}

}  // namespace e2
