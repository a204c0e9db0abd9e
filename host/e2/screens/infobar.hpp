#pragma once
// The info bar: the first screen of the session, always at the bottom of the dialog stack. It
// shows what plays (its sources CurrentService, Event_Now and Event_Next, and the session's) and
// hides itself five seconds after it showed; it shows again on each zap and with OK.
//
// Its keys: OK shows or hides it, EXIT hides it; the channel keys zap to the next or previous
// service of the bouquet (wrapping), up and down open the channel list a row further; digits
// open the number zap (0 goes back to the service before); INFO opens the event view of the now
// event (its arrows step between now and next); MENU the main menu, BLUE the extensions.
// POWER, a global key, puts the box in standby over it (PowerKey, standby.hpp: ALLOW_SUSPEND).
// The actions call the methods through Python, so a plug-in that replaces a method of the class
// (InfoBar.showMainMenu = ...) takes over for every info bar.
#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"

namespace e2 {

class ChannelSelection;

class InfoBar : public Screen {
 public:
  explicit InfoBar(Session& session);
  ~InfoBar() override;
  // The running info bar (Python's InfoBar.instance), or nullptr.
  static InfoBar* instance();
  // How long the info bar stays shown.
  static constexpr long kShownMs = 5000;

  // The channel list (InfoBar.servicelist).
  ChannelSelection* channelSelection() const;
  // Its Python object.
  const python::Ref& servicelist() const { return servicelist_; }

  void show() override;
  void hide() override;
  void doClose() override;

  void toggleShow();
  // The next (zapDown) or previous (zapUp) service of the bouquet that plays.
  void zapDown();
  void zapUp();
  // Opens the channel list with the cursor a row above (below) the service that plays.
  void switchChannelUp();
  void switchChannelDown();
  // The TV and RADIO keys: the channel list switched to the TV (radio) channels, that mode's
  // last service playing, and opened.
  void showTv();
  void showRadio();
  void historyBack();
  void historyNext();
  // A digit: 0 zaps back to the service before, 1..9 open the number zap.
  void keyNumberGlobal(int digit);
  // Zaps to the service with a number (the number zap's answer).
  void zapToNumber(int number);
  // The event view of the now event of the service that plays (none without an event).
  void openEventView();
  // A choice box titled "Please choose an extension..." over the extensions-menu plug-ins
  // (name, descriptor), by weight; the chosen one is called with session=.
  void showExtensionSelection();
  // The EPG key: the event-info plug-in that config.usage.defaultEPGType names (by its name in
  // the plug-in list, as stored or, when no name is that, as i18n::translatePieces puts it in
  // the language of now); without one, the only event-info plug-in, or a choice box of them
  // when there are several; with none at all, the host's guide on the playing service. The
  // chosen plug-in is called with the session and the info bar's service list. Key maps name
  // it "showEPGList" or, as receivers' do, "showEventInfoSingleEPG".
  void showEPGList();
  // A long press of INFO or EPG ("showEventInfoPlugin", "showEventGuidePlugin"): the choice of
  // the event-info plug-ins whatever the setting names (the only one at once; with none, the
  // host's guide).
  void showEventInfoPlugins();

 private:
  // A service started: the info bar shows, when it is the current dialog.
  void serviceStarted();
  void openChannelList(int direction);
  void openChannelsOfMode(bool radio);
  // The guides of showEPGList, the configured one first when `configured`.
  void openGuide(bool configured);

  python::Ref servicelist_;
  eTimer hideTimer_;
};

// Defines the settings of config.usage the host uses where they are missing:
// defaultEPGType ("": none chosen), multibouquet (True: the channel list has bouquets of
// bouquets), default_path (the default recording folder: the hard disk's, "/media/hdd/movie/"), setup_level
// (the user's level for the menus: "simple", "intermediate" or "expert", the default) and
// show_cryptoinfo (True: the info bar shows the descrambling).
void defineInfoBarSettings();

}  // namespace e2
