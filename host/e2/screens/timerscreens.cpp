#include "e2/screens/timerscreens.hpp"

#include "e2/config/elements.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/recordtimer_python.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/database.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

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

// A row of a configuration list that shows a value and offers no other: (text, element).
py::tuple shownSetting(const char* text, const std::string& value) {
  auto element = std::make_shared<ConfigSelection>(std::vector<ConfigChoice>{{ConfigValue(value), value}});
  return py::make_tuple(i18n::gettext(text), py::cast(std::shared_ptr<ConfigElement>(element)));
}

}  // namespace

std::string timerTimeText(const RecordTimerEntry& e) {
  const bool sameDay = localText("%Y%m%d", e.begin) == localText("%Y%m%d", e.end);
  return localText("%a %d.%m.%Y %H:%M", e.begin) + " - " + localText(sameDay ? "%H:%M" : "%a %d.%m.%Y %H:%M", e.end);
}

std::string timerTypeText(const RecordTimerEntry& e) {
  if (e.justplay) return i18n::gettext("Zap");
  return i18n::gettext(e.alwaysZap ? "Zap and record" : "Record");
}

std::string afterEventLabel(AfterEvent a) {
  switch (a) {
    case AfterEvent::None: return i18n::gettext("Do nothing");
    case AfterEvent::Standby: return i18n::gettext("Go to standby");
    case AfterEvent::DeepStandby: return i18n::gettext("Go to deep standby");
    case AfterEvent::Auto: break;
  }
  return i18n::gettext("Auto");
}

TimerEntryScreen::TimerEntryScreen(Session& session, python::Ref object, RecordTimerEntryPtr entry)
    : Screen(session), object_(std::move(object)), entry_(std::move(entry)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(i18n::gettext("Timer entry"));
  label(*this, "name", entry_->name);
  label(*this, "description", entry_->description);
  label(*this, "channel", ServiceDatabase::instance().name(entry_->serviceRef));
  label(*this, "time", timerTimeText(*entry_));
  label(*this, "type", timerTypeText(*entry_));
  label(*this, "afterevent", afterEventLabel(entry_->afterEvent));
  // The same settings as the configuration list receivers' skins draw for this screen (the
  // configuration module registers the elements' Python classes the rows are handed as).
  python::importModule("Components.config");
  py::list settings;
  settings.append(shownSetting("Name", entry_->name));
  settings.append(shownSetting("Description", entry_->description));
  settings.append(shownSetting("Channel", ServiceDatabase::instance().name(entry_->serviceRef)));
  settings.append(shownSetting("Time", timerTimeText(*entry_)));
  settings.append(shownSetting("Timer type", timerTypeText(*entry_)));
  settings.append(shownSetting("After event", afterEventLabel(entry_->afterEvent)));
  py::object configList = python::importModule("Components.ConfigList").attr("ConfigList");
  setItem("config", python::ref(configList(settings, python::object(session.pythonObject()))));
  label(*this, "key_red", i18n::gettext("Cancel"));
  label(*this, "key_green", i18n::gettext("Save"));
  label(*this, "key_yellow", "");
  label(*this, "key_blue", "");
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "ColorActions"}, -2);
  actions->setAction("ok", [this] { save(); });
  actions->setAction("green", [this] { save(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("red", [this] { cancel(); });
  add("actions", actions);
}

void TimerEntryScreen::save() { close(python::ref(py::make_tuple(py::make_tuple(true, python::object(object_))))); }

void TimerEntryScreen::cancel() { close(python::ref(py::make_tuple(py::make_tuple(false)))); }

TimerSanityConflict::TimerSanityConflict(Session& session, python::Ref timers, std::vector<RecordTimerEntryPtr> entries)
    : Screen(session), timers_(std::move(timers)), entries_(std::move(entries)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  setTitle(i18n::gettext("Timer sanity error"));
  label(*this, "text", entries_.empty() ? std::string()
                                        : text::replace(i18n::gettext("The timer '%s' conflicts with the timers below."),
                                                        "%s", entries_.front()->name, 1));
  // One row per timer, the new one marked: name, channel, time, kind.
  py::list rows;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = *entries_[i];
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

void TimerSanityConflict::leave() {
  py::object first = py::none();
  if (timers_ && py::len(python::object(timers_)) > 0) first = python::object(timers_)[py::int_(0)];
  close(python::ref(py::make_tuple(py::make_tuple(false, first))));
}

void TimerSanityConflict::doClose() {
  Screen::doClose();
  choices_.release();
}

bool recordOrResolve(Session& session, RecordTimer& timers, const RecordTimerEntryPtr& entry, CloseCallback resolved) {
  auto conflicts = timers.record(entry);
  if (!conflicts || conflicts->empty()) return true;
  for (const auto& other : *conflicts) {
    if (other->setAutoincreaseEnd(entry.get())) timers.timeChanged(other);
  }
  conflicts = timers.record(entry);
  if (!conflicts || conflicts->empty()) return true;
  python::importModule("Screens.TimerEdit");  // the conflict screen's class, bound
  session.openWithCallback<TimerSanityConflict>(std::move(resolved), python::entryObjects(*conflicts), *conflicts);
  return false;
}

}  // namespace e2
