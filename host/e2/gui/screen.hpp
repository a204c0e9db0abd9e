#pragma once
// Screens: a window with named components, opened and closed through the session. A screen is
// always a Python object (C++ screen classes are bound classes, other parties' screens derive
// from the bound Screen), so the session holds every screen as a Python reference.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "e2/gui/widget.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class ActionMap;
class GUIComponent;
class Session;

class Screen {
 public:
  explicit Screen(Session& session);
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Session& session() const { return *session_; }

  // Components, sources and action maps by name, in the order they were added.
  void setItem(const std::string& name, python::Ref object);
  // Throws std::out_of_range (KeyError in Python) for a missing name.
  const python::Ref& item(const std::string& name) const;
  bool hasItem(const std::string& name) const;
  void delItem(const std::string& name);
  const std::vector<std::pair<std::string, python::Ref>>& items() const { return items_; }
  // A component made for the screen under `name` (a skin's `widget name=` places it), kept by
  // the caller as a typed handle: the screen's own code never looks its widgets up by name.
  // Action maps are added the same way.
  template <typename T, typename... Args>
  std::shared_ptr<T> add(const std::string& name, Args&&... args) {
    return add(name, std::make_shared<T>(std::forward<Args>(args)...));
  }
  template <typename T>
  std::shared_ptr<T> add(const std::string& name, std::shared_ptr<T> made) {
    if constexpr (std::is_base_of_v<ActionMap, T>) {
      addActionMap(name, made);
    } else {
      addComponent(name, made);
    }
    return made;
  }
  void addComponent(const std::string& name, std::shared_ptr<GUIComponent> component);
  void addActionMap(const std::string& name, std::shared_ptr<ActionMap> map);
  // fn, run only while this screen exists: for handlers an action map, a timer or another
  // party's object may keep after the screen went.
  template <typename Fn>
  auto whileAlive(Fn fn) const {
    return [alive = std::weak_ptr<const bool>(alive_), fn = std::move(fn)] {
      if (!alive.expired()) fn();
    };
  }

  const std::string& title() const { return window_.title(); }
  // Also the text of the screen's "Title" source, when it has one (skins show it).
  void setTitle(std::string title);
  eWindow& instance() { return window_; }
  const eWindow& instance() const { return window_; }
  // The skin screen names tried, first found wins (set by applySkin from skinName or the class).
  const std::vector<std::string>& skinNames() const { return skinNames_; }
  bool layoutFinished() const { return layoutFinished_; }
  // The skin screen's attributes in skin order (all but its name; unknown ones kept).
  const SkinAttributes& skinAttributes() const { return skinAttributes_; }
  bool shown() const { return shown_; }
  bool execing() const { return execing_; }

  // The Python lists of callables the framework calls: onShow, onHide, onClose, onLayoutFinish,
  // onExecBegin, onExecEnd, onFirstExecBegin.
  python::Ref onShow, onHide, onClose, onLayoutFinish, onExecBegin, onExecEnd, onFirstExecBegin;

  // Looks the skin up and makes the widget instances, then runs the skin's onLayoutFinish
  // applets (at each application) and calls onLayoutFinish (once).
  virtual void applySkin();
  virtual void show();
  virtual void hide();
  virtual void execBegin();
  virtual void execEnd();
  // Closes through the session with the given return values (a Python tuple).
  void close(python::Ref values);
  // Called by the session when the screen goes: hides it, calls onClose, drops the widgets.
  virtual void doClose();

  // What the session keeps per dialog: the Python callback or the C++ one (Session's
  // CloseCallback) the close values go to.
  python::Ref callback;
  std::function<void(const python::Ref& values)> closed;
  python::Ref returnValue;
  bool isTmp = false;

 private:
  friend class Session;
  Session* session_;
  std::vector<std::pair<std::string, python::Ref>> items_;
  std::vector<std::string> skinNames_;
  SkinAttributes skinAttributes_;
  std::vector<std::unique_ptr<eWidget>> staticWidgets_;  // eLabel/ePixmap of the skin itself
  // What shows the sources: per source widget, the converters and the renderer the skin made
  // (ElementChain, e2/gui/chains.hpp), upstream first.
  std::vector<std::vector<python::Ref>> renderChains_;
  // The skin's applets: their type ("onLayoutFinish", "onShow", "onHide") and compiled code.
  std::vector<std::pair<std::string, python::Ref>> applets_;
  // Runs the applets of a type with `self` in their namespace; a failing one is logged.
  void runApplets(std::string_view type);
  eWindow window_;
  bool layoutFinished_ = false;
  bool shown_ = false;
  bool execing_ = false;
  bool firstExec_ = true;
  bool closed_ = false;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The C++ screen of a screen's Python object (a reference the session or a screen holds).
Screen& screenOf(const python::Ref& screen);

}  // namespace e2
