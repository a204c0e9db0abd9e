#pragma once
// The home menu's pop-up submenu: the layout of its rows, the geometry of its window, the items
// an entry's code string yields, the host's main-menu plug-ins it lists, and the arithmetic of
// moving through its rows. Everything here is plain computation; the bindings give it the
// screens, the settings and the plug-in list.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::plugin {

// ---- rows ---------------------------------------------------------------------------------

struct RowBox {
  long long x = 0, y = 0, w = 0, h = 0;
  bool operator==(const RowBox&) const = default;
};

// Where a submenu row draws its title and info line (the icon, when there is one, at iconAt,
// sized by the caller's icon size). Without an icon both texts move left by the icon's room.
struct SubRowLayout {
  RowBox title;
  RowBox info;
  long long iconX = 0, iconY = 0;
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
std::optional<std::uint32_t> devColor(std::optional<std::string_view> ercolor);

// ---- submenu window -----------------------------------------------------------------------

// What the skin gives the window: its frame widgets' sizes, its width and the y it placed it at
// (the line the window grows upward from). All in screen pixels.
struct SubmenuFrame {
  long long margeny = 0;      // height of the top strip
  long long margenyb = 0;     // height of the bottom strip
  long long margenx = 0;      // width of the side strips
  long long margenextra = 0;  // width of the inner border (0 without one)
  long long altotitulo = 0;   // height of the title band (a 1-pixel band counts as none)
  long long width = 0;        // the window's width
  long long posiciony = 0;    // the window's y as laid out
};

struct SubmenuLayout {
  long long alto = 0;    // window height
  long long wsizex = 0;  // window width
  RowBox lista, arriba, abajo, izquierda, derecha, fondo;
  long long windowX = 0, windowY = 0;
};

// The window for `filas` rows at x `posicionx`. Everything is in screen pixels, on either
// desktop: the rows are fhd(50) high, the frame is as the skin has it, and the window never
// reaches above the top band of the screen (fhd(65) from the top, the top strip allowed into
// it) nor above the screen itself. No size is negative.
SubmenuLayout submenuLayout(long long filas, long long posicionx, const SubmenuFrame& frame);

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
// help text), and so is one the filter refuses or whose question fails.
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

}  // namespace kelvo::plugin
