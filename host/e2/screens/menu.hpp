#pragma once
// Menus in the framework's menu format (/usr/share/enigma2/menu.xml):
//   <menu key="mainmenu" text="..." title="...">      (or an <id val="mainmenu"/> child)
//     <item text="..." weight="..." level="1" requires="Name,!Other" conditional="python">
//       <screen module="..." screen="Name, arg">python arguments</screen></item>
//     <item text="..."><code>python code</code></item>
//     <item text="..."><setup id="..."/></item>
//     <menu text="..." key="..."> ... </menu>   a submenu
//   </menu>
// A menu shows its items and the entries WHERE_MENU plug-ins give for its id (the <id val>, else
// its key), ordered by weight (an item without one weighs 50). A row's own id is its entryID,
// else its key; a plug-in's entry (text, function, id, weight) takes the place of the row that
// has its id, so that a plug-in replaces a row of the file. OK opens an item's screen (of
// Screens unless the module is dotted; the class's name, then texts, then the element's text
// evaluated in the module as further arguments), runs its code, opens its setup or its submenu,
// or calls the plug-in's function with the session; BACK closes, MENU closes the whole menu.
//
// As a receiver does, a menu leaves out, when it is built, the items and submenus
//  - whose `level` (0 when absent) is above the user's, config.usage.setup_level (simple 0,
//    intermediate 1, expert 2; expert without the setting);
//  - whose `requires` does not hold: every comma-separated name must, a name starting with "!"
//    must not; a name is a capability of the box (e2/service/systeminfo.hpp; one the table does
//    not know does not hold) or, starting with "config.", a setting whose value is true;
//  - whose `conditional` is false: a Python expression, evaluated once per build with `config`,
//    `nimmanager` and `SystemInfo`; one that fails leaves the row out too, with one log line for
//    the run (log::once);
//  - that open a screen whose module cannot be imported or has no such class, or a setup while
//    there is no Screens.Setup;
//  - submenus none of whose rows (plug-in entries of its id included) is shown, down to
//    kMaxMenuDepth levels below the menu built; deeper ones are left out with a log line.
// Plug-in entries are shown as they come.
//
// The rows are the screen's source "menu" (Components.Sources.List), which skins draw with
// <widget source="menu" render="Listbox"> (a StringList or TemplatedMultiContent converter) and
// compare with MenuEntryCompare: each row is (text, position in entries(), entryID, weight). The
// list box the skin makes moves the selection (its own list keys); "title" is the menu's title
// as a StaticText. Its skin is "menu_<menu id>", else "Menu".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "e2/gui/screen.hpp"

namespace e2 {

namespace render {
class ListSource;
}

// A menu element and the document it belongs to.
struct MenuNode {
  std::shared_ptr<pugi::xml_document> document;
  pugi::xml_node node;
};

// The root <menu> of /usr/share/enigma2/menu.xml, read once at first use; an unreadable file is
// logged and gives an empty menu.
MenuNode mainMenuNode();
// Forgets the file read (tests, and a box root changed).
void dropMainMenu();

// How many levels of submenus below a menu its build looks into.
inline constexpr int kMaxMenuDepth = 16;

// A menu's title: its `title`, else its `text`, translated.
std::string menuTitle(const pugi::xml_node& node);
// A menu's id, which plug-ins add entries by: its <id val=...>, else the key of a <menu>.
std::string menuIdOf(const pugi::xml_node& menu);

class Menu : public Screen {
 public:
  struct Entry {
    enum class Kind { Screen, Code, Setup, Submenu, Plugin, None };
    std::string text;
    std::string entryID;  // the element's entryID (else its key), a plug-in entry's id
    int weight = 50;
    Kind kind = Kind::None;
    std::string module, screen, code, setup;
    std::vector<std::string> args;
    std::string argumentCode;  // the screen element's text: Python arguments
    pugi::xml_node submenu;
    python::Ref fnc;  // a plug-in's function
  };

  Menu(Session& session, MenuNode parent);
  ~Menu() override;

  const std::string& menuID() const { return menuID_; }
  // The rows shown, in order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The row the skin's list box has selected; -1 while no list box shows the rows.
  int selectedIndex() const;
  // The skin screens looked for, first found wins.
  std::vector<std::string> skinNameList() const;
  void okbuttonClick();
  void closeNonRecursive();
  void closeRecursive();
  void doClose() override;

 private:
  void run(const Entry& entry);

  MenuNode parent_;
  std::string menuID_;
  std::vector<Entry> entries_;
  std::shared_ptr<render::ListSource> list_;  // the source "menu"
};

// A child of a menu element read into its row as the file gives it (an <item> or a submenu),
// before the checks that leave rows out; nothing for any other element. What a menu file may
// cost is bounded by its size (kXmlFileMax) and kMaxMenuDepth.
std::optional<Menu::Entry> menuRowOf(const pugi::xml_node& child);

}  // namespace e2
