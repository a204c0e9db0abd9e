#pragma once
// The session: the dialog stack and opening and closing screens as the framework does. Opening
// hides the current dialog (it leaves exec), the new one is shown and enters exec; closing is
// done from the main loop right after the close call: the dialog goes, the one below shows again,
// then the callback gets the values the screen closed with.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/gui/geometry.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class Screen;
class Session;

// What a screen closed with (the values of its close call), read as its opener expects them.
class CloseValues {
 public:
  explicit CloseValues(python::Ref values) : values_(std::move(values)) {}
  std::size_t size() const;
  // Python's truth of value i; false when there is none.
  bool truth(std::size_t i = 0) const;
  // Value i as a text (str()), nothing when there is none or it is None.
  std::optional<std::string> text(std::size_t i = 0) const;
  // Value i as a whole number, nothing when there is none or it is no integer.
  std::optional<long long> number(std::size_t i = 0) const;
  // Value i itself (an empty reference when there is none).
  python::Ref at(std::size_t i = 0) const;
  const python::Ref& all() const { return values_; }

 private:
  python::Ref values_;
};
// Called with what the screen closed with, after it has gone and the one below is back.
using CloseCallback = std::function<void(const CloseValues&)>;

// What a session offers every screen (its navigation, its global sources, the volume keys) is
// made above gui: the composition root sets these hooks. start runs once per session, when
// first needed (startServices); stop runs as the session ends.
struct SessionServices {
  std::function<void(Session&)> start;
  std::function<void(Session&)> stop;
};
void setSessionServices(SessionServices services);

class Session {
 public:
  explicit Session(eSize desktop);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  eSize desktopSize() const { return desktop_; }

  // The current dialog and the ones below it (bottom first), with whether each was shown.
  const python::Ref& currentDialog() const { return current_; }
  const std::vector<std::pair<python::Ref, bool>>& dialogStack() const { return stack_; }
  // Every screen of the stack that exists, bottom first, the current one last.
  std::vector<Screen*> screens() const;
  // Dialogs made with instantiateDialog that are not deleted yet (shown or not).
  const std::vector<python::Ref>& dialogs() const { return dialogs_; }

  // A screen of a C++ class T, made here with (session, args...): the current dialog leaves first
  // (so T's constructor sees what it opens over), then T is made, its skin applied, and it
  // enters exec. T must be bound to Python (every screen is a Python object). done, when given,
  // gets what it closes with.
  template <typename T, typename... Args>
  T& open(Args&&... args) {
    return openWithCallback<T>(nullptr, std::forward<Args>(args)...);
  }
  template <typename T, typename... Args>
  T& openWithCallback(CloseCallback done, Args&&... args) {
    // A host screen names the Python module that binds its class (kPythonModule): it is
    // imported first, so that the class is bound however the screen is reached.
    if constexpr (requires { T::kPythonModule; }) bindModule(T::kPythonModule);
    pushCurrent();
    std::unique_ptr<T> screen;
    try {
      screen = std::make_unique<T>(*this, std::forward<Args>(args)...);
    } catch (...) {
      popCurrent();  // the screen could not be made: the one below comes back
      throw;
    }
    T& made = *screen;
    openMade(std::move(screen), std::move(done));
    return made;
  }
  // A screen of a Python class (another party's, or a class with Python mix-ins), made as
  // screenClass(session, *args, **kwargs).
  python::Ref open(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs,
                   CloseCallback done = nullptr);
  // The same with a Python callback (session.openWithCallback).
  python::Ref openWithCallback(const python::Ref& callback, const python::Ref& screenClass,
                               const python::Ref& args, const python::Ref& kwargs);
  python::Ref instantiateDialog(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs);
  void deleteDialog(const python::Ref& dialog);
  void execDialog(const python::Ref& dialog);
  void close(Screen& screen, const python::Ref& values);

  // The Python object of this session (made on first use).
  python::Ref pythonObject();

  // What the session offers every screen: the navigation (session.nav), the screen of the
  // session's global sources (session.screen, skins' "session.X") and the screen of the global
  // ones (skins' "global.X"). startServices makes them (once; see SessionServices); the two
  // screens are closed with the session.
  void startServices();
  const python::Ref& navigation() const { return nav_; }
  void setNavigation(python::Ref nav) { nav_ = std::move(nav); }
  const python::Ref& globals() const { return globals_; }
  void setGlobals(python::Ref screen) { globals_ = std::move(screen); }
  const python::Ref& globalScreen() const { return globalScreen_; }
  void setGlobalScreen(python::Ref screen) { globalScreen_ = std::move(screen); }
  // Closes every dialog without callbacks and drops every Python object (shut-down).
  void clear();

 private:
  // Imports the Python module that binds a host screen's class.
  static void bindModule(const char* module);
  // A screen made for open<T>, after the current dialog left: its Python object, skin and exec.
  void openMade(std::unique_ptr<Screen> screen, CloseCallback done);
  void startExec(const python::Ref& dialog, CloseCallback done);
  void pushCurrent();
  void popCurrent();
  void execBegin(bool doShow = true);
  void execEnd();
  void processDelay();

  eSize desktop_;
  python::Ref current_;
  std::vector<std::pair<python::Ref, bool>> stack_;
  std::vector<python::Ref> dialogs_;
  bool inExec_ = false;
  eTimer delayTimer_;
  python::Ref self_;
  python::Ref nav_;
  python::Ref globals_;
  python::Ref globalScreen_;
  bool servicesStarted_ = false;
};

}  // namespace e2
