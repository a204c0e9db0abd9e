// The extended event view's screen part (ExtendedView): its widgets, keys and state on the
// host's event view, and the refresh of its lines. The view's own methods are slots, called
// through its Python object; the genre, translator and internet-information plug-ins are other
// parties', reached by the framework's names when they are installed.
#include <string>
#include <tuple>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/sources.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace kelvo::plugin {

namespace py = pybind11;
using e2::python::ignoring;
using e2::python::passingOver;
using e2::python::object;
using e2::python::ref;

namespace {

constexpr const char* kGenreModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.velmoraTVGuide.EPGSearch";
constexpr const char* kImdbModule = "Plugins.Extensions.kvoIMDB.plugin";
constexpr const char* kTranslatorModule = "Plugins.Extensions.EPGTranslator.plugin";
// The genre text's size and the genre function's mode.
constexpr int kGenreSize = 70;

// The view's event as the lines read it: the cache's own events directly, another party's
// through the framework's getters (each asked when its line needs it).
struct EventReader {
  py::object event;
  const e2::EpgEvent* own() const { return py::isinstance<e2::EpgEvent>(event) ? &event.cast<const e2::EpgEvent&>() : nullptr; }
  long long begin() const { return own() ? own()->begin : event.attr("getBeginTime")().cast<long long>(); }
  long long duration() const { return own() ? own()->duration : event.attr("getDuration")().cast<long long>(); }
  std::string name() const { return own() ? own()->name : py::str(event.attr("getEventName")()).cast<std::string>(); }
  // The first parental rating's code, none without one.
  std::optional<long long> rating() const {
    if (const auto* e = own()) {
      if (e->parentalRatings.empty()) return std::nullopt;
      return e->parentalRatings.front().rating;
    }
    py::object parental = event.attr("getParentalData")();
    if (parental.is_none()) return std::nullopt;
    return parental.attr("getRating")().cast<long long>();
  }
};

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

}  // namespace

ExtendedView::ExtendedView(e2::EventViewBase& view, e2::python::Ref event, e2::python::Ref service,
                           e2::python::Ref stepCallback, e2::python::Ref similarEPGCB)
    : serviceRef(std::move(service)), callback(std::move(stepCallback)), view_(view) {
  for (const char* module : {"Components.Label", "Components.Pixmap", "Components.ScrollLabel",
                             "Components.Sources.StaticText", "Components.Sources.ServiceEvent",
                             "Components.Sources.Event", "Components.ActionMap"}) {
    e2::python::importModule(module);
  }
  py::object self = py::cast(&view, py::return_value_policy::reference);
  view.event = std::move(event);
  if (!object(similarEPGCB).is_none()) {
    // A timer Python code may start: it runs the view's refresh slot.
    py::object timer = e2::python::importModule("enigma").attr("eTimer")();
    timer.attr("callback").attr("append")(self.attr("getSimilarEvents"));
    similarTimer = ref(timer);
  } else {
    similarTimer = ref(py::none());
  }
  view.similarEPGCB = std::move(similarEPGCB);

  const e2::eServiceReference reference = py::isinstance<e2::ServiceRef>(object(serviceRef))
                                              ? object(serviceRef).cast<const e2::ServiceRef&>().ref
                                              : object(serviceRef).attr("ref").cast<e2::eServiceReference>();
  recording = isRecordedFile((reference.flags & e2::eServiceReference::isGroup) != 0, reference.getPath(),
                             reference.toString());

  // The host's Python sources of a screen's own service and event.
  view.setItem("Service", ref(e2::python::importModule("Components.Sources.ServiceEvent").attr("ServiceEvent")()));
  view.setItem("Event", ref(e2::python::importModule("Components.Sources.Event").attr("Event")()));
  view.add<e2::ScrollLabel>("epg_description");
  view.add<e2::ScrollLabel>("FullDescription");
  e2::render::add<e2::render::StaticText>(view, "summary_description");
  datetime = view.add<e2::Label>("datetime");
  channel = view.add<e2::Label>("channel");
  duration = view.add<e2::Label>("duration");
  extraInfo = view.add<e2::Label>("extrainfo");
  rating = view.add<e2::Label>("rating");
  genreIcon = view.add<e2::Pixmap>("icoevent");
  extras = true;

  keyRed = view.add<e2::Button>("key_red");
  view.key_green_choice = e2::EventViewBase::ADD_TIMER;
  keyGreen = view.add<e2::Button>("key_green", recording ? std::string() : translated("Add timer"));
  keyYellow = view.add<e2::Button>("key_yellow");
  keyBlue = view.add<e2::Button>("key_blue");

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
                 !object(callback).is_none());
  addHelpableMap(view, self, "similarActions", {"EventViewActions"},
                 {{"openSimilarList", "openSimilarList", "Find similar events in the EPG"}}, true);

  py::list(object(view.onLayoutFinish)).append(self.attr("layoutFinished"));
  // The view holds this object, which holds Python objects the view's own refer back to (the
  // timer's callback is the view's method): they go when the view closes, so nothing keeps a
  // closed view alive.
  py::list(object(view.onClose)).append(py::cpp_function([this] {
    serviceRef.reset();
    callback.reset();
    similarTimer.reset();
  }));
  addTranslatorKey();
}

