// The guide screen: construction, the colour keys, the day moves, the information panel and week
// strip, the clock indicator, the timer slots, picon, title and scroll indicator.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"

#include <utility>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/service/event.hpp"
#include "e2/service/database.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/timerscreens.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::guidelet {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// Monday must stay first: position n supplies the text of the widget "semana" n+1, and
// highlightedDay counts the same way from 1. The English names are also the message ids handed to
// localized().
constexpr const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

using e2::python::truthy;

// The service to show: the one given, or the playing one when none (or a false one) was given.
e2::python::Ref serviceOrPlaying(e2::python::Ref service) {
  if (service && truthy(object(service))) return service;
  // With nothing playing the reference is not valid and the screen gets None as its service, a
  // case that refreshTitleAndPicon tests for.
  const e2::eServiceReference& playing = e2::Navigation::instance().currentlyPlaying();
  return ref(playing.valid() ? py::cast(playing) : py::object(py::none()));
}

}  // namespace

std::string serviceName(const e2::python::Ref& service) {
  py::object s = object(service);
  // The host's own class is recognised by type and its name comes from the service database,
  // without a Python call. Other objects must offer getServiceName, or the attribute lookup
  // raises.
  if (py::isinstance<e2::ServiceRef>(s)) return e2::ServiceDatabase::instance().name(s.cast<const e2::ServiceRef&>().ref);
  return py::str(s.attr("getServiceName")()).cast<std::string>();
}

e2::eServiceReference serviceReference(const e2::python::Ref& service) {
  py::object s = object(service);
  if (py::isinstance<e2::ServiceRef>(s)) return s.cast<const e2::ServiceRef&>().ref;
  return s.attr("ref").cast<e2::eServiceReference>();
}

// ---- pure parts ------------------------------------------------------------------------------

int clockCode(const std::string& refstr, std::time_t beginTime, long long duration, long long eventId, bool inTimer,
              const std::vector<TimerSpan>& timers) {
  // A zero begin time means no usable event. The inTimer flag lets the caller's own lookup veto
  // the result, whatever the spans say.
  if (beginTime == 0 || !inTimer || timers.empty()) return 0;
  constexpr int pre = 1, post = 2;
  int flags = 0;
  const long long endTime = static_cast<long long>(beginTime) + duration;
  for (const auto& t : timers) {
    if (t.service != refstr) continue;
    // A timer made for this very event settles the matter at once and discards flags gathered from
    // earlier timers. A timer without an event id can only count by its times.
    if (t.eventId && *t.eventId == eventId) return 1;
    // With an event from 1000 to 1600, a timer from 900 to 1300 covers the start and sets pre, and
    // one from 1300 to 1800 covers the end and sets post. The comparisons are strict: a timer from
    // 1000 to 1300 shares the start and sets neither flag, and neither does one from 900 to 1800
    // that spans the whole event.
    if (beginTime > t.begin && beginTime < t.end && endTime > t.end) {
      flags |= pre;
    } else if (beginTime < t.begin && endTime > t.begin && endTime < t.end) {
      flags |= post;
    }
  }
  // The flags index this table: none gives 4, pre gives 2, post gives 3, and both together (1 | 2
  // = 3) give 5. Changing the bit values means reordering the table.
  static constexpr int codes[] = {4, 2, 3, 5};
  return codes[flags];
}

std::string clockPicture(int code) {
  static constexpr const char* names[] = {"", "epgclock", "epgclock_pre", "epgclock_post", "epgclock_add",
                                          "epgclock_prepost"};
  // The range test must come before the lookup, as the code indexes the array directly; entry 0 is
  // a placeholder that keeps names aligned with the codes. Code 5, for example, ends in
  // "epgclock_prepost.png".
  if (code < 1 || code > 5) return {};
  return std::string(kIconFolder) + names[code] + ".png";
}

