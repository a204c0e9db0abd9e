#pragma once
// The session: the dialog stack and opening and closing screens as the framework does. Opening
// hides the current dialog (it leaves exec), the new one is shown and enters exec; closing is
// done from the main loop right after the close call: the dialog goes, the one below shows again,
// then the callback gets the values the screen closed with.
#include <cstddef>
#include <cstdint>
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
    const std::uint64_t opening = beginOpen();
    std::unique_ptr<T> screen;
    try {
      screen = std::make_unique<T>(*this, std::forward<Args>(args)...);
    } catch (...) {
      abandonOpen(opening);  // the screen could not be made: the one below comes back
      throw;
    }
    T& made = *screen;
    openMade(opening, std::move(screen), std::move(done));
    return made;
  }
  // A screen of a Python class (another party's, or a class with Python mix-ins), made as
  // screenClass(session, *args, **kwargs).
  //
  // A screen opened while another is being made (from its constructor or its layout hooks, as
  // a message box saying the screen's file cannot be read) is made at once, but waits: it
  // enters exec on top as soon as the screen being made has been shown.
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
  // An open starts: the current dialog leaves (0 is returned), or, while another screen is
  // being made, the new one takes the next place among the waiting ones (its number is returned).
  std::uint64_t beginOpen();
  // The screen of that open could not be made: the dialog below comes back, or its waiting place
  // goes, with the places taken while it was being made.
  void abandonOpen(std::uint64_t opening);
  // The screen of that open is made and laid out: it enters exec, then the screens that waited
  // for it open on top; or, made while another was, it waits in its place.
  void finishOpen(std::uint64_t opening, const python::Ref& dialog, CloseCallback done, python::Ref callback);
  // A screen made for open<T>: its Python object and skin, then finishOpen.
  void openMade(std::uint64_t opening, std::unique_ptr<Screen> screen, CloseCallback done);
  python::Ref openPython(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs,
                         CloseCallback done, python::Ref callback);
  void startExec(const python::Ref& dialog, CloseCallback done, python::Ref callback);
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
  // Opens in progress: screens being made (their constructors and layouts), and the screens
  // opened meanwhile, waiting in order to enter exec.
  struct WaitingOpen {
    std::uint64_t place;
    python::Ref dialog;  // empty while it is being made
    CloseCallback done;
    python::Ref callback;
  };
  int making_ = 0;
  std::uint64_t nextPlace_ = 1;
  std::vector<WaitingOpen> waiting_;
  eTimer delayTimer_;
  python::Ref self_;
  python::Ref nav_;
  python::Ref globals_;
  python::Ref globalScreen_;
  bool servicesStarted_ = false;
};

}  // namespace e2
