/*
 * Edits a record timer, shows timer conflicts and answers the timer keys of screens that show
 * events. TimerEntryScreen loads the entry into config elements, lets the list and the keyboard
 * change those, and writes them back to the entry only in save(). Recording follows one pattern,
 * natively in recordOrResolve() and on Python objects in recordAnsweredTimer(): record, let the
 * conflicting timers adjust their ends, record again, and open the conflict screen if that fails
 * too. The screens close with a tuple whose first value says whether the timer is to be kept.
 */
#include "e2/screens/timerscreens.hpp"

#include "e2/config/elements.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/navigation/timerchecks.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/service/database.hpp"
#include "e2/text/format.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// A time that cannot be converted or formatted is shown as its plain number of seconds, so a bad
// value in a timer does not keep a screen from opening.
std::string localText(const char* format, std::time_t t) {
  try {
    return text::strftime(format, text::localtime(t));
  } catch (const std::exception&) {
    return std::to_string(t);
  }
}

void label(Screen& screen, const char* name, std::string text) {
  screen.add<Label>(name, std::move(text));
}

// How the timer entry shows its begin and end.
constexpr const char* kTimeFormat = "%a %d.%m.%Y %H:%M";

// The after-event actions: the value of the timer entry's choice and the message id shown.
struct AfterEventName {
  AfterEvent action;
  const char* value;
  const char* text;
};
// Auto has to stay at index 3, because afterEventName() falls back to that place for an action not
// in the table.
constexpr AfterEventName kAfterEvents[] = {{AfterEvent::None, "nothing", "Do nothing"},
                                           {AfterEvent::Standby, "standby", "Go to standby"},
                                           {AfterEvent::DeepStandby, "deepstandby", "Go to deep standby"},
                                           {AfterEvent::Auto, "auto", "Auto"}};

const AfterEventName& afterEventName(AfterEvent a) {
  for (const auto& n : kAfterEvents) {
    if (n.action == a) return n;
  }
  return kAfterEvents[3];
}

// The timer types: the value of the timer entry's choice and the message id shown.
constexpr std::pair<const char*, const char*> kTimerTypes[] = {
    {"record", "Record"}, {"zap", "Zap"}, {"zaprecord", "Zap and record"}};

}  // namespace

// The days are compared in local time. From 20:15 to 21:00 on one day the end shows as "21:00"
// only; from 23:30 to 00:30 the end carries its own date as well.
std::string timerTimeText(std::time_t begin, std::time_t end) {
  const bool sameDay = localText("%Y%m%d", begin) == localText("%Y%m%d", end);
  return localText(kTimeFormat, begin) + " - " + localText(sameDay ? "%H:%M" : kTimeFormat, end);
}

std::string timerTimeText(const RecordTimerEntry& e) { return timerTimeText(e.begin, e.end); }

std::string timerTypeText(const RecordTimerEntry& e) {
  // The zap-only flag is tested first and so wins when both flags are set, as it does for the type
  // chosen in TimerEntryScreen.
  if (e.justplay) return i18n::gettext("Zap");
  return i18n::gettext(e.alwaysZap ? "Zap and record" : "Record");
}

std::string afterEventLabel(AfterEvent a) { return i18n::gettext(afterEventName(a).text); }