std::string searchText(const std::string& title, const std::string& noInformation) {
  // Both texts are put in upper case for the comparison alone; a title that passes is returned
  // with its own letter case.
  const std::string upper = e2::text::upper(title);
  const std::string marker = e2::text::upper(noInformation);
  if (title.empty() || upper == marker || upper == "(" + marker + ")") return "xNAx";
  return title;
}

// ---- construction ----------------------------------------------------------------------------

GuideScreen::GuideScreen(e2::Session& session, e2::python::Ref service, e2::python::Ref zapFunc,
                         e2::python::Ref eventid, e2::python::Ref bouquetChangeCB, e2::python::Ref serviceChangeCB)
    : EPGSelection(session, serviceOrPlaying(std::move(service)), std::move(zapFunc), std::move(eventid),
                   std::move(bouquetChangeCB), std::move(serviceChangeCB)) {
  // The Python modules of the widget classes are loaded before the first add() below puts such
  // widgets on the screen.
  for (const char* module : {"Components.Label", "Components.Pixmap", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  // Must be set before the list is made, because the list receives the same timer object on the
  // next line.
  recordTimers = e2::python::recordTimerObject();
  // The name "list" is what guideList() looks up and casts to GuideEventList, so the guide's list
  // has to stand under it. Its selection callback goes through the named slot, not straight to a
  // C++ method.
  add<GuideEventList>("list", static_cast<int>(e2::EPGList::EPG_TYPE_SINGLE),
                               slotCaller("vyxonSelectionChanged"), recordTimers);

  // Enigma2 asks action maps with lower priority numbers first, so -2 puts these keys ahead of
  // maps bound at the default 0.
  auto keys = std::make_shared<e2::ActionMap>(
      std::vector<std::string>{"CTVGuideActions", "ColorActions", "EPGSelectActions"}, -2);
  // Several keys share one effect: CBack and 7 go a day back, CFwd and 9 a day forward. Those and
  // Cpvr use callSlot, so a Python override of the slot is respected.
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"Cpvr", [this] { callSlot("closeScreen"); }}, {"CBlue", [this] { openSearchMenu(); }},
      {"blue", [this] { openSearchMenu(); }},        {"CBack", [this] { callSlot("prevPressed"); }},
      {"CFwd", [this] { callSlot("nextPressed"); }}, {"C7", [this] { callSlot("prevPressed"); }},
      {"C9", [this] { callSlot("nextPressed"); }},   {"C1", [this] { gotop(); }},
  };
  // The functions capture a bare this, so they are wrapped in whileAlive before the key map takes
  // them.
  for (const auto& [name, fn] : actions) keys->setAction(name, whileAlive(fn));
  add("actions1", keys);

  // The indicators start hidden; fillInfoPanel and refreshScrollIndicator decide later whether
  // they show.
  clockIndicator_ = add<e2::Pixmap>("sitimer");
  clockIndicator_->hide();
  scrollIndicator_ = add<e2::Pixmap>("barrapix");
  scrollIndicator_->hide();
  picon_ = add<e2::Pixmap>("img_picon");
  genreIcon_ = add<e2::Pixmap>("img_gen");
  add<e2::Label>("key_rw", localized("Day"));
  day_ = add<e2::Label>("dia", "");
  genre_ = add<e2::Label>("genero");
  genre_->hide();
  month_ = add<e2::Label>("mes", "");
  add<e2::Label>("key_green", localized("Add Timer"));
  add<e2::Label>("key_blue", localized("EPG Search"));
  // Order 0 is by time, which is why the yellow key starts with "Sort A-Z": its label names the
  // order a press would bring, not the present one.
  sort_type = 0;
  sortKey_ = add<e2::Label>("key_yellow", localized("Sort A-Z"));
  // The list must be filled before the next loop, which takes the first character of each
  // translated name for the strip: "Monday" gives "M" in the cell semana1.
  for (const char* day : kWeekdays) days.push_back(localized(day));
  for (std::size_t n = 0; n < 7; ++n) {
    weekDays_[n] = add<e2::MultiColorLabel>("semana" + std::to_string(n + 1), e2::text::slice(days[n], 0, 1));
    weekBars_[n] = add<e2::MultiColorLabel>("fsemana" + std::to_string(n + 1), " ");
  }
  // The handler is set once here; refreshInfoPanel merely starts and stops the timer.
  refreshTimer.onTimeout(whileAlive([this] { fillInfoPanel(); }));
  // py::list around an object that is already a list refers to that same list, so the append
  // reaches the screen's own onLayoutFinish. Title and picon thus wait until the layout is done.
  py::list(object(onLayoutFinish))
      .append(py::cpp_function(whileAlive([this] { refreshTitleAndPicon(); })));
}

