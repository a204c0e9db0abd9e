#pragma once
// The info bar: the first screen of the session, always at the bottom of the dialog stack.
#include "e2/gui/screen.hpp"

namespace e2 {

class InfoBar : public Screen {
 public:
  explicit InfoBar(Session& session);
  ~InfoBar() override;
  // The running info bar (Python's InfoBar.instance), or nullptr.
  static InfoBar* instance();
  // A choice box titled "Please choose an extension..." over the extensions-menu plug-ins
  // (name, descriptor), by weight; the chosen one is called with session=.
  void showExtensionSelection();
  // The EPG key: the event-info plug-in that config.usage.defaultEPGType names (by its name in
  // the plug-in list); without one, the only event-info plug-in, or a choice box of them when
  // there are several; with none at all, the host's guide on the playing service. The chosen
  // plug-in is called with the session and the info bar's service list.
  void showEPGList();
};

// Defines config.usage.defaultEPGType ("": none chosen) where it is missing.
void defineInfoBarSettings();

}  // namespace e2
