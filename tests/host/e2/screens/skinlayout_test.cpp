// The host's screens on skins laid out as receivers' skins are: edges and panels, applets that
// size the window, and the primary skin's output resolution as the desktop. A small skin of our
// own, then the real SD skin (skipped when the real files are absent).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sessiontest.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/parental.hpp"
#include "e2/screens/standby.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::LogCapture;

// A 720x576 skin: a message box (and a plain one) whose template's applet fits the window to the label's text, a
// choice box laid out by edges that fits itself (autoResize), and a screen of nested panels with
// a stack whose applet fails.
constexpr const char* kSkin = R"XML(<skin>
  <output id="0"><resolution xres="720" yres="576" bpp="32"/></output>
  <fonts>
    <alias name="Body" font="Regular" size="20" height="25" width="10"/>
    <alias name="Rows" font="Regular" size="18" height="22" width="9"/>
  </fonts>
  <screen name="BoxTemplate">
    <widget name="text" position="65,8" size="520,0" font="Body"/>
    <widget name="QuestionPixmap" position="5,5" size="53,53"/>
    <widget name="InfoPixmap" position="5,5" size="53,53"/>
    <widget name="ErrorPixmap" position="5,5" size="53,53"/>
    <widget name="WarningPixmap" position="5,5" size="53,53"/>
    <widget name="list" position="100,100" size="480,375" itemHeight="25"/>
    <applet type="onLayoutFinish">
      from enigma import eSize, ePoint
      textsize = self["text"].getSize()
      textsize = (textsize[0] + 10, textsize[1] + 10)
      rows = 0
      if self.type == self.TYPE_YESNO:
          rows = len(self.list) * 25
      wsize = (max(textsize[0] + 75, 280), textsize[1] + rows)
      orgpos = self.instance.position()
      orgsize = self.instance.size()
      self.instance.resize(eSize(*wsize))
      self["text"].instance.resize(eSize(*textsize))
      self["list"].instance.move(ePoint(0, textsize[1]))
      self["list"].instance.resize(eSize(wsize[0], rows))
      self.instance.move(ePoint(orgpos.x() + (orgsize.width() - wsize[0]) // 2,
                                orgpos.y() + (orgsize.height() - wsize[1]) // 2))
    </applet>
  </screen>
  <screen name="MessageBox" position="center,center" size="600,10" title="Message">
    <panel name="BoxTemplate"/>
  </screen>
  <screen name="MessageBoxSimple" position="center,center" size="400,10" title="Message">
    <panel name="BoxTemplate"/>
  </screen>
  <screen name="ChoiceBox" position="center,center" size="500,400" title="Input">
    <widget name="autoresize" position="0,0" size="0,0" font="Rows" noWrap="1"/>
    <widget name="text" position="top" size="*,2h" font="Body"/>
    <widget name="list" position="fill" itemHeight="30" font="Rows"/>
    <widget name="description" position="0,0" size="0,0" font="Body"/>
    <applet type="onLayoutFinish">self.autoResize()</applet>
  </screen>
  <screen name="Margins">
    <panel position="top" size="8%,*"/>
    <panel position="bottom" size="10%,*"/>
  </screen>
  <screen name="Wizardish" position="fill">
    <panel name="Margins"/>
    <panel position="left" size="10,*"/>
    <panel position="fill">
      <widget name="text" position="top" size="*,3h" font="Body"/>
      <panel position="fill" layout="stack">
        <widget name="list" position="fill"/>
        <widget source="caption" render="Label" position="top" size="*,1h" font="Body"/>
      </panel>
    </panel>
    <applet type="onLayoutFinish">
self.laidOut = True
self.noSuchMethod()
    </applet>
    <applet type="onShow">self.shownTimes = getattr(self, 'shownTimes', 0) + 1</applet>
  </screen>
</skin>
)XML";

constexpr const char* kPrelude = R"PY(
import builtins
from Screens.Screen import Screen
from Screens.MessageBox import MessageBox
from Screens.ChoiceBox import ChoiceBox
from Components.Label import Label
from Components.MenuList import MenuList
from Components.Sources.StaticText import StaticText
session = builtins.session

class Wizardish(Screen):
    def __init__(self, session):
        Screen.__init__(self, session)
        self["text"] = Label("Welcome")
        self["list"] = MenuList([("a", 1)])
        self["caption"] = StaticText("caption")

# "x,y wxh" of the current dialog's window, or of one of its components.
def geometry(name=None):
    dlg = session.current_dialog
    w = dlg.instance if name is None else dlg[name].instance
    return "%d,%d %dx%d" % (w.position().x(), w.position().y(), w.size().width(), w.size().height())
)PY";

class SkinLayout : public kelvo::test::SessionTest {
 protected:
  std::string prelude() const override { return kPrelude; }
  // Makes the skin at <skins>/<folder>/skin.xml the primary one and opens a session on the
  // desktop it gives.
  void usePrimarySkin(const std::string& folder) {
    e2::log::forgetRepeats();  // a skin fault told in an earlier test is told again
    e2::setCurrentSkin(folder + "/skin.xml");
    e2::skin::clearSkins();
    ASSERT_TRUE(e2::skin::loadPrimarySkin());
    session->clear();
    session = std::make_unique<e2::Session>(e2::skin::desktopSize());
    py::module_::import("builtins").attr("session") = sessionObject();
  }
  void closeCurrent() {
    run("session.current_dialog.close()\n");
    advance(0);
  }
  void TearDown() override {
    e2::setCurrentSkin("");
    e2::skin::setDesktopSize({1280, 720});
    SessionTest::TearDown();
  }
};

