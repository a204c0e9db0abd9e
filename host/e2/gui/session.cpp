/*
 * Keeps one dialog in exec above a stack of those beneath it. An open takes steps that need their
 * order: beginOpen takes the current dialog out of exec or reserves a waiting place, the screen is
 * made and skinned, then finishOpen or abandonOpen ends it. Each beginOpen needs one of those two,
 * or making_ stays raised and later opens only wait. A close has two halves: close hides the
 * screen and starts a timer, and processDelay then drops it, restores the one below and runs the
 * callback. CloseValues reads the returned tuple for C++ callers.
 */
#include "e2/gui/session.hpp"

#include <algorithm>
#include <stdexcept>

#include "e2/base/log.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
SessionServices& services() {
  static SessionServices hooks;
  return hooks;
}
}  // namespace

void setSessionServices(SessionServices hooks) { services() = std::move(hooks); }

void Session::startServices() {
  if (servicesStarted_) return;
  // Raised before the hook runs, so a hook that comes back here does not start the services twice.
  servicesStarted_ = true;
  if (services().start) services().start(*this);
}

Session::Session(eSize desktop) : desktop_(desktop) {
  delayTimer_.callback().append([this] { processDelay(); });
}

Session::~Session() { clear(); }

python::Ref Session::pythonObject() {
  // The reference policy leaves ownership with C++: the Python object must not be used once the
  // session is gone.
  if (!self_) self_ = python::ref(py::cast(this, py::return_value_policy::reference));
  return self_;
}

std::vector<Screen*> Session::screens() const {
  std::vector<Screen*> out;
  for (const auto& [dlg, shown] : stack_) out.push_back(&screenOf(dlg));
  if (current_) out.push_back(&screenOf(current_));
  return out;
}

// Null args or kwargs count as empty. The new dialog stays referenced in dialogs_ until
// deleteDialog, unless openPython takes it out again.
python::Ref Session::instantiateDialog(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs) {
  py::tuple a = args ? py::reinterpret_borrow<py::tuple>(args.get()) : py::tuple();
  py::dict kw = kwargs ? py::reinterpret_borrow<py::dict>(kwargs.get()) : py::dict();
  py::object dlg = python::object(screenClass)(python::object(pythonObject()), *a, **kw);
  if (!py::isinstance<Screen>(dlg)) throw py::type_error("a screen class must derive from Screen");
  auto& screen = dlg.cast<Screen&>();
  screen.applySkin();
  dialogs_.push_back(python::ref(dlg));
  return python::ref(dlg);
}

void Session::deleteDialog(const python::Ref& dialog) {
  auto& screen = screenOf(dialog);
  screen.doClose();
  std::erase_if(dialogs_, [&](const python::Ref& d) { return d.is(dialog); });
}

void Session::execBegin(bool doShow) {
  // A copy, because the screen's execBegin may replace current_: c keeps this screen alive and
  // lets the test below notice the change.
  python::Ref c = current_;
  inExec_ = true;
  screenOf(c).execBegin();
  // When execBegin opened another dialog, the old one is not shown.
  if (c.is(current_) && doShow) screenOf(c).show();
}

void Session::execEnd() {
  // Lowered first, so a close() called while the screen leaves exec is ignored.
  inExec_ = false;
  auto& c = screenOf(current_);
  c.execEnd();
  c.hide();
}

void Session::pushCurrent() {
  if (!current_) return;
  // shown() is read before execEnd hides the dialog; popCurrent shows it again only if it was
  // visible here.
  stack_.emplace_back(current_, screenOf(current_).shown());
  execEnd();
}

void Session::popCurrent() {
  if (!stack_.empty()) {
    // Copied out, since pop_back destroys the entry.
    auto [dlg, doShow] = stack_.back();
    stack_.pop_back();
    current_ = dlg;
    execBegin(doShow);
  } else {
    current_.reset();
  }
}

void Session::execDialog(const python::Ref& dialog) {
  pushCurrent();
  current_ = dialog;
  auto& screen = screenOf(dialog);
  // With isTmp false, processDelay does not call doClose, so the same screen can be run again;
  // startExec sets it true for screens that go when closed.
  screen.isTmp = false;
  screen.callback.reset();
  FrontDisplay::of(*this).enter(*this, dialog);
  execBegin();
}

