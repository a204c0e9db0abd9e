#pragma once
// The event view: one EPG event of a service, its title, time, length, channel and description.
// Its methods are slots of the class: the host calls them through the Python object, so a
// plug-in that replaces one on the class (EventViewBase.setEvent = ...) takes over for every
// event view, the host's EventViewSimple and other parties' subclasses alike.
#include "e2/gui/screen.hpp"

namespace e2 {

struct EpgEvent;
class eServiceReference;

// A view is made in two steps, as the framework's screens are: the screen itself when the
// object is created (the session is the first argument of the class call), then the slot
// __init__(self, Event, Ref, callback=None, similarEPGCB=None) that fills it. A subclass calls
// EventViewBase.__init__ without the session; Screen.__init__(self, session) before it changes
// nothing.
class EventViewBase : public Screen {
 public:
  // Values of the green key's choice (key_green_choice of the views that keep one).
  static constexpr int ADD_TIMER = 0;
  static constexpr int REMOVE_TIMER = 1;

  explicit EventViewBase(Session& session);
  ~EventViewBase() override;

  // The class's own slot implementations.
  // __init__: event, an eServiceEvent (or any object with its getters); service, a
  // ServiceReference, an eServiceReference or its text; callback(setEvent, setService,
  // direction) steps to the previous (-1) or next (+1) event; similarEPGCB(eventId,
  // serviceText) lists similar events. Widgets and keys are made; the view is filled at once.
  void init(python::Ref event, python::Ref service, python::Ref callback, python::Ref similarEPGCB);
  // Shows the service and the event again through the slots.
  void layoutFinished();
  // The host keeps no EPG cache to search: there is nothing to look up.
  void getSimilarEvents() {}
  void doContext();
  void setEvent(const python::Ref& event);
  void setService(const python::Ref& service);
  void pageUp();
  void pageDown();
  void prevEvent();
  void nextEvent();
  // GREEN: the timer entry for a new timer of the event, or, when a timer records it already,
  // the question whether to delete it (as the guide's GREEN: addOrRemoveEventTimer); the
  // entry's answer goes to finishedAdd, a deletion to removeTimer.
  void timerAdd();
  // answer: (True, entry) from the timer entry, recorded (recordAnsweredTimer); the green key
  // then offers to remove it. Anything else adds nothing.
  void finishedAdd(python::Ref answer);
  void finishSanityCorrection(python::Ref answer);
  void removeTimer(python::Ref timer);
  void openSimilarList();

  // Calls a slot through the Python object (what the actions do): without arguments, or with the
  // values of a Python tuple.
  void callSlot(const char* name);
  void callSlot(const char* name, const python::Ref& values);

  python::Ref event;           // what setEvent was last given
  python::Ref currentService;  // a ServiceReference
  python::Ref cbFunc;
  python::Ref similarEPGCB;
  int key_green_choice = ADD_TIMER;  // what the green key does, for views that keep it

 private:
  void stepEvent(int direction);
  // The green key's caption for the choice (ADD_TIMER, REMOVE_TIMER), set when it changes.
  void showGreenKey(int choice);
};

// Opens Screens.EventView.EventViewSimple in the session for an event of a service.
python::Ref openEventView(Session& session, const EpgEvent& event, const eServiceReference& service,
                          python::Ref callback = {}, python::Ref similarEPGCB = {});

}  // namespace e2
