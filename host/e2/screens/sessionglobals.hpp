#pragma once
// What a session offers every screen: the navigation (session.nav), the session's global
// sources (Screens.SessionGlobals, session.screen: CurrentService, Event_Now, Event_Next,
// FrontendStatus, FrontendInfo, RecordState, TunerInfo, VideoPicture, Standby, and newsfeedsrc
// when the downloads plug-in is installed) and the global
// ones (Screens.Globals: CurrentTime). Their sources run for the whole session: they are in exec
// from its start, whichever screen shows them.
#include "e2/gui/screen.hpp"

namespace e2 {

class SessionGlobals : public Screen {
 public:
  explicit SessionGlobals(Session& session);
};

class Globals : public Screen {
 public:
  explicit Globals(Session& session);
};

// Gives the session its navigation and global sources and starts the volume keys and the POWER
// key; and ends the keys with the session. The composition root hands these to gui (setSessionServices), which
// runs them once a session first needs them (Session::startServices) and as it ends.
void startSessionServices(Session& session);
void stopSessionServices(Session& session);

}  // namespace e2
