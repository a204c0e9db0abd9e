#pragma once
// Action maps: a screen's table of action names to handlers for some key-map contexts, and the
// dispatcher that turns a key event into actions through the loaded key maps. While its screen
// is in exec, a map is bound; a key's actions go to bound maps in order of priority (lower
// numbers first; within one priority a widget's own keys after the other maps, then the order
// they were bound) until one handles it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/python/ref.hpp"

namespace e2 {

class ActionMap {
 public:
  using Handler = std::function<void()>;
  using NumberHandler = std::function<void(int)>;

  explicit ActionMap(std::vector<std::string> contexts, int prio = 0);
  virtual ~ActionMap();
  ActionMap(const ActionMap&) = delete;
  ActionMap& operator=(const ActionMap&) = delete;

  void setAction(const std::string& name, Handler handler);
  // For digit actions ("0".."9"): the handler gets the digit.
  void setNumberAction(const std::string& name, NumberHandler handler);
  // A map that takes every key (a notice that any key closes): while it is bound and enabled,
  // each key pressed reaches `handler` at the map's place in the order, whatever the key maps
  // say of the key, and the rest of that press (repeats, a long press, the release) goes nowhere;
  // other events (of a key held since before) stop at the map.
  void setAnyKey(Handler handler);
  bool takesAnyKey() const { return static_cast<bool>(anyKey_); }
  void anyKey();

  const std::vector<std::string>& contexts() const { return contexts_; }
  int prio() const { return prio_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  void execBegin();
  void execEnd();
  bool bound() const { return bound_; }

  // Runs the handler of the action; false when this map has none (the key goes on).
  virtual bool action(const std::string& context, const std::string& name);
  bool hasAction(const std::string& name) const;

  // Handlers of Python code: a dict of name → callable, or (callable, help text) pairs for the
  // helpable maps; consulted after the C++ handlers.
  python::Ref pyActions;
  // A number map gives digit actions their digit.
  bool numberMap = false;
  // A widget's own keys (a list box's list keys): offered after the other maps of its priority,
  // so that a screen's own map of a key takes it first.
  bool widgetKeys() const { return widgetKeys_; }

 protected:
  bool widgetKeys_ = false;

 private:
  void bind();
  void unbind();

  std::vector<std::string> contexts_;
  int prio_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, NumberHandler> numberHandlers_;
  Handler anyKey_;
  bool enabled_ = true;
  bool execActive_ = false;
  bool bound_ = false;
};

// An action map whose digit actions ("0".."9") get their digit.
class NumberActionMap : public ActionMap {
 public:
  explicit NumberActionMap(std::vector<std::string> contexts, int prio = 0) : ActionMap(std::move(contexts), prio) {
    numberMap = true;
  }
};

// An action map whose actions may carry a help text: (handler, "text") pairs.
class HelpableActionMap : public ActionMap {
 public:
  using ActionMap::ActionMap;
};

class HelpableNumberActionMap : public NumberActionMap {
 public:
  using NumberActionMap::NumberActionMap;
};

// eActionMap: what is bound, and key events turned into actions.
class ActionDispatcher {
 public:
  static ActionDispatcher& instance();

  void bind(ActionMap& map);
  void unbind(ActionMap& map);
  // Key flags: make 0, break 1, repeat 2, long 3. True when an action map took the key.
  bool keyPressed(int code, int flags);
  // A character typed on a keyboard in ASCII mode: it becomes the previous ASCII code, then goes
  // to the maps as the character's own key and as KEY_ASCII.
  bool asciiTyped(char32_t c);
  // Offers one (context, action) to the bound maps, as a key mapped to it would.
  bool fireAction(const std::string& context, const std::string& action);
  // Bound maps in dispatch order.
  std::vector<ActionMap*> boundMaps() const;
  void clear();

 private:
  // press: a key's first event (or a typed character), which a map taking every key takes.
  bool dispatch(const std::vector<std::pair<std::string, std::string>>& bindings, bool press);
  // By priority, then the widgets' own keys after the other maps.
  std::multimap<std::pair<int, bool>, ActionMap*> bound_;
  // A press a map that takes every key took: the code of the key whose further events go nowhere.
  bool anyKeyTaken_ = false;
  std::optional<int> swallowed_;
};

}  // namespace e2
