// The extended event view, installed into the host's event view as the start-up routine does:
// what the view shows of an event (rating badge, genre, date, time, duration, channel), its
// keys, the internet-information key, and the text rules.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/plugin/eventview.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/widget.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"
#include "pluginbox.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

// The test's own service list. Its fields are service id, namespace, transponder and network ids
// in hex, then the type in decimal, so type 25 here is the 19 (hex) in the references below.
constexpr const char* kLamedb =
    "eDVB services /4/\nservices\n"
    "283d:00c00000:03fb:0001:25:0\nDas Erste HD\np:ARD\n"
    "2b66:00c00000:03f3:0001:25:0\nZDF HD\np:ZDF\n"
    "end\n";

// Has to match the first service above field by field: 283D, 3FB, 1 and C00000 are the same ids
// without leading zeros. With any of them different, the channel line could not show "Das Erste
// HD".
constexpr const char* kErste = "1:0:19:283D:3FB:1:C00000:0:0:0:";
constexpr const char* kZdf = "1:0:19:2B66:3F3:1:C00000:0:0:0:";

// A skin that places the view's extra widgets.
constexpr const char* kSkin = R"XML(<skin>
<screen name="EventView" position="center,center" size="1000,560">
  <widget name="datetime" position="20,15" size="300,30" font="Regular;22" />
  <widget name="duration" position="330,15" size="200,30" font="Regular;22" />
  <widget name="channel" position="540,15" size="440,30" font="Regular;22" />
  <widget name="rating" position="20,50" size="60,30" font="Regular;22" />
  <widget name="extrainfo" position="90,50" size="400,30" font="Regular;22" />
  <widget name="icoevent" position="500,50" size="40,30" />
  <widget name="epg_description" position="20,90" size="960,400" font="Regular;22" />
  <widget name="key_red" position="20,510" size="230,34" font="Regular;20" />
  <widget name="key_green" position="265,510" size="230,34" font="Regular;20" />
</screen>
</skin>
)XML";

// The genre function of the guide's search module: records its arguments, answers builtins.genre.
constexpr const char* kGenre = R"PY(import builtins
def getgenero(event, size, flag=None):
    builtins.calls.append(('getgenero', event.getEventName(), size, flag))
    return builtins.genre
)PY";

// Stands in for the internet-information plug-in. The first recorded value tells whether the very
// session object of the test was handed over. The three kwargs are read by subscript, so a call
// that leaves one out raises KeyError instead of being recorded.
constexpr const char* kImdb = R"PY(import builtins
def kvoIMDB(session, **kwargs):
    builtins.calls.append(('kvoIMDB', session is builtins.session, kwargs['tbusqueda'],
                           kwargs['tevento'].getEventName(), kwargs['tref']))
)PY";

// Kept apart from the entry function so that installImdb(false) can write a plug-in without it.
// Joining both arguments with '|' lets one recorded string prove which reference and which title
// came in.
constexpr const char* kStrRef = R"PY(
def getStrRef(ref, title):
    return ref.toString() + '|' + title
)PY";

// Names shared by the Python snippets of these tests. The two events follow each other without a
// gap: 1767294900 + 5400 = 1767300300. `view` is None until a test has stored one in builtins.
constexpr const char* kPrelude = R"PY(
import builtins
import sys
from enigma import eServiceEvent, eServiceReference
from ServiceReference import ServiceReference
from Screens.EventView import EventViewBase, EventViewSimple
import Plugins.Extensions.kelvoMenu.plugin as plugin
session = builtins.session
calls = builtins.calls
first = eServiceEvent(eventId=1, begin=1767294900, duration=5400, name='Tatort', shortDescription='Krimi',
                      extendedDescription='Kommissare ermitteln.', parentalRatings=[('DEU', 10)])
second = eServiceEvent(eventId=2, begin=1767300300, duration=1800, name='Tagesthemen',
                       extendedDescription='Nachrichten.', parentalRatings=[('DEU', 0)])
view = builtins.__dict__.get('view')
)PY";

