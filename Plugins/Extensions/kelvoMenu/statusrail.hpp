#pragma once
// The scroll strip beside a list: two picture widgets of the calling screen, an upper piece
// (<strip>_arr) and a lower piece (<strip>_abj), cover the rightmost 20 pixels of the list when
// the list holds more entries than fit into its height, and are hidden when everything fits.
// The strip says that the list scrolls; it does not follow the selection. Nothing is kept
// between calls: every call reads the widgets again, and a resize or a move is asked for only
// when a piece is not where it belongs already.
#include <memory>
#include <optional>
#include <string>

#include "e2/gui/geometry.hpp"

namespace e2 {
class Screen;
}

namespace kelvo::statusrail {

inline constexpr int kStripWidth = 20;         // width of both pieces
inline constexpr int kLowerHeight = 30;        // height of the lower piece
inline constexpr long long kUncounted = 999;   // entry count when the entries are not counted

// One widget of the calling screen as the strip uses it. show and hide go to the component,
// the rest to its instance. Every call may throw (no instance, a failing picture load, ...).
class Piece {
 public:
  virtual ~Piece() = default;
  virtual e2::eSize size() = 0;
  virtual e2::ePoint position() = 0;
  virtual void resize(e2::eSize size) = 0;
  virtual void move(e2::ePoint point) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void setPixmapFromFile(const std::string& path) = 0;
};

// The calling screen, indexed by widget name.
class Widgets {
 public:
  virtual ~Widgets() = default;
  // The widget under a name; throws when the screen has none.
  virtual std::unique_ptr<Piece> widget(const std::string& name) = 0;
  // How many entries the list widget under a name holds; throws when they cannot be counted.
  virtual long long entries(const std::string& name) = 0;
};

// One call's arguments as the Python caller gave them. A list name that is not text cannot name
// a widget (nullopt); a row height that is not a number is nullopt; so is a picture flag whose
// truth could not be told.
struct Arguments {
  std::optional<std::string> listName = "lista";
  std::string strip = "barrascroll";  // the pieces are <strip>_arr and <strip>_abj
  std::optional<double> rowHeight = 25;
  std::optional<bool> withPictures = false;
};

// Where the strip's pieces go for a list at `list` (position and size), or nothing when the
// list is too narrow for it. The upper piece's height never goes below zero (a list lower than
// the lower piece gets an empty upper piece).
struct Layout {
  e2::eSize upperSize, lowerSize;
  e2::ePoint upperPosition, lowerPosition;
};
std::optional<Layout> layoutFor(e2::ePoint listPosition, e2::eSize listSize);

// The skin folder the strip's pictures come from: the skins folder, then the active skin's
// setting (config.skin.primary_skin) up to its first "/", then "/". Throws when the setting is
// missing.
std::string pictureFolder();

// Shows, places or hides the strip. Failures after the pieces' names are formed end the call
// quietly; whatever was done before the failing step stays done.
void updateScrollStrip(Widgets& screen, const Arguments& args);

// The same for a screen of the suite (its widgets reached by name, as Python reaches them).
void updateScrollStrip(e2::Screen& screen, const std::string& listName = "lista",
                       const std::string& strip = "barrascroll", double rowHeight = 25, bool withPictures = false);

// Publishes Plugins.Extensions.kelvoMenu.statusrail.
void registerModule();

}  // namespace kelvo::statusrail
