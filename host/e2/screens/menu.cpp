/*
 * Turns a menu element of the XML file into the rows of a dialog and carries out the row chosen.
 * menuRowOf reads an element, RowBuilder drops the rows whose conditions fail, merges the plug-in
 * entries and sorts, and Menu hands the result to a list source. The source's index is a position
 * in entries_, so OK leads straight to the entry to run. The XML nodes are mere handles into a
 * document, so MenuNode carries a shared pointer that keeps the document alive for as long as a
 * menu uses it.
 */
#include "e2/screens/menu.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/sources.hpp"
#include "e2/service/systeminfo.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

MenuNode& mainMenu() {
  static MenuNode node;
  return node;
}

// std::stoi reads the leading number, so "30x" weighs 30. A text without a number, or one too
// large for an int, throws and falls back to 50, like an absent weight.
int weightOf(const pugi::xml_node& node) {
  const char* w = node.attribute("weight").value();
  if (!*w) return 50;
  try {
    return std::stoi(w);
  } catch (const std::exception&) {
    return 50;
  }
}

// The module of a <screen module=...>: one of Screens unless dotted.
std::string screenModule(const std::string& module) {
  return module.find('.') == std::string::npos ? "Screens." + module : module;
}

// A dotted name of Python identifiers ("config.usage.show"), nothing else.
bool dottedName(std::string_view name) {
  // start is true at the beginning and after a dot, where neither a digit nor another dot may
  // stand. "config.usage.show" passes; "config..x" and "config.1a" fail in the loop, and "config."
  // and the empty name fail at the final return.
  bool start = true;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (start) return false;
      start = true;
    } else if (letter || (digit && !start)) {
      start = false;
    } else {
      return false;
    }
  }
  return !start;
}

// The rows of a menu as a receiver shows them (see menu.hpp). One object serves one build: the
// user's level is read once, the namespace of the conditions made on first need.
class RowBuilder {
 public:
  RowBuilder() : userLevel_(readUserLevel()) {}

  // Gives the rows of one menu in the order shown. It calls itself for submenus, but just to learn
  // whether they would have rows; a submenu's real rows are built anew when its own Menu opens.
  std::vector<Menu::Entry> rowsOf(const pugi::xml_node& menu, int depth) {
    std::vector<Menu::Entry> rows;
    for (auto child : menu.children()) {
      auto e = menuRowOf(child);
      if (!e) continue;
      const std::string name = child.attribute("text").value();
      // The row's own conditions come before the recursion and the module imports, so a row they
      // hide costs neither.
      if (!shows(child, name)) continue;
      if (e->kind == Menu::Entry::Kind::Submenu) {
        // The menu being built has depth 0 and its direct submenus are looked into at depth 1. A
        // submenu found at depth 16 is left out, which bounds the recursion however deep the file
        // nests.
        if (depth >= kMaxMenuDepth) {
          log::once(log::Level::Warning, "menu depth " + name, "menu {} left out: submenus nested deeper than {}",
                    log::quote(name), kMaxMenuDepth);
          continue;
        }
        if (rowsOf(child, depth + 1).empty()) continue;  // an empty submenu is not shown
      } else if (e->kind == Menu::Entry::Kind::Screen) {
        if (!screenAvailable(*e, name)) continue;
      } else if (e->kind == Menu::Entry::Kind::Setup) {
        if (!setupAvailable(name)) continue;
      }
      rows.push_back(std::move(*e));
    }
    // A menu without an id takes no plug-in entries, since there is nothing to ask for them by.
    if (const std::string id = menuIdOf(menu); !id.empty()) {
      py::list extra = python::PluginComponent::instance().getPluginsForMenu(id);
      for (auto t : extra) {
        // The fields are all converted before a row is erased, so an entry that fails to convert
        // does not take away the row it would have replaced.
        python::callLogged("a plug-in's menu entry", [&] {
          Menu::Entry e;
          e.kind = Menu::Entry::Kind::Plugin;
          e.text = py::str(t[py::int_(0)]);
          e.fnc = python::ref(t[py::int_(1)]);
          // An id that is not a text, such as None, leaves entryID empty, and the entry is then
          // added without replacing a row.
          if (py::len(t) > 2 && py::isinstance<py::str>(t[py::int_(2)])) e.entryID = py::str(t[py::int_(2)]);
          e.weight = py::len(t) > 3 ? t[py::int_(3)].cast<int>() : 50;
          // The entry takes the place of the row of its id, as on a receiver.
          if (!e.entryID.empty()) {
            // rows already holds the entries of plug-ins handled before, so a later plug-in can
            // also take the place of an earlier one's entry. The first row with the id goes, not
            // further ones.
            auto same = std::find_if(rows.begin(), rows.end(), [&](const Menu::Entry& r) { return r.entryID == e.entryID; });
            if (same != rows.end()) rows.erase(same);
          }
          rows.push_back(std::move(e));
        });
      }
    }
    // The sort must be stable: rows of equal weight keep the file's order, with plug-in entries
    // after them. Weights 50 (A), 10 (B) and 50 (plug-in) come out as B, A, plug-in.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.weight < b.weight; });
    return rows;
  }

