// The extended event view: six functions that the start-up routine installs as methods of the
// host's EventViewBase (constructor, layout, refresh, similar-list key, previous and next
// event). They are Python functions of the module, so that set on the class they bind the view
// like any method; each calls into C++ here. Module-level names (widget classes, `_`, the
// timer) are looked up in the module at call time.
#include <string>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/glue.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/python/python.hpp"

namespace kelvo::plugin {

namespace {

constexpr const char* kGenreModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch";
constexpr const char* kImdbModule = "Plugins.Extensions.kvoIMDB.plugin";
constexpr const char* kTranslatorModule = "Plugins.Extensions.EPGTranslator.plugin";

// Optional steps stop at their first failure and leave what they did.
using glue::ignoring;

py::str tr(const char* text) { return py::str(translate(text)); }

py::object item(const py::object& view, const char* name) { return view[py::str(name)]; }

void setItem(const py::object& view, const char* name, const py::object& value) { view[py::str(name)] = value; }

// A helpable map of the view's own operations: action -> (operation, help text).
py::object helpableMap(const py::object& view, std::initializer_list<const char*> contexts,
                       std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
  py::list ctx;
  for (const char* c : contexts) ctx.append(c);
  py::dict actions;
  for (auto [action, operation, help] : rows) actions[action] = py::make_tuple(view.attr(operation), tr(help));
  return global("HelpableActionMap")(view, ctx, actions, 0, tr("Event View Actions"));
}

void init(const py::object& self, const py::object& event, const py::object& serviceRef, const py::object& callback,
          const py::object& similarEPGCB) {
  self.attr("event") = event;
  self.attr("serviceRef") = serviceRef;
  self.attr("callbackMethod") = callback;
  if (!similarEPGCB.is_none()) {
    py::object timer = global("eTimer")();
    self.attr("similarBroadcastTimer") = timer;
    timer.attr("callback").attr("append")(self.attr("getSimilarEvents"));
  } else {
    self.attr("similarBroadcastTimer") = py::none();
  }
  self.attr("similarEPGCB") = similarEPGCB;

  py::object ref = serviceRef.attr("ref");
  const long long flags = ref.attr("flags").cast<long long>();
  const long long isGroup = global("eServiceReference").attr("isGroup").cast<long long>();
  bool recording = false;
  if ((flags & isGroup) == 0) {
    const std::string path = py::str(ref.attr("getPath")());
    recording = !path.empty() && isRecordedFile(false, path, py::str(ref.attr("toString")()).cast<std::string>());
  }
  self.attr("isRecording") = recording;

  setItem(self, "Service", global("ServiceEvent")());
  setItem(self, "Event", global("Event")());
  setItem(self, "epg_description", global("ScrollLabel")());
  setItem(self, "FullDescription", global("ScrollLabel")());
  setItem(self, "summary_description", global("StaticText")());
  for (const char* name : {"datetime", "channel", "duration"}) setItem(self, name, global("Label")());

  self.attr("hayextra") = false;
  ignoring([&] {
    setItem(self, "extrainfo", global("Label")());
    setItem(self, "rating", global("Label")());
    setItem(self, "icoevent", global("Pixmap")());
    self.attr("hayextra") = true;
  });

  py::object button = global("Button");
  setItem(self, "key_red", button(""));
  self.attr("key_green_choice") = self.attr("ADD_TIMER");
  setItem(self, "key_green", button(recording ? py::str("") : tr("Add timer")));
  setItem(self, "key_yellow", button(""));
  setItem(self, "key_blue", button(""));

  setItem(self, "actions", helpableMap(self, {"OkCancelActions", "EventViewActions"},
                                       {{"cancel", "close", "Close screen"},
                                        {"ok", "close", "Close screen"},
                                        {"contextMenu", "doContext", "Open context menu"},
                                        {"info", "close", "Close screen"},
                                        {"pageUp", "pageUp", "Show previous page"},
                                        {"pageDown", "pageDown", "Show next page"},
                                        {"timerAdd", "timerAdd", "Add Timer"}}));
  py::object eventActions = helpableMap(self, {"EventViewActions"},
                                        {{"prevEvent", "prevEvent", "Show previous event"},
                                         {"nextEvent", "nextEvent", "Show next event"}});
  setItem(self, "eventActions", eventActions);
  eventActions.attr("setEnabled")(!callback.is_none());
  py::object similarActions =
      helpableMap(self, {"EventViewActions"}, {{"openSimilarList", "openSimilarList", "Find similar events in the EPG"}});
  setItem(self, "similarActions", similarActions);
  similarActions.attr("setEnabled")(true);

  self.attr("onLayoutFinish").attr("append")(self.attr("layoutFinished"));

  // The EPG translator's key, when that plug-in is installed and the view offers its toggle.
  ignoring([&] {
    py::module_ translator = e2::python::importModule(kTranslatorModule);
    translator.attr("EPGTr_ToggleMode");
    py::object settings = translator.attr("CfgPlTr");
    py::list contexts;
    contexts.append("VirtualKeyboardActions");
    py::dict actions;
    actions["showVirtualKeyboard"] = self.attr("EPGTr_ToggleMode");
    py::object map = global("ActionMap")(contexts, actions);
    setItem(self, "EPGTrans", map);
    map.attr("setEnabled")(true);
    setItem(self, "key_text", global("StaticText")(tr("TEXT")));
    self.attr("EPGTr_translating") = settings.attr("start_EV_trans").attr("getValue")();
  });
}

// The rating badge and the genre text and icon, for views that have the three extra widgets.
void refreshBadgeAndGenre(const py::object& self) {
  ignoring([&] {
    for (const char* name : {"icoevent", "extrainfo", "rating"}) item(self, name).attr("hide")();
    py::object getgenero = e2::python::importModule(kGenreModule).attr("getgenero");
    std::string extra;
    const std::string language = displayLanguage(py::str(global("language").attr("getLanguage")()).cast<std::string>());
    py::object event = self.attr("event");
    py::object parental = event.attr("getParentalData")();
    if (!parental.is_none()) {
      if (auto badge = ratingBadge(parental.attr("getRating")().cast<long long>(), language)) {
        py::object rating = item(self, "rating");
        rating.attr("setText")(badge->text);
        rating.attr("instance").attr("setBackgroundColor")(global("parseColor")(badge->color));
        rating.attr("show")();
      }
    }
    py::object genre = getgenero(event, 70, false);
    py::object extrainfo = item(self, "extrainfo");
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

  item(self, "key_red").attr("setText")(tr("Internet info"));

  std::string date;
  ignoring([&] { date = dateLineStart(self.attr("event").attr("getBeginTime")().cast<long long>()); });
  ignoring([&] {
    py::object event = self.attr("event");
    const long long end =
        event.attr("getBeginTime")().cast<long long>() + event.attr("getDuration")().cast<long long>();
    date += dateLineEnd(end);
  });
  ignoring([&] {
    if (!date.empty()) item(self, "datetime").attr("setText")(date);
  });

  ignoring([&] {
    self.attr("setService")(self.attr("currentService"));
    py::object channel = item(self, "channel");
    channel.attr("setText")(channelLine(py::str(channel.attr("getText")()).cast<std::string>(),
                                        py::str(self.attr("event").attr("getEventName")()).cast<std::string>()));
  });

  ignoring([&] {
    item(self, "duration").attr("setText")(durationLine(self.attr("event").attr("getDuration")().cast<long long>()));
  });
}

void layoutFinished(const py::object& view) {
  view.attr("setService")(view.attr("serviceRef"));
  view.attr("setEvent")(view.attr("event"));
  item(view, "key_red").attr("setText")(tr("Internet info"));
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
  ignoring([&] {
    py::object title = view.attr("event").attr("getEventName")();
    py::object kvoIMDB = e2::python::importModule(kImdbModule).attr("kvoIMDB");
    py::object reference = py::none();
    ignoring([&] {
      py::object getStrRef = e2::python::importModule(kImdbModule).attr("getStrRef");
      reference = getStrRef(view.attr("currentService").attr("ref"), title);
    });
    kvoIMDB(view.attr("session"), py::arg("tbusqueda") = title, py::arg("tevento") = view.attr("event"),
            py::arg("tref") = reference);
  });
}

// The module's functions, as the methods they become on the class.
constexpr const char* kShell = R"PY(
def vyx_EventView_init(self, event, serviceRef, callback=None, similarEPGCB=None, par1=None, par2=None):
    _impl_init(self, event, serviceRef, callback, similarEPGCB)

def vyx_EventView_layoutFinished(dummy):
    _impl_layoutFinished(dummy)

def vyx_EventView_getSimilarEvents(self):
    _impl_getSimilarEvents(self)

def vyx_EventView_openSimilarList(dummy):
    _impl_openSimilarList(dummy)

def vyx_nextEvent(self):
    _impl_stepEvent(self, 1)

def vyx_prevEvent(self):
    _impl_stepEvent(self, -1)
)PY";

}  // namespace

void defineEventView(py::module_& m) {
  m.attr("StaticText") = e2::python::importModule("Components.Sources.StaticText").attr("StaticText");

  py::dict impl;
  impl["_impl_init"] = py::cpp_function([](py::object self, py::object event, py::object serviceRef,
                                         py::object callback, py::object similarEPGCB) {
    init(self, event, serviceRef, callback, similarEPGCB);
  });
  impl["_impl_layoutFinished"] = py::cpp_function([](py::object view) { layoutFinished(view); });
  impl["_impl_getSimilarEvents"] = py::cpp_function([](py::object view) { getSimilarEvents(view); });
  impl["_impl_openSimilarList"] = py::cpp_function([](py::object view) { openSimilarList(view); });
  impl["_impl_stepEvent"] = py::cpp_function([](py::object view, int direction) { stepEvent(view, direction); });
  py::dict ns = e2::python::definePython(kModuleName, kShell, impl);
  for (const char* name : {"vyx_EventView_init", "vyx_EventView_layoutFinished", "vyx_EventView_getSimilarEvents",
                           "vyx_EventView_openSimilarList", "vyx_nextEvent", "vyx_prevEvent"}) {
    m.attr(name) = ns[name];
  }
}

}  // namespace kelvo::plugin
