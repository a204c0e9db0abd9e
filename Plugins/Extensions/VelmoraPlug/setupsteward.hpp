#pragma once
// The plug-in installer's first-run wizard `setupsteward`, in the installer package's folder
// (Plugins.Extensions.VelmoraPlug, another party's: its `_`, its step file setupsteward.xml and
// its plug-in screen VelmoraPlug are the package's own).
//
// The wizard walks the package's step file with the host's wizard; a step's code calls
// updateopkg(), which runs one chain while the wizard waits at that step:
//   1. the status screen InstallopkgUpdater shows a line and updates the package lists; it
//      closes when the package manager reports its end, or, when no end comes within
//      kUpdateWatchdogMs, says so, stops the update and closes after the message;
//   2. the installer's screen VelmoraPlug(session, True) opens (a package that has none, or one
//      that cannot be made, is told in a message instead);
//   3. when that has closed, the wizard goes on from its step "end".
// Completing the wizard records nothing (markDone does nothing).
#include <memory>
#include <string>

#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"
#include "e2/screens/wizard.hpp"

namespace e2 {
class OpkgComponent;
class Slider;
namespace render {
class StaticText;
}
}  // namespace e2

namespace kelvo::steward {

inline constexpr const char* kPackageName = "Plugins.Extensions.VelmoraPlug";
inline constexpr const char* kModuleName = "Plugins.Extensions.VelmoraPlug.setupsteward";
inline constexpr const char* kPluginModule = "Plugins.Extensions.VelmoraPlug.plugin";
// How long the package list update may take before the status screen gives up on it.
inline constexpr long kUpdateWatchdogMs = 5 * 60 * 1000;
// How long the wizard's messages stay when nobody answers them (seconds).
inline constexpr int kMessageSeconds = 10;

// Publishes the module (it loads when first imported).
void registerModule();

// The step file: setupsteward.xml in the installer package's folder.
std::string stepFilePath();

class SetupSteward : public e2::WizardLanguage, public e2::ShowRemoteControl {
 public:
  static constexpr const char* kPythonModule = kModuleName;

  explicit SetupSteward(e2::Session& session);
  ~SetupSteward() override;

  std::string xmlfile;
  std::string skinName = "StartWizard";

  // Opens the status screen; opkgFinished follows its close.
  void updateopkg();
  // Opens the installer's screen with True; finished follows its close. A package without the
  // screen gets a message, and finished follows that.
  void opkgFinished();
  // Goes on from the step "end".
  void finished();

  const e2::Slider& introduction() const { return *introduction_; }

 private:
  // A message that goes away by itself; then `then`.
  void tell(const std::string& text, std::function<void()> then);
  std::shared_ptr<e2::Slider> introduction_;
};

class InstallopkgUpdater : public e2::Screen {
 public:
  static constexpr const char* kPythonModule = kModuleName;
  // The class-level skin: a 600x50 box centred on a 1280x720 desktop.
  static const char* const kSkin;

  InstallopkgUpdater(e2::Session& session, std::string info);
  ~InstallopkgUpdater() override;

  const std::shared_ptr<e2::render::StaticText>& statusbar() const { return statusbar_; }
  const std::shared_ptr<e2::OpkgComponent>& ipkg() const { return ipkg_; }
  bool watchdogActive() const { return watchdog_.isActive(); }

  // The package manager's events: EVENT_DONE closes the screen; the others change nothing.
  void ipkgCallback(int event);
  // No end came in time: the update is stopped, a message says so, then the screen closes.
  void updateOverdue();
  void doClose() override;

 private:
  void finish();

  std::shared_ptr<e2::render::StaticText> statusbar_;
  std::shared_ptr<e2::OpkgComponent> ipkg_;
  e2::eTimer watchdog_;
  bool closing_ = false;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace kelvo::steward