python::Ref Session::open(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs,
                          CloseCallback done) {
  return openPython(screenClass, args, kwargs, std::move(done), {});
}

python::Ref Session::openWithCallback(const python::Ref& callback, const python::Ref& screenClass,
                                      const python::Ref& args, const python::Ref& kwargs) {
  return openPython(screenClass, args, kwargs, nullptr, callback);
}

python::Ref Session::openPython(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs,
                                CloseCallback done, python::Ref callback) {
  const std::uint64_t opening = beginOpen();
  python::Ref dlg;
  try {
    dlg = instantiateDialog(screenClass, args, kwargs);
  } catch (...) {
    abandonOpen(opening);
    throw;
  }
  // From here current_, stack_ or waiting_ holds the dialog; left in dialogs_ too, it would stay
  // referenced after its close.
  std::erase_if(dialogs_, [&](const python::Ref& d) { return d.is(dlg); });
  finishOpen(opening, dlg, std::move(done), std::move(callback));
  return dlg;
}

void Session::bindModule(const char* module) { python::importModule(module); }

void Session::openMade(std::uint64_t opening, std::unique_ptr<Screen> made, CloseCallback done) {
  python::Ref dlg;
  try {
    // Python owns the screen from here on, as it owns every screen of the session.
    dlg = python::ref(py::cast(std::move(made)));
    screenOf(dlg).applySkin();
  } catch (...) {
    abandonOpen(opening);
    throw;
  }
  finishOpen(opening, dlg, std::move(done), {});
}

// Places start at 1, so 0 can mean the outermost open. If A's constructor opens B and then C in a
// new session, A gets 0, B gets 1 and C gets 2.
std::uint64_t Session::beginOpen() {
  ++making_;
  if (making_ > 1) {
    const std::uint64_t place = nextPlace_++;
    waiting_.push_back({place, {}, nullptr, {}});
    return place;
  }
  pushCurrent();
  return 0;
}

void Session::abandonOpen(std::uint64_t opening) {
  --making_;
  // Every place from this open's on was taken while its screen was being made: they go with it.
  std::vector<python::Ref> made;
  // If place 3 was taken by the constructor of place 2, a failure of 2 removes 2 and 3 and leaves
  // 1. An outermost failure has opening 0, below every place, so all of them go.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->place >= opening) {
      if (it->dialog) made.push_back(it->dialog);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  // Done after the loop, because doClose runs handlers that may change waiting_ and invalidate the
  // iterator.
  for (auto& d : made) python::callLogged("closing a dialog whose opener failed", [&] { screenOf(d).doClose(); });
  if (opening == 0) popCurrent();
}

void Session::finishOpen(std::uint64_t opening, const python::Ref& dlg, CloseCallback done, python::Ref callback) {
  --making_;
  if (opening != 0) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const WaitingOpen& w) { return w.place == opening; });
    if (it != waiting_.end()) {
      it->dialog = dlg;
      it->done = std::move(done);
      it->callback = std::move(callback);
    }
    return;
  }
  startExec(dlg, std::move(done), std::move(callback));
  // The screens opened while this one was made open on top of it, each over the one before.
  auto waiting = std::move(waiting_);
  // The loop below runs over the local list, so screens that start more opens can fill waiting_
  // again without disturbing it.
  waiting_.clear();
  for (auto& w : waiting) {
    if (!w.dialog) continue;
    pushCurrent();
    startExec(w.dialog, std::move(w.done), std::move(w.callback));
  }
}

void Session::startExec(const python::Ref& dlg, CloseCallback done, python::Ref callback) {
  current_ = dlg;
  auto& screen = screenOf(dlg);
  screen.isTmp = true;
  screen.callback = std::move(callback);
  screen.closed = nullptr;
  if (done) screen.closed = [done = std::move(done)](const python::Ref& values) { done(CloseValues(values)); };
  // Its summary first, as it enters exec for the first time (one coming back has its own back).
  FrontDisplay::of(*this).enter(*this, dlg);
  execBegin();
}