TEST_F(SkinLayout, OwnSkinLaysOutAndFitsTheDialogs) {
  writeBoxFile("/usr/share/enigma2/Tiny/skin.xml", kSkin);
  LogCapture log;
  usePrimarySkin("Tiny");
  EXPECT_EQ(e2::skin::desktopSize(), (e2::eSize{720, 576}));
  EXPECT_EQ(eval("__import__('enigma').getDesktop(0).size()"), "eSize(720, 576)");

  // Panels: margins at the top and bottom (a share of the height, written as margin templates
  // write them) and on the left, the text at the top of the rest, a stack below it.
  run("session.open(Wizardish)\n");
  EXPECT_EQ(eval("geometry()"), "'0,0 720x576'");
  EXPECT_EQ(eval("geometry('text')"), "'10,46 710x75'");
  EXPECT_EQ(eval("geometry('list')"), "'10,121 710x398'");
  EXPECT_NE(shown().find("caption eLabel @10,121 710x25: \"caption\""), std::string::npos) << shown();
  // Its failing applet is logged with its traceback; the screen is open and shows.
  EXPECT_EQ(current(), "Wizardish");
  EXPECT_EQ(eval("(session.current_dialog.laidOut, session.current_dialog.shownTimes)"), "(True, 1)");
  EXPECT_TRUE(log.contains("skin of 'Wizardish': the onLayoutFinish applet failed: Traceback")) << testing::PrintToString(log.lines);
  EXPECT_TRUE(log.contains("noSuchMethod"));
  run("session.current_dialog.close()\n");
  advance(0);

  // The message box's applet: the label as high as its text, the window around it and its
  // answers, centred where the skin centred the 600x10 box.
  run("session.open(MessageBox, 'Do you want to go on?')\n");
  EXPECT_EQ(eval("session.current_dialog['text'].getSize()"), "(210, 25)");
  EXPECT_EQ(eval("geometry('text')"), "'65,8 220x35'");
  EXPECT_EQ(eval("geometry()"), "'212,245 295x85'");
  EXPECT_EQ(eval("geometry('list')"), "'0,35 295x50'");
  EXPECT_EQ(eval("session.current_dialog.instance.getTitle()"), "'Question'");  // its own, not the skin's
  run("session.current_dialog.close()\n");
  advance(0);

  // The choice box: text over the list by edges, then fitted to its rows and centred.
  run("session.open(ChoiceBox, title='Pick one', list=[('One', 1), ('Two three', 2)])\n");
  EXPECT_EQ(eval("geometry()"), "'310,233 99x110'");
  EXPECT_EQ(eval("geometry('text')"), "'0,0 99x50'");
  EXPECT_EQ(eval("geometry('list')"), "'0,50 99x60'");
  EXPECT_EQ(eval("geometry('description')"), "'0,110 99x0'");
  EXPECT_EQ(eval("session.current_dialog.instance.getTitle()"), "'Pick one'");
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.find("skin attribute"), std::string::npos) << line;
    EXPECT_EQ(line.find("no component"), std::string::npos) << line;
  }
}

// A warning shows the skin's warning picture, or the error's in a skin without one.
TEST_F(SkinLayout, AWarningShowsTheWarningPictureWhereTheSkinHasOne) {
  writeBoxFile("/usr/share/enigma2/Tiny/skin.xml", kSkin);
  std::string plain = kSkin;
  const std::string warning = "    <widget name=\"WarningPixmap\" position=\"5,5\" size=\"53,53\"/>\n";
  ASSERT_NE(plain.find(warning), std::string::npos);
  plain.erase(plain.find(warning), warning.size());
  writeBoxFile("/usr/share/enigma2/Plain/skin.xml", plain);
  // the sample skin, ours, and ours without a warning picture
  for (auto [skin, own] : {std::pair{"", true}, {"Tiny", true}, {"Plain", false}}) {
    SCOPED_TRACE(skin);
    if (*skin) usePrimarySkin(skin);
    run("session.open(MessageBox, 'Careful', MessageBox.TYPE_WARNING)\n");
    const std::string screen = shown();
    EXPECT_EQ(screen.find("WarningPixmap ePixmap") != std::string::npos, own) << screen;
    EXPECT_EQ(screen.find("ErrorPixmap ePixmap") != std::string::npos, !own) << screen;
    EXPECT_EQ(screen.find("InfoPixmap ePixmap"), std::string::npos) << screen;
    run("session.current_dialog.close()\n");
    advance(0);
  }
}

