// The extended event view: six functions that the start-up routine installs as methods of the
// host's EventViewBase (constructor, layout, refresh, similar-list key, previous and next
// event). They are Python functions of the module, so that set on the class they bind the view
// like any method; each calls into C++ here. The view is the host's screen: its slots (the
// methods a plug-in may replace) are called through Python, its widgets are made in C++.
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/service/reference.hpp"

namespace kelvo::plugin {

namespace {

using e2::python::ignoring;
using e2::python::item;
using e2::python::ref;

constexpr const char* kGenreModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch";
constexpr const char* kImdbModule = "Plugins.Extensions.kvoIMDB.plugin";
constexpr const char* kTranslatorModule = "Plugins.Extensions.EPGTranslator.plugin";
// The genre text's size and the genre function's mode.
constexpr int kGenreSize = 70;

void addSource(e2::Screen& view, const char* name, const char* module, const char* cls) {
  view.setItem(name, ref(e2::python::importModule(module).attr(cls)()));
}

// A helpable map of the view's own operations: action -> (operation, help text). The operations
// are the view's slots as they stand.
void addHelpableMap(e2::Screen& view, const py::object& self, const char* name, std::vector<std::string> contexts,
                    std::initializer_list<std::tuple<const char*, const char*, const char*>> rows, bool enabled) {
  auto map = std::make_shared<e2::HelpableActionMap>(std::move(contexts), 0);
  py::dict actions;
  for (auto [action, operation, help] : rows) actions[action] = py::make_tuple(self.attr(operation), translated(help));
  map->pyActions = ref(actions);
  map->setEnabled(enabled);
  view.add(name, map);
}

// The EPG translator's key, when that plug-in is installed and the view offers its toggle.
void addTranslatorKey(e2::Screen& view, const py::object& self) {
  ignoring("the EPG translator's key", [&] {
    auto translator = e2::python::tryImport(kTranslatorModule);
    if (!translator || !py::hasattr(self, "EPGTr_ToggleMode")) return;
    translator->attr("EPGTr_ToggleMode");
    py::object settings = translator->attr("CfgPlTr");
    auto map = std::make_shared<e2::ActionMap>(std::vector<std::string>{"VirtualKeyboardActions"});
    py::dict actions;
    actions["showVirtualKeyboard"] = self.attr("EPGTr_ToggleMode");
    map->pyActions = ref(actions);
    view.add("EPGTrans", map);
    e2::render::add<e2::render::StaticText>(view, "key_text", translated("TEXT"));
    self.attr("EPGTr_translating") = settings.attr("start_EV_trans").attr("getValue")();
  });
}

void init(const py::object& self, const py::object& event, const py::object& serviceRef, const py::object& callback,
          const py::object& similarEPGCB) {
  auto& view = self.cast<e2::EventViewBase&>();
  for (const char* module : {"Components.Label", "Components.Pixmap", "Components.ScrollLabel",
                             "Components.Sources.StaticText", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  view.event = ref(event);
  self.attr("serviceRef") = serviceRef;
  self.attr("callbackMethod") = callback;
  if (!similarEPGCB.is_none()) {
    py::object timer = e2::python::importModule("enigma").attr("eTimer")();
    self.attr("similarBroadcastTimer") = timer;
    timer.attr("callback").attr("append")(self.attr("getSimilarEvents"));
  } else {
    self.attr("similarBroadcastTimer") = py::none();
  }
  view.similarEPGCB = ref(similarEPGCB);

  const auto& reference = serviceRef.attr("ref").cast<const e2::eServiceReference&>();
  const bool recording = isRecordedFile((reference.flags & e2::eServiceReference::isGroup) != 0, reference.getPath(),
                                        reference.toString());
  self.attr("isRecording") = recording;

  addSource(view, "Service", "Components.Sources.ServiceEvent", "ServiceEvent");
  addSource(view, "Event", "Components.Sources.Event", "Event");
  view.add<e2::ScrollLabel>("epg_description");
  view.add<e2::ScrollLabel>("FullDescription");
  e2::render::add<e2::render::StaticText>(view, "summary_description");
  for (const char* name : {"datetime", "channel", "duration"}) view.add<e2::Label>(name);
  view.add<e2::Label>("extrainfo");
  view.add<e2::Label>("rating");
  view.add<e2::Pixmap>("icoevent");
  self.attr("hayextra") = true;

  view.add<e2::Button>("key_red");
  self.attr("key_green_choice") = int(e2::EventViewBase::ADD_TIMER);
  view.add<e2::Button>("key_green", recording ? std::string() : translated("Add timer"));
  view.add<e2::Button>("key_yellow");
  view.add<e2::Button>("key_blue");

  addHelpableMap(view, self, "actions", {"OkCancelActions", "EventViewActions"},
                 {{"cancel", "close", "Close screen"},
                  {"ok", "close", "Close screen"},
                  {"contextMenu", "doContext", "Open context menu"},
                  {"info", "close", "Close screen"},
                  {"pageUp", "pageUp", "Show previous page"},
                  {"pageDown", "pageDown", "Show next page"},
                  {"timerAdd", "timerAdd", "Add Timer"}},
                 true);
  addHelpableMap(view, self, "eventActions", {"EventViewActions"},
                 {{"prevEvent", "prevEvent", "Show previous event"}, {"nextEvent", "nextEvent", "Show next event"}},
                 !callback.is_none());
  addHelpableMap(view, self, "similarActions", {"EventViewActions"},
                 {{"openSimilarList", "openSimilarList", "Find similar events in the EPG"}}, true);

  self.attr("onLayoutFinish").attr("append")(self.attr("layoutFinished"));
  addTranslatorKey(view, self);
}

// The rating badge and the genre text and icon, for views that have the three extra widgets.
// The genre comes from the TV guide's search module: without it the three stay hidden.
void refreshBadgeAndGenre(const py::object& self) {
  ignoring("the rating badge and genre", [&] {
    for (const char* name : {"icoevent", "extrainfo", "rating"}) item(self, name).attr("hide")();
    auto genreModule = e2::python::tryImport(kGenreModule);
    if (!genreModule) return;
    py::object getgenero = genreModule->attr("getgenero");
    const std::string language = displayLanguage(e2::i18n::language());
    py::object event = self.attr("event");
    py::object parental = event.attr("getParentalData")();
    if (!parental.is_none()) {
      if (auto badge = ratingBadge(parental.attr("getRating")().cast<long long>(), language)) {
        py::object rating = item(self, "rating");
        rating.attr("setText")(badge->text);
        rating.attr("instance").attr("setBackgroundColor")(e2::skin::parseColor(badge->color));
        rating.attr("show")();
      }
    }
    py::object genre = getgenero(event, kGenreSize, false);
    py::object extrainfo = item(self, "extrainfo");
    std::string extra;
    extrainfo.attr("setText")(extra);
    py::object text = genre[py::int_(0)];
    if (!text.equal(py::str(""))) {
      extra += text.cast<std::string>();
      py::object picture = genre[py::int_(2)];
      if (py::bool_(picture)) {
        py::object icon = item(self, "icoevent");
        icon.attr("instance").attr("setPixmapFromFile")(picture);
        icon.attr("show")();
      }
    }
    extrainfo.attr("setText")(extra);
    extrainfo.attr("show")();
  });
}

void getSimilarEvents(const py::object& self) {
  if (py::bool_(py::getattr(self, "hayextra", py::bool_(false)))) refreshBadgeAndGenre(self);

  item(self, "key_red").attr("setText")(translated("Internet info"));

  // Each line stands on its own: a view without an event keeps what its lines showed.
  std::string date;
  ignoring("the event's start", [&] {
    date = dateLineStart(self.attr("event").attr("getBeginTime")().cast<long long>(), translated);
  });
  ignoring("the event's end", [&] {
    py::object event = self.attr("event");
    const long long end =
        event.attr("getBeginTime")().cast<long long>() + event.attr("getDuration")().cast<long long>();
    date += dateLineEnd(end);
  });
  ignoring("the date line", [&] {
    if (!date.empty()) item(self, "datetime").attr("setText")(date);
  });

  ignoring("the channel line", [&] {
    self.attr("setService")(self.attr("currentService"));
    py::object channel = item(self, "channel");
    channel.attr("setText")(channelLine(py::str(channel.attr("getText")()).cast<std::string>(),
                                        py::str(self.attr("event").attr("getEventName")()).cast<std::string>()));
  });

  ignoring("the duration line", [&] {
    item(self, "duration")
        .attr("setText")(durationLine(self.attr("event").attr("getDuration")().cast<long long>(), translated));
  });
}

void layoutFinished(const py::object& view) {
  view.attr("setService")(view.attr("serviceRef"));
  view.attr("setEvent")(view.attr("event"));
  item(view, "key_red").attr("setText")(translated("Internet info"));
  view.attr("similarEPGCB") = 1;
  view.attr("getSimilarEvents")();
}

void stepEvent(const py::object& view, int direction) {
  py::object callback = view.attr("callbackMethod");
  if (!callback.is_none()) callback(view.attr("setEvent"), view.attr("setService"), direction);
  view.attr("getSimilarEvents")();
}

// Opens the internet-information plug-in for the view's event; without it nothing happens.
void openSimilarList(const py::object& view) {
  if (!py::bool_(view.attr("event"))) return;
  ignoring("the internet information", [&] {
    auto imdb = e2::python::tryImport(kImdbModule);
    if (!imdb) return;
    py::object title = view.attr("event").attr("getEventName")();
    py::object reference = py::none();
    ignoring("the internet information's reference", [&] {
      reference = imdb->attr("getStrRef")(view.attr("currentService").attr("ref"), title);
    });
    imdb->attr("kvoIMDB")(view.attr("session"), py::arg("tbusqueda") = title, py::arg("tevento") = view.attr("event"),
                          py::arg("tref") = reference);
  });
}

}  // namespace

void defineEventView(py::module_& m) {
  m.attr("StaticText") = e2::python::importModule("Components.Sources.StaticText").attr("StaticText");
  using e2::python::methodFunction;
  const auto self = py::arg("self");
  m.attr("vyx_EventView_init") = methodFunction(py::cpp_function(
      [](const py::object& self, const py::object& event, const py::object& serviceRef, const py::object& callback,
         const py::object& similarEPGCB, const py::object&, const py::object&) {
        init(self, event, serviceRef, callback, similarEPGCB);
      },
      py::name("vyx_EventView_init"), py::scope(m), self, py::arg("event"), py::arg("serviceRef"),
      py::arg("callback") = py::none(), py::arg("similarEPGCB") = py::none(), py::arg("par1") = py::none(),
      py::arg("par2") = py::none()));
  m.attr("vyx_EventView_layoutFinished") = methodFunction(
      py::cpp_function(&layoutFinished, py::name("vyx_EventView_layoutFinished"), py::scope(m), py::arg("dummy")));
  m.attr("vyx_EventView_getSimilarEvents") = methodFunction(
      py::cpp_function(&getSimilarEvents, py::name("vyx_EventView_getSimilarEvents"), py::scope(m), self));
  m.attr("vyx_EventView_openSimilarList") = methodFunction(
      py::cpp_function(&openSimilarList, py::name("vyx_EventView_openSimilarList"), py::scope(m), py::arg("dummy")));
  m.attr("vyx_nextEvent") = methodFunction(py::cpp_function(
      [](const py::object& view) { stepEvent(view, 1); }, py::name("vyx_nextEvent"), py::scope(m), self));
  m.attr("vyx_prevEvent") = methodFunction(py::cpp_function(
      [](const py::object& view) { stepEvent(view, -1); }, py::name("vyx_prevEvent"), py::scope(m), self));
}

}  // namespace kelvo::plugin
