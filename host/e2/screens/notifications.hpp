#pragma once
// Notifications: screens other parts of the box ask to show (Tools.Notifications). They wait in
// the module's `notifications` list, (callback, screen, args, kwargs, id) each, and are opened
// one at a time, in order, whenever the info bar is the current dialog (nothing else is open).
namespace e2::notifications {

// Starts the check (every 100 ms of the main loop) that opens waiting notifications; it stops
// by itself once none wait.
void schedule();
// One check: opens the first waiting notification when the info bar is the current dialog.
// True when one was opened.
bool pump();

}  // namespace e2::notifications
