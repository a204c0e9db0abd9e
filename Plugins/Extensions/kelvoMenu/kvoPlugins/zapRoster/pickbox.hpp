#pragma once
// The choice box `pickbox` of the channel-selection sub-plug-in (another party's, which opens
// it): a borderless pop-up with a one-line heading over a list of (text, value, ...) entries.
// Up and down move the cursor, wrapping at both ends; OK or green closes the box with the value
// (the entry's second element) of the entry under the cursor, red or back with None. The opener
// may place the box's top-left corner; otherwise it stays where the skin puts it (centred).
//
// The box keeps the caller's list itself and copies nothing. OK on an empty list, or on an entry
// that has no value (a plain text, a one-element tuple, anything that is no sequence of two or
// more elements), chooses nothing: the box stays open, and such an entry is logged once.
//
// C++ opens it typed: session.openWithCallback<PickBox>(done, entries, heading, x, y). Python
// sees the class `pickbox` of the module below (pickbox_bindings.cpp), whose class-level skin's
// title is translated when the module loads. Every text is translated in the host's language of now.
#include <memory>
#include <optional>
#include <string>

#include "e2/gui/screen.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class Label;
class MenuList;
class Session;
}  // namespace e2

namespace kelvo::pickbox {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.pickbox";
// The heading of a box opened without one (translated, and then translated again as every
// heading is).
inline constexpr const char* kDefaultHeading = "Select an option...";
// The window title of the class-level skin (translated once, when the module loads).
inline constexpr const char* kSkinTitle = "velmora ChoiceBox";

// The class-level skin, a fixed 250x310 layout for a 1280x720 desktop that is not scaled, with
// `title` as the window's title.
std::string skinText(const std::string& title);

// Publishes the module (it loads when first imported).
void registerModule();

class PickBox : public e2::Screen {
 public:
  // Session::open<PickBox> imports the module first: the class is bound and its skin set.
  static constexpr const char* kPythonModule = kModuleName;

  // entries: the caller's Python list of entries, shown in its order. heading: a message id or
  // a text, put through `_`; none gives the default heading. x, y: the box's top-left corner on
  // the screen, used only when both are given.
  PickBox(e2::Session& session, e2::python::Ref entries, std::optional<std::string> heading = std::nullopt,
          std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt);
  ~PickBox() override;

  // ---- state ----
  std::optional<int> posx, posy;  // the requested corner

  // ---- behaviour ----
  // OK, green: closes with the value of the entry under the cursor; nothing on an empty list or
  // an entry without a value.
  void keyOk();
  // Red, back: closes with None.
  void exit();
  // The cursor one entry up (down), from the first entry to the last (the last to the first).
  void up();
  void down();
  // Moves the window to (posx, posy) when both are set (0 counts); run once the layout is done.
  void place();

  const e2::Label& heading() const { return *heading_; }
  const e2::MenuList& menu() const { return *menu_; }
  int cursor() const;

 private:
  std::shared_ptr<e2::Label> heading_;
  std::shared_ptr<e2::MenuList> menu_;
};

}  // namespace kelvo::pickbox
