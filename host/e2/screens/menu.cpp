#include "e2/screens/menu.hpp"

#include <algorithm>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

MenuNode& mainMenu() {
  static MenuNode node;
  return node;
}

int weightOf(const pugi::xml_node& node) {
  const char* w = node.attribute("weight").value();
  if (!*w) return 50;
  try {
    return std::stoi(w);
  } catch (const std::exception&) {
    return 50;
  }
}

std::string menuTitle(const pugi::xml_node& node) {
  std::string t = node.attribute("title").value();
  if (t.empty()) t = node.attribute("text").value();
  return i18n::gettext(t);
}
}  // namespace

MenuNode mainMenuNode() {
  auto& node = mainMenu();
  if (node.document) return node;
  node.document = std::make_shared<pugi::xml_document>();
  const auto path = boxPath("/usr/share/enigma2/menu.xml");
  if (auto xml = loadXmlFile(*node.document, path, pugi::parse_default | pugi::parse_ws_pcdata); !xml) {
    log::error("cannot read the menu {}: {}", log::quotePath(path), xml.error);
    node.document->reset();
  }
  node.node = node.document->child("menu");
  return node;
}

void dropMainMenu() { mainMenu() = MenuNode{}; }

Menu::Menu(Session& session, MenuNode parent) : Screen(session), parent_(std::move(parent)) {
  python::importModule("Components.ActionMap");
  const pugi::xml_node menu = parent_.node;
  menuID_ = menu.child("id").attribute("val").value();
  for (auto child : menu.children()) {
    const std::string tag = child.name();
    if (tag != "item" && tag != "menu") continue;
    Entry e;
    e.text = i18n::gettext(child.attribute("text").value());
    e.weight = weightOf(child);
    if (tag == "menu") {
      e.kind = Entry::Kind::Submenu;
      e.submenu = child;
    } else if (auto s = child.child("screen")) {
      e.kind = Entry::Kind::Screen;
      e.module = s.attribute("module").value();
      std::string screen = s.attribute("screen").value();
      // "Name, arg, arg": the screen's class and the texts it is opened with.
      std::size_t pos = screen.find(',');
      e.screen = text::strip(screen.substr(0, pos));
      while (pos != std::string::npos) {
        const std::size_t next = screen.find(',', pos + 1);
        e.args.push_back(text::strip(screen.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1)));
        pos = next;
      }
      if (e.screen.empty()) e.screen = e.module;
    } else if (auto c = child.child("code")) {
      e.kind = Entry::Kind::Code;
      e.code = text::dedent(c.text().get());
    } else if (auto st = child.child("setup")) {
      e.kind = Entry::Kind::Setup;
      e.setup = st.attribute("id").value();
    }
    entries_.push_back(std::move(e));
  }
  if (!menuID_.empty()) {
    py::list extra = python::PluginComponent::instance().getPluginsForMenu(menuID_);
    for (auto t : extra) {
      python::callLogged("a plug-in's menu entry", [&] {
        Entry e;
        e.kind = Entry::Kind::Plugin;
        e.text = py::str(t[py::int_(0)]);
        e.fnc = python::ref(t[py::int_(1)]);
        e.weight = py::len(t) > 3 ? t[py::int_(3)].cast<int>() : 50;
        entries_.push_back(std::move(e));
      });
    }
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.weight < b.weight; });

  py::list rows;
  for (std::size_t i = 0; i < entries_.size(); ++i) rows.append(py::make_tuple(entries_[i].text, i));
  choices_.attach(*this, python::ref(rows), "menu");
  const std::string title = menuTitle(menu);
  setTitle(title);
  python::importModule("Components.Sources.StaticText");
  setItem("title", python::ref(py::module_::import("Components.Sources.StaticText").attr("StaticText")(title)));

  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"OkCancelActions", "MenuActions", "DirectionActions"});
  actions->setAction("ok", [this] { okbuttonClick(); });
  actions->setAction("cancel", [this] { closeNonRecursive(); });
  actions->setAction("menu", [this] { closeRecursive(); });
  actions->setAction("up", [this] { choices_.up(); });
  actions->setAction("down", [this] { choices_.down(); });
  setItem("actions", python::ref(py::cast(actions)));
}

Menu::~Menu() = default;

void Menu::okbuttonClick() {
  const int i = choices_.index();
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  run(entries_[static_cast<std::size_t>(i)]);
}

void Menu::run(const Entry& e) {
  py::object session = python::object(this->session().pythonObject());
  python::callLogged("menu entry " + log::quote(e.text), [&] {
    switch (e.kind) {
      case Entry::Kind::Screen: {
        const std::string module = e.module.find('.') == std::string::npos ? "Screens." + e.module : e.module;
        py::object cls = python::importModule(module).attr(e.screen.c_str());
        py::tuple args(e.args.size());
        for (std::size_t k = 0; k < e.args.size(); ++k) args[k] = py::str(e.args[k]);
        session.attr("open")(cls, *args);
        break;
      }
      case Entry::Kind::Code: {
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
        py::object cls = py::module_::import("Screens.Menu").attr("Menu");
        MenuNode child{parent_.document, e.submenu};
        // A submenu closed with True (MENU pressed in it) closes this one too.
        py::cpp_function done([self](py::args values) {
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

void Menu::doClose() {
  Screen::doClose();
  choices_.release();
  for (auto& e : entries_) e.fnc.reset();
}

}  // namespace e2