void Session::close(Screen& screen, const python::Ref& values) {
  // A second close of the same screen finds inExec_ already false, so the values of the first one
  // stand.
  if (!inExec_ || !current_ || &screenOf(current_) != &screen) {
    log::warning("close of a screen that is not the current dialog ignored");
    return;
  }
  screen.returnValue = values;
  delayTimer_.start(0, true);
  execEnd();  // hidden at once; the rest happens in the next pass of the main loop
  FrontDisplay::of(*this).leave();
}

void Session::processDelay() {
  if (!current_) return;
  // This reference keeps the screen alive through the callback. Callback and values are taken out
  // before doClose and popCurrent run other code.
  python::Ref dlg = current_;
  auto& screen = screenOf(dlg);
  python::Ref callback = screen.callback;
  auto closed = std::move(screen.closed);
  screen.closed = nullptr;
  python::Ref values = screen.returnValue;
  if (screen.isTmp) {
    screen.doClose();
  } else {
    screen.callback.reset();
  }
  // The dialog leaves the stack; the one below comes back before the callback runs.
  current_.reset();
  popCurrent();
  // A C++ callback goes before a Python one; without return values either gets an empty tuple.
  if (closed) {
    python::callLogged("close callback", [&] { closed(values ? values : python::ref(py::tuple())); });
  } else if (callback && !python::object(callback).is_none()) {
    py::tuple v = values ? py::reinterpret_borrow<py::tuple>(values.get()) : py::tuple();
    python::callLogged("close callback", [&] { python::object(callback)(*v); });
  }
}

// ---- CloseValues ---------------------------------------------------------------------------

namespace {
// An empty py::object means there is no value i, while None counts as a value. The values must be
// a tuple, as the borrow does not check it.
py::object closeValue(const python::Ref& values, std::size_t i) {
  if (!values) return py::object();
  py::tuple t = py::reinterpret_borrow<py::tuple>(values.get());
  if (i >= t.size()) return py::object();
  return t[i];
}
}  // namespace

std::size_t CloseValues::size() const { return values_ ? py::len(python::object(values_)) : 0; }

bool CloseValues::truth(std::size_t i) const {
  py::object v = closeValue(values_, i);
  return v && python::truthy(v);
}

std::optional<std::string> CloseValues::text(std::size_t i) const {
  py::object v = closeValue(values_, i);
  if (!v || v.is_none()) return std::nullopt;
  return py::str(v).cast<std::string>();
}

std::optional<long long> CloseValues::number(std::size_t i) const {
  py::object v = closeValue(values_, i);
  // Python's bool is a subclass of int, so True passes the first test and needs the second: 1
  // gives 1, True gives nothing.
  if (!v || !PyLong_Check(v.ptr()) || PyBool_Check(v.ptr())) return std::nullopt;
  return v.cast<long long>();
}

python::Ref CloseValues::at(std::size_t i) const {
  py::object v = closeValue(values_, i);
  return v ? python::ref(v) : python::Ref();
}

void Session::clear() {
  // Without an interpreter no Python handler can be called, so nothing is closed.
  if (!Py_IsInitialized()) return;
  delayTimer_.stop();
  // The summaries first: their chains reach into their dialogs.
  FrontDisplay::end(*this);
  if (servicesStarted_ && services().stop) python::callLogged("ending the session's services", [&] { services().stop(*this); });
  servicesStarted_ = false;
  // Gathered from the top down, and the session's own lists are emptied before the first doClose,
  // so handlers that look at the session find no dialog.
  std::vector<python::Ref> all;
  if (current_) all.push_back(current_);
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) all.push_back(it->first);
  for (auto& d : dialogs_) all.push_back(d);
  for (auto& w : waiting_) {
    if (w.dialog) all.push_back(w.dialog);
  }
  waiting_.clear();
  current_.reset();
  stack_.clear();
  dialogs_.clear();
  for (auto& d : all) {
    python::callLogged("closing a dialog", [&] { screenOf(d).doClose(); });
  }
  all.clear();
  // The global sources go last: the dialogs' chains were connected to them.
  for (python::Ref* screen : {&globals_, &globalScreen_}) {
    python::Ref s = std::move(*screen);
    screen->reset();
    if (s) python::callLogged("closing the global sources", [&] { screenOf(s).doClose(); });
  }
  nav_.reset();
  self_.reset();
}

}  // namespace e2
