#include "e2/render/chain.hpp"

#include "e2/base/log.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/gui/summary.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/renderer.hpp"
#include "e2/render/sources.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// A source of one of the session's screens of global sources, or nothing.
py::object sourceIn(const python::Ref& globals, const std::string& name) {
  if (!globals) return py::object();
  py::object screen = python::object(globals);
  if (!py::isinstance<Screen>(screen)) return py::object();
  Screen& s = screen.cast<Screen&>();
  return s.hasItem(name) ? python::object(s.item(name)) : py::object();
}

// An attribute path below an element ("a.b.c": b, then c), or nothing.
py::object walk(py::object found, const std::vector<std::string>& parts, std::size_t next) {
  for (std::size_t i = next; found && i < parts.size(); ++i) {
    found = py::hasattr(found, parts[i].c_str()) ? py::object(found.attr(parts[i].c_str())) : py::object();
  }
  return found;
}

// The element a widget's source= names, or nothing: the screen's own item, "session.X" a
// source of the session (session.screen), "global.X" one of the global screen; a name the
// screen lacks is looked for among the session's sources, "parent.X" in the screen it belongs
// to. Every screen has a "Title" (its
// title, following setTitle) and a "ScreenPath" (empty: the host shows no menu path) unless it
// has items of those names itself.
py::object findSource(Screen& screen, const std::string& path) {
  if ((path == "Title" || path == "ScreenPath") && !screen.hasItem(path)) {
    py::object text = py::module_::import("Components.Sources.StaticText")
                          .attr("StaticText")(path == "Title" ? screen.title() : std::string());
    screen.setItem(path, python::ref(text));
  }
  std::vector<std::string> parts = text::split(path, ".");
  py::object found;
  std::size_t next = 1;
  Session& session = screen.session();
  if (screen.hasItem(parts[0])) {
    found = python::object(screen.item(parts[0]));
    return walk(found, parts, 1);
  }
  // "parent.X": the item X of the screen this one belongs to (a summary's dialog).
  if (python::Ref owner = parts[0] == "parent" && parts.size() > 1 ? screenParent(screen) : python::Ref()) {
    py::object parent = python::object(owner);
    if (!py::isinstance<Screen>(parent)) return py::object();
    return findSource(parent.cast<Screen&>(), path.substr(path.find('.') + 1));
  }
  session.startServices();
  if (parts[0] == "session" && parts.size() > 1) {
    found = sourceIn(session.globals(), parts[1]);
    next = 2;
  } else if (parts[0] == "global" && parts.size() > 1) {
    found = sourceIn(session.globalScreen(), parts[1]);
    next = 2;
  } else {
    found = sourceIn(session.globals(), parts[0]);
  }
  return walk(found, parts, next);
}

// The class `name` of module <package>.<name>, or nothing (logged) when either is missing.
py::object componentClass(const std::string& package, const std::string& name, const char* what,
                          const std::string& where) {
  std::optional<py::module_> module = python::tryImport(package + "." + name);
  if (!module) {
    log::error("skin of {}: {} {} not found (no module {})", log::quote(where), what, log::quote(name),
               log::quote(package + "." + name));
    return py::object();
  }
  if (!py::hasattr(*module, name.c_str())) {
    log::error("skin of {}: {} {} not found (module {} has no class {})", log::quote(where), what, log::quote(name),
               log::quote(package + "." + name), log::quote(name));
    return py::object();
  }
  return module->attr(name.c_str());
}

Renderer::Widget widgetKindOf(const py::object& renderer, Renderer::Widget fallback) {
  if (!py::hasattr(renderer, "GUI_WIDGET")) return fallback;
  py::object cls = renderer.attr("GUI_WIDGET");
  if (!py::hasattr(cls, "__name__")) return fallback;
  const std::string name = py::str(cls.attr("__name__"));
  if (name == "eLabel") return Renderer::Widget::Label;
  if (name == "ePixmap") return Renderer::Widget::Pixmap;
  if (name == "eSlider") return Renderer::Widget::Slider;
  return Renderer::Widget::Plain;
}

