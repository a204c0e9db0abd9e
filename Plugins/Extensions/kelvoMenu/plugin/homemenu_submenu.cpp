// The home menu's entries and their submenus: running the focused entry, the pop-up window and
// its rows, moving through them, running a row, the host's main-menu plug-ins offered as rows,
// and plug-ins started by name.
#include <exception>
#include <stdexcept>

#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homemenu.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"

namespace kelvo::plugin {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

// The active skin's folder as a box path ("/usr/share/enigma2/<skin>/").
std::string activeSkinFolder() {
  // Cuts the box root off the resolved folder, so with root "/tmp/box" the folder
  // "/tmp/box/usr/share/enigma2/X/" becomes "/usr/share/enigma2/X/". A root of "/" is left alone,
  // since cutting it would take the path's leading slash.
  std::string folder = e2::resolveFilename(e2::Scope::ActiveSkin);
  const std::string root = e2::boxRoot().string();
  if (!root.empty() && root != "/" && folder.starts_with(root)) folder.erase(0, root.size());
  return folder;
}

std::string settingText(const std::string& path) { return e2::configAt<e2::ConfigElement>(path).valueText(); }

// The weight of a main-menu entry as the sort reads it: a whole number, else nothing.
std::optional<long long> weightOf(const py::handle& w) {
  if (w.is_none()) return std::nullopt;
  // The conversion is Python's int(): 5, 5.7 and the text "5" all give 5. Text that is no number,
  // or a value too large for long long, throws and ends as nothing.
  try {
    return py::int_(py::reinterpret_borrow<py::object>(w)).cast<long long>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

py::object sessionObject(const e2::Screen& screen) { return object(screen.session().pythonObject()); }

// The guide's main(session, channel list) with the info bar's channel list.
void startGuide(const e2::Screen& screen, const char* module) {
  e2::InfoBar* bar = e2::InfoBar::instance();
  // The throw is meant for runPlugin, which logs it and shows its pop-up.
  if (!bar) throw std::runtime_error("no info bar to take the channels from");
  // The wrapper only refers to the info bar: Python must not take ownership of it.
  py::object servicelist = py::cast(bar, py::return_value_policy::reference).attr("servicelist");
  e2::python::importModule(module).attr("main")(sessionObject(screen), servicelist);
}

}  // namespace

SubMenu* HomeMenu::submenu() const {
  // The reference can hold any object, since SUBMENUdialog is writable from Python; hence the type
  // check before the cast. The pointer returned is good only as long as submenu_ keeps its
  // reference, so fetch it anew after anything that may close the window.
  if (!submenu_) return nullptr;
  py::object dialog = object(submenu_);
  return py::isinstance<SubMenu>(dialog) ? &dialog.cast<SubMenu&>() : nullptr;
}

// ---- running the focused entry ------------------------------------------------------------

void HomeMenu::runFocusedEntry() {
  // A pop-up still pending would otherwise fire after the entry has been run.
  popupTimer.stop();
  restartInactivityClose();
  const HomeMenuEntry* focused = focusedEntry();
  if (!focused) return;
  const HomeMenuEntry entry = *focused;  // what runs may read the list again
  // A code that fits none of the branches runs nothing; the key press then only restarts the
  // inactivity close.
  if (entry.action < 0) {
    openSubmenu(entry);
  } else if (entry.action == kActionPlugin) {
    if (!entry.code.empty()) runPlugin(entry.code);
  } else if (entry.action == kActionKodi) {
    host_.runAction(*this, entry.action);
  } else if (entry.action == kActionMainMenu) {
    // Undoes the restart made at the top of this method, so that the menu does not close itself
    // for inactivity while the main menu is in use.
    closeTimer.stop();
    host_.runAction(*this, entry.action);
  }
}

void HomeMenu::openSubmenu(const HomeMenuEntry& entry) {
  // One submenu window at a time: whoever wants another must empty submenu_ first, as closeSubmenu
  // does.
  if (submenu_) return;
  const auto lists = splitSubmenuCode(entry.code);
  if (!lists) {
    e2::log::warning("home menu entry {} has no submenu lists", e2::log::quote(entry.text));
    return;
  }
  // The slot is used as an index into icons_ below, and Python can set it to any number through
  // "actual".
  if (strip_.focusSlot < 1 || strip_.focusSlot > kStripSlots) throw std::out_of_range("no strip slot for the focus");
  const long long x = submenuX(icons_[static_cast<std::size_t>(strip_.focusSlot - 1)]->position().x);

  std::vector<SubItem> items;
  // The plug-in rows come before the entry's own items. Their values "99_0", "99_1" and so on
  // count positions in pluginEntries, so a row's number matches its plug-in only while that list
  // keeps its order.
  if (entry.action == kActionVelmora) {
    collectMainMenuPlugins();
    long long n = 0;
    for (auto plugin : object(pluginEntries)) {
      items.push_back({tr(py::str(plugin[py::int_(0)]).cast<std::string>()),
                       std::string(kPluginRowPrefix) + std::to_string(n++), tr("Plugin for system main menu")});
    }
  }
  const SubItemHost host{
      [] { return settingText("config.servicelist.lastmode"); },
      [] { return activeSkinFolder(); },
      [](int n) {
        return e2::configAt<e2::ConfigBoolean>("config.plugins.Chromium.showinmenu" + std::to_string(n)).value();
      },
      [](const std::string& name) { return e2::python::isPluginInstalled(name); },
      [this](const std::string& text) { return tr(text); },
  };
  // Every item may be filtered out: the window still opens, with no row (OK or EXIT closes it).
  for (auto& item : submenuItems(*lists, host)) items.push_back(std::move(item));

  setWindowAnimation(host_.animations, "0");
  py::dict kwargs;
  // The row count is handed over when the window is made, so items has to be complete by here.
  kwargs["filas"] = items.size();
  kwargs["titulo"] = tr(entry.text);
  kwargs["posicionx"] = x;
  kwargs["activar"] = listActive;
  // submenu_ must be set before fillSubmenu runs, because that method finds the window through
  // submenu().
  submenu_ = session().instantiateDialog(ref(py::type::of<SubMenu>()), ref(py::tuple()), ref(kwargs));
  object(submenu_).cast<SubMenu&>().show();
  fillSubmenu(items);
}

void HomeMenu::fillSubmenu(const std::vector<SubItem>& items) {
  SubMenu* dialog = submenu();
  if (!dialog) return;
  const auto colour = skinAttribute(dialog->skinAttributes(), "colorInfo");
  py::list rows;
  for (const auto& item : items) {
    const e2::MultiContentRow row = submenuRow(item.text, item.help, item.value, static_cast<int>(iconSize.first),
                                               static_cast<int>(iconSize.second),
                                               colour ? std::optional<std::string_view>(*colour) : std::nullopt);
    // The item's value is the first element of the row's tuple; runSelectedRow reads it back from
    // there as the action to run.
    rows.append(object(e2::rowTuple(ref(py::str(item.value)), row)));
  }
  SubmenuList& list = dialog->list();
  list.setList(ref(rows));
  dialog->drawScrollbar();
  // Only an active list has a row selected here. Where lastRow gives nothing, the selection is
  // left as it is.
  if (listActive) {
    if (auto last = lastRow(list.count())) list.moveToIndex(static_cast<int>(*last));
  }
}

void HomeMenu::collectMainMenuPlugins() {
  py::list out;
  // Shares the list object with out, so the rows appended below appear in pluginEntries, and the
  // rows of an earlier call are gone from here on.
  pluginEntries = ref(out);
  std::vector<py::object> entries;
  std::vector<MenuPlugin> infos;
  for (auto e : e2::python::PluginComponent::instance().getPluginsForMenu("mainmenu")) {
    py::object entry = py::reinterpret_borrow<py::object>(e);
    // Keeps infos and entries in step: a malformed entry throws before anything is added to infos
    // and is then left out of entries too. The indexes that mainMenuPlugins returns for infos can
    // therefore be used on entries.
    const bool listed = e2::python::callLogged("a main-menu entry", [&] {
      if (py::len(entry) < 4) throw std::invalid_argument("not (text, function, id, weight)");
      infos.push_back({py::str(entry[py::int_(2)]), py::str(entry[py::int_(0)]), weightOf(entry[py::int_(3)])});
    });
    if (listed) entries.push_back(entry);
  }
  py::tuple session = py::make_tuple(sessionObject(*this));
  for (std::size_t i : mainMenuPlugins(infos)) {
    const py::object& e = entries[i];
    py::object weight = e[py::int_(3)];
    // Binds the start function to a one-element argument tuple holding the session, for a later
    // call without arguments.
    py::object start = py::cast(BoundCall{ref(e[py::int_(1)]), ref(session)});
    // A weight that Python counts as false, such as 0 or None, is replaced by the default weight.
    out.append(py::make_tuple(e[py::int_(0)], start, e[py::int_(2)],
                              py::bool_(weight) ? weight : py::object(py::int_(kDefaultWeight))));
  }
}

// ---- plug-ins by name ---------------------------------------------------------------------

namespace {

// Starts the first descriptor of the plug-in, extensions and event-info lists whose name is
// `wanted`; nothing when none has it.
void startByName(const e2::Screen& screen, const std::string& wanted) {
  using namespace e2::python;
  for (const py::object& d : PluginComponent::instance().getPlugins({WHERE_PLUGINMENU, WHERE_EXTENSIONSMENU,
                                                                      WHERE_EVENTINFO})) {
    // The cast gives a reference, so the name is compared without copying the descriptor. The
    // first match wins when several plug-ins share a name.
    if (d.cast<PluginDescriptor&>().name != wanted) continue;
    d(py::arg("session") = sessionObject(screen));
    return;
  }
}

}  // namespace

void HomeMenu::runPlugin(const std::string& name) {
  try {
    // This guide's name is compared as it stands, the other guide's in its translated form; any
    // other name is translated before the search.
    if (name == kCoolGuide) {
      startGuide(*this, "Plugins.Extensions.CoolTVGuide.plugin");
    } else if (name == tr(kGraphGuide)) {
      startGuide(*this, "Plugins.Extensions.GraphMultiEPG.plugin");
    } else {
      startByName(*this, tr(name));
    }
    return;
  } catch (const py::error_already_set& e) {
    // Python errors need their own handler ahead of the general one, as their type also derives
    // from std::exception.
    e2::log::warning("plug-in {} not started: {}", e2::log::quote(name), e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::warning("plug-in {} not started: {}", e2::log::quote(name), e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  // Reached only from the handlers above, since a normal run has already returned.
  e2::notifications::addPopup(fillIn(tr("Error in Plugin or not exist (%s)."), name), e2::MessageBox::TYPE_ERROR, 20,
                              "HomeMenu");
}

void HomeMenu::startPlugin(const std::string& name) {
  // Unlike runPlugin, this has no special case for the two guides and shows no pop-up.
  e2::python::ignoring("starting the plug-in " + e2::log::quote(name), [&] { startByName(*this, tr(name)); });
}

bool HomeMenu::showExtensions() {
  e2::InfoBar* bar = e2::InfoBar::instance();
  if (!bar) return false;
  // Through the class: a plug-in may have replaced the info bar's method.
  e2::python::importModule("Screens.InfoBar")
      .attr("InfoBar")
      .attr("showExtensionSelection")(py::cast(bar, py::return_value_policy::reference));
  return true;
}

// ---- keys ---------------------------------------------------------------------------------

void HomeMenu::moveLeft() { moveFocusAndArm(false); }
void HomeMenu::moveRight() { moveFocusAndArm(true); }

void HomeMenu::moveFocusAndArm(bool right) {
  // Stopping first means each move starts the delay afresh: when several entries are passed
  // quickly, only the one where the focus comes to rest pops up.
  popupTimer.stop();
  moveFocus(right);
  const HomeMenuEntry* entry = focusedEntry();
  if (!entry) return;
  showEntryTitle(entry->text);
  // Onto an entry with a submenu: it pops up after the move delay; a pending pop-up of the
  // entry left behind is gone.
  if (entry->action < 0 && !submenu_) popupTimer.start(delays.afterMove, true);
}

void HomeMenu::popUpSubmenu() {
  popupTimer.stop();
  // The list stays inactive when the entry has no submenu or a window is already open.
  listActive = false;
  const HomeMenuEntry* entry = focusedEntry();
  if (entry && entry->action < 0 && !submenu_) {
    // Has to precede the run: openSubmenu passes the flag to the new window, and fillSubmenu
    // selects a row by it.
    listActive = true;
    runFocusedEntry();
  }
}

void HomeMenu::ok() {
  popupTimer.stop();
  if (!submenu_) {
    listActive = true;
    runFocusedEntry();
  } else {
    runSelectedRow();
  }
}

void HomeMenu::runSelectedRow() {
  if (!submenu_) return;
  SubMenu* dialog = submenu();
  if (!dialog) {
    closeSubmenu();  // not a window of ours: nothing to run
    return;
  }
  SubmenuList& list = dialog->list();
  // OK on a submenu that popped up by itself, with no row chosen yet, takes the last row.
  if (!listActive) {
    list.selectionEnabled(true);
    if (auto last = lastRow(list.count())) list.moveToIndex(static_cast<int>(*last));
    listActive = true;
  }
  const e2::python::Ref row = list.current();
  if (!row) {
    closeSubmenu();  // nothing to run: the submenu goes
    return;
  }
  // Copied out as a string before the window that owns the row is closed. The action then runs
  // with no submenu in its way.
  const std::string value = py::str(object(row)[py::int_(0)]);
  closeSubmenu();
  host_.runAction(*this, value);
  // The action may have left a submenu open. If not, this merely resets the title and the active
  // flag.
  closeSubmenu();
}

void HomeMenu::showRowTitle() {
  if (!listActive) return;
  SubMenu* dialog = submenu();
  const HomeMenuEntry* entry = focusedEntry();
  if (!dialog || !entry || !dialog->list().current()) return;
  e2::python::ignoring("the title of a submenu row", [&] {
    // Element 1 of the row's tuple is its first drawn piece, a text entry, whose element 7 is the
    // text itself.
    py::object label = object(dialog->list().current())[py::int_(1)][py::int_(7)];
    setTitle(py::str(label).cast<std::string>() + " - " + entry->text);
  });
}

void HomeMenu::submenuUp() { moveRow(true); }
void HomeMenu::submenuDown() { moveRow(false); }

void HomeMenu::moveRow(bool up) {
  if (!submenu_) return;  // the strip's own up and down do nothing; a pending pop-up still comes
  if (SubMenu* dialog = submenu()) {
    SubmenuList& list = dialog->list();
    const long long count = list.count();
    std::optional<long long> target;
    if (listActive) {
      target = up ? rowUp(list.index(), count) : rowDown(list.index(), count);
    } else {
      // The first key press only enters the list: with four rows UP lands on index 3, DOWN on
      // index 0. An empty list becomes active without a move.
      list.selectionEnabled(true);
      target = up ? lastRow(count) : (count > 0 ? std::optional<long long>(0) : std::nullopt);
      listActive = true;
    }
    if (target) list.moveToIndex(static_cast<int>(*target));
  }
  showRowTitle();
  restartInactivityClose();
}

void HomeMenu::closeSubmenu() {
  // The title and the flag are reset even when no window is open, so callers need not check first.
  if (const HomeMenuEntry* entry = focusedEntry()) showEntryTitle(entry->text);
  listActive = false;
  if (!submenu_) return;
  std::string failure;
  try {
    // An object that is not a SubMenu makes this cast throw, and so ends in the message box below.
    object(submenu_).cast<SubMenu&>().stopAnimation();
    // A second reference keeps the window alive until deleteDialog has returned, whatever happens
    // to submenu_ meanwhile.
    const e2::python::Ref dialog = submenu_;
    session().deleteDialog(dialog);
    submenu_.reset();
    return;
  } catch (const py::error_already_set& e) {
    failure = py::str(e.value());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  e2::log::warning("the submenu window did not close: {}", failure);
  e2::python::importModule("Screens.MessageBox");  // the message box's class, bound
  e2::MessageBox::Options notice;
  notice.type = e2::MessageBox::TYPE_INFO;
  session().open<e2::MessageBox>("Error " + failure, std::move(notice));
  // Dropped after a failure as well; otherwise openSubmenu would refuse every later submenu.
  submenu_.reset();
}

}  // namespace kelvo::plugin