 private:
  // config.usage.setup_level as a number; expert when it is not there.
  static int readUserLevel() {
    // A setting that is not a ConfigSelection, or has no text as its value, counts as expert too,
    // as does an unknown level name.
    const auto* setting = dynamic_cast<const ConfigSelection*>(configFind("config.usage.setup_level"));
    const std::string* level = setting ? setting->value().string() : nullptr;
    if (level && *level == "simple") return 0;
    if (level && *level == "intermediate") return 1;
    return 2;
  }

  // Checks the level first, then `requires`, then `conditional`, and stops at the first that
  // fails, so Python conditions run just for rows that passed the cheaper checks.
  bool shows(const pugi::xml_node& row, const std::string& name) {
    if (auto level = row.attribute("level")) {
      const auto n = text::tryParseInt(level.value());
      if (!n) {
        log::once(log::Level::Warning, "menu level " + name, "menu row {} left out: its level {} is no number",
                  log::quote(name), log::quote(level.value()));
        return false;
      }
      // A row of level 1 is hidden from a simple user (0) and shown to an intermediate one (1) or
      // an expert (2).
      if (*n > userLevel_) return false;
    }
    if (auto required = row.attribute("requires"); required && !requirementsHold(required.value(), name)) return false;
    if (auto condition = row.attribute("conditional")) {
      const std::string expr = text::strip(condition.value());
      // An attribute that is there but blank hides the row; it does not count as no condition.
      return !expr.empty() && truth(expr, name, "condition");
    }
    return true;
  }

  // Every name of a comma-separated list holds, every "!name" does not.
  bool requirementsHold(std::string_view list, const std::string& row) {
    for (const auto& piece : text::split(list, ",")) {
      std::string name = text::strip(piece);
      if (name.empty()) continue;
      const bool negated = name.front() == '!';
      if (negated) name = text::strip(std::string_view(name).substr(1));
      bool held = false;
      if (name.starts_with("config.")) {
        // A setting: its value, by a name of identifiers only (no other Python runs).
        held = dottedName(name) && truth(name + ".value", row, "required setting");
      } else {
        held = systeminfo::holds(name);
      }
      // Equality is the failing case for both forms: a plain name that does not hold (false,
      // false) and a "!name" that does (true, true).
      if (held == negated) return false;
    }
    return true;
  }

  // The truth of a Python expression in the conditions' namespace; false when it fails, which
  // is logged once for the row and the expression.
  bool truth(const std::string& expr, const std::string& row, std::string_view what) {
    try {
      // names() is called inside the try, so a Python error while the namespace is being made is
      // handled like a failing expression.
      return python::truthy(py::eval(expr, names()));
    } catch (py::error_already_set& error) {
      log::once(log::Level::Warning, "menu " + row + "\n" + expr, "menu row {} left out: its {} {} failed: {}",
                log::quote(row), what, log::quote(expr), python::describe(error));
      return false;
    }
  }

  // What conditions see: config, nimmanager and SystemInfo, and the builtins.
  py::dict& names() {
    if (!names_) {
      py::dict d;
      d["__builtins__"] = py::module_::import("builtins");
      d["config"] = python::importModule("Components.config").attr("config");
      d["nimmanager"] = python::importModule("Components.NimManager").attr("nimmanager");
      d["SystemInfo"] = python::importModule("Components.SystemInfo").attr("SystemInfo");
      // Set last, from a finished dict: an import that throws leaves names_ empty, and the next
      // condition tries again instead of running with half a namespace.
      names_ = std::move(d);
    }
    return *names_;
  }

  // A module that is not there, or has no such class, is no screen; a module that fails
  // otherwise is logged once. Each module is looked for once a build.
  bool screenAvailable(const Menu::Entry& e, const std::string& row) {
    if (e.screen.empty()) return false;
    const std::string module = screenModule(e.module);
    // try_emplace adds an empty entry and reports whether it was new. A module that was not found
    // or failed keeps that empty value, so further rows that name it do not import it again in
    // this build.
    auto [known, added] = modules_.try_emplace(module);
    if (added) {
      try {
        known->second = python::tryImport(module);
      } catch (py::error_already_set& error) {
        log::once(log::Level::Warning, "menu module " + module, "menu row {} left out: its module {} failed: {}",
                  log::quote(row), log::quote(module), python::describe(error));
      }
    }
    return known->second && PyObject_HasAttrString(known->second->ptr(), e.screen.c_str()) == 1;
  }