// Runs each test with the plug-in's functions in place of six methods of the host's EventViewBase.
// That class and builtins outlive a test, so SetUp saves the old methods and TearDown puts them
// back. Python and C++ meet in builtins: `calls` collects what the stub modules and snippets
// record, `genre` is the stub's answer, and `view` is the view under test.
class ExtendedEventView : public kelvo::test::PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    // A skin that fails to load is reported without leaving SetUp, because TearDown runs in any
    // case and needs the savedSlots stored further down.
    if (!e2::skin::loadSkin(writeBoxFile("/usr/share/enigma2/evtest/skin.xml", kSkin).string())) {
      ADD_FAILURE() << "the test skin does not load";
    }
    // The prelude reads builtins.calls, so the list has to exist before the first snippet runs.
    auto builtins = py::module_::import("builtins");
    builtins.attr("calls") = py::list();
    // The first item ends up as the text of extrainfo and the third as the picture of icoevent.
    builtins.attr("genre") = py::make_tuple("Cine", "", "/usr/share/enigma2/genre/cine.png");
    // What the start-up routine does: the module's six functions become the class's methods.
    run(R"PY(
builtins.savedSlots = dict((n, EventViewBase.__dict__[n]) for n in ('__init__', 'layoutFinished', 'getSimilarEvents',
                                                                   'openSimilarList', 'nextEvent', 'prevEvent'))
EventViewBase.__init__ = plugin.vyx_EventView_init
EventViewBase.layoutFinished = plugin.vyx_EventView_layoutFinished
EventViewBase.getSimilarEvents = plugin.vyx_EventView_getSimilarEvents
EventViewBase.openSimilarList = plugin.vyx_EventView_openSimilarList
EventViewBase.nextEvent = plugin.vyx_nextEvent
EventViewBase.prevEvent = plugin.vyx_prevEvent
)PY");
  }
  void TearDown() override {
    // Views are closed while the replaced methods are still in place; the host's own methods come
    // back only after that.
    session->clear();
    // pop() gets a default because not every test sets `view`, and a missing name must not raise
    // here.
    e2::python::exec(R"PY(
import builtins
from Screens.EventView import EventViewBase
for name, slot in builtins.savedSlots.items():
    setattr(EventViewBase, name, slot)
for name in ('calls', 'genre', 'savedSlots', 'view'):
    builtins.__dict__.pop(name, None)
)PY");
    // The language is a global setting that the Spanish test changes, and later tests expect the
    // English texts.
    e2::i18n::setLanguage("en_GB");
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }

  // Writes the genre module into the test box. Without this call a view has no genre function, and
  // its badge, genre text and icon stay hidden.
  void installGenre() { writeBoxFile(pluginPath("kelvoMenu/kvoPlugins/velmoraTVGuide/EPGSearch.py"), kGenre); }
  // withStrRef decides whether the plug-in also has getStrRef; without that function the view
  // passes None as the reference.
  void installImdb(bool withStrRef) {
    writeBoxFile(pluginPath("kvoIMDB/plugin.py"), std::string(kImdb) + (withStrRef ? kStrRef : ""));
  }
  static std::string pluginPath(const std::string& rest) { return "/usr/lib/enigma2/python/Plugins/Extensions/" + rest; }

  std::string calls() { return py::repr(py::module_::import("builtins").attr("calls")).cast<std::string>(); }
  // Empties the list in place. Replacing it would leave Python functions that already hold the
  // name `calls` appending to the old list.
  void clearCalls() { py::module_::import("builtins").attr("calls").attr("clear")(); }
  std::string shownOnTop() {
    auto screens = session->screens();
    return screens.empty() ? std::string("none") : e2::renderScreen(*screens.back());
  }
  // The shown widget's line of the rendering ("" when it is hidden).
  std::string line(const std::string& widget) {
    // The three spaces before the name and the one after it make this a match of the whole name.
    // With a match at 100 and the line's end at 160, the result is the 57 characters from 103 on,
    // without the indent.
    const std::string all = shownOnTop();
    const auto at = all.find("   " + widget + " ");
    return at == std::string::npos ? std::string() : all.substr(at + 3, all.find('\n', at) - at - 3);
  }
  // Looks through the direct children of the top screen and gives nullptr when none has the name.
  // At least one screen must be open. The pointer belongs to the screen, so it must not be used
  // once that has closed.
  const e2::eWidget* widget(const std::string& name) {
    for (const e2::eWidget* w : session->screens().back()->instance().children()) {
      if (w->name() == name) return w;
    }
    return nullptr;
  }
  // Opens the host's simple event view on the first event and keeps it as builtins.view.
  void openFirst(const std::string& extra = "") {
    // `extra` is pasted straight after the reference argument, so it has to begin with a comma, as
    // in ", step".
    run("builtins.view = session.open(EventViewSimple, first, eServiceReference('" + std::string(kErste) + "')" +
        extra + ")\n");
  }
};