// A plain message box as receivers' HD skins lay it out: the label they size rows by, and an
// applet that fits the box to the kind of its picture, its answers and its count-down.
constexpr const char* kPlainBoxSkin = R"XML(<skin>
  <fonts><alias name="Body" font="Regular" size="20" height="25" width="10"/></fonts>
  <screen name="MessageBoxSimple" position="center,center" size="600,10" title="Message">
    <widget name="text" position="65,8" size="520,0" font="Body"/>
    <widget name="QuestionPixmap" position="5,5" size="53,53"/>
    <widget name="InfoPixmap" position="5,5" size="53,53"/>
    <widget name="ErrorPixmap" position="5,5" size="53,53"/>
    <widget name="list" position="100,100" size="480,375" itemHeight="25"/>
    <widget name="autoresize" position="0,0" size="0,0" font="Body" noWrap="1"/>
    <applet type="onLayoutFinish">
from enigma import eSize
rows = len(self.list) * 25 if self.typeIcon == self.TYPE_YESNO else 0
title = 20 if self.timerRunning else 0
self.instance.resize(eSize(max(280, self.getListWidth() + 10), 64 + rows + title))
    </applet>
  </screen>
</skin>
)XML";

// The plain box has what such a skin reads: the applet runs whole and fits the box (the skin's
// own size is 600x10), the picture shown follows the kind asked for.
TEST_F(SkinLayout, APlainMessageBoxHasWhatThePlainBoxSkinsRead) {
  writeBoxFile("/usr/share/enigma2/Plain/skin.xml", kPlainBoxSkin);
  usePrimarySkin("Plain");
  LogCapture log;
  const struct {
    const char* opened;
    const char* size;
    const char* picture;
    const char* typeIcon;
  } cases[] = {
      {"'Go on?', simple=True", "280x114", "QuestionPixmap", "0"},
      {"'Done', MessageBox.TYPE_INFO, timeout=5, simple=True", "280x84", "InfoPixmap", "1"},
      {"'Go on?', simple=True, typeIcon=MessageBox.TYPE_INFO", "280x64", "InfoPixmap", "1"},
      {"'Failed', MessageBox.TYPE_ERROR, simple=True", "280x64", "ErrorPixmap", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened);
    run(std::string("session.open(MessageBox, ") + c.opened + ")\n");
    EXPECT_EQ(current(), "MessageBox");
    EXPECT_EQ(eval("session.current_dialog.typeIcon"), c.typeIcon);
    EXPECT_TRUE(eval("geometry()").ends_with(std::string(" ") + c.size + "'")) << eval("geometry()");
    const std::string screen = shown();
    EXPECT_NE(screen.find(std::string("   ") + c.picture + " ePixmap @5,5 53x53"), std::string::npos) << screen;
    for (const char* other : {"QuestionPixmap", "InfoPixmap", "ErrorPixmap"}) {
      if (std::string(other) == c.picture) continue;
      EXPECT_EQ(screen.find(std::string("   ") + other + " "), std::string::npos) << screen;
    }
    closeCurrent();
  }
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.find("no component"), std::string::npos) << line;
    EXPECT_EQ(line.find("applet"), std::string::npos) << line;
  }
}

// Plug-ins' subclasses of the boxes.
constexpr const char* kBoxSubclasses = R"PY(
class MyBox(MessageBox):
    pass

class MyChoice(ChoiceBox):
    pass

class NamedBox(MessageBox):
    def __init__(self, session, text):
        MessageBox.__init__(self, session, text, MessageBox.TYPE_YESNO)
        self.skinName = ["NamedBox"] + self.skinName

class PlainBox(MessageBox):
    def __init__(self, session, text):
        MessageBox.__init__(self, session, text, simple=True)
)PY";

class PluginBoxes : public SkinLayout {
 protected:
  std::string prelude() const override { return std::string(kPrelude) + kBoxSubclasses; }
};