GuideScreen::~GuideScreen() = default;

void GuideScreen::doClose() {
  // Stopped before the host closes the screen, so a pending wait cannot run fillInfoPanel on
  // widgets that are going away.
  refreshTimer.stop();
  EPGSelection::doClose();
}

GuideEventList& GuideScreen::guideList() const { return object(item("list")).cast<GuideEventList&>(); }

std::pair<e2::python::Ref, e2::python::Ref> GuideScreen::selected() const {
  // The current row is read as a sequence with the event first and the service second. Either may
  // be None, so the panel methods test both for truth before using them.
  py::object current = object(guideList().getCurrent());
  return {ref(current[py::int_(0)]), ref(current[py::int_(1)])};
}

// ---- colour keys and day moves ---------------------------------------------------------------

void GuideScreen::yellowButtonPressed() {
  // A value other than 0 falls back to 0, so the key alternates between the two orders. The label
  // is then renewed through the slot, after sort_type has its new value.
  sort_type = sort_type == 0 ? 1 : 0;
  guideList().sortSingleEPG(sort_type);
  callSlot("setSortDescription");
}

void GuideScreen::setSortDescription() {
  sortKey_->setText(localized(sort_type == 1 ? "Sort time" : "Sort A-Z"));
}

void GuideScreen::nextPressed() {
  e2::python::ignoring("the guide's next day", [&] {
    auto& list = guideList();
    // In order of name the rows of one day do not stand together, so jumping by day makes sense in
    // time order alone.
    if (list.sortOrder != 0) return;
    const int n = static_cast<int>(list.rows().size());
    if (n < 2) return;
    const int i = list.index();
    if (const int j = list.nextSeparator(i); j >= 0) list.moveToIndex(j);
    // An unchanged index means there was no later separator, or that the move had no effect; the
    // jump then wraps round to the first row.
    if (list.index() == i) gotop();
  });
}

void GuideScreen::prevPressed() {
  e2::python::ignoring("the guide's previous day", [&] {
    auto& list = guideList();
    if (list.sortOrder != 0) return;
    const int n = static_cast<int>(list.rows().size());
    if (n <= 1) return;
    const int i = list.index();
    if (const int j = list.previousSeparator(i); j >= 0) list.moveToIndex(j);
    if (list.index() != i) return;
    // Wrapping backwards goes to the last row first and from there to the last day's separator. A
    // list without separators therefore ends up on its last row.
    list.moveToIndex(n - 1);
    if (const int k = list.lastSeparator(); k >= 0) list.moveToIndex(k);
  });
}

void GuideScreen::gotop() {
  e2::python::ignoring("the guide's first row", [&] { guideList().moveToIndex(0); });
}

// ---- information panel -----------------------------------------------------------------------

void GuideScreen::listSelectionChanged() {
  auto& list = guideList();
  // The row count matters to the scroll indicator alone, so plain cursor moves skip it. The flag
  // is cleared at the very end, which leaves it readable for the host's slot.
  if (list.rowsChanged) refreshScrollIndicator();
  callSlot("onSelectionChanged");
  refreshInfoPanel();
  list.rowsChanged = false;
}

