#pragma once
// The event view: one EPG event of a service, its title, time, length, channel and description.
// Its methods are slots of the class: the host calls them through the Python object, so a
// plug-in that replaces one on the class (EventViewBase.setEvent = ...) takes over for every
// event view, the host's EventViewSimple and other parties' subclasses alike.
#include "e2/gui/screen.hpp"

namespace e2 {

struct EpgEvent;
class eServiceReference;

class EventViewBase : public Screen {
 public:
  // event: an eServiceEvent (or any object with its getters); service: a ServiceReference, an
  // eServiceReference or its text; callback(setEvent, setService, direction) steps to the
  // previous (-1) or next (+1) event; similarEPGCB(eventId, serviceText) lists similar events.
  EventViewBase(Session& session, python::Ref event, python::Ref service, python::Ref callback,
                python::Ref similarEPGCB);
  ~EventViewBase() override;

  // The class's own slot implementations.
  void setEvent(const python::Ref& event);
  void setService(const python::Ref& service);
  void pageUp();
  void pageDown();
  void prevEvent();
  void nextEvent();
  void timerAdd();
  void openSimilarList();

  // Calls a slot without arguments through the Python object (what the actions do).
  void callSlot(const char* name);

  python::Ref event;           // what setEvent was last given
  python::Ref currentService;  // a ServiceReference
  python::Ref cbFunc;
  python::Ref similarEPGCB;

 private:
  void stepEvent(int direction);
};

// Opens Screens.EventView.EventViewSimple in the session for an event of a service.
python::Ref openEventView(Session& session, const EpgEvent& event, const eServiceReference& service,
                          python::Ref callback = {}, python::Ref similarEPGCB = {});

}  // namespace e2