// A plug-in's subclass of the message box or the choice box draws with the box's skin, and may
// put names of its own before the box's; simple=True draws with the skin's plain message box
// where it has one, else with the message box. The sample skin has no plain box, ours has.
TEST_F(PluginBoxes, SubclassesOfTheBoxesDrawWithTheBoxesSkins) {
  writeBoxFile("/usr/share/enigma2/Tiny/skin.xml", kSkin);
  for (const char* skin : {"", "Tiny"}) {
    SCOPED_TRACE(skin);
    if (*skin) usePrimarySkin(skin);
    LogCapture log;
    const std::string plain = *skin ? "MessageBoxSimple" : "MessageBox";
    struct Case {
      const char* opened;
      std::string drawn;  // its class, then the skin screen it is drawn with, and its title
      const char* content;
    };
    const Case cases[] = {
        {"MyBox, 'Delete all recordings?', MessageBox.TYPE_YESNO", "MyBox [MessageBox] \"Question\"", "Delete all"},
        {"MyChoice, title='Pick one', list=[('One', 1)]", "MyChoice [ChoiceBox] \"Pick one\"", "> One"},
        {"NamedBox, 'Delete all recordings?'", "NamedBox [MessageBox] \"Question\"", "Delete all"},
        {"MessageBox, 'Delete all recordings?', simple=True", "MessageBox [" + plain + "] \"Question\"", "Delete all"},
        {"PlainBox, 'Delete all recordings?'", "PlainBox [" + plain + "] \"Question\"", "Delete all"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.opened);
      run(std::string("session.open(") + c.opened + ")\n");
      const std::string screen = shown();
      EXPECT_NE(screen.find("." + c.drawn), std::string::npos) << screen;
      EXPECT_NE(screen.find("   list eListbox @"), std::string::npos) << screen;
      EXPECT_NE(screen.find(c.content), std::string::npos) << screen;
      closeCurrent();
    }
    for (const auto& line : log.lines) EXPECT_EQ(line.find("no skin for"), std::string::npos) << line;
  }
  // The names as Python reads them: lists, a subclass's before the box's, the caller's skin name
  // of a choice box before its own; a list read is the box's own, to extend in place.
  run(R"PY(
answers = builtins.answers = []
for cls, args, kwargs in [(MessageBox, ('?',), {}), (MessageBox, ('?',), {'simple': True}), (NamedBox, ('?',), {}),
                          (MyChoice, (), {}), (ChoiceBox, (), {'skin_name': 'Mine'}), (ChoiceBox, (), {'skin_name': ['A', 'B']})]:
    box = session.open(cls, *args, **kwargs)
    answers.append(["X"] + box.skinName)
    box.skinName.insert(0, "Y")
    answers.append(box.skinName[0])
    box.close()
)PY");
  advance(0);
  EXPECT_EQ(answers(),
            "[['X', 'MessageBox'], 'Y', ['X', 'MessageBoxSimple', 'MessageBox'], 'Y', ['X', 'NamedBox', 'MessageBox'], 'Y', "
            "['X', 'ChoiceBox'], 'Y', ['X', 'Mine', 'ChoiceBox'], 'Y', ['X', 'A', 'B', 'ChoiceBox'], 'Y']");
}

// The colour keys' captions of a skin, placed by name (as widgets) or as sources a renderer
// shows, on the timer entry, the guide and the event view.
std::string captionSkin(bool asSources) {
  std::string keys;
  int x = 0;
  for (const char* key : {"key_red", "key_green", "key_yellow", "key_blue"}) {
    keys += std::string("    <widget ") + (asSources ? "source=\"" : "name=\"") + key + "\"" +
            (asSources ? " render=\"Label\"" : "") + " position=\"" + std::to_string(x) +
            ",0\" size=\"140,40\" font=\"Body\"/>\n";
    x += 140;
  }
  std::string skin = "<skin>\n  <fonts><alias name=\"Body\" font=\"Regular\" size=\"20\" height=\"25\" width=\"10\"/></fonts>\n";
  for (const char* screen : {"TimerEntry", "EPGSelection", "EventView"}) {
    skin += std::string("  <screen name=\"") + screen + "\" position=\"center,center\" size=\"560,430\">\n" + keys +
            "  </screen>\n";
  }
  return skin + "</skin>\n";
}

constexpr const char* kCaptionScreens = R"PY(
from enigma import eServiceEvent, eServiceReference
from RecordTimer import RecordTimerEntry
from ServiceReference import ServiceReference
from Screens.TimerEntry import TimerEntry
from Screens.EpgSelection import EPGSelection
from Screens.EventView import EventViewSimple
ONE = '1:0:19:283D:3FB:1:C00000:0:0:0:'
film = eServiceEvent(eventId=1, begin=1767294900, duration=5400, name='Film', shortDescription='Short',
                     extendedDescription='Long.')
)PY";

class Captions : public SkinLayout {
 protected:
  std::string prelude() const override { return std::string(kPrelude) + kCaptionScreens; }
};

// Each caption shows, and follows its changes, however the skin places it: the timer entry's and
// the guide's (labels of theirs) as sources too, the event view's (sources of its own) as widgets
// by name too.
TEST_F(Captions, KeyCaptionsShowHoweverTheSkinPlacesThem) {
  for (const bool asSources : {true, false}) {
    SCOPED_TRACE(asSources ? "sources" : "widgets");
    const std::string folder = asSources ? "Sourced" : "Named";
    writeBoxFile("/usr/share/enigma2/" + folder + "/skin.xml", captionSkin(asSources));
    usePrimarySkin(folder);
    LogCapture log;

    run("session.open(TimerEntry, RecordTimerEntry(ServiceReference(ONE), 1767294900, 1767300300, 'Film', '', None))\n");
    advance(0);
    std::string screen = shown();
    EXPECT_NE(screen.find("   key_red eLabel @0,0 140x40: \"Cancel\"\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("   key_green eLabel @140,0 140x40: \"Save\"\n"), std::string::npos) << screen;
    closeCurrent();

    run("session.open(EPGSelection, eServiceReference(ONE))\n");
    advance(0);
    screen = shown();
    EXPECT_NE(screen.find("   key_yellow eLabel @280,0 140x40: \"Sort A-Z\"\n"), std::string::npos) << screen;
    press("KEY_YELLOW");  // sorted by name: the caption offers the time
    screen = shown();
    EXPECT_NE(screen.find("   key_yellow eLabel @280,0 140x40: \"Sort time\"\n"), std::string::npos) << screen;
    run("session.current_dialog['key_red'].setText('Zap')\n");
    EXPECT_NE(shown().find("   key_red eLabel @0,0 140x40: \"Zap\"\n"), std::string::npos) << shown();
    closeCurrent();

    run("session.open(EventViewSimple, film, eServiceReference(ONE))\n");
    advance(0);
    screen = shown();
    EXPECT_NE(screen.find("   key_green eLabel @140,0 140x40: \"Add timer\"\n"), std::string::npos) << screen;
    run("session.current_dialog['key_red'].setText('Back')\n");
    EXPECT_NE(shown().find("   key_red eLabel @0,0 140x40: \"Back\"\n"), std::string::npos) << shown();
    closeCurrent();

    for (const auto& line : log.lines) {
      EXPECT_EQ(line.find("is not a source"), std::string::npos) << line;
      EXPECT_EQ(line.find("is not a GUI component"), std::string::npos) << line;
    }
  }
}