TEST_F(ExtendedEventView, ShowsRatingGenreTimesAndChannel) {
  installGenre();
  e2::EpgEvent tatort;
  tatort.id = 1;
  tatort.begin = 1767294900;  // Thursday 1 January 2026, 20:15 local time
  tatort.duration = 5400;
  tatort.name = "Tatort";
  tatort.extendedDescription = "Kommissare ermitteln.";
  tatort.parentalRatings = {{"DEU", 10}};
  e2::openEventView(*session, tatort, e2::eServiceReference(kErste));

  EXPECT_NE(shownOnTop().find("== Screens.EventView.EventViewSimple [EventView] \"Tatort\""), std::string::npos) << shownOnTop();
  EXPECT_EQ(line("datetime"), "datetime eLabel @20,15 300x30: \"Thu, 01-Jan \u2022 20:15 - 21:45\"");
  // 5400 seconds are 90 minutes, written a second time as one hour and thirty minutes; the same 90
  // minutes take 20:15 to the 21:45 of the date line.
  EXPECT_EQ(line("duration"), "duration eLabel @330,15 200x30: \"90 min (01:30)\"");
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"Das Erste HD \u2022 Tatort\"");
  // The badge shows the code plus three: 10 becomes +13.
  EXPECT_EQ(line("rating"), "rating eLabel @20,50 60x30: \"+13\"");
  ASSERT_NE(widget("rating"), nullptr);
  EXPECT_EQ(widget("rating")->backgroundColor(), e2::skin::parseColor("#4177ac"));
  EXPECT_EQ(line("extrainfo"), "extrainfo eLabel @90,50 400x30: \"Cine\"");
  EXPECT_NE(line("icoevent").find("cine.png"), std::string::npos) << shownOnTop();
  EXPECT_EQ(line("key_red"), "key_red eLabel @20,510 230x34: \"Internet info\"");
  EXPECT_EQ(line("key_green"), "key_green eLabel @265,510 230x34: \"Add timer\"");
  EXPECT_NE(line("epg_description").find("Kommissare ermitteln."), std::string::npos) << shownOnTop();
  // The genre function is asked once per refresh, with the size 70 and no second mode.
  EXPECT_EQ(calls(), "[('getgenero', 'Tatort', 70, False)]");
  // These are the view's attributes after an opening without a step callback: eventActions is off
  // and there is no timer, yet similarActions is on.
  run("view = session.current_dialog\n"
      "calls.append((view.similarEPGCB, view.similarBroadcastTimer, view.isRecording, view.hayextra, "
      "view.key_green_choice, view['eventActions'].enabled, view['similarActions'].enabled))\n");
  // Still a single genre call: reading the state has not caused another refresh.
  EXPECT_EQ(calls(), "[('getgenero', 'Tatort', 70, False), (1, None, False, True, 0, False, True)]");
  // The host fills the view's sources and full description as well.
  run("view = session.current_dialog\n"
      "calls[:] = [view['Event'].event.getEventName(), view['Service'].getCurrentService().toString(),\n"
      "            view['FullDescription'].getText(), view['summary_description'].getText()]\n");
  // The event has no short description, so both description texts consist of the extended one
  // alone.
  EXPECT_EQ(calls(), "['Tatort', '" + std::string(kErste) + "', 'Kommissare ermitteln.', 'Kommissare ermitteln.']");
  press("KEY_INFO");
  EXPECT_TRUE(session->screens().empty());
}

