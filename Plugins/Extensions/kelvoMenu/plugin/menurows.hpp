#pragma once
// The home menu's pop-up submenu: the layout of its rows, the geometry of its window, the items
// an entry's code string yields, the host's main-menu plug-ins it lists, and the arithmetic of
// moving through its rows (plain computation); the rows (the host's typed rows), the two list
// widgets, the window-animation helpers, the pop-up window itself (kvoSubMenu) and the callable
// that starts a listed plug-in (boundFunction2).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/gui/listrow.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/screen.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class Label;
class Pixmap;
}  // namespace e2

namespace kelvo::plugin {

// ---- rows ---------------------------------------------------------------------------------

// Where a submenu row draws its title and info line (the icon, when there is one, at iconX,
// iconY, sized by the caller's icon size). Without an icon both texts move left by the icon's
// room.
struct SubRowLayout {
  e2::eRect title;
  e2::eRect info;
  int iconX = 0, iconY = 0;
};
SubRowLayout subRowLayout(bool withIcon);
inline constexpr int kSubRowTitleWidth = 1000;
inline constexpr int kSubRowInfoWidth = 760;

// Row height of the submenu list (scaled) and of the 80-pixel list.
long long subRowHeight();
inline constexpr int kWideRowHeight = 80;

// The name shown in a row of the 80-pixel list: more than 18 characters are cut to 16 and "...".
std::string shortServiceName(std::string_view name);

// The colour of a skin text as the host's colour number: "#rrggbb" gets an alpha of 00,
// "#aarrggbb" and the skin's colour names are taken as they are. Nothing for an empty text
// and for a text that names no colour (the list's default colour is used then).
std::optional<std::uint32_t> skinColour(std::optional<std::string_view> text);

// ---- submenu window -----------------------------------------------------------------------

// What the skin gives the window: its frame widgets' sizes, its width and the y it placed it at
// (the line the window grows upward from). All in screen pixels.
struct SubmenuFrame {
  long long topHeight = 0;     // height of the top strip
  long long bottomHeight = 0;  // height of the bottom strip
  long long sideWidth = 0;     // width of the side strips
  long long innerBorder = 0;   // width of the inner border (0 without one)
  long long titleHeight = 0;   // height of the title band (a 1-pixel band counts as none)
  long long width = 0;         // the window's width
  long long skinY = 0;         // the window's y as laid out
};

struct SubmenuLayout {
  long long height = 0;  // window height
  long long width = 0;   // window width
  e2::eRect listBox, top, bottom, left, right, background;
  long long windowX = 0, windowY = 0;
};

// The window for `filas` rows at x `posicionx`. Everything is in screen pixels, on either
// desktop: the rows are fhd(50) high, the frame is as the skin has it, and the window never
// reaches above the top band of the screen (fhd(65) from the top, the top strip allowed into
// it) nor above the screen itself. No size is negative.
SubmenuLayout submenuLayout(long long rows, long long x, const SubmenuFrame& frame);

// The x of the window over the focused icon at iconX: 20 (scaled) to its left, and never so far
// right that a window 440 pixels wide would leave the screen.
long long submenuX(long long iconX);
inline constexpr int kSubmenuWidthAllowance = 440;

// ---- moving through rows ------------------------------------------------------------------

// Up from the first row goes to the last, down from the last to the first; elsewhere one row.
// Nothing for an empty list.
std::optional<long long> rowUp(long long index, long long count);
std::optional<long long> rowDown(long long index, long long count);
// The last row, nothing for an empty list.
std::optional<long long> lastRow(long long count);

// ---- submenu items ------------------------------------------------------------------------

struct SubItem {
  std::string text;
  std::string value;
  std::string help;
  bool operator==(const SubItem&) const = default;
};

// What the item filter asks, each when it needs it. A question that cannot be answered throws;
// the item is then left out.
struct SubItemHost {
  std::function<std::string()> lastMode;                 // config.servicelist.lastmode
  std::function<std::string()> activeSkin;               // the active skin's folder
  std::function<bool(int)> browserShowInMenu;            // config.plugins.Chromium.showinmenu<n>
  std::function<bool(const std::string&)> isInstalled;   // a plug-in name
  std::function<std::string(const std::string&)> translate;
};

// The skin folders whose skins offer the item "43".
inline constexpr std::string_view kSkins43[] = {
    "/usr/share/enigma2/Gridsmith/", "/usr/share/enigma2/GridsmithSD/", "/usr/share/enigma2/BlackVYX/",
    "/usr/share/enigma2/QuenmarkHD/", "/usr/share/enigma2/tidewaveHD/"};

// The three lists of a submenu code string "texts#x#helps#x#values" (each ";"-separated);
// nothing when it has fewer than three parts.
struct SubmenuCode {
  std::vector<std::string> texts, helps, values;
};
std::optional<SubmenuCode> splitSubmenuCode(std::string_view code);

// The entry's own items, filtered: position i of the texts with its help text and value; an
// item without a value or a help text is left out (an item "7" replaced in radio mode needs no
// help text), and so is one the filter refuses or whose question fails (without a message: a
// debug line of the log gives the reason).
std::vector<SubItem> submenuItems(const SubmenuCode& code, const SubItemHost& host);

// ---- host main-menu plug-ins --------------------------------------------------------------

struct MenuPlugin {
  std::string id;                  // the menu entry id, as text
  std::string text;                // the entry text
  std::optional<long long> weight;  // its weight as a number; nothing when unset or not a number
};

// Which of the host's main-menu entries the submenu of -22 lists, in order: the positions in
// `entries`. A later entry with an id replaces an earlier one of that id (also when the later
// one is itself left out); the suite's own entries, "information" and the movie center are left
// out; the rest is sorted by weight (a weight that is unset, 0 or not a number counts as 50),
// stably.
std::vector<std::size_t> mainMenuPlugins(const std::vector<MenuPlugin>& entries);
inline constexpr long long kDefaultWeight = 50;

// The first value of a skin attribute `name` that is not "default", in skin order.
std::optional<std::string> skinAttribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                                         std::string_view name);