// A source that shows a label's text, as it changes (a caption such as key_red, which some
// skins place by name, as a widget, and others as a source with a renderer). It heads the chain
// it is made for and goes with it.
py::object followingText(const std::shared_ptr<Label>& label) {
  auto text = std::make_shared<StaticText>(label->getText());
  py::object object = py::cast(text);
  label->watchText([following = std::weak_ptr<StaticText>(text)](const std::string& now) {
    auto shown = following.lock();
    if (!shown) return false;
    python::callLogged("the source of a label's text", [&] { shown->setText(now); });
    return true;
  });
  return object;
}

py::list attributeList(const SkinAttributes& attributes) {
  py::list out;
  for (const auto& [k, v] : attributes) out.append(py::make_tuple(k, v));
  return out;
}
}  // namespace

Chain buildChain(Screen& screen, const skin::WidgetLayout& w, const std::string& name, eSize parentSize,
                 const std::string& where) {
  Chain chain;
  try {
    py::object source = findSource(screen, w.source);
    if (!source || source.is_none()) {
      log::error("skin of {}: no source named {}", log::quote(where), log::quote(w.source));
      return {};
    }
    if (!py::hasattr(source, "connectDownstream")) {
      if (!py::isinstance<Label>(source)) {
        log::error("skin of {}: {} is not a source", log::quote(where), log::quote(w.source));
        return {};
      }
      // A label where the skin shows a source: the chain heads with a text that follows it.
      source = followingText(source.cast<std::shared_ptr<Label>>());
      chain.push_back(python::ref(source));
    }
    // Every class first, so that a missing one leaves nothing half connected behind.
    std::vector<py::object> converterClasses;
    for (const auto& c : w.converters) {
      py::object cls = componentClass("Components.Converter", c.type, "converter", where);
      if (!cls) return {};
      converterClasses.push_back(cls);
    }
    py::object rendererClass = componentClass("Components.Renderer", w.render, "renderer", where);
    if (!rendererClass) return {};

    py::object upstream = source;
    for (std::size_t i = 0; i < w.converters.size(); ++i) {
      py::object converter = converterClasses[i](w.converters[i].argument);
      chain.push_back(python::ref(converter));
      converter.attr("connect")(upstream);
      upstream = converter;
    }
    py::object renderer = rendererClass();
    if (!py::isinstance<Renderer>(renderer)) {
      destroyChain(chain);
      log::error("skin of {}: renderer {} is not a Renderer", log::quote(where), log::quote(w.render));
      return {};
    }
    chain.push_back(python::ref(renderer));
    renderer.attr("connect")(upstream);
    Renderer& r = renderer.cast<Renderer&>();
    r.setWidgetKind(widgetKindOf(renderer, r.widgetKind()));
    r.setParentSize(parentSize);
    renderer.attr("skinAttributes") = attributeList(w.attributes);
    r.createInstance(screen.instance());
    r.instance()->setName(name);
    py::object instance = renderer.attr("instance");
    renderer.attr("postWidgetCreate")(instance);
    py::object desktop = py::module_::import("enigma").attr("getDesktop")(0);
    py::object parent = py::cast(&screen, py::return_value_policy::reference);
    renderer.attr("applySkin")(desktop, parent);
    renderer.attr("changed")(py::make_tuple(static_cast<int>(CHANGED_DEFAULT)));
    return chain;
  } catch (py::error_already_set& e) {
    log::error("skin of {}: renderer {} of source {}: {}", log::quote(where), log::quote(w.render),
               log::quote(w.source), python::describe(e));
  } catch (const std::exception& e) {
    log::error("skin of {}: renderer {} of source {}: {}", log::quote(where), log::quote(w.render),
               log::quote(w.source), log::quote(e.what(), log::kQuoteMessageMax));
  }
  destroyChain(chain);
  return {};
}

}  // namespace e2::render
