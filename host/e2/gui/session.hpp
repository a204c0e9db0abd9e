#pragma once
// The session: the dialog stack and opening and closing screens as the framework does. Opening
// hides the current dialog (it leaves exec), the new one is shown and enters exec; closing is
// done from the main loop right after the close call: the dialog goes, the one below shows again,
// then the callback gets the values the screen closed with.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/gui/geometry.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class Screen;
class Session;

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

  // These take and return Python objects; the Python calls are in session.cpp.
  python::Ref open(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs);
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
