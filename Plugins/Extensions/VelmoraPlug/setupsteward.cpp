/*
 * Runs a chain of screens by callbacks: a step opens the next screen and returns at once, and the
 * work goes on when that screen closes. updateopkg() leads to opkgFinished(), and that leads to
 * finished(), which moves the wizard on. Callbacks may come after their owner is gone, so the
 * wizard wraps its own in whileAlive and the status screen tests a weak reference to alive_. The
 * status screen can end by the package manager's done event or by its watchdog; both go through
 * finish(), where closing_ lets one close happen.
 */
#include "Plugins/Extensions/VelmoraPlug/setupsteward.hpp"

#include <utility>

#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/opkg.hpp"

namespace kelvo::steward {

namespace py = pybind11;

namespace {

std::string localized(const char* msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

}  // namespace

std::string stepFilePath() {
  return e2::resolveFilename(e2::Scope::Plugins, "Extensions/VelmoraPlug/setupsteward.xml");
}

// The widget's source "statusbar" has to match the name the constructor gives its StaticText. The
// offsets c-300 and c-25 are half of the 600x50 size.
const char* const InstallopkgUpdater::kSkin =
    R"(<screen name="InstallopkgUpdater" position="c-300,c-25" size="600,50" title=" ">
	<widget source="statusbar" render="Label" position="10,5" zPosition="10" size="e-10,30" halign="center" valign="center" font="Regular;22" transparent="1" shadowColor="black" shadowOffset="-1,-1" />
</screen>)";

// ---- the wizard ----------------------------------------------------------------------------

SetupSteward::SetupSteward(e2::Session& session)
    : e2::WizardLanguage(session, stepFilePath(), Options{true, true, true}), xmlfile(stepFile()) {
  setTitle(localized("Welcome..."));
  introduction_ = add<e2::Slider>("introduction", 1, 0);
}

SetupSteward::~SetupSteward() = default;

void SetupSteward::updateopkg() {
  auto next = whileAlive([this] { opkgFinished(); });
  // The close values are dropped: after a timeout the chain goes on just as after a completed
  // update.
  session().openWithCallback<InstallopkgUpdater>([next](const e2::CloseValues&) { next(); },
                                                 localized("Please wait while we update the opkg database..."));
}

void SetupSteward::tell(const std::string& text, std::function<void()> then) {
  e2::python::importModule("Screens.MessageBox");
  e2::MessageBox::Options options;
  options.type = e2::MessageBox::TYPE_ERROR;
  options.timeout = kMessageSeconds;
  session().openWithCallback<e2::MessageBox>([then = std::move(then)](const e2::CloseValues&) { then(); }, text,
                                             std::move(options));
}

// Both failures, no screen class and a class that does not open, are logged and fall through to
// the message, so the wizard is not left waiting at its step.
void SetupSteward::opkgFinished() {
  auto next = whileAlive([this] { finished(); });
  e2::python::Ref screenClass;
  try {
    screenClass = e2::python::ref(e2::python::importModule(kPluginModule).attr("VelmoraPlug"));
  } catch (py::error_already_set& e) {
    e2::log::error("setupsteward: the plug-in installer's screen cannot be had: {}", e2::python::describe(e));
  }
  if (screenClass) {
    try {
      // The callback holds a copy of next, so next is still usable for the message below if open()
      // throws. The return keeps the two ways from both running.
      session().open(screenClass, e2::python::ref(py::make_tuple(true)), e2::python::ref(py::dict()),
                     [next](const e2::CloseValues&) { next(); });
      return;
    } catch (py::error_already_set& e) {
      e2::log::error("setupsteward: the plug-in installer's screen does not open: {}", e2::python::describe(e));
    }
  }
  tell(localized("The plug-in installer is not available."), next);
}

void SetupSteward::finished() {
  // The step is chosen before afterAsyncCode() resumes the wizard; the step file has to contain
  // the id "end".
  currStep = getStepWithID("end");
  afterAsyncCode();
}

// ---- the status screen ---------------------------------------------------------------------

InstallopkgUpdater::InstallopkgUpdater(e2::Session& session, std::string info) : e2::Screen(session) {
  e2::python::importModule("Components.Sources.StaticText");
  e2::python::importModule("Components.Opkg");
  statusbar_ = e2::render::add<e2::render::StaticText>(*this, "statusbar", std::move(info));
  ipkg_ = std::make_shared<e2::OpkgComponent>();
  // pybind11 can cast only a type whose binding is registered, so Components.Opkg is imported
  // before this. Python then shares the component and may keep it longer than the screen lives.
  setItem("ipkg", e2::python::ref(py::cast(ipkg_)));
  // Added before startCmd(), so that an event sent right at the start is not missed.
  ipkg_->addCallback([this, alive = std::weak_ptr<const bool>(alive_)](int event, const e2::OpkgComponent::Param&) {
    if (!alive.expired()) ipkgCallback(event);
  });
  watchdog_.callback().append([this] { updateOverdue(); });
  // Single shot: it fires once, after 5 * 60 * 1000 = 300000 ms.
  watchdog_.start(kUpdateWatchdogMs, true);
  ipkg_->startCmd(e2::OpkgComponent::CMD_UPDATE);
}

InstallopkgUpdater::~InstallopkgUpdater() = default;

void InstallopkgUpdater::ipkgCallback(int event) {
  if (event == e2::OpkgComponent::EVENT_DONE) finish();
}

void InstallopkgUpdater::finish() {
  // A second call, such as the message's callback after a done event, ends here.
  if (closing_) return;
  closing_ = true;
  watchdog_.stop();
  close(e2::python::ref(py::tuple()));
}

void InstallopkgUpdater::updateOverdue() {
  if (closing_) return;
  e2::log::warning("setupsteward: the package list update did not end within {} s; it is stopped",
                   kUpdateWatchdogMs / 1000);
  // Stopped before the message opens, so no update runs on behind it. closing_ stays false,
  // because the message's callback still has to get through finish().
  ipkg_->stop();
  e2::python::importModule("Screens.MessageBox");
  e2::MessageBox::Options options;
  options.type = e2::MessageBox::TYPE_ERROR;
  options.timeout = kMessageSeconds;
  session().openWithCallback<e2::MessageBox>(
      [this, alive = std::weak_ptr<const bool>(alive_)](const e2::CloseValues&) {
        if (!alive.expired()) finish();
      },
      localized("The package list update did not finish in time."), std::move(options));
}

// Also covers a close that did not come through finish(): neither the timer nor the command
// outlives the screen. Stopping them again after finish() or updateOverdue() is expected.
void InstallopkgUpdater::doClose() {
  watchdog_.stop();
  ipkg_->stop();
  e2::Screen::doClose();
}

}  // namespace kelvo::steward
