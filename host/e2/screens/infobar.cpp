#include "e2/screens/infobar.hpp"

#include "e2/config/config.hpp"
#include <utility>

#include "e2/base/directories.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/channelselection.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/screens/serviceeventtracker.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
InfoBar*& currentInfoBar() {
  static InfoBar* bar = nullptr;
  return bar;
}

// Each action of a map calls a method of the info bar through Python: (context, action, method).
struct Binding {
  const char* action;
  const char* method;
};
}  // namespace

InfoBar::InfoBar(Session& session) : Screen(session) {
  session.startServices();
  currentInfoBar() = this;
  setTitle("InfoBar");
  ServiceEventTracker::pushInfoBar(*this);
  python::importModule("Components.ActionMap");
  auto self = [this] { return py::cast(this, py::return_value_policy::reference); };
  auto map = [&](const char* name, std::vector<std::string> contexts, std::initializer_list<Binding> bindings) {
    auto actions = std::make_shared<ActionMap>(std::move(contexts));
    for (const auto& b : bindings) {
      actions->setAction(b.action, [self, method = b.method] { self().attr(method)(); });
    }
    add(name, actions);
  };
  map("actions", {"InfobarMenuActions", "InfobarExtensions"},
      {{"mainMenu", "showMainMenu"}, {"extensions", "showExtensionSelection"}});
  map("InfobarActions", {"InfobarActions"}, {{"showTv", "showTv"}, {"showRadio", "showRadio"}});
  map("ShowHideActions", {"InfobarShowHideActions"}, {{"toggleShow", "toggleShow"}, {"hide", "keyHide"}});
  map("EPGActions", {"InfobarEPGActions"}, {{"showEventInfo", "openEventView"}});
  map("ChannelSelectActions", {"InfobarChannelSelection"},
      {{"switchChannelUp", "switchChannelUp"},
       {"switchChannelDown", "switchChannelDown"},
       {"keyUp", "switchChannelUp"},
       {"keyDown", "switchChannelDown"},
       {"zapUp", "zapUp"},
       {"zapDown", "zapDown"},
       {"keyLeft", "zapUp"},
       {"keyRight", "zapDown"},
       {"keyChannelUp", "zapDown"},
       {"keyChannelDown", "zapUp"},
       {"historyBack", "historyBack"},
       {"historyNext", "historyNext"}});
  auto digits = std::make_shared<NumberActionMap>(std::vector<std::string>{"NumberActions"});
  for (int d = 0; d <= 9; ++d) {
    digits->setNumberAction(std::to_string(d), [self](int n) { self().attr("keyNumberGlobal")(n); });
  }
  add("NumberActions", digits);

  // What plays, for the skin's widgets (the session's sources say the same).
  py::object nav = python::importModule("NavigationInstance").attr("instance");
  py::object eventInfo = python::importModule("Components.Sources.EventInfo").attr("EventInfo");
  setItem("CurrentService",
          python::ref(python::importModule("Components.Sources.CurrentService").attr("CurrentService")(nav)));
  setItem("Event_Now", python::ref(eventInfo(nav, eventInfo.attr("NOW"))));
  setItem("Event_Next", python::ref(eventInfo(nav, eventInfo.attr("NEXT"))));
  // What the colour keys offer here, for skins that show it: extensions (BLUE); no recording
  // or time shift from the info bar.
  py::object boolean = python::importModule("Components.Sources.Boolean").attr("Boolean");
  for (auto [name, on] : {std::pair{"ExtensionsAvailable", true}, {"RecordingPossible", false},
                          {"TimeshiftPossible", false}, {"ShowTimeshiftOnYellow", false},
                          {"ShowAudioOnYellow", false}, {"ShowRecordOnRed", false}}) {
    setItem(name, python::ref(boolean(py::arg("fixed") = on)));
  }

  hideTimer_.callback().append([this] { hide(); });
  ServiceEventTracker::track(*this, {{playable::evStart, python::ref(py::cpp_function([this] { serviceStarted(); }))}},
                             true);

  // The channel list, and at the session's start what it played last.
  // It belongs to the info bar (not one of the session's dialogs): shown over it when opened.
  py::object list = python::importModule("Screens.ChannelSelection")
                        .attr("ChannelSelection")(python::object(this->session().pythonObject()));
  list.cast<Screen&>().applySkin();
  servicelist_ = python::ref(list);
  if (!Navigation::instance().currentService()) {
    auto* list = channelSelection();
    if (list->channels().restoreLastService()) {
      list->serviceList().refresh();
      list->zap();
    }
  }
  map("EPGListActions", {"InfobarEPGActions"},
      {{"showEPGList", "showEPGList"},
       {"showEventInfoSingleEPG", "showEPGList"},
       {"showEventInfoPlugin", "showEventInfoPlugins"},
       {"showEventGuidePlugin", "showEventInfoPlugins"}});
}