// The suite's part of a view, driven in C++: its typed widgets and state, the refresh of its
// lines for another event, and a step through the opener's callback.
TEST_F(ExtendedEventView, TheViewsPartIsAClassOfItsOwn) {
  e2::EpgEvent tatort;
  tatort.begin = 1767294900;  // Thursday 1 January 2026, 20:15 local time
  tatort.duration = 5400;
  tatort.name = "Tatort";
  std::vector<int> steps;
  // The opener's callback receives a setter for the event, a setter for the service and the
  // direction. This one ignores the setters, so a step leaves the view's event alone and just
  // records where it was asked to go.
  auto step = py::cpp_function([&steps](py::object, py::object, int direction) { steps.push_back(direction); });
  e2::openEventView(*session, tatort, e2::eServiceReference(kErste), e2::python::ref(step));
  plugin::ExtendedView* view = plugin::extendedView(session->currentDialog());
  // The checks below dereference the pointer, so the test has to stop here if the view has no such
  // part.
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->recording);
  EXPECT_TRUE(view->extras);
  EXPECT_EQ(view->keyRed->getText(), "Internet info");
  EXPECT_EQ(view->keyGreen->getText(), "Add timer");
  EXPECT_EQ(view->duration->getText(), "90 min (01:30)");
  EXPECT_EQ(view->datetime->getText(), "Thu, 01-Jan \u2022 20:15 - 21:45");

  // The event is held by the host's part of the view, not by ExtendedView. Changing it there shows
  // nothing until refresh() reads it again.
  auto& base = e2::python::object(session->currentDialog()).cast<e2::EventViewBase&>();
  e2::EpgEvent news = tatort;
  // The new event starts where the old one ended, at 20:15 plus 90 minutes, and its 900 seconds
  // bring it to 22:00.
  news.begin += 5400;
  news.duration = 900;
  news.name = "Tagesthemen";
  base.event = e2::python::ref(py::cast(news));
  view->refresh();
  EXPECT_EQ(view->duration->getText(), "15 min (00:15)");
  EXPECT_EQ(view->datetime->getText(), "Thu, 01-Jan \u2022 21:45 - 22:00");
  // Only the event was replaced, so the service name stays and the part after the bullet changes.
  EXPECT_EQ(view->channel->getText(), "Das Erste HD \u2022 Tagesthemen");

  view->step(-1);
  view->step(1);
  EXPECT_EQ(steps, (std::vector<int>{-1, 1}));
  // The state is the view's Python attributes too.
  view->recording = true;
  // The C++ field `recording` is read here as `isRecording`; a value set on one side is seen on
  // the other without a refresh.
  run("calls.append((session.current_dialog.isRecording, session.current_dialog.callbackMethod is not None))\n");
  EXPECT_EQ(calls(), "[(True, True)]");
}

// Covers the texts that depend on the language: weekday, month, key labels and the badge for code
// 0, which is TP in Spanish and G in English.
TEST_F(ExtendedEventView, SpanishTextsAndTheGeneralAudienceBadge) {
  installGenre();
  e2::i18n::setLanguage("es_ES");
  // 7 January 2026 is a Wednesday ("Miércoles"), shown without its accent.
  run("ev = eServiceEvent(begin=1767812400, duration=2700, name='Noticias', parentalRatings=[('ESP', 0)])\n"
      "builtins.view = session.open(EventViewSimple, ev, eServiceReference('" + std::string(kZdf) + "'))\n");
  EXPECT_EQ(line("datetime"), "datetime eLabel @20,15 300x30: \"Mie, 07-Ene \u2022 20:00 - 20:45\"");
  EXPECT_EQ(line("duration"), "duration eLabel @330,15 200x30: \"45 min (00:45)\"");
  EXPECT_EQ(line("rating"), "rating eLabel @20,50 60x30: \"TP\"");
  EXPECT_EQ(widget("rating")->backgroundColor(), e2::skin::parseColor("#28a351"));
  EXPECT_EQ(line("key_red"), "key_red eLabel @20,510 230x34: \"Info internet\"");
  EXPECT_EQ(line("key_green"), "key_green eLabel @265,510 230x34: \"Añadir temporizador\"");
}

TEST_F(ExtendedEventView, NextPreviousAndTheInternetInfoKey) {
  installGenre();
  installImdb(true);
  // The step function looks up builtins.view when it is called, since the view does not exist yet
  // when it is defined. The % 2 makes the two events a ring, so a step right from the second leads
  // back to the first. The service is set to ZDF on every step, whichever event is shown.
  run(R"PY(
def step(setEvent, setService, direction, events=[first, second]):
    calls.append(('step', direction))
    setEvent(events[(events.index(builtins.view.event) + direction) % 2])
    setService(ServiceReference(')PY" + std::string(kZdf) + R"PY('))
builtins.view = session.open(EventViewSimple, first, eServiceReference(')PY" + std::string(kErste) + R"PY('), step)
)PY");
  // A callback was given this time, which is what switches the stepping keys on.
  EXPECT_EQ(eval("view['eventActions'].enabled"), "True");
  clearCalls();
  press("KEY_RIGHT");
  // The step sets both the event and the service, yet the genre is asked for once: one step means
  // one refresh.
  EXPECT_EQ(calls(), "[('step', 1), ('getgenero', 'Tagesthemen', 70, False)]");
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"ZDF HD \u2022 Tagesthemen\"");
  EXPECT_EQ(line("duration"), "duration eLabel @330,15 200x30: \"30 min (00:30)\"");
  EXPECT_EQ(line("datetime"), "datetime eLabel @20,15 300x30: \"Thu, 01-Jan \u2022 21:45 - 22:15\"");
  EXPECT_EQ(line("rating"), "rating eLabel @20,50 60x30: \"G\"");
  // A second step on the same service does not repeat the event's name in the channel line.
  press("KEY_RIGHT KEY_RIGHT");
  // Two steps right go through Tatort and back to Tagesthemen. The line is built anew from the
  // service name each time, so no event name piles up behind it.
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"ZDF HD \u2022 Tagesthemen\"");
  clearCalls();
  press("KEY_LEFT");
  EXPECT_EQ(calls(), "[('step', -1), ('getgenero', 'Tatort', 70, False)]");
  EXPECT_EQ(line("rating"), "rating eLabel @20,50 60x30: \"+13\"");

  clearCalls();
  press("KEY_BLUE");
  // The reference is the ZDF one although the event is Tatort, because the step callback put that
  // service into the view. The plug-in gets the current service, not the one the view was opened
  // with.
  EXPECT_EQ(calls(), "[('kvoIMDB', True, 'Tatort', 'Tatort', '" + std::string(kZdf) + "|Tatort')]");
  press("KEY_OK");
  EXPECT_TRUE(session->screens().empty());
}