// The real SD skin as the primary skin: its 720x576 output is the desktop; the choice box is laid
// out by edges and fits itself through its applet, the message box's template applet fits the
// box to its question; nothing of either is skipped with a skin fault.
TEST_F(SkinLayout, RealSdSkinShowsTheChoiceAndMessageBoxes) {
  KELVO_REAL_DATA_OR_SKIP(kSd, "skins/OpenPLi-default-SD");
  std::filesystem::create_directories(box("/usr/share/enigma2/OpenPLi-default-SD"));
  std::filesystem::copy_file(kSd / "skin.xml", box("/usr/share/enigma2/OpenPLi-default-SD/skin.xml"));
  usePrimarySkin("OpenPLi-default-SD");
  EXPECT_EQ(e2::skin::desktopSize(), (e2::eSize{720, 576}));
  LogCapture log;

  run("session.open(ChoiceBox, title='Choose', text='What now?', list=[('Yes', 1), ('Another choice', 2)])\n");
  EXPECT_EQ(current(), "ChoiceBox");
  EXPECT_EQ(eval("geometry('text')"), "'0,0 192x48'");  // two lines of TextNormal over the rows
  EXPECT_EQ(eval("geometry('list')"), "'0,48 192x40'");
  EXPECT_EQ(eval("geometry()"), "'264,244 192x88'");
  EXPECT_NE(shown().find("text eLabel @0,0 192x48: \"What now?\""), std::string::npos) << shown();
  run("session.current_dialog.close()\n");
  advance(0);

  run("session.open(MessageBox, 'Do you want to continue?', MessageBox.TYPE_YESNO)\n");
  EXPECT_EQ(current(), "MessageBox");
  // Beside the question mark, as high as the text and the template's margin; the answers below.
  EXPECT_EQ(eval("geometry('QuestionPixmap')"), "'5,5 53x53'");
  EXPECT_EQ(eval("geometry('text')"), "'65,8 362x72'");
  EXPECT_EQ(eval("geometry('list')"), "'0,72 422x50'");
  EXPECT_EQ(eval("geometry()"), "'149,222 422x132'");
  EXPECT_NE(shown().find("text eLabel @65,8 362x72: \"Do you want to continue?\""), std::string::npos) << shown();
  run("session.current_dialog.close()\n");
  advance(0);

  std::vector<std::string> faults;
  for (const auto& line : log.lines) {
    // The box has the skin's file alone, not the image's icons it names: those are said missing.
    if (line.starts_with("skin picture ")) continue;
    if (line.find("skin") != std::string::npos || line.find("applet") != std::string::npos) faults.push_back(line);
  }
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// The host's screens that real skins draw: the first-run wizard (a wizard with the box's language
// and a pictured remote control, as installers' wizards are), the message box of every kind and
// the event view.
constexpr const char* kRealScreens = R"PY(
import builtins
from enigma import eServiceEvent, eServiceReference
from Screens.WizardLanguage import WizardLanguage
from Screens.HelpMenu import ShowRemoteControl
from Screens.EventView import EventViewSimple

class FirstRun(WizardLanguage, ShowRemoteControl):
    def __init__(self, session):
        self.xmlfile = builtins.stepfile
        WizardLanguage.__init__(self, session, showSteps=False, showStepSlider=False)
        ShowRemoteControl.__init__(self)
        self.skinName = "StartWizard"

film = eServiceEvent(eventId=1, begin=1767294900, duration=5400, name='Film', shortDescription='Short',
                     extendedDescription='Long.')
)PY";

// The settings screens: a timer to add, the parental-control setup, and a plug-in's setup that
// reads the skin name the screen starts with and adds the skins' "Setup" after it.
constexpr const char* kSettingScreens = R"PY(
import builtins
from RecordTimer import RecordTimerEntry
from ServiceReference import ServiceReference
from Screens.TimerEntry import TimerEntry
from Screens.ParentalControlSetup import ParentalControlSetup
from Components.ConfigList import ConfigListScreen
from Components.config import ConfigYesNo, config, getConfigListEntry

def answered(answer=None):
    builtins.answers.append(answer)

class PluginSetup(Screen, ConfigListScreen):
    def __init__(self, session):
        Screen.__init__(self, session)
        builtins.answers.append(self.skinName)
        self.skinName = [self.skinName, "Setup"]
        ConfigListScreen.__init__(self, [getConfigListEntry("Probe", ConfigYesNo())])
)PY";

