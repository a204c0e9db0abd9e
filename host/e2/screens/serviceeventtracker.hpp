#pragma once
// Service events for screens (Components.ServiceEventTracker): a screen's handlers for events
// of the playing service, called as the framework calls them. An info bar (the host's InfoBar,
// a screen of an InfoBarBase class) hears the events only while it is the active one, the last
// info bar opened that is still open; every other screen hears them all. A screen's handlers go
// when it closes.
#include <utility>
#include <vector>

#include "e2/python/ref.hpp"

namespace e2 {

class Screen;

class ServiceEventTracker {
 public:
  // Registers handlers (event, callable without arguments) of a screen until it closes.
  // infoBar: the screen is an info bar (see above); an info bar that registered already counts
  // as one either way.
  static void track(Screen& screen, std::vector<std::pair<int, python::Ref>> handlers, bool infoBar);
  // The info bars: opened ones go last; the active one is the last.
  static void pushInfoBar(Screen& screen);
  static void popInfoBar(Screen& screen);
  static bool isInfoBar(const Screen& screen);
  static Screen* activeInfoBar();
  // How many handlers are registered (all screens).
  static std::size_t handlerCount();
  // Forgets every handler and info bar (a session's end, the interpreter's stop).
  static void reset();
};

}  // namespace e2
