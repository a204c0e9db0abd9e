#pragma once
// The home menu's strip: at most seven slots showing consecutive entries of a ring, the focused
// entry in a fixed slot range so that the outer slots always show its neighbours, and what the
// screen derives from it (labels, icon names, delays, the inactivity close, protection). The
// screen class itself lives in homemenu_bindings.cpp; everything it decides is here.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::plugin {

inline constexpr long long kStripSlots = 7;
// Seconds without activity after which the menu closes.
inline constexpr long kInactivitySeconds = 180;
// The selection marker sits this many pixels above the focused icon (not scaled).
inline constexpr int kMarkerRaise = 9;
// The submenu icon size file of the active skin.
inline constexpr std::string_view kIconsInfo = "icons.info";

// Entries, focus and slots of the strip. Entries are numbered from 1, slots from 1 (left).
struct Strip {
  long long menuactivo = 1;   // focused entry
  long long actual = 2;       // slot showing it
  long long maxentry = 0;     // entries
  long long maxpantalla = 0;  // slots in use

  bool operator==(const Strip&) const = default;
};

// A fresh strip over `entries` entries: the first entry focused, in slot 2 (slot 1 for a single
// entry, which has no neighbour to show), min(7, entries) slots in use.
Strip initialStrip(long long entries);

// The slots the focus may rest on: 2 to maxpantalla - 1 from three entries on, so the outer
// slots show neighbours; slot 2 with two entries (the strip scrolls on every move); slot 1 with
// one entry.
std::pair<long long, long long> focusRange(const Strip& s);

// The 0-based index of the entry slot `slot` shows: (menuactivo - actual + slot - 1) modulo the
// entries, never negative. Nothing for a slot not in use or an empty strip.
std::optional<long long> slotEntry(const Strip& s, long long slot);

enum class Move {
  None,    // nothing to move (no entries)
  Marker,  // only the marker and the captions move
  Scroll,  // the whole strip is redrawn
};
// One entry right (left), wrapping round the ring; the focus slot follows within focusRange,
// and the strip scrolls where it would leave it.
Move stepRight(Strip& s);
Move stepLeft(Strip& s);

// "3/12": the focused entry's number and the count.
std::string positionText(const Strip& s);
// The help text on one line: every line break becomes a blank.
std::string oneLine(std::string_view help);
// The icon of an action code: "nm_<|code|>-fs8.png"; the fallback for every entry.
std::string iconName(long long naccion);
inline constexpr std::string_view kFallbackIcon = "nm_0-fs8.png";

// The submenu pop-up delays (ms): after the first show and after a move. Window animations
// need the longer ones.
struct SubmenuDelays {
  int abrir;
  int mover;
};
SubmenuDelays submenuDelays(bool animations);

// Whether the menu asks for the PIN: never while the setup PIN is off; otherwise the menu's own
// parental-control entry, and protected when that cannot be read.
bool menuProtected(bool setupPinActive, std::optional<bool> menuSection);

}  // namespace kelvo::plugin