class RealSkins : public SkinLayout {
 protected:
  std::string prelude() const override { return std::string(kPrelude) + kRealScreens; }
  // Lays the real skin's folder on the box and makes it the primary skin, with a fallback skin
  // as skin_default.xml for the screens it lacks, as on a receiver: by default the receivers'
  // own (the SD skin).
  // The real skins every such test reads.
  static constexpr const char* kRealSkinNames[] = {"PLi-HD", "PLi-FullNightHD", "OpenPLi-default-SD"};

  void useRealSkin(const std::filesystem::path& skins, const std::string& name, std::filesystem::path fallback = {}) {
    const auto target = box("/usr/share/enigma2/" + name);
    std::filesystem::create_directories(target);
    std::filesystem::copy(skins / name, target, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    if (fallback.empty()) fallback = skins / "OpenPLi-default-SD/skin.xml";
    std::filesystem::copy_file(fallback, box("/usr/share/enigma2/skin_default.xml"),
                               std::filesystem::copy_options::overwrite_existing);
    usePrimarySkin(name);
  }
  // The wizard's text and list (the skin's Listbox over the list source) lie within the desktop,
  // each with room to show something.
  void expectWizardShown() {
    const e2::eSize desktop = e2::skin::desktopSize();
    const std::string wizard = shown();
    EXPECT_NE(wizard.find("\"Welcome to the first run.\""), std::string::npos) << wizard;
    for (const std::string item : {"   text eLabel @", "   list eListbox @"}) {
      const auto at = wizard.find(item);
      ASSERT_NE(at, std::string::npos) << item << wizard;
      int x = 0, y = 0, w = 0, h = 0;
      ASSERT_EQ(std::sscanf(wizard.c_str() + at + item.size(), "%d,%d %dx%d", &x, &y, &w, &h), 4) << wizard;
      EXPECT_GT(h, 0) << item << wizard;
      EXPECT_LE(y + h, desktop.h) << item << wizard;
      EXPECT_LE(x + w, desktop.w) << item << wizard;
    }
  }
  std::filesystem::path writeWizardSteps() {
    const auto steps = writeBoxFile("/usr/share/enigma2/firstrun.xml", R"(<wizard>
  <step id="start"><text value="Welcome to the first run."/>
    <list><listentry caption="Go on" step="end"/><listentry caption="Stop" step="end"/></list></step>
  <step id="end"><text value="Done"/></step>
</wizard>)");
    py::module_::import("builtins").attr("stepfile") = steps.string();
    return steps;
  }
};

// Every real skin draws the wizard's text and list where it means them, and finds every item it
// names on the host's wizard, message box (a plain one too) and event view.
TEST_F(RealSkins, TheHostsScreensHaveWhatTheSkinsNameAndTheWizardShows) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  writeWizardSteps();
  for (const char* name : kRealSkinNames) {
    SCOPED_TRACE(name);
    useRealSkin(skins, name);
    LogCapture log;

    run("session.open(FirstRun)\n");
    advance(0);
    ASSERT_EQ(current(), "FirstRun");
    expectWizardShown();
    closeCurrent();

    for (const char* kind : {"TYPE_YESNO", "TYPE_INFO, timeout=5", "TYPE_ERROR", "TYPE_WARNING", "TYPE_YESNO, simple=True",
                             "TYPE_INFO, timeout=5, simple=True"}) {
      run(std::string("from Screens.MessageBox import MessageBox\nsession.open(MessageBox, 'Go on?', MessageBox.") + kind + ")\n");
      closeCurrent();
    }
    run("session.open(EventViewSimple, film, eServiceReference('1:0:19:283D:3FB:1:C00000:0:0:0:'))\n");
    closeCurrent();

    std::vector<std::string> missing;
    for (const auto& line : log.lines) {
      if (line.find("no component named") != std::string::npos || line.find("is not a source") != std::string::npos ||
          line.find("no source named") != std::string::npos || line.find("is not a GUI component") != std::string::npos) {
        missing.push_back(line);
      }
    }
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
  }
}

class RealCaptions : public RealSkins {
 protected:
  std::string prelude() const override { return RealSkins::prelude() + kCaptionScreens; }
};

// Every real skin finds the colour keys' captions of the timer entry, the guide and the event
// view however it places them (the SD skin: the timer entry's by name, the guide's and the event
// view's as sources), and draws a plain message box with its MessageBoxSimple.
TEST_F(RealCaptions, TheKeyCaptionsAndThePlainMessageBoxShow) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  for (const char* name : kRealSkinNames) {
    SCOPED_TRACE(name);
    useRealSkin(skins, name);
    const bool sd = std::string_view(name) == "OpenPLi-default-SD";
    LogCapture log;
    const std::pair<const char*, const char*> screens[] = {
        {"TimerEntry, RecordTimerEntry(ServiceReference(ONE), 1767294900, 1767300300, 'Film', '', None)",
         "   key_red eLabel @0,0 140x40: \"Cancel\"\n"},
        {"EPGSelection, eServiceReference(ONE)", "   key_yellow eLabel @280,0 140x40: \"Sort A-Z\"\n"},
        {"EventViewSimple, film, eServiceReference(ONE)", "   key_green eLabel @140,0 140x40: \"Add timer\"\n"},
    };
    for (const auto& [opened, caption] : screens) {
      SCOPED_TRACE(opened);
      run(std::string("session.open(") + opened + ")\n");
      advance(0);
      if (sd) {
        EXPECT_NE(shown().find(caption), std::string::npos) << shown();
      }
      closeCurrent();
    }
    run("session.open(MessageBox, 'Go on?', simple=True)\n");
    EXPECT_NE(shown().find("== Screens.MessageBox.MessageBox [MessageBoxSimple]"), std::string::npos) << shown();
    closeCurrent();
    for (const auto& line : log.lines) {
      EXPECT_EQ(line.find("is not a source"), std::string::npos) << line;
      EXPECT_EQ(line.find("is not a GUI component"), std::string::npos) << line;
      EXPECT_EQ(line.find("no skin for"), std::string::npos) << line;
    }
  }
}