ExtendedView::~ExtendedView() = default;

// The EPG translator's key, when that plug-in is installed and the view offers its toggle.
void ExtendedView::addTranslatorKey() {
  ignoring("the EPG translator's key", [&] {
    auto translator = e2::python::tryImport(kTranslatorModule);
    py::object self = py::cast(&view_, py::return_value_policy::reference);
    if (!translator || !py::hasattr(self, "EPGTr_ToggleMode")) return;
    translator->attr("EPGTr_ToggleMode");
    py::object settings = translator->attr("CfgPlTr");
    auto map = std::make_shared<e2::ActionMap>(std::vector<std::string>{"VirtualKeyboardActions"});
    py::dict actions;
    actions["showVirtualKeyboard"] = self.attr("EPGTr_ToggleMode");
    map->pyActions = ref(actions);
    view_.add("EPGTrans", map);
    e2::render::add<e2::render::StaticText>(view_, "key_text", translated("TEXT"));
    // The translator's own state on the view, which its toggle reads.
    self.attr("EPGTr_translating") = settings.attr("start_EV_trans").attr("getValue")();
  });
}

void ExtendedView::layoutFinished() {
  view_.callSlot("setService", ref(py::make_tuple(object(serviceRef))));
  view_.callSlot("setEvent", ref(py::make_tuple(object(view_.event))));
  keyRed->setText(translated("Internet info"));
  view_.similarEPGCB = ref(py::int_(1));
  view_.callSlot("getSimilarEvents");
}

// The rating badge and the genre text and icon. The genre comes from the TV guide's search
// module: without it the three stay hidden.
void ExtendedView::refreshBadgeAndGenre() {
  passingOver("the rating badge and genre", [&] {
    genreIcon->hide();
    extraInfo->hide();
    rating->hide();
    auto genreModule = e2::python::tryImport(kGenreModule);
    if (!genreModule) return;
    py::object getgenero = genreModule->attr("getgenero");
    const EventReader event{object(view_.event)};
    if (const auto code = event.rating()) {
      if (auto badge = ratingBadge(*code, displayLanguage(e2::i18n::language()))) {
        rating->setText(badge->text);
        if (auto* widget = rating->instance()) widget->setBackgroundColor(e2::skin::parseColor(badge->color));
        rating->show();
      }
    }
    py::object genre = getgenero(event.event, kGenreSize, false);
    std::string extra;
    extraInfo->setText(extra);
    py::object text = genre[py::int_(0)];
    if (!text.equal(py::str(""))) {
      extra += text.cast<std::string>();
      py::object picture = genre[py::int_(2)];
      if (e2::python::truthy(picture)) {
        genreIcon->setPixmapFromFile(py::str(picture).cast<std::string>());
        genreIcon->show();
      }
    }
    extraInfo->setText(extra);
    extraInfo->show();
  });
}

void ExtendedView::refresh() {
  if (extras) refreshBadgeAndGenre();
  keyRed->setText(translated("Internet info"));

  // Each line stands on its own: a view without an event keeps what its lines showed. A line
  // whose data is missing is passed over without a message, as the view expects it (a debug line).
  const EventReader event{object(view_.event)};
  std::string date;
  passingOver("the event's start", [&] { date = dateLineStart(event.begin(), translated); });
  passingOver("the event's end", [&] { date += dateLineEnd(event.begin() + event.duration()); });
  if (!date.empty()) datetime->setText(date);

  passingOver("the channel line", [&] {
    view_.callSlot("setService", ref(py::make_tuple(object(view_.currentService))));
    channel->setText(channelLine(channel->getText(), event.name()));
  });

  passingOver("the duration line", [&] { duration->setText(durationLine(event.duration(), translated)); });
}

void ExtendedView::step(int direction) {
  if (!object(callback).is_none()) {
    py::object self = py::cast(&view_, py::return_value_policy::reference);
    object(callback)(self.attr("setEvent"), self.attr("setService"), direction);
  }
  view_.callSlot("getSimilarEvents");
}

// Opens the internet-information plug-in for the view's event; without it nothing happens.
void ExtendedView::openInternetInfo() {
  if (!e2::python::truthy(object(view_.event))) return;
  ignoring("the internet information", [&] {
    auto imdb = e2::python::tryImport(kImdbModule);
    if (!imdb) return;
    const std::string title = EventReader{object(view_.event)}.name();
    py::object reference = py::none();
    ignoring("the internet information's reference", [&] {
      reference = imdb->attr("getStrRef")(object(view_.currentService).attr("ref"), title);
    });
    imdb->attr("kvoIMDB")(object(view_.session().pythonObject()), py::arg("tbusqueda") = title,
                          py::arg("tevento") = object(view_.event), py::arg("tref") = reference);
  });
}

}  // namespace kelvo::plugin