InfoBar::~InfoBar() {
  if (currentInfoBar() == this) currentInfoBar() = nullptr;
  ServiceEventTracker::popInfoBar(*this);
}

InfoBar* InfoBar::instance() { return currentInfoBar(); }

ChannelSelection* InfoBar::channelSelection() const {
  if (!servicelist_) return nullptr;
  py::object o = python::object(servicelist_);
  return py::isinstance<ChannelSelection>(o) ? &o.cast<ChannelSelection&>() : nullptr;
}

void InfoBar::show() {
  Screen::show();
  if (shown()) hideTimer_.start(kShownMs, true);
}

void InfoBar::hide() {
  hideTimer_.stop();
  Screen::hide();
}

void InfoBar::doClose() {
  hideTimer_.stop();
  ServiceEventTracker::popInfoBar(*this);
  if (currentInfoBar() == this) currentInfoBar() = nullptr;
  if (servicelist_) {
    python::Ref list = std::move(servicelist_);
    servicelist_.reset();
    python::object(list).cast<Screen&>().doClose();
  }
  Screen::doClose();
}

void InfoBar::serviceStarted() {
  if (execing()) show();
}

void InfoBar::toggleShow() {
  if (shown()) {
    hide();
  } else {
    show();
  }
}

void InfoBar::zapDown() {
  if (auto* list = channelSelection()) list->zapStep(+1);
}

void InfoBar::zapUp() {
  if (auto* list = channelSelection()) list->zapStep(-1);
}

void InfoBar::openChannelList(int direction) {
  auto* list = channelSelection();
  if (!list) return;
  if (list->channels().showPlaying()) list->serviceList().refresh();
  direction < 0 ? list->moveUp() : list->moveDown();
  session().execDialog(servicelist_);
}

void InfoBar::switchChannelUp() { openChannelList(-1); }
void InfoBar::switchChannelDown() { openChannelList(+1); }

void InfoBar::openChannelsOfMode(bool radio) {
  auto* list = channelSelection();
  if (!list) return;
  list->switchMode(radio);
  session().execDialog(servicelist_);
}

void InfoBar::showTv() { openChannelsOfMode(false); }
void InfoBar::showRadio() { openChannelsOfMode(true); }

void InfoBar::historyBack() {
  if (auto* list = channelSelection(); list && list->channels().historyBack()) list->serviceList().refresh();
}

void InfoBar::historyNext() {
  if (auto* list = channelSelection(); list && list->channels().historyNext()) list->serviceList().refresh();
}

void InfoBar::keyNumberGlobal(int digit) {
  if (digit == 0) {
    if (auto* list = channelSelection(); list && list->channels().recallPrevious()) list->serviceList().refresh();
    return;
  }
  py::object session = python::object(this->session().pythonObject());
  auto answer = py::cpp_function([this](py::args values) {
    if (values.size() > 0 && py::isinstance<py::int_>(values[0])) zapToNumber(values[0].cast<int>());
  });
  session.attr("openWithCallback")(answer, python::importModule("Screens.InfoBarGenerics").attr("NumberZap"), digit);
}

void InfoBar::zapToNumber(int number) {
  if (auto* list = channelSelection()) list->zapToNumber(number);
}

void InfoBar::openEventView() {
  const auto service = Navigation::instance().currentService();
  if (!service) return;
  auto now = service->event(0);
  if (!now) return;
  // The view's arrows step between the now and the next event.
  py::list events;
  events.append(py::cast(*now));
  if (auto next = service->event(1)) events.append(py::cast(*next));
  auto step = py::cpp_function([events](py::object setEvent, py::object /*setService*/, py::object /*direction*/) {
    if (py::len(events) < 2) return;
    py::object first = events[0];
    events[0] = events[1];
    events[1] = first;
    setEvent(events[0]);
  });
  e2::openEventView(session(), *now, Navigation::instance().currentlyPlaying(), python::ref(step));
}