// The sample box's own fallback skin gives the real skins what they leave to a receiver's
// fallback for the host's screens: the wizard's body, which PLi-HD's start wizard names, and the
// screen of leaving the GUI.
TEST_F(RealSkins, TheSampleBoxsFallbackSkinGivesTheWizardItsBody) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  writeWizardSteps();
  const std::filesystem::path fallback = std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/skin_default.xml";
  for (const char* name : kRealSkinNames) {
    SCOPED_TRACE(name);
    LogCapture log;
    useRealSkin(skins, name, fallback);
    run("session.open(FirstRun)\n");
    advance(0);
    ASSERT_EQ(current(), "FirstRun");
    expectWizardShown();
    closeCurrent();
    for (const auto& line : log.lines) EXPECT_EQ(line.find("is not a loaded screen"), std::string::npos) << line;

    // Leaving the GUI, which no real skin draws: the fallback's screen shows what happens.
    run("from Screens.Standby import TryQuitMainloop\nsession.open(TryQuitMainloop, 3)\n");
    const std::string quit = shown();
    EXPECT_NE(quit.find("[TryQuitMainloop] \"Please wait\""), std::string::npos) << quit;
    EXPECT_NE(quit.find("   text eLabel @"), std::string::npos) << quit;
    EXPECT_NE(quit.find(": \"Restarting the GUI...\""), std::string::npos) << quit;
    closeCurrent();
    e2::resetQuitRequest();
    e2::MainLoop::instance().reset();
  }
}

// Lines of a log that say a skin named what its screen has not.
std::vector<std::string> missingItems(const std::vector<std::string>& lines) {
  std::vector<std::string> missing;
  for (const auto& line : lines) {
    if (line.find("no component named") != std::string::npos || line.find("no source named") != std::string::npos ||
        line.find("no skin for") != std::string::npos) {
      missing.push_back(line);
    }
  }
  return missing;
}

class RealSettingSkins : public RealSkins {
 protected:
  void SetUp() override {
    RealSkins::SetUp();
    e2::defineParentalControlSettings();
  }
  std::string prelude() const override { return RealSkins::prelude() + kSettingScreens; }
};

