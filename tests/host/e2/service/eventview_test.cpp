// The event view: what it shows of an event, its keys, and its slots, which a plug-in replaces
// on the class for every view.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sessiontest.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/eventview.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace {

namespace py = pybind11;

// Each record's key holds the same numbers as a service reference in another order.
// 283d:00c00000:03fb:0001:25 is found by 1:0:19:283D:3FB:1:C00000, where the type 25 is written in
// hex as 19. A key that no longer matches its reference would lose the channel name the tests
// expect.
constexpr const char* kLamedb =
    "eDVB services /4/\nservices\n"
    "283d:00c00000:03fb:0001:25:0\nDas Erste HD\np:ARD\n"
    "2b66:00c00000:03f3:0001:25:0\nZDF HD\np:ZDF\n"
    "end\n";

// What the tests run in Python: the session, `calls` (what callbacks were given), and two events.
constexpr const char* kPrelude = R"PY(
import builtins
from enigma import eServiceEvent, eServiceReference
from ServiceReference import ServiceReference
from Screens.EventView import EventViewBase, EventViewSimple
session = builtins.session
calls = builtins.calls
first = eServiceEvent(eventId=1, begin=1767294900, duration=5400, name='Tatort', shortDescription='Krimi',
                      extendedDescription='Kommissare ermitteln.')
second = eServiceEvent(eventId=2, begin=1767300300, duration=1800, name='Tagesthemen', shortDescription='Tagesthemen',
                       extendedDescription='Nachrichten.')
)PY";

class EventView : public kelvo::test::SessionTest {
 protected:
  // The base set-up comes first, since the box file and the Python modules are used through it.
  // `calls` must be on builtins before any snippet runs, because the prelude reads it from there.
  void SetUp() override {
    SessionTest::SetUp();
    writeBoxFile("/etc/enigma2/lamedb", kLamedb);
    py::module_::import("builtins").attr("calls") = py::list();
  }
  // builtins lasts as long as the interpreter, so the list is taken off it before the base tears
  // down. The default given to pop makes a missing entry harmless.
  void TearDown() override {
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('calls', None)\n");
    SessionTest::TearDown();
  }
  std::string prelude() const override { return kPrelude; }
  // Returns the Python repr of the whole list, so a comparison checks order, argument types and
  // the absence of further calls at once.
  std::string calls() { return py::repr(py::module_::import("builtins").attr("calls")).cast<std::string>(); }
  // Renders only the last screen of the session. With no screen open it returns "none", which
  // keeps back() off an empty list and gives a failed match a readable text.
  std::string shown() {
    auto screens = session->screens();
    return screens.empty() ? std::string("none") : e2::renderScreen(*screens.back());
  }
  static e2::EpgEvent tatort() {
    e2::EpgEvent e;
    e.id = 1;
    e.begin = 1767294900;  // 20:15 local time
    // In seconds: 5400 / 60 is the "90 min" the view shows.
    e.duration = 5400;
    e.name = "Tatort";
    e.shortDescription = "Krimi";
    e.extendedDescription = "Kommissare ermitteln.\"";
    return e;
  }
  // Looks for each part on its own, so the order of the parts doesn't matter. EXPECT rather than
  // ASSERT lets one run report every missing part, each with the full screen.
  static void expectShows(const std::string& screen, std::initializer_list<const char*> parts) {
    for (const char* part : parts) EXPECT_NE(screen.find(part), std::string::npos) << part << "\n" << screen;
  }

};

TEST_F(EventView, ShowsTheEventOfAService) {
  e2::openEventView(*session, tatort(), e2::eServiceReference("1:0:19:283D:3FB:1:C00000:0:0:0:"));
  expectShows(shown(), {"== Screens.EventView.EventViewSimple [EventView] \"Tatort\"",
                        "datetime eLabel @20,15 260x30: \"01.01, 20:15\"", "duration eLabel @290,15 200x30: \"90 min\"",
                        "channel eLabel @500,15 480x30: \"Das Erste HD\"",
                        "epg_description eLabel @20,60 960x430: \"Krimi\n\nKommissare ermitteln.\"",
                        "key_green eLabel @265,510 230x34: \"Add timer\""});
  // No callback for similar events was given here, so the blue key has no label; the opening below
  // passes one and expects it.
  EXPECT_EQ(shown().find("Similar\""), std::string::npos);
  press("KEY_OK");
  EXPECT_TRUE(session->screens().empty());

  // A short description that only repeats the title is left out; a service given as text.
  run("session.open(EventViewSimple, second, '1:0:19:2B66:3F3:1:C00000:0:0:0:', similarEPGCB=print)\n");
  // The opening quote directly before "Nachrichten." is what proves the short description was
  // dropped: a repeated title would stand between them.
  expectShows(shown(), {"\"Tagesthemen\"", "epg_description eLabel @20,60 960x430: \"Nachrichten.\"\n",
                        "duration eLabel @290,15 200x30: \"30 min\"", "channel eLabel @500,15 480x30: \"ZDF HD\"",
                        "key_blue eLabel @755,510 230x34: \"Similar\""});
}

