// The conversion's start-up: the state at each start, `ready` and the first-run question at
// session start, and the answer.
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/number.hpp"

namespace kelvo::skinshift {

namespace {

e2::ConfigYesNo* yesNo(std::string_view key) {
  auto* s = dynamic_cast<e2::ConfigSubsection*>(e2::config().plugins().find("sdhdmaster"));
  return s ? dynamic_cast<e2::ConfigYesNo*>(s->find(key)) : nullptr;
}

void saveSection() {
  if (auto* s = e2::config().plugins().find("sdhdmaster")) s->save();
}

// The active skin as the skin setting names it ("PLi-HD/skin.xml"), else the host's.
std::string primarySkin() {
  if (const auto* setting = dynamic_cast<const e2::ConfigText*>(e2::configFind("config.skin.primary_skin"))) {
    return setting->value();
  }
  return e2::currentSkin();
}

}  // namespace

std::string SkinShift::question() { return e2::i18n::translate(kDomain, kQuestion); }

void SkinShift::start(bool start) {
  if (!start) return;
  reload();
  const std::string skin = primarySkin();
  const std::string name = skin.substr(0, skin.find('/'));
  skinFolder = e2::resolveFilename(e2::Scope::Skin) + name + "/";
  if (!debug) return;
  std::string header = "*************************\n" + DebugLog::date() + "\n";
  header += "sdhdconvert autostart scale[" + e2::text::repr(scale_) + "]\n";
  header += DebugLog::oneLine("current skin path[" + skinFolder + "] name [" + name + "]") + "\n";
  if (enabled) header += "sdhdconvert ENABLED\n";
  debugLog.restart(header);
}

void SkinShift::sessionStart() {
  auto* ready = yesNo("ready");
  if (!ready) return;
  if (desktopIsHD()) {
    bool becameReady = false;
    if (!ready->value()) {
      ready->setValue(true);
      saveSection();
      becameReady = true;
    }
    if (!e2::fileExists(e2::boxPath(kMarker).string())) {
      askFirstRun();
    } else if (settingOn("enable") && becameReady) {
      if (host.download) host.download();
    }
  } else if (ready->value()) {
    ready->setValue(false);
    saveSection();
  }
}

void SkinShift::askFirstRun() const {
  if (host.ask) host.ask(question());
}

void SkinShift::firstRunAnswered(bool yes) {
  auto* enable = yesNo("enable");
  if (!enable) return;
  const bool before = enable->value();
  enable->setValue(yes);
  saveSection();
  // The marker: the question has been answered. Written whole, so a failure leaves no half file.
  e2::writeFileAtomic(e2::boxPath(kMarker), DebugLog::date() + "\n" + (yes ? "True" : "False") + "\n");
  if (host.download) host.download();
  reload();
  if (yes != before && host.restartGui) host.restartGui();
}

}  // namespace kelvo::skinshift
