#pragma once
// Menus in the framework's menu format (/usr/share/enigma2/menu.xml):
//   <menu entryID="..." text="..." title="..."> <id val="mainmenu"/>
//     <item text="..." entryID="..." weight="..."><screen module="..." screen="Name, arg"/></item>
//     <item text="..."><code>python code</code></item>
//     <item text="..."><setup id="..."/></item>
//     <menu text="..."> ... </menu>   a submenu
//   </menu>
// A menu shows its items and the entries WHERE_MENU plug-ins give for its id, ordered by weight
// (an item without one weighs 50). OK opens an item's screen, runs its code, opens its setup or
// its submenu, or calls the plug-in's function with the session; BACK closes.
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "e2/gui/screen.hpp"
#include "e2/screens/listchoice.hpp"

namespace e2 {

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

class Menu : public Screen {
 public:
  struct Entry {
    enum class Kind { Screen, Code, Setup, Submenu, Plugin, None };
    std::string text;
    int weight = 50;
    Kind kind = Kind::None;
    std::string module, screen, code, setup;
    std::vector<std::string> args;
    pugi::xml_node submenu;
    python::Ref fnc;  // a plug-in's function
  };

  Menu(Session& session, MenuNode parent);
  ~Menu() override;

  const std::string& menuID() const { return menuID_; }
  const std::vector<Entry>& entries() const { return entries_; }
  int selectedIndex() const { return choices_.index(); }
  void okbuttonClick();
  void closeNonRecursive();
  void closeRecursive();
  void doClose() override;

 private:
  void run(const Entry& entry);

  MenuNode parent_;
  std::string menuID_;
  std::vector<Entry> entries_;
  ListChoice choices_;
};

}  // namespace e2
