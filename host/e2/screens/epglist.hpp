#pragma once
// The programme guide's event list (Python: Components.EpgList.EPGList): a list component over a
// multi-content list whose rows are EPG-cache rows, with the record timers' clock pictures.
//
// Rows. A single-service list (EPG_TYPE_SINGLE) shows rows as eEPGCache.lookupEvent answers them
// for the format "RIBDT": (service reference text, event id, begin, duration, title); a subclass
// may add fields ("RIBDTW": genres) or rows of its own whose service is None (separators). The
// similar-events list (EPG_TYPE_SIMILAR) has rows (service reference text, event id, begin,
// service name, duration); the multi-service list (EPG_TYPE_MULTI) has rows (0, service
// reference text, event id, begin, duration, title, service name), one per service.
//
// Slots. What a subclass may replace is called through the Python object, never directly from
// C++: the row builder (buildSingleEntry / buildSimilarEntry / buildMultiEntry, reached through
// the build function the list gives its content; while nothing replaced it, its C++ rows go to
// the instance without Python in between, see typedRow), selectionChanged, fillSingleEPG,
// getPixmapForEntry, applySkin, setFontsize. So a Python subclass's method and a C++ subclass's
// published method count alike. The bound methods of the base call the base's own code (never a
// subclass's C++ override), so `EPGList.fillSingleEPG(self, service)` from a subclass reaches
// this class.
//
// Python names (module Components.EpgList): EPG_TYPE_SINGLE, EPG_TYPE_MULTI, EPG_TYPE_SIMILAR,
// EPGList(type=EPG_TYPE_SINGLE, selChangedCB=None, timer=None), and on the list: l, type, timer,
// onSelChanged, clocks, list, epgcache, listHeight, listWidth, itemHeight (skin step),
// queryEPG(list, buildFunc=None), fillSingleEPG(service), fillSimilarList(refstr, event_id),
// fillMultiEPG(services, stime=-1), sortSingleEPG(type), getPixmapForEntry(service, eventId,
// beginTime, duration), buildSingleEntry(service, eventId, beginTime, duration, EventName),
// buildSimilarEntry(...), buildMultiEntry(...), getEventFromId(service, eventid),
// getCurrent(), getSelectedEventId(), getCurrentIndex(), moveToEventId(eventId),
// moveToService(serviceref), moveUp(), moveDown(), selectionChanged(), applySkin(desktop, screen),
// setFontsize(), recalcEntrySize(), getClockPixmap(refstr, beginTime, duration, eventId),
// execBegin(), execEnd(); and the base list's instance (moveSelection, moveSelectionTo,
// getCurrentIndex, size, ...) and GUIComponent's skinAttributes.
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "e2/gui/actions.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/ref.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class RecordTimer;

class EPGList : public MenuList {
 public:
  enum Type { EPG_TYPE_SINGLE = 0, EPG_TYPE_MULTI = 1, EPG_TYPE_SIMILAR = 2 };

  // The six groups of five clock pictures (clocks[5 * group + place]): record, zap, zap and
  // record, then the same three for repeated timers.
  enum ClockGroup { ClockRecord = 0, ClockZap = 1, ClockZapRecord = 2, ClockRepeated = 3 };
  // The places within a group: a timer about to be added, the timer records the event's last
  // part, all of it, a part inside it, its first part. getPixmapForEntry answers 5 * group +
  // place; place 0 is never answered (0 means "no clock").
  enum ClockPlace { ClockAdd = 0, ClockPre = 1, ClockWhole = 2, ClockPrePost = 3, ClockPost = 4 };
  static constexpr int kClockCount = 30;
  // The file names of the host's own clock icons, "skin_default/icons/<prefix>clock<suffix>.png".
  static std::string clockIconName(int index);

  // Makes the list with its own multi-content list (`l`). selChangedCB (a callable or None) is
  // the first entry of onSelChanged; timer is the record timers' object (None: no clocks).
  // Needs the interpreter.
  explicit EPGList(int type = EPG_TYPE_SINGLE, python::Ref selChangedCB = {}, python::Ref timer = {});
  ~EPGList() override;

  int type() const { return type_; }
  const python::Ref& timer() const { return timer_; }
  void setTimer(python::Ref timer) { timer_ = std::move(timer); }
  // The Python list of callables run by selectionChanged (None entries are skipped).
  python::Ref onSelChanged;
  // The 30 clock pictures (a Python list of gPixmapPtr or None), loaded at construction.
  python::Ref clocks;
  // The rows of the last fill (Python `list`): kept as the fill made them; the content shows
  // what was handed to l.setList.
  python::Ref rows;
  // Set by the skin step: the instance's size and the row height.
  int listHeight = 0;
  int listWidth = 0;
  int itemHeight = 0;
  // The service of the last fill (single and similar lists): what getCurrent reports for a row
  // without a service of its own (a separator), so that a refill never goes to a null service.
  const eServiceReference& filledService() const { return filledService_; }

