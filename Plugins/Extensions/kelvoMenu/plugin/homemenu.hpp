#pragma once
// The home menu screen (kelvoTeamMenu) and its strip: at most seven slots showing consecutive
// entries of a ring, the focused entry in a fixed slot range so that the outer slots always show
// its neighbours, and what the screen derives from it (labels, icon names, delays, the
// inactivity close, protection). Under the strip, the focused entry's submenu pops up in a
// SubMenu window; OK runs an entry or a submenu row through the actions engine.
#include <array>
#include <functional>
#include <memory>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/gui/screen.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class ActionMap;
class Label;
class Pixmap;
}  // namespace e2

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
  long long focus = 1;       // focused entry
  long long focusSlot = 2;   // slot showing it
  long long entryCount = 0;  // entries
  long long slotsInUse = 0;  // slots in use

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
  int afterShow;
  int afterMove;
};
SubmenuDelays submenuDelays(bool animations);

// Whether the menu asks for the PIN: never while the setup PIN is off; otherwise the menu's own
// parental-control entry, and protected when that cannot be read.
bool menuProtected(bool setupPinActive, std::optional<bool> menuSection);

// The pieces of the active skin's icons.info (iconsInfoOf its text), when the file is there and
// holds at most kIconsInfoMax bytes; nothing else.
std::optional<std::vector<std::string>> iconsInfo();
// The most of icons.info that is read: it holds a few numbers.
inline constexpr std::size_t kIconsInfoMax = 4096;
// The pieces of an icons.info text (split at every comma), when its first two pieces are whole
// numbers; nothing else.
std::optional<std::vector<std::string>> iconsInfoOf(std::string_view text);

// Action codes of an entry that the home menu acts on (a negative code opens the entry's
// submenu; kActionVelmora and kActionKodi are the store's).
inline constexpr long long kActionPlugin = 0;    // starts the plug-in the code string names
inline constexpr long long kActionMainMenu = 3;  // the actions engine, the inactivity close stopped

// The host's main-menu plug-ins are offered as submenu rows "99_<n>".
inline constexpr std::string_view kPluginRowPrefix = "99_";
// The two guides started by their module, with the info bar's channel list.
inline constexpr std::string_view kCoolGuide = "Cool TV Guide";
inline constexpr std::string_view kGraphGuide = "Graphical Multi EPG";

class HomeMenu;

// A value the actions engine runs for the home menu: an entry's action code, or a submenu
// row's value.
using MenuAction = std::variant<long long, std::string>;

// What the home menu asks of its plug-in module, each when it needs it.
struct HomeMenuHost {
  std::function<std::string(std::string_view)> translate;  // the module's _
  std::function<std::vector<HomeMenuEntry>()> loadEntries;  // the shown entries of the menu file
  std::function<bool()> takeListChanged;                    // true once after an editor save
  std::function<void(HomeMenu&, const MenuAction&)> runAction;  // the actions engine
  std::function<void(HomeMenu&)> openEditor;                    // the menu editor over the menu
  AnimationState animations;                                    // the window-animation helpers' memory
};

class HomeMenu : public e2::Screen {
 public:
  HomeMenu(e2::Session& session, HomeMenuHost host);
  ~HomeMenu() override;

  // ---- state ----
  const std::vector<HomeMenuEntry>& entries() const { return entries_; }
  // A fresh entry list: the strip starts over on it.
  void setEntries(std::vector<HomeMenuEntry> entries);
  const Strip& strip() const { return strip_; }
  void setStrip(const Strip& s) { strip_ = s; }
  // The focused entry, nothing for an empty menu.
  const HomeMenuEntry* focusedEntry() const;
  // The open submenu window (SUBMENUdialog), an empty reference when none is open.
  const e2::python::Ref& submenuDialog() const { return submenu_; }
  void setSubmenuDialog(e2::python::Ref dialog) { submenu_ = std::move(dialog); }
  // The open window as a SubMenu, nullptr when none (or another object) is open.
  SubMenu* submenu() const;
  // Whether UP, DOWN and OK act on the submenu's rows (activadalista).
  bool listActive = false;
  // The host's main-menu plug-ins collected for "99_" rows (listapluginsmenu): a Python list
  // of (text, start callback, id, weight).
  e2::python::Ref pluginEntries;
  // The dialog current when the menu was made (ventanaactiva).
  const e2::python::Ref& openedOver() const { return openedOver_; }
  bool statusShown = false;  // mostrado: the status lines were set by a drawing
  bool started = false;      // iniciado: shown once
  bool redFlag = false;      // scrKvo, turned by RED
  bool iconsWanted = true;   // hayiconos: false for a skin whose first icon is 1 x 1
  std::string skinName = "kelvoTeamMenu";
  // The submenu pop-up delays (ms) after the first show and after a move.
  SubmenuDelays delays{};
  // The submenu rows' icon size, and the icons.info pieces it came from (none: the default).
  std::pair<long long, long long> iconSize;
  std::optional<std::vector<std::string>> iconPieces;
  e2::python::PublishedTimer closeTimer;      // TimerClose: the inactivity close
  e2::python::PublishedTimer popupTimer;      // timerMenu: the submenu pop-up
  e2::python::PublishedTimer lateCloseTimer;  // TimerTemp: the close a second after resh