  static bool setupAvailable(const std::string& row) {
    try {
      auto setup = python::tryImport("Screens.Setup");
      return setup && PyObject_HasAttrString(setup->ptr(), "Setup") == 1;
    } catch (py::error_already_set& error) {
      log::once(log::Level::Warning, "menu module Screens.Setup", "menu row {} left out: Screens.Setup failed: {}",
                log::quote(row), python::describe(error));
      return false;
    }
  }

  int userLevel_;
  std::optional<py::dict> names_;
  std::map<std::string, std::optional<py::module_>> modules_;  // by name; none: not there
};

}  // namespace

// An element with neither attribute passes an empty text to gettext.
std::string menuTitle(const pugi::xml_node& node) {
  std::string t = node.attribute("title").value();
  if (t.empty()) t = node.attribute("text").value();
  return i18n::gettext(t);
}

// The <id> child wins over the key. The key counts just for an element named "menu", so an <item
// key="..."> without an <id> gives an empty id.
std::string menuIdOf(const pugi::xml_node& menu) {
  if (auto id = menu.child("id")) return id.attribute("val").value();
  return std::string_view(menu.name()) == "menu" ? menu.attribute("key").value() : "";
}

// The first of <screen>, <code> and <setup> that is found, in that order, decides the kind. An
// item with none of them stays Kind::None: it is still a row, and OK on it does nothing.
std::optional<Menu::Entry> menuRowOf(const pugi::xml_node& child) {
  const std::string_view tag = child.name();
  if (tag != "item" && tag != "menu") return std::nullopt;
  Menu::Entry e;
  e.text = i18n::gettext(child.attribute("text").value());
  e.entryID = child.attribute("entryID").value();
  if (e.entryID.empty()) e.entryID = child.attribute("key").value();
  e.weight = weightOf(child);
  if (tag == "menu") {
    e.kind = Menu::Entry::Kind::Submenu;
    e.submenu = child;
  } else if (auto s = child.child("screen")) {
    e.kind = Menu::Entry::Kind::Screen;
    e.module = s.attribute("module").value();
    const std::string_view screen = s.attribute("screen").value();
    // "Name, arg, arg": the screen's class and the texts it is opened with.
    std::size_t pos = screen.find(',');
    e.screen = text::strip(screen.substr(0, pos));
    // pos stays on the comma before the next argument. For "Foo, a, b" the commas are at 3 and 6:
    // the name is "Foo", then substr(4, 2) gives "a" once stripped, and the last piece runs to the
    // end and gives "b".
    while (pos != std::string_view::npos) {
      const std::size_t next = screen.find(',', pos + 1);
      e.args.push_back(text::strip(screen.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1)));
      pos = next;
    }
    // A <screen> that names no class takes the class called like its module, so module="About"
    // means About in Screens.About.
    if (e.screen.empty()) e.screen = e.module;
    e.argumentCode = text::strip(s.text().get());
  } else if (auto c = child.child("code")) {
    e.kind = Menu::Entry::Kind::Code;
    // Code in the file is indented along with its XML elements, which Python would reject as an
    // unexpected indent at the top level.
    e.code = text::dedent(c.text().get());
  } else if (auto st = child.child("setup")) {
    e.kind = Menu::Entry::Kind::Setup;
    e.setup = st.attribute("id").value();
  }
  return e;
}

// The document is stored before it is loaded, so a file that cannot be read is tried and logged
// once, not at each call, until dropMainMenu. The copy returned shares the document with the
// cache.
MenuNode mainMenuNode() {
  auto& node = mainMenu();
  if (node.document) return node;
  node.document = std::make_shared<pugi::xml_document>();
  const auto path = boxPath("/usr/share/enigma2/menu.xml");
  if (auto xml = loadXmlFile(*node.document, path, pugi::parse_default | pugi::parse_ws_pcdata); !xml) {
    log::error("cannot read the menu {}: {}", log::quotePath(path), xml.error);
    node.document->reset();
  }
  // After a failed load the document is empty and this is a null node, which reads as an element
  // without attributes or children.
  node.node = node.document->child("menu");
  return node;
}

// Open menus hold their own share of the document, so their nodes stay valid; the next
// mainMenuNode reads the file again.
void dropMainMenu() { mainMenu() = MenuNode{}; }