  // ---- The base's own code of the slots (the bindings call these; the host calls the slots
  // through the Python object). ----

  // eEPGCache.getInstance().lookupEvent(list[, buildFunc]); [] when the box has no EPG cache.
  virtual python::Ref queryEPG(python::Ref query, python::Ref buildFunc);
  // The events of a service (a ServiceReference, an eServiceReference or its text) from now on,
  // shown in begin order; then selectionChanged.
  virtual void fillSingleEPG(python::Ref service);
  // The other broadcasts of an event.
  virtual void fillSimilarList(const std::string& refstr, int eventId);
  // The event at `stime` (-1: now) of each service of a list.
  virtual void fillMultiEPG(python::Ref services, std::time_t stime);
  // 1: by title (case folded), then begin; other: by begin. The cursor stays on its event.
  virtual void sortSingleEPG(int type);
  // The clock picture index of the timers covering an event (0 < index < 30), or None.
  virtual python::Ref getPixmapForEntry(python::Ref service, python::Ref eventId, python::Ref beginTime,
                                        python::Ref duration);
  // The row of a single-service event: [None, cells...]; separators ([None, None, text, ...])
  // are shown as their text.
  virtual python::Ref buildSingleEntry(python::Ref service, python::Ref eventId, python::Ref beginTime,
                                       python::Ref duration, python::Ref eventName);
  virtual python::Ref buildSimilarEntry(python::Ref service, python::Ref eventId, python::Ref beginTime,
                                        python::Ref serviceName, python::Ref duration);
  virtual python::Ref buildMultiEntry(python::Ref changecount, python::Ref service, python::Ref eventId,
                                      python::Ref beginTime, python::Ref duration, python::Ref eventName,
                                      python::Ref serviceName);
  // Runs onSelChanged.
  void selectionChanged() override;
  // The skin step: the instance takes the skin's attributes (the list's own ones are kept in
  // skinAttributes for subclasses), then setFontsize. True.
  virtual bool applySkin(python::Ref desktop, python::Ref screen);
  // Fonts 0 and 1 of the content from the skin ("font", "secondfont"/"EntryFont") or the
  // defaults, and the item height.
  virtual void setFontsize();
  void recalcEntrySize();

  // ---- Plain C++ (no subclass replaces these) ----

  // The event of a service with that id (an eServiceEvent), or None.
  python::Ref getEventFromId(python::Ref service, python::Ref eventId) const;
  // (event, ServiceReference) of the selected row; (None, None) without rows. A row without a
  // service of its own gives (None, the filled service).
  python::Ref getCurrent() const;
  // The event id of the selected row, or None.
  python::Ref getSelectedEventId() const;
  // The cursor to the first row whose event id equals eventId (None: nothing happens).
  void moveToEventId(python::Ref eventId);
  // The cursor to the first row that holds an event (not a row of a subclass's own, such as a
  // day's separator, whose event id is None); without one it stays.
  void moveToFirstEvent();
  void moveToService(python::Ref serviceref);
  void moveUp();
  void moveDown();
  // The index of the clock picture for timers covering an event of a service (0: none).
  int clockIndex(const eServiceReference& service, long long eventId, std::time_t begin, long duration) const;

  // Builds the rows again when the record timers changed since the list last looked (their
  // clock pictures change); true then. The guide screen asks at each selection change.
  bool updateClocks();

  // A Python callable that calls the named method of this list through its Python object at
  // call time (what the list hands its content and its selection hooks); it does nothing once
  // the list is gone.
  python::Ref slotCaller(const char* name) const;

 protected:
  void postWidgetCreate(eWidget& w) override;
  // The row of an item made in C++ and shown without Python in between, while the list's row
  // builder (buildSingleEntry, ...) is the one its class defines: no Python subclass's method and
  // no attribute of the instance replaced it. Nothing otherwise, and for an item the builder
  // would not take as its arguments: the content then calls the builder through Python.
  virtual std::optional<MultiContentRow> typedRow(const python::Ref& item);
  // The name of the row builder for the list's type.
  const char* rowBuilderName() const;
  // True when the Python object's attribute `name` is what the binding of the C++ class `cls`
  // defines: that class is the first of the object's method resolution order that has it.
  bool slotIsOwn(const char* name, const std::type_info& cls) const;
  // The rows handed to the content and kept as `list`.
  void showRows(python::Ref list);

 private:
  int type_;
  python::Ref timer_;
  python::Ref epgcache_;
  eServiceReference filledService_;
  python::Ref buildCaller_;
  std::size_t timersSeen_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace e2
