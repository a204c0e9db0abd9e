#pragma once
// Notifications: screens other parts of the box ask to show. They wait in one list, Python's
// `Tools.Notifications.notifications` ((callback, screen, args, kwargs, id) each, which other
// parties' code reads and changes), and are opened one at a time, in order, whenever the info bar
// is the current dialog (nothing else is open). C++ and the Python module (AddNotification,
// AddNotificationWithCallback, AddNotificationWithID, AddPopup, RemovePopup) go through the
// functions here.
#include <string_view>
#include <typeinfo>
#include <utility>

#include "e2/gui/session.hpp"
#include "e2/python/ref.hpp"

namespace e2::notifications {

// Queues screenClass(session, *args, **kwargs) (args a tuple, kwargs a dict; empty: none). done,
// when given, gets what the screen closed with once it has gone; id, when not empty, is what
// removePopup finds it by.
void add(const python::Ref& screenClass, const python::Ref& args = {}, const python::Ref& kwargs = {},
         CloseCallback done = nullptr, std::string_view id = {});
// The same for a screen class of the host's own, bound to Python (Standby, say), made with the
// session alone: addScreen<Standby>().
void addBoundClass(const std::type_info& type, const char* module, CloseCallback done = nullptr);
template <typename T>
void addScreen(CloseCallback done = nullptr) {
  addBoundClass(typeid(T), T::kPythonModule, std::move(done));
}
// A message box of the given type with a time-out in seconds, closed by any key: a notification
// of id, which replaces the waiting and the shown ones of that id.
void addPopup(std::string_view text, int type, int timeout, std::string_view id = {});
// Drops the waiting notifications of id, and closes the info bar session's current dialog when
// it is the message box of id.
void removePopup(std::string_view id);

// The same with Python's values, for Tools.Notifications: callback a Python callable or None, id
// any object (None: none), compared with ==.
void addWithCallback(const python::Ref& callback, const python::Ref& screenClass, const python::Ref& args,
                     const python::Ref& kwargs, const python::Ref& id);
void addPopup(std::string_view text, int type, int timeout, const python::Ref& id);
void removePopup(const python::Ref& id);

// The waiting list (made on first use; the Python module publishes it as `notifications`).
const python::Ref& waiting();
// Drops the list and what waits in it (the interpreter stops).
void release();

// Starts the check (every 100 ms of the main loop) that opens waiting notifications; it stops
// by itself once none wait.
void schedule();
// One check: opens the first waiting notification when the info bar is the current dialog.
// True when one was opened.
bool pump();

// A C++ close callback as the waiting list holds it: to Python code that opens the entry itself
// it is a callable taking the close values.
struct PendingClose {
  CloseCallback done;
};

}  // namespace e2::notifications
