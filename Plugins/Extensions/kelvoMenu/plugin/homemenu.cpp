/*
 * Draws the home menu as a strip of slots and answers its keys. Plain functions over a Strip do
 * the arithmetic of focus and slots; the screen loads the entries, makes a strip of their count
 * and draws it when the layout is finished. A left or right key changes the strip, and the Move
 * that comes back decides between redrawing the slots and shifting only the marker. The entry list
 * and the strip must change together, since the focus is an index into the list. Timers pop up
 * submenus and close an idle menu, and they are stopped on every close.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"

#include <algorithm>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/standby.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace kelvo::plugin {

// A single entry sits in slot 1; otherwise the focus starts in slot 2, which leaves slot 1 for the
// entry before it. A negative count is treated as 0, and then no slot is in use.
Strip initialStrip(long long entries) {
  Strip s;
  s.entryCount = std::max(0LL, entries);
  s.slotsInUse = std::min(kStripSlots, s.entryCount);
  s.focusSlot = s.entryCount == 1 ? 1 : 2;
  return s;
}

// The slots the marker may stand in. With three or more entries the outer slots are left out, so a
// neighbour shows on both sides of the focus: 5 slots in use give 2 to 4.
std::pair<long long, long long> focusRange(const Strip& s) {
  if (s.entryCount >= 3) return {2, s.slotsInUse - 1};
  if (s.entryCount == 2) return {2, 2};
  return {1, 1};
}

// Turns a slot, counted from 1, into an entry index counted from 0, wrapping round the list. With
// 5 entries, focus 1 and focusSlot 2, slot 2 gives 0 and slot 1 gives -1, which becomes 4, the
// last entry. The correction is needed because % keeps the sign of a negative left side.
std::optional<long long> slotEntry(const Strip& s, long long slot) {
  if (s.entryCount <= 0 || slot < 1 || slot > s.slotsInUse) return std::nullopt;
  const long long i = (s.focus - s.focusSlot + slot - 1) % s.entryCount;
  return i < 0 ? i + s.entryCount : i;
}

namespace {

// Moves the focus by one, wrapping at the ends, then the marker, held within focusRange. With 8
// entries and 5 slots the range is 2 to 4: a step right from focus 3 in slot 4 gives focus 4,
// still in slot 4, so the entries scroll. A wrap of the focus shifts it by entryCount, which
// slotEntry's modulo cancels, so after Marker each slot still holds the same entry.
Move step(Strip& s, int dir) {
  if (s.entryCount <= 0) return Move::None;
  s.focus += dir;
  if (s.focus > s.entryCount) s.focus = 1;
  if (s.focus < 1) s.focus = s.entryCount;
  const auto [lo, hi] = focusRange(s);
  s.focusSlot += dir;
  if (s.focusSlot > hi) {
    s.focusSlot = hi;
    return Move::Scroll;
  }
  if (s.focusSlot < lo) {
    s.focusSlot = lo;
    return Move::Scroll;
  }
  return Move::Marker;
}

}  // namespace

Move stepRight(Strip& s) { return step(s, +1); }
Move stepLeft(Strip& s) { return step(s, -1); }

std::string positionText(const Strip& s) {
  return std::to_string(s.focus) + "/" + std::to_string(s.entryCount);
}

std::string oneLine(std::string_view help) {
  std::string out(help);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The sign is dropped, so 12 and -12 both give "nm_12-fs8.png". The negation is done in unsigned
// arithmetic because the lowest long long has no positive counterpart.
std::string iconName(long long naccion) {
  const unsigned long long code = naccion < 0 ? 0ULL - static_cast<unsigned long long>(naccion)
                                              : static_cast<unsigned long long>(naccion);
  return "nm_" + std::to_string(code) + "-fs8.png";
}

SubmenuDelays submenuDelays(bool animations) { return animations ? SubmenuDelays{500, 200} : SubmenuDelays{150, 100}; }

// With the setup PIN active, a missing section setting counts as protected.
bool menuProtected(bool setupPinActive, std::optional<bool> menuSection) {
  if (!setupPinActive) return false;
  return menuSection.value_or(true);
}

std::optional<std::vector<std::string>> iconsInfo() {
  const std::string path = realPath(e2::resolveFilename(e2::Scope::ActiveSkin) + std::string(kIconsInfo));
  const auto text = e2::readFile(path, kIconsInfoMax);
  if (!text) return std::nullopt;
  return iconsInfoOf(*text);
}

// The first two pieces must be integers, which lets the constructor parse them without a check of
// its own. Pieces after them are kept unchecked: "25,30,x" gives three.
std::optional<std::vector<std::string>> iconsInfoOf(std::string_view text) {
  auto pieces = e2::text::split(text, ",");
  if (pieces.size() < 2 || !e2::text::tryParseInt(pieces[0]) || !e2::text::tryParseInt(pieces[1])) return std::nullopt;
  return pieces;
}

// ---- the screen ---------------------------------------------------------------------------

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// Shown in the help line when the home-menu file yields no entry.
constexpr std::string_view kEmptyMenu = "The home menu has no entries. Add them with the menu editor.";

// An empty argument tuple: the menu closes without a result.
e2::python::Ref noValues() { return ref(py::tuple()); }

}  // namespace

HomeMenu::HomeMenu(e2::Session& session, HomeMenuHost host) : e2::Screen(session), host_(std::move(host)) {
  for (const char* module : {"Components.ActionMap", "Components.Label", "Components.Pixmap"}) {
    e2::python::importModule(module);
  }
  entries_ = host_.loadEntries();
  pluginEntries = ref(py::list());
  // Remembered at construction for openedOverHomeMenu(), by which shown() recognises a menu opened
  // on top of another one.
  openedOver_ = session.currentDialog();
  strip_ = initialStrip(static_cast<long long>(entries_.size()));
  iconFolder_ = pictureFolder("iconosMenus");

  // Widget names count from 1 and the arrays from 0, here and in the two caption loops below. A
  // skin refers to widgets by these names, so renaming one detaches it from the skin.
  for (long long n = 1; n <= kStripSlots; ++n) icons_[n - 1] = add<e2::Pixmap>("imagen" + std::to_string(n));
  marker_ = add<e2::Pixmap>("seleccion");
  for (long long n = 1; n <= kStripSlots; ++n) {
    captions_[n - 1] = add<e2::Label>("texto" + std::to_string(n), "");
  }
  for (long long n = 1; n <= kStripSlots; ++n) {
    secondCaptions_[n - 1] = add<e2::Label>("texto" + std::to_string(n) + "p", "");
  }
  position_ = add<e2::Label>("estado2", "");
  help_ = add<e2::Label>("estado", "1/" + std::to_string(strip_.entryCount));

  actions_ = std::make_shared<e2::ActionMap>(
      std::vector<std::string>{"GlobalActions", "WizardActions", "DirectionActions", "ColorActions", "NumberActions",
                               "MenuActions", "EPGSelectActions", "InfobarActions"},
      -2);
  // Keys that act on the focused entry do nothing while the menu has none.
  auto withEntry = [this](void (HomeMenu::*fn)()) {
    return [this, fn] {
      if (focusedEntry()) (this->*fn)();
    };
  };
  auto nothing = [] {};
  actions_->setAction("yellow", nothing);
  actions_->setAction("red", [this] { redFlag = !redFlag; });
  actions_->setAction("back", [this] { back(); });
  actions_->setAction("home", [this] { leave(); });
  actions_->setAction("ok", withEntry(&HomeMenu::ok));
  actions_->setAction("left", withEntry(&HomeMenu::moveLeft));
  actions_->setAction("right", withEntry(&HomeMenu::moveRight));
  actions_->setAction("up", withEntry(&HomeMenu::submenuUp));
  actions_->setAction("down", withEntry(&HomeMenu::submenuDown));
  actions_->setAction("info", nothing);
  actions_->setAction("menu", [this] { leave(); });
  actions_->setAction("MostrarMenuHome", [this] { leave(); });
  actions_->setAction("power_down", [this] { powerPressed(); });
  // The break of the POWER press whose make the menu took already acted; a break alone (its
  // make went to a screen that has gone since, such as the standby screen) does nothing.
  actions_->setAction("power_up", nothing);
  add("setupActions", actions_);

  popupTimer.onTimeout(withEntry(&HomeMenu::popUpSubmenu));
  closeTimer.onTimeout([this] { leave(); });
  addHook(onLayoutFinish, [this] { buildList(); });
  addHook(onShow, [this] { shown(); });

  iconPieces = iconsInfo();
  // Without usable icon info the size is 25 x 25, and on an HD desktop 38 x 38: 25 times 1.5 is
  // 37.5, and the half goes to the even number.
  iconSize = iconPieces ? std::pair{e2::text::parseInt((*iconPieces)[0]), e2::text::parseInt((*iconPieces)[1])}
                        : std::pair{fhd(25), fhd(25)};
  // Read once here, so an animation setting changed while the menu exists does not alter its
  // delays.
  delays = submenuDelays(windowAnimationsOn(host_.animations));

  // Hidden under another screen, the menu neither closes for inactivity nor pops a submenu up,
  // and the user's window animation is back; showing again restarts the inactivity close.
  addHook(onHide, [this] { hidden(); });
  addHook(onClose, [this] { released(); });
}

HomeMenu::~HomeMenu() = default;

// Replaces the list and the strip together, because an old focus could lie beyond a shorter list.
// Nothing is drawn here; the caller follows with buildList(), as shown() does.
void HomeMenu::setEntries(std::vector<HomeMenuEntry> entries) {
  entries_ = std::move(entries);
  strip_ = initialStrip(static_cast<long long>(entries_.size()));
}

// Null when the menu is empty. The pointer leads into entries_ and must not be kept across
// setEntries().
const HomeMenuEntry* HomeMenu::focusedEntry() const {
  const long long n = strip_.focus;
  if (strip_.entryCount <= 0 || n < 1 || n > static_cast<long long>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(n - 1)];
}

// ---- the strip ----------------------------------------------------------------------------

void HomeMenu::buildList() {
  // A skin whose first icon is 1 x 1 pixel wants no icons.
  if (iconsWanted && icons_[0]->instance() && icons_[0]->size() == e2::eSize{1, 1}) iconsWanted = false;
  for (long long slot = 1; slot <= strip_.slotsInUse; ++slot) {
    const auto index = slotEntry(strip_, slot);
    if (!index || *index >= static_cast<long long>(entries_.size())) continue;
    const HomeMenuEntry& entry = entries_[static_cast<std::size_t>(*index)];
    fillSlot(slot, entry.text, entry.action);
  }
  // Slots an earlier drawing filled and no entry fills now (a re-read of a shorter list) show
  // nothing of what they showed.
  for (long long slot = strip_.slotsInUse + 1; slot <= drawnSlots_; ++slot) {
    const auto i = static_cast<std::size_t>(slot - 1);
    captions_[i]->setText("");
    captions_[i]->hide();
    secondCaptions_[i]->setText("");
    if (icons_[i]->instance()) icons_[i]->setPixmapFromFile("");
  }
  drawnSlots_ = strip_.slotsInUse;
  markSlot(strip_.focusSlot);
  // Only the first drawing, or one after shown() has cleared the flag, writes the help and
  // position lines; moveFocus() writes them itself after a scroll.
  if (!statusShown) {
    statusShown = true;
    showStatus();
  }
  restartInactivityClose();
}

void HomeMenu::fillSlot(long long slot, const std::string& text, long long action) {
  if (slot < 1 || slot > kStripSlots) throw std::out_of_range("no strip slot " + std::to_string(slot));
  const auto i = static_cast<std::size_t>(slot - 1);
  captions_[i]->setText(text);
  secondCaptions_[i]->setText(text);
  if (!iconsWanted) return;
  // Tries the icon of the action code first, then the fallback icon in the same folder.
  std::string file = realPath(iconFolder_ + iconName(action));
  if (!e2::fileExists(file)) file = realPath(iconFolder_ + std::string(kFallbackIcon));
  // Without either file the slot keeps the picture it had.
  if (!e2::fileExists(file) || !icons_[i]->instance()) return;
  icons_[i]->setPixmapFromFile(file);
  icons_[i]->setScale(hdDesktop());
}

void HomeMenu::showEntryTitle(const std::string& text) { setTitle(text + " - " + tr("Menu")); }

// Shows the caption of the given slot alone and puts the marker on that slot's icon, kMarkerRaise
// pixels higher. While the icon has no widget instance there is no position to read, and the
// marker stays where it is.
void HomeMenu::markSlot(long long slot) {
  for (long long i = 1; i <= std::min(strip_.slotsInUse, kStripSlots); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (i != slot) {
      captions_[k]->hide();
      continue;
    }
    captions_[k]->show();
    if (!icons_[k]->instance()) continue;
    const e2::ePoint at = icons_[k]->position();
    marker_->move({at.x, at.y - kMarkerRaise});
  }
}

void HomeMenu::focusRight() { moveFocus(true); }
void HomeMenu::focusLeft() { moveFocus(false); }

void HomeMenu::moveFocus(bool right) {
  // An open submenu belongs to the entry being left, so it goes before the focus moves.
  if (submenu_) closeSubmenu();
  const Move move = right ? stepRight(strip_) : stepLeft(strip_);
  if (move == Move::None) return;
  // After a scroll the slots hold other entries and are refilled; otherwise only the marker and
  // the visible caption change.
  if (move == Move::Scroll) {
    buildList();
  } else {
    markSlot(strip_.focusSlot);
  }
  showStatus();
  restartInactivityClose();
}

void HomeMenu::showStatus() {
  if (const HomeMenuEntry* entry = focusedEntry()) {
    help_->setText(oneLine(entry->help));
    position_->setText(positionText(strip_));
  } else {
    help_->setText(tr(kEmptyMenu));
    position_->setText("");
  }
}

void HomeMenu::titleFromFocus() {
  if (const HomeMenuEntry* entry = focusedEntry()) {
    showEntryTitle(entry->text);
  } else {
    setTitle(tr("Menu"));
  }
}

// ---- showing and leaving ------------------------------------------------------------------

bool HomeMenu::openedOverHomeMenu() const { return openedOver_ && py::isinstance<HomeMenu>(object(openedOver_)); }

void HomeMenu::shown() {
  if (openedOverHomeMenu()) {
    // Opened over another home menu: this one goes at once, its timers stopped.
    stopTimers();
    close(noValues());
    return;
  }
  // A changed list is read again before the focused entry is used below, so the popup and the
  // title follow the new list.
  if (host_.takeListChanged()) {
    setEntries(host_.loadEntries());
    statusShown = false;  // the help and position lines follow the new focus
    buildList();
  }
  // Only the first showing pops a submenu up by itself, and only for an entry with a negative
  // action; coming back from another screen does not.
  if (!started) {
    started = true;
    popupTimer.stop();
    const HomeMenuEntry* entry = focusedEntry();
    if (entry && entry->action < 0 && !submenu_) popupTimer.start(delays.afterShow, true);
  }
  restartInactivityClose();
  titleFromFocus();
}

void HomeMenu::stopTimers() const {
  closeTimer.stop();
  popupTimer.stop();
  lateCloseTimer.stop();
}

// The timers stop first, so none fires into a closing menu. released() repeats the clean-up for
// closes that do not come through here, such as closeIf().
void HomeMenu::leave() {
  stopTimers();
  if (submenu_) closeSubmenu();
  close(noValues());
}

// With a submenu open the first press closes just that; the next one leaves the menu.
void HomeMenu::back() {
  if (submenu_) {
    closeSubmenu();
  } else {
    leave();
  }
}

void HomeMenu::restartInactivityClose() {
  closeTimer.stop();
  closeTimer.startLongTimer(kInactivitySeconds);
}

// The flag is set before anything else and lets one press through, so a repeated press while the
// menu is closing queues no second standby screen.
void HomeMenu::powerPressed() {
  if (powerTaken_) return;
  powerTaken_ = true;
  e2::notifications::addScreen<e2::Standby>();
  leave();
}

// Both timers stop so that the menu neither closes nor pops a submenu up beneath the editor. When
// the menu is shown again, shown() restarts the inactivity close and reads a changed list.
void HomeMenu::openEditor() {
  closeSubmenu();
  closeTimer.stop();
  popupTimer.stop();
  host_.openEditor(*this);
}

void HomeMenu::leaveSoon(bool answer) {
  if (!answer) return;
  lateCloseTimer.stop();
  // A new timer on each call carries exactly one handler, however often the answer comes; the
  // close then follows one second later.
  lateCloseTimer = e2::python::PublishedTimer();
  lateCloseTimer.onTimeout([this] { leave(); });
  lateCloseTimer.startLongTimer(1);
}

void HomeMenu::closeIf(bool answer) {
  if (answer) close(noValues());
}

bool HomeMenu::isProtected() const {
  if (!e2::configAt<e2::ConfigBoolean>("config.ParentalControl.setuppinactive").value()) return false;
  // The cast gives null for a missing setting and also for one that is not a yes/no setting; both
  // reach menuProtected() as "no value" and mean protected.
  auto* section = dynamic_cast<e2::ConfigBoolean*>(e2::configFind("config.ParentalControl.config_sections.kvomenu"));
  return menuProtected(true, section ? std::optional<bool>(section->value()) : std::nullopt);
}

// lateCloseTimer is left running, so a close already asked for by leaveSoon() still happens while
// the menu is hidden.
void HomeMenu::hidden() {
  closeTimer.stop();
  popupTimer.stop();
  setWindowAnimation(host_.animations, std::nullopt);
}

// Closed, whichever way: no timer of the menu runs any more, and an open submenu goes too.
void HomeMenu::released() {
  stopTimers();
  if (submenu_) closeSubmenu();
}

}  // namespace kelvo::plugin
