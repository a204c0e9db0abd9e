#pragma once
// The programme guide screen (Python: Screens.EpgSelection.EPGSelection): the events of one
// service (or the other broadcasts of one event, or the current events of several services) in
// an EPGList under "list", with the colour keys, the event view on INFO and the timer keys.
//
// EPGSelection(session, service, zapFunc=None, eventid=None, bouquetChangeCB=None,
// serviceChangeCB=None): service is a ServiceReference, an eServiceReference or its text (with
// eventid: the similar broadcasts of that event), or a list of services (the multi-service
// guide). The list is filled when the layout is finished (onCreate, through the Python object,
// reading self["list"] then, so a subclass that replaced the list gets its own list filled).
//
// Slots. The actions call the screen's methods through the Python object, so a subclass
// (Python, or C++ publishing its own methods) replaces them: redButtonPressed,
// greenButtonPressed, yellowButtonPressed, blueButtonPressed, setSortDescription, infoKeyPressed,
// nextPressed, prevPressed, nextService, prevService, nextBouquet, prevBouquet, timerAdd,
// finishedAdd, finishSanityCorrection, removeTimer, onSelectionChanged, closeScreen,
// eventSelected, eventViewCallback, openSimilarList, onCreate, zapTo, enterDateTime. The host's
// own code of each is the member function of the same name; the bindings call it without
// virtual dispatch, so `EPGSelection.finishedAdd(self, answer)` reaches it from a subclass.
//
// Python names (module Screens.EpgSelection): EPGSelection, and on it: type, sort_type,
// key_green_choice, key_red_choice, currentService, zapFunc, bouquetChangeCB, serviceChangeCB,
// eventviewDialog, ask_time, skinName (dynamic); class constants EMPTY, ADD_TIMER,
// REMOVE_TIMER, ZAP; widgets key_red, key_green, key_yellow, key_blue, date, Service (a
// ServiceEvent source), Event (an Event source), list; action maps "actions"
// (EPGSelectActions, OkCancelActions) and "input" (DirectionActions left/right for day steps is
// left to the list). The slots above as methods.
#include <memory>
#include <string>

#include "e2/gui/screen.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class EPGList;

class EPGSelection : public Screen {
 public:
  // key_green_choice / key_red_choice values.
  static constexpr int EMPTY = 0;
  static constexpr int ADD_TIMER = 1;
  static constexpr int REMOVE_TIMER = 2;
  static constexpr int ZAP = 1;

  // Needs the interpreter. The widgets, the list and the action maps are made here; nothing is
  // looked up in the EPG cache before the layout is finished.
  EPGSelection(Session& session, python::Ref service, python::Ref zapFunc = {}, python::Ref eventid = {},
               python::Ref bouquetChangeCB = {}, python::Ref serviceChangeCB = {});
  ~EPGSelection() override;

  // EPGList::Type of the guide.
  int type = 0;
  // 0: the list in time order, 1: by title.
  int sort_type = 0;
  int key_green_choice = EMPTY;
  int key_red_choice = EMPTY;
  bool ask_time = false;
  // What the guide shows: a ServiceReference (single, similar), or the Python list of services
  // (multi).
  python::Ref currentService;
  python::Ref zapFunc;
  python::Ref bouquetChangeCB;
  python::Ref serviceChangeCB;
  // The event id given (similar list; or where the single list starts).
  python::Ref eventid;
  // The event view opened from the guide while it is open (None otherwise).
  python::Ref eventviewDialog;

  // The list under "list" as C++ sees it (the base's, or a subclass's that derives from it);
  // nullptr when "list" holds something else.
  EPGList* list() const;

  // ---- The host's own code of the slots ----
  void onCreate();
  void redButtonPressed();
  void greenButtonPressed();
  void yellowButtonPressed();
  void blueButtonPressed();
  void setSortDescription();
  void infoKeyPressed();
  void nextPressed();
  void prevPressed();
  void nextService();
  void prevService();
  void nextBouquet();
  void prevBouquet();
  // OK: zaps (with a zap function) or shows the event.
  void eventSelected();
  void zapTo();
  // Adds a timer for the selected event (Screens.TimerEntry.TimerEntry, then finishedAdd), or,
  // when one records it already, asks whether to remove it (then removeTimer).
  void timerAdd();
  // answer: (True, entry) from the timer entry screen; (False, ...) adds nothing. Conflicts
  // that remain after the automatic end adjustment open TimerSanityConflict (its answer goes to
  // finishSanityCorrection). An empty conflict list is success.
  void finishedAdd(python::Ref answer);
  void finishSanityCorrection(python::Ref answer);
  void removeTimer(python::Ref timer);
  // The sources and the green key follow the selected row.
  void onSelectionChanged();
  void closeScreen();
  // The event view's step callback: the next (+1) or previous (-1) event of the list, skipping
  // rows without an event; at an end nothing changes (the view never gets a null event).
  void eventViewCallback(python::Ref setEvent, python::Ref setService, int val);
  // The similar broadcasts of an event in a new guide.
  void openSimilarList(python::Ref eventid, python::Ref refstr);

  // Calls a method of the screen through its Python object (what actions and callbacks do).
  void callSlot(const char* name);
  // The same with the values of a Python tuple as its arguments.
  void callSlot(const char* name, const python::Ref& values);
  // A Python callable that calls the named method through the Python object at call time: for
  // callbacks handed out before the Python object exists (the list's selection callback). It
  // does nothing once the screen is gone.
  python::Ref slotCaller(const char* name) const;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace e2
