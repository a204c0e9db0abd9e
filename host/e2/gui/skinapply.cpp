// Applying the skin to a screen: find its skin screen, make the widget instances of the
// components it places, and finish the layout; the chains of its source widgets (chains.hpp).
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/base/log.hpp"
#include "e2/gui/chains.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

ChainBuilder& chainBuilder() {
  static ChainBuilder builder;
  return builder;
}

// Applets compiled once per skin text: the code object by its file name and text (an empty
// reference for code that does not compile, which is told once).
std::unordered_map<std::string, python::Ref>& appletCodes() {
  static std::unordered_map<std::string, python::Ref> codes;
  static bool releasing = false;  // while this interpreter runs
  if (!releasing) {
    releasing = true;
    python::onStop([] {
      codes.clear();
      releasing = false;
    });
  }
  return codes;
}

python::Ref compileApplet(const skin::Applet& applet, const std::string& where) {
  const std::string file = fmt::format("<skin of {}: {} applet>", where, applet.type);
  std::string key = file;
  key += '\0';
  key += applet.code;
  auto& codes = appletCodes();
  if (auto it = codes.find(key); it != codes.end()) return it->second;
  python::Ref code;
  try {
    code = python::Ref::steal(Py_CompileString(applet.code.c_str(), file.c_str(), Py_file_input));
    if (!code) throw py::error_already_set();
  } catch (py::error_already_set& e) {
    log::error("skin of {}: the {} applet does not compile: {}", where, applet.type, python::describe(e));
  }
  codes.emplace(std::move(key), code);
  return code;
}


// The skin screen names a screen asks for: its skinName (a text or a list), then its class name.
std::vector<std::string> wantedNames(py::object self) {
  std::vector<std::string> names;
  if (py::hasattr(self, "skinName")) {
    py::object sn = self.attr("skinName");
    if (py::isinstance<py::str>(sn)) {
      names.push_back(sn.cast<std::string>());
    } else if (!sn.is_none()) {
      for (auto n : sn) names.push_back(py::str(n));
    }
  }
  std::string cls = py::str(py::type::of(self).attr("__name__"));
  if (std::find(names.begin(), names.end(), cls) == names.end()) names.push_back(cls);
  return names;
}

// The value of one of a widget's attributes, none when it has not got it.
const std::string* attributeOf(const skin::WidgetLayout& w, std::string_view name) {
  auto it = std::find_if(w.attributes.begin(), w.attributes.end(), [&](const auto& a) { return a.first == name; });
  return it == w.attributes.end() ? nullptr : &it->second;
}

// The names of a comma-separated list, as written.
std::vector<std::string_view> commaSeparated(std::string_view list) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto comma = list.find(',');
    parts.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    list.remove_prefix(comma + 1);
  }
}

// conditional="item,...": the widget is for screens that have an item of one of those names (one
// skin serves several screens, some of which lack an item a widget shows or goes with).
bool wantedByConditional(const Screen& screen, const skin::WidgetLayout& w) {
  const std::string* names = attributeOf(w, "conditional");
  if (!names || names->empty()) return true;
  const auto parts = commaSeparated(*names);
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view name) { return screen.hasItem(std::string(name)); });
}

// objectTypes="item,Class,...": the widget is meant for the item of that name only when it is
// one of those classes (one skin serves screens whose `key_red` is a Label and screens whose
// `key_red` is a StaticText, with a widget for each). Without the attribute every widget is.
bool wantedByObjectTypes(Screen& screen, const skin::WidgetLayout& w) {
  const std::string* types = attributeOf(w, "objectTypes");
  if (!types) return true;
  const auto parts = commaSeparated(*types);
  if (parts.size() < 2) return true;
  const std::string name(parts[0]);
  if (!screen.hasItem(name)) return false;
  py::object item = python::object(screen.item(name));
  const std::string cls = py::str(py::type::of(item).attr("__name__"));
  return std::find(parts.begin() + 1, parts.end(), cls) != parts.end();
}

