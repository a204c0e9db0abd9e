/*
 * Puts the box into standby, answers the POWER key and stops the main loop with a quit code. Two
 * static slots carry the state: the current Standby screen, set as it is made and cleared as it
 * closes, and the last quit code asked for. PowerKey reads the first slot to hold back while the
 * box sleeps. TryQuitMainloop looks at the record timers as it is made and either quits there or
 * opens a question whose answer returns through answer().
 */
#include "e2/screens/standby.hpp"

#include "e2/base/clock.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/service/database.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace e2 {

namespace py = pybind11;

namespace {

Standby*& standbyScreen() {
  static Standby* s = nullptr;
  return s;
}
std::optional<int>& quitCode() {
  static std::optional<int> code;
  return code;
}

void setInStandby(py::object value) {
  if (auto m = python::tryImport("Screens.Standby")) m->attr("inStandby") = value;
}

// The menu of the main menu file's root whose id is "shutdown"; none when it has none.
std::optional<MenuNode> shutdownMenu() {
  // Only direct children of the root are looked at, and the first match wins. The node is returned
  // together with the document it belongs to.
  MenuNode root = mainMenuNode();
  for (auto child : root.node.children("menu")) {
    if (menuIdOf(child) == "shutdown") return MenuNode{root.document, child};
  }
  return std::nullopt;
}
}  // namespace

ConfigInteger& standbyCounter() {
  auto& misc = config().misc();
  // An element already there is reused only if it is a ConfigInteger; otherwise a new one starts
  // at 0.
  if (auto* counter = dynamic_cast<ConfigInteger*>(misc.find("standbyCounter"))) return *counter;
  auto& counter = misc.emplace<ConfigInteger>("standbyCounter", 0, ConfigInteger::Limits{0, 1LL << 40});
  counter.setSaveDisabled(true);
  return counter;
}

Standby::Standby(Session& session) : Screen(session) {
  python::importModule("Components.ActionMap");
  setTitle(i18n::gettext("Standby"));
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"StandbyActions"}, -1);
  actions->setAction("power", [this] { power(); });
  add("actions", actions);
  standbyScreen() = this;
  log::info("entering standby");
  auto& counter = standbyCounter();
  counter.setValue(counter.value() + 1);
}

// The module's inStandby is set before the base class runs, so whatever Screen::execBegin() sets
// off already finds it.
void Standby::execBegin() {
  // Set here, not in the constructor: only now is this the Python object the session holds.
  if (standbyScreen() == this) setInStandby(py::cast(this, py::return_value_policy::reference));
  Screen::execBegin();
}

Standby::~Standby() {
  // Catches a screen that goes without doClose(). The comparison keeps an older screen from
  // clearing the slot of a newer one.
  if (standbyScreen() == this) standbyScreen() = nullptr;
}

Standby* Standby::current() { return standbyScreen(); }

void Standby::power() { close(python::ref(py::make_tuple(true))); }

void Standby::doClose() {
  // Both slot and inStandby are cleared before the base class closes the screen, so code run by
  // that closing already sees the box awake. A second call finds another value in the slot and
  // skips this part.
  if (standbyScreen() == this) {
    standbyScreen() = nullptr;
    setInStandby(py::none());
    log::info("leaving standby");
  }
  Screen::doClose();
}

PowerKey::PowerKey(Session& session) : SessionKeys(session) {}

void PowerKey::start(Session& session) {
  // Uses new because the constructor is private, where std::make_unique cannot reach it.
  run(std::unique_ptr<PowerKey>(new PowerKey(session)),
      {{"power_down", &PowerKey::pressed}, {"power_up", &PowerKey::released}, {"power_long", &PowerKey::heldLong}});
}

// Checks from the cheapest to the Python lookup: not in standby, a screen on top that is in exec,
// then its ALLOW_SUSPEND. A screen without that attribute counts as not allowing it.
bool PowerKey::mayAct() const {
  if (Standby::current()) return false;
  const python::Ref& top = session()->currentDialog();
  if (!top || !screenOf(top).execing()) return false;
  py::object allows = py::getattr(python::object(top), "ALLOW_SUSPEND", py::bool_(false));
  return python::truthy(allows);
}

void PowerKey::pressed() { pending_ = true; }

void PowerKey::released() {
  // The exchange spends the press even when mayAct() then refuses, so a refused press cannot act
  // at a later release. Without a press before it, or after a long hold, pending_ is false and the
  // release ends here.
  if (!std::exchange(pending_, false) || !mayAct()) return;
  session()->open<Standby>();
}