void InfoBar::showExtensionSelection() {
  py::list entries;
  for (const auto& descriptor : python::PluginComponent::instance().getPlugins({python::WHERE_EXTENSIONSMENU})) {
    entries.append(py::make_tuple(descriptor.attr("name"), descriptor));
  }
  py::object session = py::reinterpret_borrow<py::object>(this->session().pythonObject().get());
  auto chosen = py::cpp_function([session](py::object answer) {
    if (answer.is_none()) return;
    answer[py::int_(1)](py::arg("session") = session);
  });
  session.attr("openWithCallback")(chosen, python::importModule("Screens.ChoiceBox").attr("ChoiceBox"),
                                   py::arg("title") = i18n::gettext("Please choose an extension..."),
                                   py::arg("list") = entries);
}

void InfoBar::showEPGList() { openGuide(true); }

void InfoBar::showEventInfoPlugins() { openGuide(false); }

void InfoBar::openGuide(bool configured) {
  py::object self = py::cast(this, py::return_value_policy::reference);
  py::object session = py::reinterpret_borrow<py::object>(this->session().pythonObject().get());
  py::object servicelist = self.attr("servicelist");
  py::list entries;
  for (const auto& descriptor : python::PluginComponent::instance().getPlugins({python::WHERE_EVENTINFO})) {
    entries.append(py::make_tuple(descriptor.attr("name"), descriptor));
  }
  auto run = [session, servicelist](const py::object& descriptor) { descriptor(session, servicelist); };
  const auto* chosen = dynamic_cast<ConfigText*>(configFind("config.usage.defaultEPGType"));
  if (configured && chosen && !chosen->value().empty()) {
    auto named = [&](const std::string& name) -> py::object {
      for (auto entry : entries) {
        if (py::str(entry[py::int_(0)]).cast<std::string>() == name) return entry[py::int_(1)];
      }
      return py::none();
    };
    // The name as stored; else the stored name in the language of now (a settings file keeps the
    // name a plug-in builds from its message ids, whichever language the box shows).
    py::object descriptor = named(chosen->value());
    if (descriptor.is_none()) {
      if (const auto translated = i18n::translatePieces(chosen->value()); translated != chosen->value()) {
        descriptor = named(translated);
      }
    }
    if (!descriptor.is_none()) return run(descriptor);
  }
  if (py::len(entries) == 1) return run(entries[py::int_(0)][py::int_(1)]);
  if (py::len(entries) > 1) {
    auto picked = py::cpp_function([run](py::object answer) {
      if (!answer.is_none()) run(answer[py::int_(1)]);
    });
    session.attr("openWithCallback")(picked, python::importModule("Screens.ChoiceBox").attr("ChoiceBox"),
                                     py::arg("title") = i18n::gettext("Please choose an extension..."),
                                     py::arg("list") = entries);
    return;
  }
  py::object playing = session.attr("nav").attr("getCurrentlyPlayingServiceReference")();
  if (playing.is_none()) return;
  session.attr("open")(python::importModule("Screens.EpgSelection").attr("EPGSelection"), playing);
}

void defineInfoBarSettings() {
  auto& root = config();
  auto& usage = root.contains("usage") ? root.at<ConfigSubsection>("usage") : root.emplace<ConfigSubsection>("usage");
  if (!usage.contains("defaultEPGType")) usage.emplace<ConfigText>("defaultEPGType", "");
  if (!usage.contains("multibouquet")) usage.emplace<ConfigYesNo>("multibouquet", true);
  // The default recording folder (a folder setting on receivers; here its text).
  if (!usage.contains("default_path")) usage.emplace<ConfigText>("default_path", std::string(scopeFolder(Scope::Hdd)));
  // Whether the info bar shows the descrambling (the CAM and the ECM report).
  if (!usage.contains("show_cryptoinfo")) usage.emplace<ConfigYesNo>("show_cryptoinfo", true);
  if (!usage.contains("setup_level")) {
    usage.emplace<ConfigSelection>("setup_level",
                                   std::vector<ConfigChoice>{{ConfigValue("simple"), "Simple"},
                                                             {ConfigValue("intermediate"), "Intermediate"},
                                                             {ConfigValue("expert"), "Expert"}},
                                   ConfigValue("expert"));
  }
}

}  // namespace e2