void GuideScreen::refreshInfoPanel() {
  // Stopping first restarts the wait with each move: for moves at 0, 300 and 500 ms the panel is
  // filled once, at about 1200 ms. The second argument of start() below makes it a single shot.
  refreshTimer.stop();
  clockIndicator_->hide();
  auto [event, service] = selected();
  genreIcon_->hide();
  genre_->hide();
  if (truthy(object(service)) && truthy(object(event))) refreshTimer.start(kRefreshDelayMs, true);
}

void GuideScreen::paintDay(int n, int colour) const {
  // n counts from 1 and the arrays from 0, so n must lie in 1..7. Colour 1 marks the highlighted
  // day and 0 the others, as an index into the widgets' own colour lists.
  auto& day = *weekDays_[static_cast<std::size_t>(n - 1)];
  day.setForegroundColorNum(colour);
  weekBars_[static_cast<std::size_t>(n - 1)]->setBackgroundColorNum(colour);
  day.setBackgroundColorNum(colour);
}

void GuideScreen::fillInfoPanel() {
  clockIndicator_->hide();
  // The selection is read afresh, since the timer carries no event with it.
  auto [eventRef, serviceRef] = selected();
  py::object event = object(eventRef);
  py::object service = object(serviceRef);
  genreIcon_->hide();
  if (!truthy(service) || !truthy(event)) {
    genre_->hide();
    return;
  }
  // Kept outside the guarded block so that it survives a failure inside. If the picture fails
  // after the text was shown, the text stays; if the lookup itself fails, the old genre is hidden
  // below.
  bool genreShown = false;
  e2::python::ignoring("the genre of the guide's search module", [&] {
    // getgenero is looked up in the guide's Python module on each call, so whatever is bound there
    // at that moment is used. Item 0 of its answer is the text and item 2 the picture path.
    py::object genre = e2::python::importModule(kModuleName).attr("getgenero")(event, 70);
    const std::string text = py::str(genre[py::int_(0)]).cast<std::string>();
    const std::string picture = py::str(genre[py::int_(2)]).cast<std::string>();
    if (text.empty()) return;
    genre_->setText(text);
    genre_->show();
    genreShown = true;
    if (picture.empty()) return;
    genreIcon_->setPixmapFromFile(plugin::realPath(picture));
    genreIcon_->show();
  });
  if (!genreShown) genre_->hide();

  // With fewer than two rows the date texts, week strip and clock indicator are left alone, and
  // the clock stays hidden from the top of this method.
  if (guideList().rows().size() < 2) return;
  const std::time_t begin = py::isinstance<e2::EpgEvent>(event) ? event.cast<const e2::EpgEvent&>().begin
                                                                 : event.attr("getBeginTime")().cast<std::time_t>();
  const std::tm t = e2::text::localtime(begin);
  // Must come before the date test below, because two events of the same day can differ in their
  // timers.
  refreshClockIndicator(serviceRef, eventRef);
  const std::string key = e2::text::strftime("%d %m %y", t);
  // Events of one day share a key such as "05 01 24", so moving among them skips the redrawing of
  // day, month and strip.
  if (lastShownDate && *lastShownDate == key) return;
  lastShownDate = key;
  day_->setText(e2::text::strftime("%d", t));
  month_->setText(e2::text::lower(localized(e2::text::strftime("%B", t))));

  // The week strip: cells are matched by their translated weekday names.
  const std::string weekday = e2::text::upper(localized(e2::text::strftime("%A", t)));
  auto matches = [&](int n) { return e2::text::upper(localized(days[static_cast<std::size_t>(n - 1)])) == weekday; };
  // The first fill paints the whole strip, since no cell has a colour from this code yet. Later
  // fills touch two cells at most.
  if (!highlightedDay) {
    for (int n = 1; n <= 7; ++n) {
      if (matches(n)) {
        highlightedDay = n;
        paintDay(n, 1);
      } else {
        paintDay(n, 0);
      }
    }
    return;
  }
  for (int n = 1; n <= 7; ++n) {
    // Going from Monday to Wednesday paints cell 1 plain, cell 3 highlighted and stores 3. The
    // same weekday a week later matches the stored cell and leaves the strip as it is.
    if (matches(n) && n != *highlightedDay) {
      paintDay(*highlightedDay, 0);
      paintDay(n, 1);
      highlightedDay = n;
      return;
    }
  }
}

