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
};

}  // namespace e2