// What receivers' skins draw of the view: the title and the full description by name, the event
// and service as sources, the colour keys as texts (a skin that serves label keys too picks the
// text's widget by objectTypes).
TEST_F(EventView, ShowsWhatReceiversSkinsDraw) {
  // The two key_green widgets sit at different positions, so the rendered coordinates tell which
  // of them was picked: 10,450 for the text, 400,450 for the label.
  writeBoxFile("/usr/share/enigma2/Real/skin.xml", R"(<skin><screen name="EventView" position="center,center" size="800,500">
    <widget name="epg_eventname" position="10,10" size="780,30" font="Regular;22"/>
    <widget name="FullDescription" position="10,50" size="780,300" font="Regular;20"/>
    <widget source="Event" render="Label" position="10,360" size="300,30"><convert type="EventName">Name</convert></widget>
    <widget source="Service" render="Label" position="320,360" size="300,30"><convert type="ServiceName">Name</convert></widget>
    <widget objectTypes="key_green,StaticText" source="key_green" render="Label" position="10,450" size="200,30"/>
    <widget objectTypes="key_green,Label,Button" name="key_green" position="400,450" size="200,30"/>
    <widget source="key_blue" render="Label" position="210,450" size="200,30"/>
  </screen></skin>)");
  ASSERT_TRUE(e2::skin::loadSkin(box("/usr/share/enigma2/Real/skin.xml").string(), true));
  // Capturing starts after the skin has loaded, so only what is logged by opening and drawing the
  // view counts below.
  kelvo::test::LogCapture log;
  run("session.open(EventViewSimple, first, '1:0:19:283D:3FB:1:C00000:0:0:0:', similarEPGCB=print)\n");
  expectShows(shown(), {"epg_eventname eLabel @10,10 780x30: \"Tatort\"",
                        "FullDescription eLabel @10,50 780x300: \"Krimi\n\nKommissare ermitteln.\"",
                        "Event eLabel @10,360 300x30: \"Tatort\"", "Service eLabel @320,360 300x30: \"Das Erste HD\"",
                        "key_green eLabel @10,450 200x30: \"Add timer\"", "key_blue eLabel @210,450 200x30: \"Similar\""});
  EXPECT_EQ(shown().find("@400,450"), std::string::npos) << shown();
  // The skin has no widget for key_red, yet the screen still holds it as a text source.
  EXPECT_EQ(eval("type(session.current_dialog['key_red']).__name__"), "'StaticText'");
  for (const auto& line : log.lines) EXPECT_EQ(line.find("skin"), std::string::npos) << line;
  // The next event shows in all of them.
  run("session.current_dialog.setEvent(second)\n");
  expectShows(shown(), {"epg_eventname eLabel @10,10 780x30: \"Tagesthemen\"", "Event eLabel @10,360 300x30: \"Tagesthemen\""});
}