Menu::Menu(Session& session, MenuNode parent) : Screen(session), parent_(std::move(parent)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Sources.List");
  python::importModule("Components.Sources.StaticText");
  const pugi::xml_node menu = parent_.node;
  menuID_ = menuIdOf(menu);
  // The builder lives for this statement alone, so each menu opened reads the user's level and
  // tests its conditions afresh.
  entries_ = RowBuilder().rowsOf(menu, 0);

  py::list rows;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    rows.append(py::make_tuple(e.text, i, e.entryID, e.weight));
  }
  list_ = render::add<render::ListSource>(*this, "menu", python::ref(rows), false, 25, python::Ref());
  const std::string title = menuTitle(menu);
  setTitle(title);
  render::add<render::StaticText>(*this, "title", title);

  // Up and down are the keys of the list box the skin draws the rows with.
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "MenuActions"});
  actions->setAction("ok", [this] { okbuttonClick(); });
  actions->setAction("cancel", [this] { closeNonRecursive(); });
  actions->setAction("menu", [this] { closeRecursive(); });
  add("actions", actions);
}

Menu::~Menu() = default;

int Menu::selectedIndex() const { return list_ ? list_->index().value_or(-1) : -1; }

std::vector<std::string> Menu::skinNameList() const {
  if (menuID_.empty()) return {"Menu"};
  return {"menu_" + menuID_, "Menu"};
}

// selectedIndex gives -1 while nothing is selected, so the sign is checked before the cast to an
// unsigned index.
void Menu::okbuttonClick() {
  const int i = selectedIndex();
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  run(entries_[static_cast<std::size_t>(i)]);
}

void Menu::run(const Entry& e) {
  py::object session = python::object(this->session().pythonObject());
  python::callLogged("menu entry " + log::quote(e.text), [&] {
    switch (e.kind) {
      case Entry::Kind::Screen: {
        // Imported by the same name screenModule gave when the row was checked, so "About" leads
        // to Screens.About here as well.
        py::module_ module = python::importModule(screenModule(e.module));
        py::object cls = module.attr(e.screen.c_str());
        py::list args;
        for (const auto& a : e.args) args.append(py::str(a));
        // The element's text: arguments as Python, evaluated in the screen's module.
        if (!e.argumentCode.empty()) {
          // The added comma makes a tuple even of one argument: "5" becomes (5,), which can be
          // iterated, while (5) would be a plain number. These values follow the texts from the
          // `screen` attribute.
          for (auto a : py::eval("(" + e.argumentCode + ",)", module.attr("__dict__"))) args.append(a);
        }
        session.attr("open")(cls, *args);
        break;
      }
      case Entry::Kind::Code: {
        // A fresh namespace for each run, so names the code defines do not carry over to the next.
        // It sees the builtins, the session and this menu as self.
        py::dict globals;
        globals["__builtins__"] = py::module_::import("builtins");
        globals["session"] = session;
        globals["self"] = py::cast(this, py::return_value_policy::reference);
        py::exec(e.code, globals);
        break;
      }
      case Entry::Kind::Setup: {
        auto setup = python::tryImport("Screens.Setup");
        if (!setup) {
          log::warning("no setup screen for {}", log::quote(e.setup));
          break;
        }
        session.attr("open")(setup->attr("Setup"), e.setup);
        break;
      }
      case Entry::Kind::Submenu: {
        py::object self = py::cast(this, py::return_value_policy::reference);
        // The class is looked up in the Python module at each opening, so a class put in its place
        // there is the one opened.
        py::object cls = py::module_::import("Screens.Menu").attr("Menu");
        // The child shares the parent's document, which keeps the submenu's node valid.
        MenuNode child{parent_.document, e.submenu};
        // A submenu closed with True (MENU pressed in it) closes this one too.
        py::cpp_function done([self](py::args values) {
          // closeRecursive closes this menu with True in turn, so the menu above gets the same
          // callback and the whole chain closes. False, or no value at all, leaves this menu open.
          if (py::len(values) > 0 && py::bool_(values[0])) self.attr("closeRecursive")();
        });
        session.attr("openWithCallback")(done, cls, child);
        break;
      }
      case Entry::Kind::Plugin:
        python::object(e.fnc)(session);
        break;
      case Entry::Kind::None:
        break;
    }
  });
}

void Menu::closeNonRecursive() { close(python::ref(py::make_tuple(false))); }
void Menu::closeRecursive() { close(python::ref(py::make_tuple(true))); }

// Lets go of the list and the plug-ins' functions at closing, not when the object dies. Without
// the list selectedIndex gives -1, so an OK that comes later runs nothing.
void Menu::doClose() {
  Screen::doClose();
  list_.reset();
  for (auto& e : entries_) e.fnc.reset();
}

}  // namespace e2
