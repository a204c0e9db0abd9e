#pragma once
// The guide screen `vyxEPGSelection`: the host's EPGSelection with the guide's event list, an
// information panel (genre, day and month, the clock indicator, a week strip) refreshed once
// the selection has rested 700 ms, the channel's picon and title, a scroll indicator, day
// jumps, the sort key, the search menu and the simple event view on INFO.
//
// Slots of the host's guide screen that the guide replaces (redButtonPressed,
// yellowButtonPressed, setSortDescription, infoKeyPressed, nextPressed, prevPressed,
// finishedAdd, removeTimer) are published on the class; the host's actions reach them through
// the Python object. The guide's own keys (the map "actions1") call the screen directly, but
// for the host's slots (previous and next day, closing), which go through the Python object.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/eventlist.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/screens/epgselection.hpp"

namespace e2 {
class Label;
class Pixmap;
class MultiColorLabel;
}  // namespace e2

namespace kelvo::guidelet {

// The clock indicator's code for an event (0 none; 1 a timer of the event; 2 timers cover its
// start only; 3 its end only; 4 neither; 5 both) worked out from the timers of a service.
struct TimerSpan {
  std::string service;  // the timer's service reference text
  std::optional<long long> eventId;
  std::time_t begin = 0;
  std::time_t end = 0;
};
int clockCode(const std::string& refstr, std::time_t beginTime, long long duration, long long eventId,
              bool inTimer, const std::vector<TimerSpan>& timers);
// The picture file of a clock code (1..5) in the guide's icon folder (a box path).
std::string clockPicture(int code);

// A service as screens hold it (Python's ServiceReference): its name and its reference, the
// host's read directly, another party's through the framework's names (getServiceName, ref).
std::string serviceName(const e2::python::Ref& service);
e2::eServiceReference serviceReference(const e2::python::Ref& service);

// The search text of a title: the title, or "xNAx" when it is empty or reads "No Information"
// (translated; any letter case, or in parentheses).
std::string searchText(const std::string& title, const std::string& noInformation);

class GuideScreen : public e2::EPGSelection {
 public:
  // The module that binds the class (vyxEPGSelection): open<GuideScreen> imports it first.
  static constexpr const char* kPythonModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.guidelet";
  GuideScreen(e2::Session& session, e2::python::Ref service, e2::python::Ref zapFunc = {},
              e2::python::Ref eventid = {}, e2::python::Ref bouquetChangeCB = {}, e2::python::Ref serviceChangeCB = {});
  ~GuideScreen() override;

  // ---- state ----
  std::vector<std::string> skinName{"vyxEPGSelection"};
  // The weekday names, Monday first, translated when the screen was made.
  std::vector<std::string> days;
  // The highlighted week-strip cell (1 Monday .. 7 Sunday) and the date key ("%d %m %y") of the
  // date texts drawn last.
  std::optional<int> highlightedDay;
  std::optional<std::string> lastShownDate;
  // The information panel's refresh, 700 ms after the selection last moved (timeract).
  e2::python::PublishedTimer refreshTimer;
  static constexpr int kRefreshDelayMs = 700;
  // The record timers the screen stores, deletes and looks up timers with: the box's (the
  // session's navigation holds the same object).
  e2::python::Ref recordTimers;
  // The scroll indicator shows from this many rows on.
  static constexpr int kScrollRows = 19;

  GuideEventList& guideList() const;

  // ---- keys ----
  void redButtonPressed() {}
  void yellowButtonPressed();
  void setSortDescription();
  void nextPressed();
  void prevPressed();
  void gotop();
  void infoKeyPressed();

  // ---- information panel ----
  // The list's selection callback: the scroll indicator when the rows changed, the host's
  // selection slot, then the panel.
  void listSelectionChanged();
  // Hides what belongs to the last event and, with an event selected, starts the wait for the
  // selection to rest.
  void refreshInfoPanel();
  // The panel for the selected event once the wait is over: genre, clock indicator, day,
  // month and week strip.
  void fillInfoPanel();

  // ---- clock indicator, timers, picon, scroll indicator ----
  // The clock indicator's code (clockCode) for an event, from the screen's record timers.
  int clockCodeFor(const std::string& refstr, std::time_t beginTime, long long duration, long long eventId);
  void refreshClockIndicator(e2::python::Ref ref, e2::python::Ref event);
  void finishedAdd(e2::python::Ref answer);
  void removeTimer(e2::python::Ref timer);
  void refreshTitleAndPicon();
  void refreshScrollIndicator();

  // ---- search menu ----
  void openSearchMenu();
  void searchOptionChosen(e2::python::Ref answer);

  void doClose() override;

 private:
  // (event, ServiceReference) of the selected row as Python objects.
  std::pair<e2::python::Ref, e2::python::Ref> selected() const;
  void paintDay(int n, int colour) const;

  // The screen's own widgets (the skin places them by the names they were added under).
  std::shared_ptr<e2::Pixmap> clockIndicator_, scrollIndicator_, picon_, genreIcon_;
  std::shared_ptr<e2::Label> genre_, day_, month_, sortKey_;
  std::array<std::shared_ptr<e2::MultiColorLabel>, 7> weekDays_, weekBars_;
};

}  // namespace kelvo::guidelet