// Keeps both faces of the timer: entry_ is what save() writes to, and object_ is the Python object
// handed back in the answer. The elements made here start from the entry's values, so leaving
// without saving changes nothing in it.
TimerEntryScreen::TimerEntryScreen(Session& session, python::Ref object, RecordTimerEntryPtr entry)
    : Screen(session), object_(std::move(object)), entry_(std::move(entry)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(i18n::gettext("Timer entry"));
  const std::string channel = ServiceDatabase::instance().name(entry_->serviceRef);
  name_ = std::make_shared<ConfigText>(entry_->name, false);
  description_ = std::make_shared<ConfigText>(entry_->description, false);
  // A selection with a single choice: the channel appears as a row like the others but has nothing
  // to change to, and save() does not write it back.
  channel_ = std::make_shared<ConfigSelection>(std::vector<ConfigChoice>{{ConfigValue(channel), channel}});
  begin_ = std::make_shared<ConfigDateTime>(entry_->begin, kTimeFormat, 60);
  end_ = std::make_shared<ConfigDateTime>(entry_->end, kTimeFormat, 60);
  std::vector<ConfigChoice> types;
  for (auto [value, text] : kTimerTypes) types.push_back({ConfigValue(value), text});
  // An entry with both flags set comes up as "zap", and saving it then clears alwaysZap.
  type_ = std::make_shared<ConfigSelection>(std::move(types),
                                            ConfigValue(entry_->justplay ? "zap" : entry_->alwaysZap ? "zaprecord" : "record"));
  std::vector<ConfigChoice> afterEvents;
  for (const auto& a : kAfterEvents) afterEvents.push_back({ConfigValue(a.value), a.text});
  afterEvent_ = std::make_shared<ConfigSelection>(std::move(afterEvents), ConfigValue(afterEventName(entry_->afterEvent).value));

  label(*this, "name", "");
  label(*this, "description", "");
  label(*this, "channel", channel);
  label(*this, "time", "");
  label(*this, "type", "");
  label(*this, "afterevent", "");
  // The rows receivers' skins draw (the configuration module registers the elements' Python
  // classes the rows are handed as).
  python::importModule("Components.config");
  py::list settings;
  auto row = [&](const char* text, std::shared_ptr<ConfigElement> element) {
    // The Python row shares the element with the member of this class, so a change made through
    // the list is what showSettings() and save() read later.
    settings.append(py::make_tuple(i18n::gettext(text), py::cast(std::move(element))));
  };
  // The order of the rows has to match the Row values, since currentRow() turns the list's index
  // straight into a Row.
  row("Name", name_);
  row("Description", description_);
  row("Channel", channel_);
  row("Begin", begin_);
  row("End", end_);
  row("Timer type", type_);
  row("After event", afterEvent_);
  py::object configList = python::importModule("Components.ConfigList").attr("ConfigList");
  py::object list = configList(settings, python::object(session.pythonObject()));
  // Shares the list the Python class made, so the key handling here and the "config" item on
  // screen work on the same object.
  config_ = list.cast<std::shared_ptr<ConfigList>>();
  setItem("config", python::ref(list));
  // Needs the labels above, which it looks up by name, and fills in the ones added empty.
  showSettings();
  label(*this, "key_red", i18n::gettext("Cancel"));
  label(*this, "key_green", i18n::gettext("Save"));
  label(*this, "key_yellow", "");
  label(*this, "key_blue", "");

  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "ColorActions"}, -2);
  actions->setAction("ok", [this] { keySelect(); });
  actions->setAction("green", [this] { save(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("red", [this] { cancel(); });
  add("actions", actions);
  // The rows' keys, as a setup screen takes them; the digits also where the key map gives
  // them to the number keys only.
  auto rowKeys = std::make_shared<NumberActionMap>(std::vector<std::string>{"SetupActions", "NumberActions"}, -1);
  rowKeys->setAction("left", [this] { keyLeft(); });
  rowKeys->setAction("right", [this] { keyRight(); });
  // One handler serves all ten digits; the digit pressed comes in as its argument.
  for (int d = 0; d <= 9; ++d) rowKeys->setNumberAction(std::to_string(d), [this](int digit) { keyNumber(digit); });
  add("config_actions", rowKeys);
}

TimerEntryScreen::~TimerEntryScreen() = default;

TimerEntryScreen::Row TimerEntryScreen::currentRow() const { return static_cast<Row>(config_->index()); }

// The labels repeat what the rows hold, so they are written again after each key the list has
// handled.
void TimerEntryScreen::configKey(int key) {
  config_->handleKey(key);
  showSettings();
}

void TimerEntryScreen::keyLeft() { configKey(ConfigList::KEY_LEFT); }
void TimerEntryScreen::keyRight() { configKey(ConfigList::KEY_RIGHT); }

void TimerEntryScreen::keyNumber(int digit) {
  // The digit keys are taken as ten consecutive codes from KEY_0 on; a number outside 0 to 9 would
  // land on some other key and is dropped.
  if (digit >= 0 && digit <= 9) configKey(ConfigList::KEY_0 + digit);
}

// OK edits only the two text rows. On any other row it saves, just as the green key does.
void TimerEntryScreen::keySelect() {
  const Row row = currentRow();
  if (row != NameRow && row != DescriptionRow) {
    save();
    return;
  }
  // The keyboard as the class stands now: one that replaced it on the module takes over.
  const ConfigText& text = row == NameRow ? *name_ : *description_;
  py::object keyboard = python::importModule("Screens.VirtualKeyBoard").attr("VirtualKeyBoard");
  py::dict kwargs;
  kwargs["title"] = i18n::gettext(row == NameRow ? "Name" : "Description");
  kwargs["text"] = text.value();
  // The row is captured as the keyboard opens, so the answer goes to the setting it was opened
  // for, whatever row the list stands on by then.
  session().open(python::ref(keyboard), python::ref(py::tuple()), python::ref(kwargs),
                 [this, row](const CloseValues& answer) { keyboardAnswered(row, answer.at()); });
}

void TimerEntryScreen::keyboardAnswered(Row row, const python::Ref& text) {
  // No value or None means the keyboard was left without an answer, and the setting stays. An
  // empty string is an answer and clears the text.
  if (!text || python::object(text).is_none()) return;
  ConfigText& setting = row == NameRow ? *name_ : *description_;
  setting.setValue(py::str(python::object(text)).cast<std::string>());
  // The value was set on the element directly and not through a key, so the list has to be told to
  // draw it again.
  config_->refresh();
  showSettings();
}

// Writes the elements' current values, not the entry's, to the labels. The channel label is left
// out because its value stays the same while the screen is open.
void TimerEntryScreen::showSettings() {
  auto text = [this](const char* name) -> Label& { return python::object(item(name)).cast<Label&>(); };
  text("name").setText(name_->value());
  text("description").setText(description_->value());
  text("time").setText(timerTimeText(begin_->value(), end_->value()));
  text("type").setText(type_->getText());
  text("afterevent").setText(afterEvent_->getText());
}

void TimerEntryScreen::save() {
  // Once save() or cancel() has closed the screen, a further key does nothing; without this, one
  // screen could give two answers.
  if (answered_) return;
  // An end equal to the begin is refused too. Since answered_ is not set yet, the screen stays
  // open behind the message and the user can correct the times and save again.
  if (end_->value() <= begin_->value()) {
    MessageBox::Options options;
    options.type = MessageBox::TYPE_ERROR;
    session().open<MessageBox>(i18n::gettext("The timer must end after it begins."), options);
    return;
  }
  answered_ = true;
  RecordTimerEntry& e = *entry_;
  e.name = name_->value();
  e.description = description_->value();
  // Entered only when a time was changed, so saving a new name alone leaves the event's times and
  // the margins as they were.
  if (e.begin != begin_->value() || e.end != end_->value()) {
    e.begin = begin_->value();
    e.end = end_->value();
    // The event's own times move with the timer's, its margins kept where the timer holds them.
    takeMargins(e, e.marginBefore, e.marginAfter);
  }
  const std::string type = type_->value().str();
  e.justplay = type == "zap";
  e.alwaysZap = type == "zaprecord";
  // The reverse of the lookup in the constructor. An action that was not in the table was shown as
  // Auto there, so it is stored as Auto here.
  for (const auto& a : kAfterEvents) {
    if (afterEvent_->value() == ConfigValue(a.value)) e.afterEvent = a.action;
  }
  // The outer tuple is the list of close values, the inner one the single answer the callback
  // gets: (True, timer), the shape recordAnsweredTimer() takes apart.
  close(python::ref(py::make_tuple(py::make_tuple(true, python::object(object_)))));
}

void TimerEntryScreen::cancel() {
  if (answered_) return;
  answered_ = true;
  // The answer is (False,) without a timer; with fewer than two values, recordAnsweredTimer()
  // takes it as not added.
  close(python::ref(py::make_tuple(py::make_tuple(false))));
}

// Holds the same conflict twice, timers as Python objects and entries natively. Both are expected
// in the same order, with the new timer first: the rows and the text come from entries, the answer
// from timers.
TimerSanityConflict::TimerSanityConflict(Session& session, python::Ref timers, std::vector<RecordTimerEntryPtr> entries)
    : Screen(session), timers_(std::move(timers)), entries_(std::move(entries)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(i18n::gettext("Timer sanity error"));
  // Only the first "%s" is replaced. Without any entries the text stays empty, so front() is not
  // called on an empty vector.
  label(*this, "text", entries_.empty() ? std::string()
                                        : text::replace(i18n::gettext("The timer '%s' conflicts with the timers below."),
                                                        "%s", entries_.front()->name, 1));
  // One row per timer, the new one marked: name, channel, time, kind.
  py::list rows;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = *entries_[i];
    // A finished row reads like "* News - One - begin - end (Record)"; the channel part is dropped
    // when the service has no name.
    std::string row = (i == 0 ? "* " : "") + e.name;
    const std::string channel = ServiceDatabase::instance().name(e.serviceRef);
    if (!channel.empty()) row += " - " + channel;
    rows.append(py::str(row + " - " + timerTimeText(e) + " (" + timerTypeText(e) + ")"));
  }
  choices_.attach(*this, python::ref(rows));
  label(*this, "key_red", i18n::gettext("Cancel"));
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "DirectionActions", "ColorActions"}, -1);
  actions->setAction("ok", [this] { ok(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("red", [this] { cancel(); });
  actions->setAction("up", [this] { up(); });
  actions->setAction("down", [this] { down(); });
  add("actions", actions);
}

TimerSanityConflict::~TimerSanityConflict() = default;

// Closes with (False, first timer), or (False, None) when there are no timers, so the receiver can
// read two values in either case.
void TimerSanityConflict::leave() {
  py::object first = py::none();
  if (timers_ && py::len(python::object(timers_)) > 0) first = python::object(timers_)[py::int_(0)];
  close(python::ref(py::make_tuple(py::make_tuple(false, first))));
}

// The base class closes the screen first; the choices are released only after that.
void TimerSanityConflict::doClose() {
  Screen::doClose();
  choices_.release();
}

// Returns true when the entry was recorded, and resolved is then not called. False means that the
// conflict screen was opened and the outcome comes through resolved.
bool recordOrResolve(Session& session, RecordTimer& timers, const RecordTimerEntryPtr& entry, CloseCallback resolved) {
  auto conflicts = timers.record(entry);
  if (!conflicts || conflicts->empty()) return true;
  for (const auto& other : *conflicts) {
    // With conflicts new, A and B, a true result from A alone leads to timeChanged(A), and the
    // second record() below then tries again with A's changed time.
    if (other->setAutoincreaseEnd(entry.get())) timers.timeChanged(other);
  }
  conflicts = timers.record(entry);
  if (!conflicts || conflicts->empty()) return true;
  python::importModule("Screens.TimerEdit");  // the conflict screen's class, bound
  // Both forms are made from the same vector, which gives the screen its two lists in the same
  // order.
  session.openWithCallback<TimerSanityConflict>(std::move(resolved), python::entryObjects(*conflicts), *conflicts);
  return false;
}

// ---- The timer keys of the screens that show events ----------------------------------------

namespace {
// None becomes an empty string here, where Python's str() would give the text "None".
std::string textOrEmpty(const py::handle& h) { return h.is_none() ? std::string() : py::str(h).cast<std::string>(); }
}  // namespace

// Finds the first timer in the list that was made for this event on this service, or gives None.
// Event or service being None also gives None, so a caller has one case to test.
python::Ref eventTimer(const python::Ref& eventRef, const python::Ref& serviceRef) {
  py::object event = python::object(eventRef);
  py::object service = python::object(serviceRef);
  if (event.is_none() || service.is_none()) return python::ref(py::none());
  py::object id = event.attr("getEventId")();
  const std::string refstr = textOrEmpty(service.attr("ref").attr("toString")());
  for (auto timer : python::object(python::recordTimerObject()).attr("timer_list")) {
    // Both have to match, because an event id is unique only within its service: two channels may
    // well use the same one.
    if (py::object(timer.attr("eit")).equal(id) && textOrEmpty(timer.attr("service_ref").attr("ref").attr("toString")()) == refstr) {
      return python::ref(py::reinterpret_borrow<py::object>(timer));
    }
  }
  return python::ref(py::none());
}

// The same key adds and removes: with a timer found for the event it asks whether to delete it,
// otherwise it opens a timer entry. The screen has to offer session, removeTimer and finishedAdd
// as Python attributes.
void addOrRemoveEventTimer(const python::Ref& screenRef, const python::Ref& eventRef, const python::Ref& serviceRef) {
  py::object screen = python::object(screenRef);
  py::object event = python::object(eventRef);
  py::object service = python::object(serviceRef);
  if (event.is_none() || service.is_none()) return;
  py::object session = screen.attr("session");
  if (py::object timer = python::object(eventTimer(eventRef, serviceRef)); !timer.is_none()) {
    py::object remove = screen.attr("removeTimer");
    // Holds its own references to the screen's method and the timer, since the question is
    // answered long after this function has returned.
    py::cpp_function answer([remove, timer](py::object yes) {
      if (py::bool_(yes)) remove(timer);
    });
    session.attr("openWithCallback")(answer, python::importModule("Screens.MessageBox").attr("MessageBox"),
                                     text::pyformat(i18n::gettext("Do you really want to delete %s?"),
                                                    textOrEmpty(event.attr("getEventName")())));
    return;
  }
  py::module_ recordTimer = python::importModule("RecordTimer");
  py::tuple parsed = recordTimer.attr("parseEvent")(event);
  // What parseEvent() returns is unpacked into the arguments after the service, so its order has
  // to fit the constructor's.
  py::object entry = recordTimer.attr("RecordTimerEntry")(service, *parsed, py::arg("checkOldTimers") = true);
  // The finishedAdd method gets the answer of the timer entry, (True, timer) or (False,), once
  // that screen closes.
  session.attr("openWithCallback")(screen.attr("finishedAdd"), python::importModule("Screens.TimerEntry").attr("TimerEntry"), entry);
}

AnsweredTimer recordAnsweredTimer(const python::Ref& screenRef, const python::Ref& answerRef) {
  py::object a = python::object(answerRef);
  // The tests build on each other: None has no length, and the second value may be read only when
  // there are two.
  if (a.is_none() || py::len(a) < 2 || !py::bool_(a[py::int_(0)])) return AnsweredTimer::NotAdded;
  py::object entry = a[py::int_(1)];
  py::object timers = python::object(python::recordTimerObject());
  // None or an empty list: recorded.
  py::object conflicts = timers.attr("record")(entry);
  if (!conflicts.is_none() && py::len(conflicts) > 0) {
    for (auto other : conflicts) {
      if (py::bool_(other.attr("setAutoincreaseEnd")(entry))) timers.attr("timeChanged")(other);
    }
    // The first attempt failed, so this one decides. It runs even when no timer changed its end,
    // and then meets the same conflicts.
    conflicts = timers.attr("record")(entry);
    if (!conflicts.is_none() && py::len(conflicts) > 0) {
      py::object screen = python::object(screenRef);
      // The conflict screen's own answer goes to the calling screen's finishSanityCorrection, not
      // back into this function.
      screen.attr("session").attr("openWithCallback")(screen.attr("finishSanityCorrection"),
                                                      python::importModule("Screens.TimerEdit").attr("TimerSanityConflict"),
                                                      conflicts);
      return AnsweredTimer::InConflict;
    }
  }
  return AnsweredTimer::Added;
}

void removeEventTimer(const python::Ref& timerRef) {
  py::object timer = python::object(timerRef);
  // Set before the removal, so that removeEntry() already finds a timer without an after-event
  // action.
  timer.attr("afterEvent") = python::importModule("RecordTimer").attr("AFTEREVENT").attr("NONE");
  python::object(python::recordTimerObject()).attr("removeEntry")(timer);
}

}  // namespace e2
