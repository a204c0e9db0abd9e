#pragma once
// The channel selection screens over a ChannelList (e2/navigation/navigation_channels.hpp):
//
// - ServiceListBox (Components.ServiceList): the list widget "list": a row per entry of the shown
//   bouquet ("number name" for a service, the name for a marker or a bouquet), the cursor on the
//   selected one.
// - ChannelSelection: the info bar's channel list (InfoBar.servicelist). Made with the info bar
//   and shown over it when the list is opened: OK on a bouquet opens it, on a service zaps to it
//   and closes the list; EXIT closes it with the cursor back on the service that plays. Up and
//   down move the cursor, the bouquet keys move to the next or previous bouquet, red shows all
//   services by name, blue the bouquet list; TV and RADIO switch it to the TV or radio channels
//   (switchMode), as they do on the info bar.
// - SimpleChannelSelection(session, title): a choice of a service; OK on a service closes it with
//   that eServiceReference (and its bouquet when asked for), EXIT closes it with nothing.
// - NumberZap: the digits typed for a service number; closes with the number after three
//   seconds without a key, on OK, or at four digits; EXIT closes it with nothing.
//
// Each has a ServiceEvent source "ServiceEvent" that follows the cursor, for the skin's event
// widgets.
#include <memory>
#include <string>

#include "e2/base/mainloop.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/navigation/navigation_channels.hpp"

namespace e2 {

class ServiceListBox : public GUIComponent {
 public:
  explicit ServiceListBox(std::shared_ptr<ChannelList> list);
  ChannelList& channels() const { return *list_; }

  void moveUp();
  void moveDown();
  void moveToIndex(int index);
  bool setCurrent(const eServiceReference& ref);
  void setRoot(const eServiceReference& root);
  // Rows and cursor into the instance again (the list changed behind it).
  void refresh();

  // Python callables run after the cursor or the rows changed.
  python::Ref onSelectionChanged;

 protected:
  std::unique_ptr<eWidget> makeWidget() const override;
  void postWidgetCreate(eWidget& w) override;

 private:
  void selectionChanged();
  std::shared_ptr<ChannelList> list_;
};

class ChannelSelectionBase : public Screen {
 public:
  ChannelSelectionBase(Session& session, std::shared_ptr<ChannelList> list);

  ChannelList& channels() const { return *list_; }
  ServiceListBox& serviceList() const;

  eServiceReference currentSelection() const { return list_->current(); }
  void setRoot(const eServiceReference& root);
  bool setCurrentSelection(const eServiceReference& ref);
  void moveUp();
  void moveDown();
  // The bouquet after (before) the one shown, wrapping; from the bouquet list, the first.
  void nextBouquet();
  void prevBouquet();
  // The bouquet list (the blue key), all services by name (the red key).
  void showFavourites();
  void showAllServices();

 protected:
  // The ServiceEvent source follows the cursor.
  void selectionChanged();

 private:
  void stepBouquet(int direction);
  std::shared_ptr<ChannelList> list_;
};

class ChannelSelection : public ChannelSelectionBase {
 public:
  // In the mode the settings keep (config.servicelist.lastmode), as the box was left.
  explicit ChannelSelection(Session& session);

  // Plays the service under the cursor (0), or refuses (1).
  int zap();
  // OK: opens a bouquet, or zaps to the service and closes.
  void channelSelected();
  // EXIT: the cursor goes back to the service that plays, and the list closes.
  void cancel();
  // Zaps to the service with a number; false when there is none.
  bool zapToNumber(int number);
  // The next (+1) or previous (-1) service of the bouquet that plays, and zaps to it.
  bool zapStep(int direction);
  // The TV (false) or radio (true) channels, as the TV and RADIO keys choose them: the list shows
  // that mode's bouquets (the mode kept in the settings), with the cursor on that mode's last
  // service, which plays.
  void switchMode(bool radio);
};

class SimpleChannelSelection : public ChannelSelectionBase {
 public:
  struct Options {
    std::string title;
    bool currentBouquet = false;  // start in the info bar's bouquet
    bool returnBouquet = false;   // close with (service, bouquet)
    eServiceReference setService;
    eServiceReference setBouquet;
  };
  SimpleChannelSelection(Session& session, Options options);
  void channelSelected();
  void cancel();

 private:
  bool returnBouquet_;
};

class NumberZap : public Screen {
 public:
  NumberZap(Session& session, int number);
  void keyNumber(int digit);
  void keyOK();
  void quit();
  int number() const;

 private:
  void update();
  std::string digits_;
  eTimer timer_;
};

}  // namespace e2
