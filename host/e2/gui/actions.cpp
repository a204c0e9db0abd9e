/*
 * Routes key events to the action maps that are currently bound. A map enters the dispatcher's
 * shared ordered container while it is both executing and enabled, and leaves when either ends. A
 * key press or typed character is looked up in the keymaps as context and action pairs, which are
 * then offered to the bound maps in container order until one handles them. Handlers may be C++
 * functions or Python callables, and may bind, unbind or destroy maps while a key is being
 * dispatched.
 */
#include "e2/gui/actions.hpp"

#include <algorithm>

#include "e2/base/log.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/python/python.hpp"

namespace e2 {

namespace py = pybind11;

ActionMap::ActionMap(std::vector<std::string> contexts, int prio) : contexts_(std::move(contexts)), prio_(prio) {}

// The dispatcher holds a plain pointer to this map, so it has to be removed before the object goes
// away.
ActionMap::~ActionMap() { unbind(); }

void ActionMap::setAction(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

void ActionMap::setNumberAction(const std::string& name, NumberHandler handler) {
  numberHandlers_[name] = std::move(handler);
}

void ActionMap::setAnyKey(Handler handler) { anyKey_ = std::move(handler); }

void ActionMap::anyKey() {
  auto fn = anyKey_;  // the handler may replace it
  if (fn) fn();
}

// Enabling a map that is not executing only records the flag; execBegin() does the binding later.
void ActionMap::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled_ && execActive_) {
    bind();
  } else {
    unbind();
  }
}

void ActionMap::execBegin() {
  execActive_ = true;
  if (enabled_) bind();
}

void ActionMap::execEnd() {
  execActive_ = false;
  unbind();
}

// The bound_ flag makes repeated calls harmless, so setEnabled() and execBegin() can both call
// this without adding a second entry.
void ActionMap::bind() {
  if (bound_) return;
  bound_ = true;
  ActionDispatcher::instance().bind(*this);
}

void ActionMap::unbind() {
  if (!bound_) return;
  bound_ = false;
  ActionDispatcher::instance().unbind(*this);
}

// The C++ handlers are checked first, so the GIL is taken only when a Python action table has to
// be searched.
bool ActionMap::hasAction(const std::string& name) const {
  if (handlers_.count(name) || numberHandlers_.count(name)) return true;
  if (!pyActions) return false;
  py::gil_scoped_acquire gil;
  return py::reinterpret_borrow<py::object>(pyActions.get()).contains(name);
}

namespace {
bool isDigitAction(const std::string& name) { return name.size() == 1 && name[0] >= '0' && name[0] <= '9'; }
}  // namespace

// Number handlers win over plain handlers of the same name, and both win over Python actions. A
// number handler gets the digit for a one-digit name ("7" gives 7) and 0 for other names.
bool ActionMap::action(const std::string& context, const std::string& name) {
  (void)context;
  if (auto it = numberHandlers_.find(name); it != numberHandlers_.end()) {
    auto fn = it->second;  // the handler may replace the map's handlers
    fn(isDigitAction(name) ? name[0] - '0' : 0);
    return true;
  }
  if (auto it = handlers_.find(name); it != handlers_.end()) {
    auto fn = it->second;
    fn();
    return true;
  }
  if (!pyActions) return false;
  // Python objects are used from here on without taking the GIL, so the caller must already hold
  // it.
  py::object actions = py::reinterpret_borrow<py::object>(pyActions.get());
  if (!actions.contains(name)) return false;
  py::object fn = actions[py::str(name)];
  // An entry may be a tuple whose first item is the callable.
  if (py::isinstance<py::tuple>(fn) && py::len(fn) > 0) fn = fn[py::int_(0)];
  py::object result = (numberMap && isDigitAction(name)) ? fn(name[0] - '0') : fn();
  // A handler that returns something false-like other than None declines the action.
  if (!result.is_none() && py::isinstance<py::int_>(result) && result.cast<long>() == 0) return false;
  // False declines as well as 0, because Python's bool is a kind of int.
  return true;
}

ActionDispatcher& ActionDispatcher::instance() {
  static ActionDispatcher d;
  return d;
}

void ActionDispatcher::bind(ActionMap& map) { bound_.emplace(std::pair(map.prio(), map.widgetKeys()), &map); }