TEST_F(ExtendedEventView, WithoutACallbackStepsOnlyRefresh) {
  installGenre();
  openFirst();
  EXPECT_EQ(eval("view['eventActions'].enabled"), "False");
  clearCalls();
  press("KEY_RIGHT");
  // The stepping keys are disabled without a callback, so the press does not even refresh the
  // view.
  EXPECT_EQ(calls(), "[]");
  // Called directly, the two functions pass by the disabled keys. With no callback to ask, each
  // one refreshes the event already shown, which gives one genre call apiece.
  run("plugin.vyx_nextEvent(builtins.view)\nplugin.vyx_prevEvent(builtins.view)\n");
  EXPECT_EQ(calls(), "[('getgenero', 'Tatort', 70, False), ('getgenero', 'Tatort', 70, False)]");
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"Das Erste HD \u2022 Tatort\"");
}

TEST_F(ExtendedEventView, InternetInfoWithoutThePluginOrItsReference) {
  installImdb(false);
  openFirst();
  press("KEY_BLUE");
  // The last value is None because this plug-in has no getStrRef; the search text and the event
  // are passed on as usual.
  EXPECT_EQ(calls(), "[('kvoIMDB', True, 'Tatort', 'Tatort', None)]");

  // A failing reference function still opens the plug-in, without a reference.
  writeBoxFile(pluginPath("kvoIMDB/plugin.py"), std::string(kImdb) + "def getStrRef(ref, title):\n    raise KeyError(title)\n");
  // Python would otherwise go on using the module it has already loaded, and the rewritten file
  // would never be read.
  run("import sys\nsys.modules.pop('Plugins.Extensions.kvoIMDB.plugin', None)\n");
  clearCalls();
  press("KEY_BLUE");
  EXPECT_EQ(calls(), "[('kvoIMDB', True, 'Tatort', 'Tatort', None)]");

  // No event: nothing; no plug-in: nothing, and nothing reported.
  clearCalls();
  // Calls the function directly with no event set; it must return before it reaches the plug-in,
  // which is still installed at this point.
  run("builtins.view.event = None\nplugin.vyx_EventView_openSimilarList(builtins.view)\n");
  std::filesystem::remove_all(box(pluginPath("kvoIMDB")));
  // Both the package and its module are dropped from the import cache, or the import would succeed
  // although the files are gone. The event is set again so that the missing plug-in is the one
  // reason for doing nothing.
  run("sys.modules.pop('Plugins.Extensions.kvoIMDB.plugin', None)\nsys.modules.pop('Plugins.Extensions.kvoIMDB', None)\n"
      "builtins.view.event = first\nplugin.vyx_EventView_openSimilarList(builtins.view)\n");
  EXPECT_EQ(calls(), "[]");
}