// A source that offers a text (a StaticText): what a label renderer shows. A caption such as
// key_red is one on some screens and a label on others, and skins place it either way.
bool isTextSource(const py::object& item) {
  return py::hasattr(item, "connectDownstream") && py::hasattr(item, "text");
}

}  // namespace

void setChainBuilder(ChainBuilder builder) { chainBuilder() = std::move(builder); }

ElementChain buildSourceChain(Screen& screen, const skin::WidgetLayout& widget, const std::string& name,
                              eSize parentSize, const std::string& where) {
  if (!chainBuilder()) {
    log::error("skin of {}: no builder of source widgets, '{}' left out", where, widget.source);
    return {};
  }
  return chainBuilder()(screen, widget, name, parentSize, where);
}

void notifyChains(const std::vector<ElementChain>& chains, const char* method) {
  auto copy = chains;
  for (const auto& chain : copy) {
    if (chain.empty()) continue;
    python::callLogged(method, [&] { python::object(chain.front()).attr(method)(); });
  }
}

void destroyChain(const ElementChain& chain) {
  for (const auto& e : chain) python::callLogged("destroy", [&] { python::object(e).attr("destroy")(); });
}

void destroyChains(std::vector<ElementChain>& chains) {
  std::vector<ElementChain> gone = std::move(chains);
  chains.clear();
  for (const auto& chain : gone) destroyChain(chain);
}

std::vector<std::string> askedSkinNames(const Screen& screen) {
  return wantedNames(py::cast(const_cast<Screen*>(&screen), py::return_value_policy::reference));
}