TEST_F(EventView, KeysPageStepAndAskForSimilarEvents) {
  // `step` finds the current event in the list and wraps modulo 2: from index 0, +1 gives 1, and
  // from 1, -1 gives 0. The view opens on `long`, whose 40 lines overflow the description so that
  // it has pages to turn. The list and the view are kept on builtins for the later snippets and
  // the C++ side.
  run(R"PY(
events = builtins.events = [first, second]
def step(setEvent, setService, direction):
    calls.append(('step', direction))
    setEvent(events[(events.index(builtins.view.event) + direction) % 2])
    setService(ServiceReference('1:0:19:2B66:3F3:1:C00000:0:0:0:'))
def similar(eventId, refText):
    calls.append(('similar', eventId, refText))
long = eServiceEvent(eventId=3, name='Long', extendedDescription='\n'.join('line %d' % i for i in range(40)))
builtins.view = session.open(EventViewSimple, long, eServiceReference('1:0:19:283D:3FB:1:C00000:0:0:0:'), step, similar)
)PY");
  auto page = [] { return e2::python::importModule("builtins").attr("view")["epg_description"].attr("getPage")().cast<int>(); };
  press("KEY_DOWN KEY_DOWN");
  EXPECT_EQ(page(), 2);
  press("KEY_UP");
  EXPECT_EQ(page(), 1);
  press("KEY_BLUE");
  // The callback gets the event id and the reference as text, not the objects. Paging has left no
  // entry in the list.
  EXPECT_EQ(calls(), "[('similar', 3, '1:0:19:283D:3FB:1:C00000:0:0:0:')]");
  // `long` is not in the list, so events.index would raise on it. The view is therefore put on the
  // list's own first event before stepping.
  run("calls.clear()\nbuiltins.view.event = builtins.events[0]\n");
  press("KEY_RIGHT");
  expectShows(shown(), {"\"Tagesthemen\"", "channel eLabel @500,15 480x30: \"ZDF HD\""});
  press("KEY_LEFT");
  expectShows(shown(), {"\"Tatort\""});
  EXPECT_EQ(calls(), "[('step', 1), ('step', -1)]");
  // GREEN: the timer entry for the event shown (BACK there adds nothing).
  press("KEY_GREEN");
  EXPECT_NE(shown().find("== Screens.TimerEntry.TimerEntry [TimerEntry]"), std::string::npos) << shown();
  EXPECT_NE(shown().find("      > Name: Tatort\n"), std::string::npos) << shown();
  press("KEY_EXIT");
  // The label still reads "Add timer" because leaving the entry stored no timer.
  expectShows(shown(), {"== Screens.EventView.EventViewSimple [EventView] \"Tatort\"", "\"Add timer\""});
  press("KEY_EXIT");
  EXPECT_TRUE(session->screens().empty());
  // Drops the references so that the closed view and its events don't outlive the test on
  // builtins.
  e2::python::exec("import builtins\ndel builtins.view, builtins.events\n");
}

TEST_F(EventView, ASlotReplacedOnTheClassServesEveryView) {
  // The replacement calls the original first and then overwrites the description; in the other
  // order the original would write over it. Both originals are saved on builtins so a later
  // snippet can put them back.
  run(R"PY(
original = EventViewBase.setEvent
originalInit = EventViewBase.__init__
def setEvent(self, event):
    calls.append((type(self).__name__, event.getEventName()))
    original(self, event)
    self['epg_description'].setText('replaced: ' + event.getEventName())
def init(self, Event, Ref, callback=None, similarEPGCB=None):
    calls.append('init')
    originalInit(self, Event, Ref, callback, similarEPGCB)
builtins.restore = (original, originalInit)
EventViewBase.setEvent = setEvent
EventViewBase.__init__ = init

# Written as the framework's own subclasses are: the screen first, then the view without the session.
from Screens.Screen import Screen
class OwnView(EventViewBase):
    skinName = 'EventView'
    def __init__(self, session, event, ref):
        Screen.__init__(self, session)
        EventViewBase.__init__(self, event, ServiceReference(ref), self.step)
    def step(self, setEvent, setService, direction):
        setEvent(second)
builtins.OwnView = OwnView
)PY");
  // Opened from C++, the view must still go through the slots replaced on the Python class.
  e2::openEventView(*session, tatort(), e2::eServiceReference("1:0:19:283D:3FB:1:C00000:0:0:0:"));
  expectShows(shown(), {"\"Tatort\"", "epg_description eLabel @20,60 960x430: \"replaced: Tatort\""});
  press("KEY_EXIT");
  run("session.open(builtins.OwnView, first, '1:0:19:2B66:3F3:1:C00000:0:0:0:')\n");
  expectShows(shown(), {"== __main__.OwnView [EventView] \"Tatort\"", "replaced: Tatort\""});
  press("KEY_RIGHT");  // the callback gets the bound replacement
  // This step sets only the event, so the channel stays the one the view was opened with.
  expectShows(shown(), {"\"Tagesthemen\"", "replaced: Tagesthemen", "channel eLabel @500,15 480x30: \"ZDF HD\""});
  // The class is shared by the whole process, so the originals go back before anything else opens
  // a view. The tuple was saved as setEvent, then __init__, and is unpacked in that order.
  run("EventViewBase.setEvent, EventViewBase.__init__ = builtins.restore\ndel builtins.restore, builtins.OwnView\n");
  // Each opening logs its init before the event it sets; the last entry comes from the step, which
  // runs no init.
  EXPECT_EQ(calls(), "['init', ('EventViewSimple', 'Tatort'), 'init', ('OwnView', 'Tatort'), ('OwnView', 'Tagesthemen')]");

  // Restored: the class's own slot again.
  press("KEY_EXIT");
  e2::openEventView(*session, tatort(), e2::eServiceReference("1:0:19:283D:3FB:1:C00000:0:0:0:"));
  // "Krimi" right after the quote shows that the text is no longer the replaced one.
  expectShows(shown(), {"epg_description eLabel @20,60 960x430: \"Krimi\n"});
}

}  // namespace