TEST_F(ExtendedEventView, MissingPiecesLeaveOnlyTheirOwnFields) {
  // No genre function: no badge, no genre, but the other lines are filled.
  openFirst();
  // An empty result means the widget is hidden. A shown widget with no text still gives a line,
  // ending in two quotes, as extrainfo does further down.
  EXPECT_EQ(line("rating"), "");
  EXPECT_EQ(line("extrainfo"), "");
  EXPECT_EQ(line("icoevent"), "");
  EXPECT_EQ(line("duration"), "duration eLabel @330,15 200x30: \"90 min (01:30)\"");
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"Das Erste HD \u2022 Tatort\"");
  press("KEY_EXIT");

  // A genre without text but with a picture: an empty genre line, no icon; a code without badge.
  installGenre();
  // The picture path alone is not enough for an icon: without a genre text it stays hidden. Code
  // 20 has no badge, so the rating is hidden although the genre function is there.
  run("builtins.genre = ('', '', '/usr/share/enigma2/genre/cine.png')\n"
      "builtins.spot = eServiceEvent(begin=1767294900, duration=600, name='Spot', parentalRatings=[('DEU', 20)])\n"
      "builtins.view = session.open(EventViewSimple, builtins.spot, eServiceReference('" + std::string(kErste) +
      "'))\n");
  EXPECT_EQ(line("extrainfo"), "extrainfo eLabel @90,50 400x30: \"\"");
  EXPECT_EQ(line("icoevent"), "");
  EXPECT_EQ(line("rating"), "");

  // No event: the extra fields hidden, date and duration kept, the channel as the service wrote it.
  plugin::ExtendedView* view = plugin::extendedView(session->currentDialog());
  ASSERT_NE(view, nullptr);
  auto& base = e2::python::object(session->currentDialog()).cast<e2::EventViewBase&>();
  // Texts no refresh would produce, so that leaving a field alone can be told from filling it
  // again.
  view->datetime->setText("kept");
  view->duration->setText("kept too");
  // Holds its own reference to the event, which is put back into the view for the last part of the
  // test.
  const e2::python::Ref spot = base.event;
  base.event = e2::python::ref(py::none());
  // Each block that stops is passed over without a message: debug lines only, no error.
  std::vector<std::pair<e2::log::Level, std::string>> logged;
  // setSink hands back the sink it replaces. The lambda writes to the local vector, so the old
  // sink has to be back before that vector goes out of scope.
  auto previousSink = e2::log::setSink(
      [&](e2::log::Level level, std::string_view text) { logged.emplace_back(level, std::string(text)); });
  view->refresh();
  e2::log::setSink(std::move(previousSink));
  // Without this check the loop below would also pass if nothing had been logged at all.
  EXPECT_FALSE(logged.empty());
  for (const auto& [level, text] : logged) EXPECT_EQ(level, e2::log::Level::Debug) << text;
  EXPECT_EQ(line("extrainfo"), "");
  EXPECT_EQ(line("datetime"), "datetime eLabel @20,15 300x30: \"kept\"");
  EXPECT_EQ(line("duration"), "duration eLabel @330,15 200x30: \"kept too\"");
  // Without an event the line is the service name alone, with no bullet.
  EXPECT_EQ(line("channel"), "channel eLabel @540,15 440x30: \"Das Erste HD\"");

  // A view without the extra widgets: they are left alone.
  view->extras = false;
  // Filled and shown by hand while `extras` is off. The refresh that follows has an event again,
  // and would overwrite the text if it still handled the extra widgets.
  view->extraInfo->setText("untouched");
  view->extraInfo->show();
  base.event = spot;
  view->refresh();
  // TearDown does not remove this name from builtins, so the test does it itself.
  run("del builtins.spot\n");
  EXPECT_EQ(line("extrainfo"), "extrainfo eLabel @90,50 400x30: \"untouched\"");
}