// ---- clock indicator and timers --------------------------------------------------------------

int GuideScreen::clockCodeFor(const std::string& refstr, std::time_t beginTime, long long duration,
                              long long eventId) {
  if (beginTime == 0) return 0;
  std::vector<TimerSpan> spans;
  if (const auto* box = e2::python::boxTimers(recordTimers)) {
    // The box's record timers: asked directly.
    if (box->isInTimer(eventId, beginTime, static_cast<long>(duration), e2::eServiceReference(refstr)).empty()) return 0;
    // Timers of other services are copied as well; clockCode skips them by comparing reference
    // texts.
    for (const auto& entry : box->timerList()) {
      spans.push_back({entry->serviceRef.toString(), entry->eit, entry->begin, entry->end});
    }
    return clockCode(refstr, beginTime, duration, eventId, true, spans);
  }
  // Another party's timer service: by the framework's names.
  py::object timers = object(recordTimers);
  py::object found = timers.attr("isInTimer")(eventId, static_cast<long long>(beginTime), duration, refstr);
  if (!truthy(found)) return 0;
  for (auto entry : timers.attr("timer_list")) {
    TimerSpan span;
    span.service = py::str(entry.attr("service_ref").attr("ref").attr("toString")()).cast<std::string>();
    py::object eit = entry.attr("eit");
    // The event id may be something other than an int, such as None. The span then keeps no id and
    // is judged by its times.
    if (PyLong_Check(eit.ptr())) span.eventId = eit.cast<long long>();
    span.begin = entry.attr("begin").cast<std::time_t>();
    span.end = entry.attr("end").cast<std::time_t>();
    spans.push_back(std::move(span));
  }
  return clockCode(refstr, beginTime, duration, eventId, true, spans);
}

void GuideScreen::refreshClockIndicator(e2::python::Ref refObject, e2::python::Ref eventObject) {
  py::object event = object(eventObject);
  py::object service = object(refObject);
  if (event.is_none() || service.is_none()) return;
  // This text is compared with the timers' reference texts character by character, so both must
  // come from the same toString form.
  const std::string refstr = serviceReference(refObject).toString();
  int code = 0;
  if (py::isinstance<e2::EpgEvent>(event)) {
    const auto& e = event.cast<const e2::EpgEvent&>();
    code = clockCodeFor(refstr, e.begin, e.duration, e.id);
  } else {
    code = clockCodeFor(refstr, event.attr("getBeginTime")().cast<std::time_t>(),
                        event.attr("getDuration")().cast<long long>(), event.attr("getEventId")().cast<long long>());
  }
  if (code > 0) {
    clockIndicator_->setPixmapFromFile(plugin::realPath(clockPicture(code)));
    clockIndicator_->show();
  } else {
    clockIndicator_->hide();
  }
}

