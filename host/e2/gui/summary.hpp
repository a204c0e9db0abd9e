#pragma once
// The receiver's front display: a second stack of screens beside the session's dialogs. Each
// dialog that enters exec for the first time gets a summary screen there, of the class its
// createSummary() names (SimpleSummary when it names none), made with (session, dialog); the
// summary of a dialog that leaves for another waits below and comes back when that one closes,
// and goes when its own dialog closes. A summary screen's skin is a front-display screen of the
// skins (<screen ... id="1">), laid out against the front display's size.
#include <string>
#include <vector>

#include "e2/gui/geometry.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class Session;

class FrontDisplay {
 public:
  // The front display of a session, made on first use; the session's clear() ends it.
  static FrontDisplay& of(const Session& session);
  // Closes every summary of the session and forgets its front display.
  static void end(const Session& session);

  // The summary shown (session.summary); empty when none is.
  const python::Ref& summary() const { return summary_; }
  eSize size() const { return size_; }

  // The dialog enters exec for the first time: the summary shown waits below, the dialog's is
  // made and shown. A summary that cannot be made is logged and leaves the display empty for
  // this dialog only.
  void enter(Session& session, const python::Ref& dialog);
  // The dialog of the summary shown leaves for good: its summary goes, the one below comes back.
  void leave();

 private:
  void close();
  python::Ref summary_;
  std::vector<python::Ref> below_;  // an empty entry where a dialog got no summary
  eSize size_{400, 240};
};

// What the front display keeps of a screen, beside it: the screen it belongs to (a summary's
// dialog: Screen(session, parent); skins' "parent.X"), and whether it is a summary screen of
// the front display. Both are dropped when the screen closes.
void setScreenParent(const Screen& screen, python::Ref parent);
python::Ref screenParent(const Screen& screen);
bool onFrontDisplay(const Screen& screen);
void forgetScreen(const Screen& screen);
// The skin screen names a screen asks for: its Python skinName (a text or a list), then its
// class name.
std::vector<std::string> askedSkinNames(const Screen& screen);

// Screens.SimpleSummary.SimpleSummary: the summary of a dialog whose createSummary() names
// none; its own skin shows the dialog's title ("parent.Title").
class SimpleSummary : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.SimpleSummary";
  static constexpr const char* kSkin =
      R"(<screen name="SimpleSummary" position="0,0" size="400,240">)"
      R"(<widget source="parent.Title" render="Label" position="0,0" size="400,240" font="Regular;40" halign="center" valign="center"/>)"
      R"(</screen>)";

  SimpleSummary(Session& session, python::Ref parent);
  // The skin screens it asks for: "<name>_summary" for each name the dialog asks for, then
  // "SimpleSummary".
  const std::vector<std::string>& summaryNames() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// "front display:" and the summary shown, as renderScreen draws a screen.
std::string renderFrontDisplay(const Session& session);

namespace skin {
// The first of the names that is a loaded front-display screen (id="1"); an empty
// ScreenElement when none is. Those screens are not among findScreen's.
ScreenElement findFrontScreen(const std::vector<std::string>& names);
}  // namespace skin

}  // namespace e2