TEST_F(ExtendedEventView, ConstructionTimerRecordingsAndArguments) {
  // Green key by kind of service: a recorded file has no "Add timer".
  for (auto [reference, recording] : std::vector<std::pair<std::string, bool>>{
           {kErste, false},
           {"1:0:0:0:0:0:0:0:0:0:/media/hdd/movie/film.ts", true},
           {"4097:0:1:0:0:0:0:0:0:0:http%3a//example.invalid/live.m3u8", false},
           {"1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.tv\"", false}}) {
    run("builtins.view = session.open(EventViewSimple, first, eServiceReference('" + reference + "'))\n");
    // Of the four references just the alternatives one contains "134"; this confirms that it was
    // read as a group, the case its row stands for.
    if (reference.find("134") != std::string::npos) {
      EXPECT_EQ(eval("view.serviceRef.ref.flags & eServiceReference.isGroup != 0"), "True");
    }
    const plugin::ExtendedView* view = plugin::extendedView(session->currentDialog());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->recording, recording) << reference;
    EXPECT_EQ(view->keyGreen->getText(), recording ? "" : "Add timer") << reference;
    // Closes the view so that the next reference starts with none open.
    press("KEY_EXIT");
  }

  // A similar-events value gives the view a timer that refreshes it; par1 and par2 change nothing.
  installGenre();
  // The subclass calls the base constructor by name and so reaches the replaced one. It passes no
  // step callback, `print` as the similar-events value, and then par1 and par2. Its skinName lets
  // it use the test skin's EventView screen.
  run(R"PY(
class GuideView(EventViewBase):
    skinName = 'EventView'
    def __init__(self, session, event, ref):
        EventViewBase.__init__(self, event, ref, None, print, 'p1', 'p2')
builtins.view = session.open(GuideView, first, ServiceReference(')PY" + std::string(kErste) + R"PY('))
)PY");
  EXPECT_EQ(eval("len(view.similarBroadcastTimer.callback)"), "1");
  clearCalls();
  // A single shot after 100 ms; advance(100) takes the test's clock just far enough for it to fire
  // once.
  run("builtins.view.similarBroadcastTimer.start(100, True)\n");
  advance(100);
  EXPECT_EQ(calls(), "[('getgenero', 'Tatort', 70, False)]");
  EXPECT_EQ(eval("view['key_blue'].getText()"), "''");
  press("KEY_EXIT");

  // Argument errors come before anything is done.
  for (const char* bad : {"plugin.vyx_EventView_init(v, first)", "plugin.vyx_EventView_init(v, first, r, 1, 2, 3, 4, 5)",
                          "plugin.vyx_EventView_init(v, first, r, colour=1)", "plugin.vyx_EventView_getSimilarEvents(v, 1)"}) {
    // The four calls have too few arguments, one too many (eight, where GuideView's seven with
    // self are accepted), an unknown keyword and a surplus positional one. Recording the object's
    // attributes after the TypeError shows whether anything was set before the arguments were
    // checked.
    run(std::string("class V: pass\nv = V()\nr = ServiceReference('") + kErste + "')\n"
        "try:\n    " + bad + "\n    calls.append('accepted')\nexcept TypeError:\n    calls.append(sorted(vars(v)))\n");
  }
  // The first entry is left over from the timer's refresh. The four empty lists are the four
  // refused calls, each of which left the object without attributes.
  EXPECT_EQ(calls(), "[('getgenero', 'Tatort', 70, False), [], [], [], []]");
}

TEST_F(ExtendedEventView, TranslatorKeyOnlyWithThePluginAndTheViewsToggle) {
  openFirst();
  EXPECT_EQ(eval("('EPGTrans' in view, 'key_text' in view, hasattr(view, 'EPGTr_translating'))"),
            "(False, False, False)");
  press("KEY_EXIT");
  writeBoxFile(pluginPath("EPGTranslator/plugin.py"), R"PY(import builtins
class _Setting:
    def getValue(self):
        return 'auto'
class CfgPlTr:
    start_EV_trans = _Setting()
def EPGTr_ToggleMode(*args):
    pass
)PY");
  openFirst();  // the view has no toggle of its own: no key
  EXPECT_EQ(eval("('EPGTrans' in view, 'key_text' in view)"), "(False, False)");
  press("KEY_EXIT");
  // The toggle has to be on the class before the view is opened, because the key is set up while
  // the view is being built.
  run("EventViewBase.EPGTr_ToggleMode = lambda self: calls.append('toggle')\n");
  openFirst();
  // Removed at once, as TearDown restores just the six saved methods. The key press below still
  // works, so the open view does not depend on the class keeping the toggle.
  run("del EventViewBase.EPGTr_ToggleMode\n");
  // 'auto' is what the stub's start_EV_trans setting returns, so the view takes its starting mode
  // from the plug-in's settings.
  EXPECT_EQ(eval("(view['key_text'].getText(), view.EPGTr_translating, view['EPGTrans'].enabled)"),
            "('TEXT', 'auto', True)");
  press("KEY_TEXT");
  EXPECT_EQ(calls(), "['toggle']");
}