void PowerKey::heldLong() {
  // Cleared before the checks, so the release after a long hold does nothing even where no menu
  // opens.
  pending_ = false;
  if (!mayAct()) return;
  const auto menu = shutdownMenu();
  if (!menu) {
    log::once(log::Level::Info, "no shutdown menu", "a long POWER press does nothing: the main menu has no menu "
                                                      "of id 'shutdown'");
    return;
  }
  py::object mainMenu = python::importModule("Screens.Menu").attr("MainMenu");  // binds MenuNode too
  python::object(session()->pythonObject()).attr("open")(mainMenu, py::cast(*menu));
}

TryQuitMainloop::TryQuitMainloop(Session& session, int retvalue, int timeout, bool defaultYes)
    : Screen(session), retvalue_(retvalue) {
  python::importModule("Components.Label");
  // Made before the timers are looked at, because quit() writes to this label and may be called
  // from this constructor.
  text_ = add<Label>("text");
  const std::time_t now = clock().seconds();
  const auto recordings = recordingsAQuitCuts(now);
  if (recordings.empty()) {
    quit();
    return;
  }
  question_ = quitQuestion(retvalue, recordings, now);
  log::info("quit with code {} asked while {} recording(s) run or are about to start: asking first", retvalue,
            recordings.size());
  // Opened while this screen is being made: it comes on top as soon as this one is shown.
  MessageBox::Options options;
  options.type = MessageBox::TYPE_YESNO;
  options.defaultYes = defaultYes;
  options.timeout = timeout;
  // The callable from whileAlive() takes no arguments, so the answer travels in a shared flag,
  // written just before the call. The wrapper is there so that an answer does not reach a screen
  // already gone.
  auto yes = std::make_shared<bool>(false);
  auto answered = whileAlive([this, yes] { answer(*yes); });
  session.openWithCallback<MessageBox>(
      [yes, answered](const CloseValues& values) {
        *yes = values.truth(0);
        answered();
      },
      question_, std::move(options));
}

void TryQuitMainloop::answer(bool yes) {
  if (!yes) {
    log::info("quit with code {} not confirmed: the recordings go on", retvalue_);
    close(python::ref(py::tuple()));
    return;
  }
  // The title and text are set by quit() first, so the screen already carries them when it is
  // shown.
  quit();
  show();
}

void TryQuitMainloop::quit() {
  const int code = retvalue_;
  const char* text = code == 2 ? "Rebooting..." : code == 3 ? "Restarting the GUI..." : "Shutting down...";
  setTitle(i18n::gettext("Please wait"));
  text_->setText(i18n::gettext(text));
  // Recorded before the loop is told to stop, so that quitRequest() has the code once the loop
  // ends.
  quitCode() = code;
  log::info("quit of the main loop requested with code {}", code);
  MainLoop::instance().quit(code);
}

// The pointers still belong to the record timer's entries, so use them before its list changes.
std::vector<const RecordTimerEntry*> recordingsAQuitCuts(std::time_t now) {
  std::vector<const RecordTimerEntry*> cut;
  for (const auto& t : RecordTimer::instance().timerList()) {
    if (t->disabled || t->justplay || t->state == TimerEntry::StateEnded) continue;
    // A running timer counts whatever its times. For a waiting one the limit is inclusive: with
    // now at 1000, a begin of 1300 counts and 1301 does not; a begin already past counts too.
    if (t->state == TimerEntry::StateRunning || t->begin <= now + kQuitWarningSeconds) cut.push_back(t.get());
  }
  return cut;
}

std::string quitQuestion(int retvalue, const std::vector<const RecordTimerEntry*>& recordings, std::time_t now) {
  std::string text = i18n::gettext(recordings.size() == 1 ? "A recording is running or about to start:"
                                                          : "Recordings are running or about to start:");
  for (const RecordTimerEntry* r : recordings) {
    const std::string channel = ServiceDatabase::instance().name(r->serviceRef);
    // A timer without a name is shown by its channel alone. With both, and a later start, a line
    // reads "News (One), starts at 20:15".
    std::string line = r->name.empty() ? channel : r->name;
    if (!r->name.empty() && !channel.empty()) line += " (" + channel + ")";
    // A waiting timer whose begin has already passed gets no start time.
    if (r->state != TimerEntry::StateRunning && r->begin > now) {
      line += ", " + text::replace(i18n::gettext("starts at %s"), "%s", text::strftime("%H:%M", text::localtime(r->begin)), 1);
    }
    text += "\n" + line;
  }
  const char* question = retvalue == 1   ? "Really shut down now?"
                         : retvalue == 2 ? "Really reboot now?"
                         : retvalue == 3 ? "Really restart the GUI now?"
                                         : "Really quit now?";
  return text + "\n\n" + i18n::gettext(question);
}

std::optional<int> quitRequest() { return quitCode(); }
void resetQuitRequest() { quitCode().reset(); }

}  // namespace e2