// Searches by address, not by key, so removal does not depend on the priority still being what it
// was at bind().
void ActionDispatcher::unbind(ActionMap& map) {
  for (auto it = bound_.begin(); it != bound_.end();) {
    it = it->second == &map ? bound_.erase(it) : std::next(it);
  }
}

// Returns a copy, so that handlers can change bound_ during a dispatch without breaking the
// caller's loop.
std::vector<ActionMap*> ActionDispatcher::boundMaps() const {
  std::vector<ActionMap*> out;
  for (const auto& [order, map] : bound_) out.push_back(map);
  return out;
}

void ActionDispatcher::clear() { bound_.clear(); }

namespace {
// Calls the map's action through Python when the map is a Python object, so that a subclass's
// own action() is honoured; a failing handler is logged and counts as handled.
bool offer(ActionMap* map, const std::string& context, const std::string& action) {
  bool handled = true;
  bool ok = python::callLogged("action " + log::quote(context + "/" + action), [&] {
    // The reference policy leaves ownership of the map with its present owner.
    py::object self = py::cast(map, py::return_value_policy::reference);
    py::object result = self.attr("action")(context, action);
    handled = result.is_none() || py::bool_(result);
  });
  return ok ? handled : true;
}
}  // namespace

bool ActionDispatcher::fireAction(const std::string& context, const std::string& action) {
  for (ActionMap* map : boundMaps()) {
    // The map may have been unbound by an earlier handler of this key.
    if (std::none_of(bound_.begin(), bound_.end(), [&](const auto& b) { return b.second == map; })) continue;
    if (!map->enabled()) continue;
    const auto& ctx = map->contexts();
    if (std::find(ctx.begin(), ctx.end(), context) == ctx.end()) continue;
    if (!map->hasAction(action)) continue;
    if (offer(map, context, action)) return true;
  }
  return false;
}

bool ActionDispatcher::keyPressed(int code, int flags) {
  if (flags < 0 || flags > 3) return false;
  if (flags == 0) {
    // A new press of whatever key ends the swallowing of an earlier one.
    swallowed_.reset();
  } else if (swallowed_ == code) {
    // The rest of a press that a map taking every key took.
    if (flags == 1) swallowed_.reset();
    // If a press of code 30 was swallowed, its later events with flags 2 or 3 stop here, and so
    // does its release (flags 1), which also ends the swallowing.
    return true;
  }
  std::vector<std::pair<std::string, std::string>> bindings;
  for (auto& a : keymaps().lookup(code, static_cast<KeyFlag>(flags))) bindings.emplace_back(a.context, a.action);
  anyKeyTaken_ = false;
  const bool taken = dispatch(bindings, flags == 0);
  if (anyKeyTaken_) swallowed_ = code;
  return taken;
}

bool ActionDispatcher::asciiTyped(char32_t c) {
  // Stored before dispatching, so that a handler can already read the character.
  setPrevAsciiCode(static_cast<int>(c));
  std::vector<std::pair<std::string, std::string>> bindings;
  for (auto& a : keymaps().lookup(KeyId::character(c), KeyFlag::Make)) bindings.emplace_back(a.context, a.action);
  // Bindings for the particular character come before the general ones, so within one map they are
  // tried first.
  for (auto& a : keymaps().lookup(kKeyAscii, KeyFlag::Make)) bindings.emplace_back(a.context, a.action);
  return dispatch(bindings, true);
}

// Maps form the outer loop, so an earlier map with a later binding beats a later map with an
// earlier one.
bool ActionDispatcher::dispatch(const std::vector<std::pair<std::string, std::string>>& bindings, bool press) {
  for (ActionMap* map : boundMaps()) {
    // Only the address is compared, before the pointer is used, since an earlier handler may have
    // destroyed the map.
    if (std::none_of(bound_.begin(), bound_.end(), [&](const auto& b) { return b.second == map; })) continue;
    if (!map->enabled()) continue;
    if (map->takesAnyKey()) {
      if (!press) return true;  // a key held or released from before the map was bound: it stops here
      anyKeyTaken_ = true;
      python::callLogged("a key taken by any key", [map] { map->anyKey(); });
      return true;
    }
    const auto& ctx = map->contexts();
    for (const auto& [context, action] : bindings) {
      if (std::find(ctx.begin(), ctx.end(), context) == ctx.end()) continue;
      if (!map->hasAction(action)) continue;
      if (offer(map, context, action)) return true;
    }
  }
  return false;
}

}  // namespace e2