void GuideScreen::finishedAdd(e2::python::Ref answerRef) {
  py::object answer = object(answerRef);
  // The answer is a pair of accepted flag and timer entry; the entry is not read when the flag is
  // false.
  if (!truthy(answer[py::int_(0)])) return;
  py::object entry = answer[py::int_(1)];
  auto* box = e2::python::boxTimers(recordTimers);
  if (auto boxEntry = e2::python::boxEntry(ref(entry)); box && boxEntry) {
    // The guide lies under the conflict screen until it closes.
    if (!e2::recordOrResolve(session(), *box, boxEntry,
                             [this](const e2::CloseValues& v) { callSlot("finishSanityCorrection", v.all()); })) {
      // The screen is not refreshed here, because the conflict is still open;
      // finishSanityCorrection receives the outcome when that screen closes.
      return;
    }
    callSlot("onSelectionChanged");
    refreshInfoPanel();
    return;
  }
  // Another party's timer service, by the framework's names: it answers None, or the timers in
  // conflict; no timers at all is no conflict.
  py::object timers = object(recordTimers);
  py::object conflicts = timers.attr("record")(entry);
  if (truthy(conflicts)) {
    for (auto other : conflicts) {
      // Timers in conflict are first asked to give way by adjusting their automatic end, and the
      // service is told of those that did. Recording is then tried a second time, and the conflict
      // screen opens only if that fails too.
      if (truthy(other.attr("setAutoincreaseEnd")(entry))) timers.attr("timeChanged")(other);
    }
    conflicts = timers.attr("record")(entry);
    if (truthy(conflicts)) {
      session().open(ref(e2::python::importModule("Screens.TimerEdit").attr("TimerSanityConflict")),
                     ref(py::make_tuple(conflicts)), {},
                     [this](const e2::CloseValues& v) { callSlot("finishSanityCorrection", v.all()); });
      return;
    }
  }
  callSlot("onSelectionChanged");
  refreshInfoPanel();
}

void GuideScreen::removeTimer(e2::python::Ref timerRef) {
  auto* box = e2::python::boxTimers(recordTimers);
  if (auto entry = e2::python::boxEntry(timerRef); box && entry) {
    // Cleared before the removal, so that taking out a running timer does not set off its
    // after-event action, such as going to standby.
    entry->afterEvent = e2::AfterEvent::None;
    box->removeEntry(entry);
  } else {
    // Another party's timer service, by the framework's names.
    py::object timer = object(timerRef);
    timer.attr("afterEvent") = e2::python::importModule("RecordTimer").attr("AFTEREVENT").attr("NONE");
    object(recordTimers).attr("removeEntry")(timer);
  }
  callSlot("onSelectionChanged");
  refreshInfoPanel();
}

// ---- title, picon and scroll indicator -------------------------------------------------------

void GuideScreen::refreshTitleAndPicon() {
  // Title and picon have separate guards, so a service whose name cannot be read can still get its
  // picon.
  e2::python::ignoring("the guide's title", [&] {
    setTitle("EPG - " + serviceName(currentService));
  });
  bool ended = false;
  e2::python::ignoring("the guide's picon", [&] {
    py::object cs = object(currentService);
    if (!truthy(cs)) {
      // Without a service the method ends entirely, scroll indicator included. A missing picon
      // file or a failed lookup leaves this flag false, and the indicator is still refreshed.
      ended = true;
      return;
    }
    const auto reference = e2::ServiceDatabase::instance().bestPlayable(serviceReference(currentService));
    const std::string path =
        py::str(e2::python::importModule(kModuleName).attr("rutapiconS")(reference.toString())).cast<std::string>();
    const std::string file = plugin::realPath(path);
    // When there is no file, the picon widget keeps what it had.
    if (!e2::fileExists(file)) return;
    picon_->setScale(true);
    picon_->setPixmapFromFile(file);
  });
  if (!ended) refreshScrollIndicator();
}

void GuideScreen::refreshScrollIndicator() {
  try {
    // With kScrollRows at 19, a list of 18 rows hides the indicator and one of 19 shows it. If the
    // list cannot be read, the indicator is hidden.
    if (guideList().rows().size() < static_cast<std::size_t>(kScrollRows)) {
      scrollIndicator_->hide();
    } else {
      scrollIndicator_->show();
    }
  } catch (const std::exception& e) {
    e2::log::once(e2::log::Level::Warning, "guide scroll indicator", "guide: the scroll indicator is hidden: {}",
                  e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    scrollIndicator_->hide();
  }
}

}  // namespace kelvo::guidelet