// ---- rows ---------------------------------------------------------------------------------

// A picture of the icon folder (devrutaimagen of "iconosMenus"): the first of the names that
// exists, and its real path when it is a file the picture loader takes.
struct MenuIcon {
  bool found = false;
  std::optional<std::string> picture;
};
MenuIcon menuIcon(const std::vector<std::string>& names);

// A submenu row (IniciaSelListEntrySub): the title in font 0 and the list's colour, the info
// line in font 1 and colorInfo's colour (skinColour), and, when there is one, the icon
// "ico<numero>.png" (else "icon.png") at iconWidth x iconHeight pixels, scaled keeping its
// proportions.
e2::MultiContentRow submenuRow(std::string title, std::string info, std::string_view number, int iconWidth,
                               int iconHeight, std::optional<std::string_view> colorInfo);

// A row of the 80-pixel list (IniciaSelListEntry): the icon "ico<|numero|>.png" (else
// "ico0.png") at (7, 8) 28 x 28 as a short entry, the shortened name beside it in font 0 and the
// event below in font 1 and grey.
e2::MultiContentRow wideRow(std::string_view serviceName, std::string eventName, long long number);
inline constexpr std::uint32_t kEventGrey = 0x999999;

// ---- list widgets -------------------------------------------------------------------------

// The submenu's list (IniciaSelListSub): multi-content rows fhd(50) high, fonts fontHD of
// "Regular" in 19 and 17 points.
class SubmenuList : public e2::MenuList {
 public:
  explicit SubmenuList(bool enableWrapAround = false);
};

// The 80-pixel list (IniciaSelList): fonts "Regular" in 20 and 16 points.
class WideList : public e2::MenuList {
 public:
  explicit WideList(bool enableWrapAround = false);
};

// ---- window animations --------------------------------------------------------------------

// What the animation helpers remember (the module's setAnim_cur): nothing yet, the host's
// animation call used, or the facility missing (every later question answers false at once).
enum class AnimationMemory { Unknown, Used, Gone };
struct AnimationState {
  std::function<AnimationMemory()> get;
  std::function<void(AnimationMemory)> set;
};

// hayanimaciones: whether window animations are available (the plug-in "AnimationSetup" and
// the setting config.misc.window_animation_default) and on (the setting is not "0").
bool windowAnimationsOn(const AnimationState& state);
// estableceAnim: sets the animation of the windows that open next to `animation` (a number as
// text), or to the setting's value when there is none; false when animations are off or gone.
bool setWindowAnimation(const AnimationState& state, const std::optional<std::string>& animation);
// The memory as the plug-in module keeps it (its global setAnim_cur: None, True or 0).
AnimationState moduleAnimationState();

// ---- hooks -------------------------------------------------------------------------------

// Appends a C++ function to one of a screen's hook lists (onShow, onClose, ...).
void addHook(const e2::python::Ref& hooks, std::function<void()> fn);

// ---- the pop-up window --------------------------------------------------------------------

// kvoSubMenu: the submenu rows in a frame of skin pictures, grown upward from the line the skin
// places it at (see submenuLayout). It has no keys: the home menu moves its list and closes it.
class SubMenu : public e2::Screen {
 public:
  SubMenu(e2::Session& session, long long rows, long long x, std::string title, bool listActive,
          AnimationState animations);
  ~SubMenu() override;

  SubmenuList& list() const { return *list_; }
  // Lays the window and its frame out for `rows` rows (once the skin placed it).
  void layOut();
  // Draws the scroll strip of the list (rows counted 50 pixels high).
  void drawScrollbar();
  // TimerAnima.stop(): on every show, and when the home menu closes the window.
  void stopAnimation() const { animationTimer.stop(); }

  // What the window was made for.
  long long rows = 3;      // filas
  long long x = 600;       // posicionx
  std::string title;       // titulo
  bool listActive = true;  // activar
  // What the layout found and made.
  long long skinY = 0;      // posiciony: the window's y as the skin placed it
  long long anchor = 0;     // origpos: the line the window grows upward from
  long long titleBand = 0;  // altotitulo
  long long height = 0;     // alto
  e2::python::PublishedTimer animationTimer;  // TimerAnima, never started by the window

 private:
  AnimationState animations_;
  std::shared_ptr<SubmenuList> list_;
  std::shared_ptr<e2::Pixmap> barUpper_, barLower_, top_, bottom_, left_, right_, background_, titleDummy_;
  std::shared_ptr<e2::Label> border_;
};

// ---- boundFunction2 -----------------------------------------------------------------------

// A callable that calls fnc with the arguments it was made with and gives None.
struct BoundCall {
  e2::python::Ref fnc;
  e2::python::Ref args;  // a tuple
  void operator()() const;
};

}  // namespace kelvo::plugin
