/*
 * Runs the life of a screen: its named items, hook lists and render chains are told as it is
 * shown, executed and closed. show and hide are guarded by shown_ and execEnd by execing_, so a
 * repeated call does nothing; execBegin has no such guard. close only hands over to the session,
 * while doClose does the teardown. Hooks and item methods are Python code that may switch dialogs
 * midway, which execBegin checks after each one.
 */
#include "e2/gui/screen.hpp"

#include <algorithm>
#include <stdexcept>

#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/chains.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

Screen& screenOf(const python::Ref& screen) { return python::object(screen).cast<Screen&>(); }

void Screen::setTitle(std::string title) {
  window_.setTitle(title);
  if (!hasItem("Title")) return;
  python::callLogged("the screen's Title source", [&] {
    py::object source = python::object(item("Title"));
    if (py::hasattr(source, "setText")) source.attr("setText")(title);
  });
}

namespace {

python::Ref newList() { return python::Ref::steal(PyList_New(0)); }

// Calls each callable of a hook list (a copy, so a hook may change the list); stops early when
// `stillCurrent` says the screen is no longer the current dialog.
template <typename Stop>
bool callHooks(const python::Ref& list, const char* what, Stop stop) {
  if (!list) return true;
  // A real copy: a hook may change the list while the hooks run.
  auto copy = py::reinterpret_steal<py::list>(PySequence_List(list.get()));
  // A null result means Python has set an error, which is passed on as a C++ exception.
  if (!copy) throw py::error_already_set();
  for (auto fn : copy) {
    python::callLogged(what, [&] { fn(); });
    // Tested after each hook, the last one too: if the second of three opens another dialog, the
    // third is skipped and the caller gets false.
    if (stop()) return false;
  }
  return true;
}

bool never() { return false; }
}  // namespace

Screen::Screen(Session& session)
    : onShow(newList()),
      onHide(newList()),
      onClose(newList()),
      onLayoutFinish(newList()),
      onExecBegin(newList()),
      onExecEnd(newList()),
      onFirstExecBegin(newList()),
      session_(&session) {}

// Covers a screen destroyed without doClose; after a close this is a second call.
Screen::~Screen() { forgetScreen(*this); }

void Screen::addComponent(const std::string& name, std::shared_ptr<GUIComponent> component) {
  setItem(name, python::ref(py::cast(std::move(component))));
}

void Screen::addActionMap(const std::string& name, std::shared_ptr<ActionMap> map) {
  setItem(name, python::ref(py::cast(std::move(map))));
}

void Screen::setItem(const std::string& name, python::Ref object) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
  if (it != items_.end()) {
    // Replacing keeps the position: setting A, B, then A again leaves the order A, B, in which
    // execBegin and execEnd visit the items.
    it->second = std::move(object);
  } else {
    items_.emplace_back(name, std::move(object));
  }
}

// The reference points into items_, so copy the Ref before anything that may add, replace or
// remove items.
const python::Ref& Screen::item(const std::string& name) const {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
  if (it == items_.end()) throw std::out_of_range(name);
  return it->second;
}

bool Screen::hasItem(const std::string& name) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
}

void Screen::delItem(const std::string& name) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
  if (it == items_.end()) throw std::out_of_range(name);
  items_.erase(it);
}

void Screen::show() {
  if (shown_) return;
  shown_ = true;
  window_.show();
  runApplets("onShow");
  callHooks(onShow, "onShow hook", never);
  notifyChains(renderChains_, "onShow");
}

void Screen::hide() {
  if (!shown_) return;
  shown_ = false;
  window_.hide();
  runApplets("onHide");
  callHooks(onHide, "onHide hook", never);
  notifyChains(renderChains_, "onHide");
}

void Screen::execBegin() {
  // Set before the hooks, so execEnd does its work even when execBegin returned early; an item can
  // then get execEnd without an execBegin.
  execing_ = true;
  Session& s = *session_;
  const Screen* self = this;
  auto notCurrent = [&] { return !s.currentDialog() || &python::object(s.currentDialog()).cast<Screen&>() != self; };
  if (firstExec_) {
    // Cleared first, so these hooks get a single pass even if one of them switches dialogs; the
    // next execBegin goes straight to onExecBegin.
    firstExec_ = false;
    if (!callHooks(onFirstExecBegin, "onFirstExecBegin hook", notCurrent)) return;
  }
  if (!callHooks(onExecBegin, "onExecBegin hook", notCurrent)) return;
  // Components that take part in exec (action maps, sources) start now.
  auto items = items_;
  for (auto& [name, item] : items) {
    py::object o = python::object(item);
    if (!py::hasattr(o, "execBegin")) continue;
    python::callLogged("execBegin of " + log::quote(name), [&] { o.attr("execBegin")(); });
    if (notCurrent()) return;
  }
  // The chains of the skin's source widgets (those of the screen's own sources already run).
  notifyChains(renderChains_, "execBegin");
}

void Screen::execEnd() {
  if (!execing_) return;
  execing_ = false;
  auto items = items_;
  for (auto& [name, item] : items) {
    py::object o = python::object(item);
    if (!py::hasattr(o, "execEnd")) continue;
    python::callLogged("execEnd of " + log::quote(name), [&] { o.attr("execEnd")(); });
  }
  notifyChains(renderChains_, "execEnd");
  callHooks(onExecEnd, "onExecEnd hook", never);
}

void Screen::close(python::Ref values) { session_->close(*this, values); }

void Screen::doClose() {
  if (closed_) return;
  // Set before any hook runs, so a hook that leads back here returns at once.
  closed_ = true;
  hide();
  execEnd();
  // The items and the callback are still in place for these hooks; they are dropped only
  // afterwards.
  callHooks(onClose, "onClose hook", never);
  for (auto& [name, item] : items_) {
    py::object o = python::object(item);
    if (py::isinstance<GUIComponent>(o)) o.cast<GUIComponent&>().destroyInstance();
  }
  staticWidgets_.clear();
  destroyChains(renderChains_);
  // Components and hooks often hold bound methods of the screen itself: drop them to break
  // the cycle (the garbage collector cannot see into these lists).
  items_.clear();
  applets_.clear();
  // Each hook list becomes a new empty list, not null, so code that appends to it after the close
  // still finds a list.
  for (auto* hooks : {&onShow, &onHide, &onClose, &onLayoutFinish, &onExecBegin, &onExecEnd, &onFirstExecBegin}) {
    *hooks = newList();
  }
  callback.reset();
  forgetScreen(*this);
}

}  // namespace e2
