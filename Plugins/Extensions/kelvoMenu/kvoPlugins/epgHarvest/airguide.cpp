// The countdown screen: its widgets and key, the steps, the picon and the exit question.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/epgHarvest/airguide.hpp"

#include <algorithm>
#include <utility>

#include "e2/base/directories.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/renderers.hpp"
#include "e2/screens/messagebox.hpp"

namespace kelvo::airguide {

namespace py = pybind11;
using e2::python::object;

namespace {

// A text through the module's `_` as it stands now (the package's translation).
std::string localized(const char* msgid) { return e2::python::translate(kModuleName, msgid).cast<std::string>(); }

}  // namespace

// Multiplying before dividing keeps the whole percent: 45 of 60 seconds gives 4500 / 60 = 75,
// where 45 / 60 first would give 0. The caller must rule out a total of 0, as step() does through
// noStay.
long long elapsedShare(long long elapsed, long long total) { return elapsed * 100 / total; }

std::string shareText(long long share) { return share >= 100 ? "100 %" : std::to_string(share) + " %"; }

std::string shareTitle(long long share, const std::string& download) {
  const std::string head = "MediaHighway2 - " + download;
  return share >= 100 ? head + " [100%]" : head + " [" + std::to_string(share) + " %]";
}

Countdown::Countdown(e2::Session& session, std::string name, long long seconds, std::string service,
                     std::string args)
    : e2::Screen(session), tsec(seconds), ref(std::move(service)) {
  // The module binds this class and the `_` every text goes through.
  e2::python::importModule(kModuleName);
  for (const char* module : {"Components.Label", "Components.ProgressBar", "Components.Pixmap",
                             "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  const std::string line = localized("EPG Download:") + " " + args + " " + name;
  action_ = add<e2::Label>("action", line);
  setTitle(line);
  status_ = add<e2::Label>("status", localized("Wait..."));
  channels_ = add<e2::Label>("channels", "");
  titles_ = add<e2::Label>("titles", "");
  summaries_ = add<e2::Label>("summaries", "");
  percentage_ = add<e2::Label>("espera", "");
  progress_ = add<e2::ProgressBar>("progress");
  picon_ = add<e2::Pixmap>("picon");
  auto keys = std::make_shared<e2::ActionMap>(std::vector<std::string>{"OkCancelActions"}, -1);
  keys->setAction("cancel", whileAlive([this] { askExit(); }));
  add("actions", keys);

  // pybind11 makes a list of an object that already is one by sharing it, so the append lands in
  // the screen's own hook list and not in a copy.
  py::list(object(onFirstExecBegin)).append(py::cpp_function(whileAlive([this] { loadPicon(); })));
  py::list(object(onShow)).append(py::cpp_function(whileAlive([this] { stepOnShow(); })));
}

Countdown::~Countdown() = default;

bool Countdown::stepPending() const { return stepTimer && stepTimer->isActive(); }

// A close that is due goes first: step() returns at once while closeDue_ is set, so without this
// branch the screen would come back and stay open.
void Countdown::stepOnShow() {
  if (closeDue_) {
    finish();
    return;
  }
  step();
}

void Countdown::step() {
  if (finished_ || closeDue_) return;
  // The bar takes the share of the step before, so it trails the label by one step. With a stay of
  // 60 the first step sets the bar to 0 and the label to "1 %". The clamp is for shares above 100.
  progress_->setValue(static_cast<int>(std::clamp<long long>(iprogress, 0, 100)));
  ++sec;
  // A stay of no length is over at once (and divides nothing).
  const bool noStay = tsec <= 0;
  iprogress = noStay ? 100 : elapsedShare(sec, tsec);
  percentage_->setText(shareText(iprogress));
  setTitle(shareTitle(iprogress, localized("Download")));
  // The comparison is strict, so the screen outlasts the stay a little. With 60 seconds, step 61
  // gives 6100 / 60 = 101 and goes on; step 62 gives 103 and closes.
  if (noStay || iprogress > kLastShare) {
    finish();
    return;
  }
  armNextStep();
}

void Countdown::armNextStep() {
  // The step pending goes with its timer: one step at most is ever waiting.
  if (stepTimer) stepTimer->stop();
  stepTimer.emplace();
  stepTimer->onTimeout(whileAlive([this] { step(); }));
  stepTimer->startLongTimer(1);
}

void Countdown::finish() {
  if (finished_) return;
  // The timer stops even when the close has to wait, so nothing is counted behind the other
  // dialog. stepOnShow() or exitAnswered() then calls finish() again.
  if (stepTimer) stepTimer->stop();
  if (!execing()) {
    // Another dialog is over the screen, and the session closes only the current one.
    closeDue_ = true;
    return;
  }
  finished_ = true;
  closeDue_ = false;
  close(e2::python::ref(py::make_tuple(true)));
}

void Countdown::loadPicon() {
  e2::python::ignoring("the countdown's picon", [&] {
    std::string file = ref.empty() ? std::string() : e2::render::PiconRenderer::piconName(ref);
    // The default picon serves both a channel without a reference and one whose own picon file
    // does not exist.
    if (file.empty() || !e2::fileExists(file)) file = e2::resolveFilename(e2::Scope::CurrentSkin, "picon_default.png");
    if (!e2::fileExists(file)) return;
    picon_->setScale(true);
    picon_->setPixmapFromFile(file);
  });
}

void Countdown::askExit() {
  if (finished_ || closeDue_ || questionOpen_) return;
  questionOpen_ = true;
  e2::python::importModule("Screens.MessageBox");  // the message box's class, bound
  e2::MessageBox::Options question;
  question.type = e2::MessageBox::TYPE_YESNO;
  question.timeout = 30;
  // The answer can arrive after the screen is gone. The weak pointer expires with answerGuard_,
  // and it is tested before `this` is used.
  auto answered = [this, guard = std::weak_ptr<const bool>(answerGuard_)](const e2::CloseValues& values) {
    if (!guard.expired()) exitAnswered(values.truth(0));
  };
  try {
    session().openWithCallback<e2::MessageBox>(std::move(answered),
                                               localized("The download is in progress. Exit now?"),
                                               std::move(question));
  } catch (...) {
    // Without this reset a question that failed to open would count as open, and askExit() would
    // ignore EXIT from then on.
    questionOpen_ = false;
    throw;
  }
}

void Countdown::exitAnswered(bool yes) {
  questionOpen_ = false;
  if (finished_) return;
  // closeDue_ means the count ran out behind the question, so the screen closes even after a no.
  if (yes || closeDue_) finish();
}

// A close that did not come through finish() is marked here too, so late steps and answers find
// finished_ set.
void Countdown::doClose() {
  finished_ = true;
  if (stepTimer) stepTimer->stop();
  e2::Screen::doClose();
}

}  // namespace kelvo::airguide