void Screen::applySkin() {
  py::object self = py::cast(this, py::return_value_policy::reference);
  const std::vector<std::string> names = wantedNames(self);
  // A summary's skin is one of the front display's screens, laid out on the front display.
  const bool front = onFrontDisplay(*this);
  skin::ScreenElement element = front ? skin::findFrontScreen(names) : skin::findScreen(names);
  if (!element && py::hasattr(self, "skin")) {
    py::object text = self.attr("skin");
    if (py::isinstance<py::str>(text)) {
      try {
        element = skin::parseScreen(text.cast<std::string>());
      } catch (const std::exception& e) {
        log::error("the skin text of {} cannot be read: {}", log::quote(names.back()),
                   log::quote(e.what(), log::kQuoteMessageMax));
      }
    }
  }
  skinNames_ = names;
  destroyChains(renderChains_);  // a second applySkin builds them anew
  const eSize desktop = front ? FrontDisplay::of(*session_).size() : session_->desktopSize();
  if (element) {
    const std::string screenClass = py::str(py::type::of(self).attr("__name__"));
    skin::ScreenElement prepared = skin::prepareScreen(element, names, python::ref(self), screenClass);
    skinNames_.insert(skinNames_.begin(), prepared.name());
    skin::ScreenLayout layout = skin::readScreen(prepared.element, desktop, prepared.path);
    skinAttributes_ = layout.attributes;
    applets_.clear();
    for (const auto& applet : layout.applets) {
      if (auto code = compileApplet(applet, log::quote(skinNames_.front()))) applets_.emplace_back(applet.type, std::move(code));
    }
    window_.move(layout.position);
    window_.resize(layout.size);
    // The skin's title is for a screen that sets none of its own.
    SkinAttributes windowAttributes = layout.attributes;
    if (!window_.title().empty()) std::erase_if(windowAttributes, [](const auto& a) { return a.first == "title"; });
    skin::applyAttributes(window_, windowAttributes, desktop);
    const eSize inner = layout.size;
    for (const auto& w : layout.widgets) {
      try {
        using Kind = skin::WidgetLayout::Kind;
        if (!wantedByConditional(*this, w)) continue;
        if (w.kind == Kind::Label || w.kind == Kind::Pixmap) {
          std::unique_ptr<eWidget> widget;
          if (w.kind == Kind::Label) {
            widget = std::make_unique<eLabel>();
          } else {
            widget = std::make_unique<ePixmap>();
          }
          widget->setName(w.name);
          skin::applyAttributes(*widget, w.attributes, inner);
          window_.addChild(widget.get());
          staticWidgets_.push_back(std::move(widget));
          continue;
        }
        if (!wantedByObjectTypes(*this, w)) continue;
        if (w.kind == Kind::SourceWidget) {
          // The source's chain: converters, then the renderer with its widget.
          ElementChain chain = buildSourceChain(*this, w, w.name.empty() ? w.source : w.name, inner,
                                                skinNames_.front());
          if (!chain.empty()) renderChains_.push_back(std::move(chain));
          continue;
        }
        if (!hasItem(w.name)) {
          log::error("skin of {}: no component named {}", log::quote(skinNames_.front()), log::quote(w.name));
          continue;
        }
        py::object item = py::reinterpret_borrow<py::object>(this->item(w.name).get());
        if (!py::isinstance<GUIComponent>(item) && isTextSource(item)) {
          // A text source where the skin places a widget by name: a label renderer shows it.
          skin::WidgetLayout shown = w;
          shown.kind = Kind::SourceWidget;
          shown.source = w.name;
          shown.render = "Label";
          ElementChain chain = buildSourceChain(*this, shown, w.name, inner, skinNames_.front());
          if (!chain.empty()) renderChains_.push_back(std::move(chain));
          continue;
        }
        if (!py::isinstance<GUIComponent>(item)) {
          log::error("skin of {}: {} is not a GUI component", log::quote(skinNames_.front()), log::quote(w.name));
          continue;
        }
        auto component = item.cast<std::shared_ptr<GUIComponent>>();
        component->skinAttributes = w.attributes;
        component->createInstance(window_);
        component->instance()->setName(w.name);
        // Both through Python, so that a component class (Python's own, or a C++ subclass that
        // publishes its own) can take its own attributes first or extend what is pushed in.
        item.attr("applySkin")(py::module_::import("enigma").attr("getDesktop")(0), self);
        item.attr("postWidgetCreate")(item.attr("instance"));
      } catch (py::error_already_set& e) {
        log::error("skin of {}: {}", log::quote(skinNames_.front()), python::describe(e));
      } catch (const std::exception& e) {
        log::error("skin of {}: {}", log::quote(skinNames_.front()), log::quote(e.what(), log::kQuoteMessageMax));
      }
    }
  } else {
    log::warning("no skin for {}", log::quote(names.front()));
    window_.resize(desktop);
    applets_.clear();
  }
  // The skin's own code first, on the layout just made; then the screen's hooks.
  runApplets("onLayoutFinish");
  if (!layoutFinished_) {
    layoutFinished_ = true;
    py::list hooks(py::reinterpret_borrow<py::object>(onLayoutFinish.get()));
    for (auto fn : hooks) python::callLogged("onLayoutFinish hook", [&] { fn(); });
  }
}

void Screen::runApplets(std::string_view type) {
  if (applets_.empty()) return;
  const auto applets = applets_;  // an applet may apply the skin again
  py::object self = py::cast(this, py::return_value_policy::reference);
  const std::string where = skinNames_.empty() ? std::string("a screen") : log::quote(skinNames_.front());
  for (const auto& applet : applets) {
    if (applet.first != type) continue;
    python::callLogged(fmt::format("skin of {}: the {} applet", where, type), [&] {
      py::dict scope;
      scope["__builtins__"] = py::module_::import("builtins");
      scope["self"] = self;
      auto result =
          py::reinterpret_steal<py::object>(PyEval_EvalCode(applet.second.get(), scope.ptr(), scope.ptr()));
      if (!result) throw py::error_already_set();
    });
  }
}

}  // namespace e2