  // ---- the strip ----
  // Fills every slot in use and empties those an earlier drawing filled beyond them, marks the
  // focused one, sets the status lines on the first drawing and restarts the inactivity close
  // (buildList; repintar).
  void buildList();
  // Fills slot 1..7 with an entry's text and its action code's icon (anadeLista).
  void fillSlot(long long slot, const std::string& text, long long action);
  // The title for an entry text: "<text> - Menu" (pontitulo).
  void showEntryTitle(const std::string& text);
  // Shows the caption of slot `slot`, hides the others in use, puts the marker over its icon
  // (activamenu).
  void markSlot(long long slot);
  // One entry right or left: a submenu open goes first; the strip scrolls at its edges
  // (key_right, key_left).
  void focusRight();
  void focusLeft();

  // ---- showing and leaving ----
  // Every show (mostrar): re-reads an edited menu, pops the focused submenu up after the first
  // show, restarts the inactivity close, sets the title.
  void shown();
  // exit: timers stopped, submenu closed, the menu closed.
  void leave();
  // BACK (n_exit): an open submenu closes, else the menu leaves.
  void back();
  // autoclose: 180 s from now without activity, the menu leaves.
  void restartInactivityClose();
  // POWER (apagar): the standby screen queued, then leave (once per press).
  void powerPressed();
  // edita_menu: the menu editor over the menu, with no timer of the menu running.
  void openEditor();
  // resh: leave a second from now when `answer` holds.
  void leaveSoon(bool answer);
  // calbacksel: close at once when `answer` holds (nothing stopped).
  void closeIf(bool answer);
  // isProtected: the setup PIN is on and the menu's own parental-control entry is.
  bool isProtected() const;

  // ---- entries and the submenu ----
  // runMenu: a negative code pops the entry's submenu up, 0 starts the plug-in the entry
  // names, 44 and 3 go to the actions engine.
  void runFocusedEntry();
  // buildListSubMenu: the rows of the open submenu from its items (the last row selected
  // while the list is active).
  void fillSubmenu(const std::vector<SubItem>& items);
  // obtenlistaplugins: pluginEntries from the host's main-menu plug-ins.
  void collectMainMenuPlugins();
  // runPlugin: a guide by its module, else the first plug-in of that (translated) name; a
  // failure in a pop-up.
  void runPlugin(const std::string& name);
  // ejecutaPlugin: the plug-in of that name, failures only logged.
  void startPlugin(const std::string& name);
  // mostrarExtensiones: the info bar's extension choice; false without an info bar.
  bool showExtensions();
  // LEFT, RIGHT (n_key_left, n_key_right): the focus moves, the new entry's submenu pops up
  // after the move delay.
  void moveLeft();
  void moveRight();
  // UP, DOWN (n_key_up, n_key_down): through the open submenu's rows, round at the ends.
  void submenuUp();
  void submenuDown();
  // OK (n_ok): runs the focused entry, or the selected row of the open submenu.
  void ok();
  // devSub: the selected row (the last one while the list is inactive) goes to the actions
  // engine, the submenu closed first.
  void runSelectedRow();
  // pontitulosub: the title for the selected row: "<row> - <entry>".
  void showRowTitle();
  // mostrar_sub: the focused entry's submenu, with its list active.
  void popUpSubmenu();
  // cierraSub: the submenu window goes; a window that fails to go is reported in a box.
  void closeSubmenu();

 private:
  void moveFocus(bool right);
  void moveFocusAndArm(bool right);
  void moveRow(bool up);
  void showStatus();
  void titleFromFocus();
  void stopTimers() const;
  void hidden();
  void released();
  bool openedOverHomeMenu() const;
  void openSubmenu(const HomeMenuEntry& entry);
  std::string tr(std::string_view msgid) const { return host_.translate(msgid); }

  HomeMenuHost host_;
  std::vector<HomeMenuEntry> entries_;
  Strip strip_;
  e2::python::Ref openedOver_;
  e2::python::Ref submenu_;
  std::string iconFolder_;
  bool powerTaken_ = false;
  long long drawnSlots_ = 0;  // the slots the last drawing filled
  std::array<std::shared_ptr<e2::Pixmap>, kStripSlots> icons_;
  std::array<std::shared_ptr<e2::Label>, kStripSlots> captions_, secondCaptions_;
  std::shared_ptr<e2::Pixmap> marker_;
  std::shared_ptr<e2::Label> help_, position_;
  std::shared_ptr<e2::ActionMap> actions_;
};

}  // namespace kelvo::plugin