TEST(ExtendedEventViewTexts, RatingBadges) {
  using B = std::tuple<long long, const char*, const char*, const char*>;  // code, language, text, colour
  // Codes 1 to 15 show the code plus three, so 1 gives +4 and 15 gives +18. The colour changes
  // between +8 and +9, between +13 and +14, and again at +18. Codes 0, 16, 17 and 29 are the
  // general badge, whose text depends on the language; 30 and 31 have badges of their own. The
  // last five rows have no badge.
  for (auto [code, language, text, color] : std::vector<B>{
           {0, "es", "TP", "#28a351"},  {16, "es", "TP", "#28a351"}, {17, "es", "TP", "#28a351"},
           {29, "es", "TP", "#28a351"}, {0, "en", "G", "#28a351"},   {29, "de", "G", "#28a351"},
           {30, "en", "+1", "#28a351"}, {31, "es", "X", "#ff0000"},  {1, "en", "+4", "#28a351"},
           {5, "en", "+8", "#28a351"},  {6, "en", "+9", "#4177ac"},  {10, "en", "+13", "#4177ac"},
           {11, "en", "+14", "#cc5100"}, {14, "en", "+17", "#cc5100"}, {15, "en", "+18", "#cc0000"},
           {18, "en", "", ""},          {28, "es", "", ""},          {32, "en", "", ""},
           {255, "en", "", ""},         {-1, "en", "", ""}}) {
    // No badge is an empty optional; it is compared as two empty strings so that all rows fit one
    // table.
    auto badge = plugin::ratingBadge(code, language);
    EXPECT_EQ(badge ? badge->text : "", text) << code << " " << language;
    EXPECT_EQ(badge ? badge->color : "", color) << code;
  }
  // The result is the first two letters, except that ca, eu, ga and va count as Spanish. A code
  // shorter than two letters comes back as it is.
  for (auto [code, shown] : std::vector<std::pair<const char*, const char*>>{
           {"es_ES", "es"}, {"ca_AD", "es"}, {"eu_ES", "es"}, {"ga_IE", "es"}, {"va", "es"}, {"en_GB", "en"},
           {"de_DE", "de"}, {"e", "e"}, {"", ""}}) {
    EXPECT_EQ(plugin::displayLanguage(code), shown) << code;
  }
}

TEST(ExtendedEventViewTexts, DurationsAreHoursAndMinutesOfTheDurationItself) {
  // Seconds are cut off, not rounded: 59 gives 0 minutes and 5459 still 90. Hours do not wrap at a
  // day, so 90000 seconds read 25:00, and 100 hours take three digits. A negative duration has the
  // minus sign in front of both forms.
  for (auto [seconds, text] : std::vector<std::pair<long long, const char*>>{
           {0, "0 min (00:00)"},        {59, "0 min (00:00)"},         {2700, "45 min (00:45)"},
           {5400, "90 min (01:30)"},    {5459, "90 min (01:30)"},      {86340, "1439 min (23:59)"},
           {86400, "1440 min (24:00)"}, {90000, "1500 min (25:00)"},   {360000, "6000 min (100:00)"},
           {-120, "-2 min (-00:02)"}}) {
    EXPECT_EQ(plugin::durationLine(seconds, plugin::translate), text) << seconds;
  }
}

TEST(ExtendedEventViewTexts, DateLineChannelLineAndRecordings) {
  // Central European time: 1 January 2026 19:15 UTC is Thursday 20:15.
  EXPECT_EQ(plugin::dateLineStart(1767294900, plugin::translate) + plugin::dateLineEnd(1767294900 + 5400),
            "Thu, 01-Jan \u2022 20:15 - 21:45");
  // 08:00 UTC shown as 10:00, two hours ahead, where the January event is one hour ahead. A fixed
  // offset would fail one of the two checks.
  EXPECT_EQ(plugin::dateLineStart(1782720000, plugin::translate), "Mon, 29-Jun \u2022 10:00");  // summer time
  EXPECT_EQ(plugin::channelLine("ZDF HD", "heute"), "ZDF HD \u2022 heute");
  // The bullet and its spaces stay even when both names are empty.
  EXPECT_EQ(plugin::channelLine("", ""), " \u2022 ");
  using R = std::tuple<bool, const char*, const char*, bool>;
  // The first two rows differ in the group flag alone, which is enough to rule out a recording.
  // The other two show that an empty path and a stream address do not count as a recorded file
  // either.
  for (auto [group, path, text, recorded] : std::vector<R>{{false, "/media/hdd/movie/a.ts", "1:0:0::/a.ts", true},
                                                           {true, "/media/hdd/movie/a.ts", "1:0:0::/a.ts", false},
                                                           {false, "", "1:0:19:283D", false},
                                                           {false, "http%3a//x/y", "4097:0:1::http%3a//x/y", false}}) {
    EXPECT_EQ(plugin::isRecordedFile(group, path, text), recorded) << text;
  }
}

}  // namespace