// Every real skin draws the timer entry's settings in its `config` list and the on-screen
// keyboard its OK opens on the name, and GREEN adds the timer shown; the parental-control setup
// shows its rows (with the skin's "Setup" screen where the skin has none of its own) and GREEN
// saves what was changed; a plug-in's screen reads the skin name it starts with, its class name,
// and extends it.
TEST_F(RealSettingSkins, TheTimerEntryAndTheSetupsShowTheirSettings) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  for (const char* name : kRealSkinNames) {
    SCOPED_TRACE(name);
    useRealSkin(skins, name);
    const bool sd = std::string_view(name) == "OpenPLi-default-SD";
    LogCapture log;

    run("answers.clear()\n"
        "builtins.timer = RecordTimerEntry(ServiceReference('1:0:19:283D:3FB:1:C00000:0:0:0:'), 1767294900, 1767300300,"
        " 'Film', 'About it', None)\n"
        "session.openWithCallback(answered, TimerEntry, builtins.timer)\n");
    advance(0);
    std::string screen = shown();
    EXPECT_NE(screen.find("[TimerEntry] \"Timer entry\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("   config eListbox @"), std::string::npos) << screen;
    EXPECT_NE(screen.find(": 7 rows, selected 0\n      > Name: Film\n        Description: About it\n        Channel: \n"
                          "        Begin: Thu 01.01.2026 20:15\n        End: Thu 01.01.2026 21:45\n        Timer type: Record\n"
                          "        After event: Auto\n"),
              std::string::npos) << screen;
    // OK on the name: the on-screen keyboard, as the skin draws it.
    press("KEY_OK");
    screen = shown();
    EXPECT_NE(screen.find("[VirtualKeyBoard] \"Virtual keyboard\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("   prompt eLabel @"), std::string::npos) << screen;
    EXPECT_NE(screen.find("   list eListbox @"), std::string::npos) << screen;
    press("KEY_EXIT");
    press("KEY_GREEN");
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(eval("answers == [(True, builtins.timer)]"), "True") << answers();

    run("answers.clear()\nsession.openWithCallback(answered, ParentalControlSetup)\n");
    advance(0);
    screen = shown();
    EXPECT_NE(screen.find(sd ? "[Setup] \"Parental control setup\"" : "[ParentalControlSetup] \"Parental control setup\""),
              std::string::npos) << screen;
    EXPECT_NE(screen.find("      > Parental control: "), std::string::npos) << screen;
    const std::string before = eval("config.ParentalControl.configured.value");
    press("KEY_RIGHT KEY_GREEN");
    EXPECT_EQ(current(), "none");
    EXPECT_NE(eval("config.ParentalControl.configured.value"), before);
    EXPECT_EQ(eval("config.ParentalControl.configured.isChanged()"), "False");  // saved
    run("config.ParentalControl.configured.value = " + before + "\nconfig.ParentalControl.configured.save()\n");

    EXPECT_TRUE(missingItems(log.lines).empty()) << testing::PrintToString(missingItems(log.lines));

    run("answers.clear()\nsession.open(PluginSetup)\n");
    advance(0);
    EXPECT_EQ(answers(), "['PluginSetup']");
    if (sd) {
      EXPECT_NE(shown().find("== __main__.PluginSetup [Setup]"), std::string::npos) << shown();
    }
    EXPECT_NE(shown().find("      > Probe: "), std::string::npos) << shown();
    closeCurrent();
  }
  run("builtins.__dict__.pop('timer', None)\n");
}

// A main menu whose rows carry the entry ids skins compare with, and a submenu of an id no skin
// has a screen for.
constexpr const char* kProbeMenu = R"(<menu key="mainmenu" text="Main menu" title="Main menu">
  <id val="mainmenu"/>
  <item entryID="info_screen" text="Information" weight="10"><code>pass</code></item>
  <menu entryID="setup_selection" text="Setup" title="Setup" weight="20"><id val="probe_setup"/>
    <item entryID="probe_inner" text="Inner"><code>import builtins
builtins.answers.append('inner')</code></item>
  </menu>
  <item entryID="standby_restart_list" text="Standby / restart" weight="30"><code>pass</code></item>
</menu>)";

// Every real skin draws the host's menus with its own screens (menu_<id>, else Menu): the rows
// in the skin's list box, the selection moved by its keys, OK on the selected row.
TEST_F(RealSkins, EveryRealSkinsMenuDrawsItsRows) {
  KELVO_REAL_DATA_OR_SKIP(skins, "skins");
  writeBoxFile("/usr/share/enigma2/menu.xml", kProbeMenu);
  for (const char* name : kRealSkinNames) {
    SCOPED_TRACE(name);
    e2::dropMainMenu();
    useRealSkin(skins, name);
    LogCapture log;
    const e2::eSize desktop = e2::skin::desktopSize();

    run("import Screens.Menu\nScreens.Menu.openMainMenu(session)\n");
    advance(0);
    std::string screen = shown();
    EXPECT_NE(screen.find("[menu_mainmenu] \"Main menu\""), std::string::npos) << screen;
    EXPECT_NE(screen.find(": 3 rows, selected 0\n      > Information\n        Setup\n        Standby / restart\n"),
              std::string::npos) << screen;
    const auto list = screen.find("   menu eListbox @");
    ASSERT_NE(list, std::string::npos) << screen;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(screen.c_str() + list, "   menu eListbox @%d,%d %dx%d", &x, &y, &w, &h), 4) << screen;
    EXPECT_LE(x + w, desktop.w);
    EXPECT_LE(y + h, desktop.h);
    EXPECT_GE(h, 3 * 20) << screen;  // room for the rows
    EXPECT_EQ(eval("session.current_dialog['menu'].getCurrent()"), "('Information', 0, 'info_screen', 10)");

    // The SD skin's main menu shows a picture for the selected row's entry id.
    const bool pictured = std::string_view(name) == "OpenPLi-default-SD";
    EXPECT_EQ(screen.find("menu ePixmap @20,20 128x128: picture information.png") != std::string::npos, pictured) << screen;

    press("KEY_DOWN");
    screen = shown();
    EXPECT_NE(screen.find("selected 1\n        Information\n      > Setup\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("menu ePixmap @20,20 128x128: picture setup.png") != std::string::npos, pictured) << screen;
    EXPECT_EQ(eval("session.current_dialog['menu'].index"), "1");
    // The submenu: no skin has a screen of its id, so its screen is "Menu".
    press("KEY_OK");
    screen = shown();
    EXPECT_NE(screen.find("[Menu] \"Setup\""), std::string::npos) << screen;
    EXPECT_NE(screen.find(": 1 rows, selected 0\n      > Inner\n"), std::string::npos) << screen;
    run("answers.clear()\n");
    press("KEY_OK");
    EXPECT_EQ(answers(), "['inner']");
    press("KEY_MENU");
    EXPECT_EQ(current(), "none");

    std::vector<std::string> faults;
    for (const auto& line : log.lines) {
      // The box has the skins' files alone, not the pictures they name.
      if (line.starts_with("skin picture ")) continue;
      if (line.find("skin") != std::string::npos || line.find("menu") != std::string::npos) faults.push_back(line);
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
  e2::dropMainMenu();
}

}  // namespace
