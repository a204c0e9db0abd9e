// Screen elements read into layouts, and skin attributes applied to widget instances.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/text.hpp"

namespace e2::skin {
namespace {

constexpr std::size_t kMaxPanelDepth = 8;
// More widgets and panels than any real screen has; a skin whose panels fan out stops here.
constexpr std::size_t kMaxScreenWidgets = 1000;
constexpr std::size_t kMaxScreenPanels = 1000;
constexpr std::size_t kMaxScreenApplets = 32;

// What reading one screen has under way: the screen and panels being expanded (a panel naming
// one of them is a cycle), how many panels were expanded, and whether a bound was reached.
struct Expansion {
  std::string where;
  std::vector<std::string> open;
  ScreenLayout& layout;
  std::size_t panels = 0;
  bool full = false;

  // True (and logged once) when `count` passed `limit`.
  bool over(std::size_t count, std::size_t limit, std::string_view what) {
    if (count > limit && !full) log::error("{}: more than {} {}, the rest are left out", where, limit, what);
    full = full || count > limit;
    return full;
  }
};

SkinAttributes attributesExcept(const pugi::xml_node& node, std::initializer_list<std::string_view> skip) {
  SkinAttributes out;
  for (auto a : node.attributes()) {
    std::string_view name = a.name();
    bool skipped = false;
    for (auto s : skip) skipped = skipped || s == name;
    if (!skipped) out.emplace_back(a.name(), a.value());
  }
  return out;
}

// A fault of a skin's text: it comes again each time the screen is made, so it is told once a run.
template <typename... Args>
void skinFault(log::Level level, fmt::format_string<Args...> f, Args&&... args) {
  log::once(level, fmt::format(f, std::forward<Args>(args)...));
}

// ---- Edge layout ---------------------------------------------------------------------------
//
// A screen, and each unnamed panel with a position, is an area: a rectangle (in the screen's
// coordinates) of which a part is still free, at first all of it. Its children are laid out in
// order: "top", "bottom", "left" and "right" take a strip of their height (width) from that side
// of the free part, which shrinks by it; "fill" takes all that is free. A "*" in a size is the
// free extent on that axis (see edgeSize for the thickness of an edge). In a stack
// (layout="stack") every child gets the whole rectangle and nothing shrinks. Any other position
// takes nothing: on the screen it is resolved as a widget's position always is, in a panel it is
// resolved against the panel's rectangle here (the host has no panel widget to be relative to).

enum class Edge { None, Top, Bottom, Left, Right, Fill };

Edge edgeOf(std::string_view position) {
  const std::string p = text::strip(position);
  if (p == "top") return Edge::Top;
  if (p == "bottom") return Edge::Bottom;
  if (p == "left") return Edge::Left;
  if (p == "right") return Edge::Right;
  if (p == "fill") return Edge::Fill;
  return Edge::None;
}

struct Area {
  eRect rect;
  eRect free;
  bool stack = false;
  bool panel = false;  // ordinary positions are relative to rect
};

const std::string* findAttribute(const SkinAttributes& attributes, std::string_view name) {
  for (const auto& [n, v] : attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

void setAttribute(SkinAttributes& attributes, std::string_view name, std::string value) {
  for (auto& [n, v] : attributes) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  attributes.emplace_back(name, std::move(value));
}

// One extent of a size: "*" (what is free on that axis), optionally with terms ("*-10"), or a
// coordinate against the area's extent.
int extent(std::string_view text, int free, int parent, const gFont* font) {
  const std::string t = text::strip(text);
  if (!t.empty() && t.front() == '*') return parseCoordinate("e" + t.substr(1), free, 0, font);
  return parseCoordinate(t, parent, 0, font);
}

eSize sizeIn(std::string_view text, const Area& area, const gFont* font) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    throw SkinError(fmt::format("size {} must be width,height", log::quote(text)));
  }
  return eSize{extent(text.substr(0, comma), area.free.size.w, area.rect.size.w, font),
               extent(text.substr(comma + 1), area.free.size.h, area.rect.size.h, font)};
}

// The size of an edge's strip. Only its thickness counts (the strip spans the free part's
// breadth); a skin that gives a bare "*" for the thickness and a figure for the other extent,
// as margin templates write every edge alike ("10%,*" left, "8%,*" top), means that figure as
// the thickness, on the edge's own axis.
eSize edgeSize(std::string_view text, Edge edge, const Area& area, const gFont* font) {
  const auto comma = text.find(',');
  if (comma != std::string_view::npos && (edge == Edge::Top || edge == Edge::Bottom || edge == Edge::Left || edge == Edge::Right)) {
    const std::string first = text::strip(text.substr(0, comma));
    const std::string second = text::strip(text.substr(comma + 1));
    const bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    const std::string& thickness = vertical ? second : first;
    const std::string& other = vertical ? first : second;
    if (thickness == "*" && !other.empty() && other.front() != '*' && other.find(',') == std::string::npos) {
      if (vertical) return eSize{area.free.size.w, extent(other, area.free.size.h, area.rect.size.h, font)};
      return eSize{extent(other, area.free.size.w, area.rect.size.w, font), area.free.size.h};
    }
  }
  return sizeIn(text, area, font);
}

// The strip an edge takes of the area's free part (which shrinks by it, unless the area is a stack).
eRect takeEdge(Area& area, Edge edge, eSize size) {
  eRect free = area.free;
  size.w = std::min(size.w, free.size.w);
  size.h = std::min(size.h, free.size.h);
  eRect got{free.pos, size};
  switch (edge) {
    case Edge::Top:
      free.pos.y += size.h;
      free.size.h -= size.h;
      break;
    case Edge::Bottom:
      got.pos.y = free.pos.y + free.size.h - size.h;
      free.size.h -= size.h;
      break;
    case Edge::Left:
      free.pos.x += size.w;
      free.size.w -= size.w;
      break;
    case Edge::Right:
      got.pos.x = free.pos.x + free.size.w - size.w;
      free.size.w -= size.w;
      break;
    case Edge::Fill:
    case Edge::None:
      got = free;
      free.size = {};
      break;
  }
  if (!area.stack) area.free = free;
  return got;
}

// Lays one element (a widget, a static one, a panel) out in the area, rewriting its position and
// size as plain pixels when the area decides them. Returns its rectangle then; nothing for an
// ordinary position on the screen itself, which the widget resolves when it is made (always, when
// `resolve`: a panel has no widget to do that).
std::optional<eRect> place(SkinAttributes& attributes, Area& area, const std::string& where, bool resolve = false) {
  const std::string* position = findAttribute(attributes, "position");
  const std::string* sizeText = findAttribute(attributes, "size");
  std::optional<gFont> font;
  if (const std::string* f = findAttribute(attributes, "font")) {
    try {
      font = parseFont(*f);
    } catch (const SkinError&) {
      // Told when the font is applied.
    }
  }
  const gFont* fontPtr = font ? &*font : nullptr;
  const Edge edge = position ? edgeOf(*position) : Edge::None;
  std::optional<eRect> got;
  if (edge != Edge::None) {
    eSize size;
    if (sizeText && edge != Edge::Fill) {
      try {
        size = edgeSize(*sizeText, edge, area, fontPtr);
      } catch (const SkinError& e) {
        skinFault(log::Level::Error, "{}: {}", where, e.what());
      }
    }
    got = takeEdge(area, edge, size);
  } else if (area.panel || resolve) {
    try {
      eSize size;
      if (sizeText) size = sizeIn(*sizeText, area, fontPtr);
      ePoint pos = position ? parsePosition(*position, area.rect.size, size, fontPtr) : ePoint{};
      got = eRect{{area.rect.pos.x + pos.x, area.rect.pos.y + pos.y}, size};
    } catch (const SkinError& e) {
      if (resolve) skinFault(log::Level::Error, "{}: {}", where, e.what());
      return std::nullopt;  // a widget's own position tells when it is applied
    }
    if (!sizeText) {
      setAttribute(attributes, "position", fmt::format("{},{}", got->pos.x, got->pos.y));
      return got;
    }
  } else if (sizeText && sizeText->find('*') != std::string::npos) {
    try {
      const eSize size = sizeIn(*sizeText, area, fontPtr);
      setAttribute(attributes, "size", fmt::format("{},{}", size.w, size.h));
    } catch (const SkinError&) {
      // Told when the size is applied.
    }
    return std::nullopt;
  } else {
    return std::nullopt;
  }
  setAttribute(attributes, "position", fmt::format("{},{}", got->pos.x, got->pos.y));
  setAttribute(attributes, "size", fmt::format("{},{}", got->size.w, got->size.h));
  return got;
}

constexpr std::size_t kMaxAppletBytes = 64 * 1024;

void readApplet(const pugi::xml_node& node, Expansion& x) {
  std::string type = node.attribute("type").value();
  if (type != "onLayoutFinish" && type != "onShow" && type != "onHide") {
    skinFault(log::Level::Warning, "{}: an applet of type {} is not run", x.where, log::quote(type));
    return;
  }
  std::string_view code = node.text().get();
  if (code.size() > kMaxAppletBytes) {
    skinFault(log::Level::Error, "{}: an applet of {} bytes is more than {} KiB and is not run", x.where, code.size(),
              kMaxAppletBytes / 1024);
    return;
  }
  if (x.layout.applets.size() >= kMaxScreenApplets) {
    skinFault(log::Level::Error, "{}: more than {} applets, the rest are not run", x.where, kMaxScreenApplets);
    return;
  }
  x.layout.applets.push_back({std::move(type), text::dedent(code)});
}

// Widgets of a screen (or of a panel in it), appended to the layout, laid out in `area`.
void readChildren(const pugi::xml_node& parent, Expansion& x, Area& area) {
  const std::string& where = x.where;
  auto& out = x.layout.widgets;
  for (auto child : parent.children()) {
    std::string_view tag = child.name();
    if (x.full) return;
    const bool isWidget = tag == "widget" || tag == "eLabel" || tag == "ePixmap";
    if ((isWidget && x.over(out.size() + 1, kMaxScreenWidgets, "widgets")) ||
        (tag == "panel" && x.over(++x.panels, kMaxScreenPanels, "panels"))) {
      return;
    }
    if (tag == "widget") {
      WidgetLayout w;
      w.name = child.attribute("name").value();
      w.source = child.attribute("source").value();
      w.render = child.attribute("render").value();
      if (!w.source.empty()) {
        w.kind = WidgetLayout::Kind::SourceWidget;
        for (auto convert : child.children("convert")) {
          w.converters.push_back({convert.attribute("type").value(), text::strip(convert.child_value())});
        }
        w.attributes = attributesExcept(child, {"name", "source", "render"});
      } else if (!w.name.empty()) {
        w.attributes = attributesExcept(child, {"name"});
      } else {
        // Without a name or source it shows nothing; at an edge it is a spacer.
        SkinAttributes spacer = attributesExcept(child, {});
        if (edgeOf(child.attribute("position").value()) != Edge::None) {
          place(spacer, area, where);
        } else {
          skinFault(log::Level::Warning, "{}: a widget without name or source is left out", where);
        }
        continue;
      }
      place(w.attributes, area, where);
      out.push_back(std::move(w));
    } else if (tag == "eLabel" || tag == "ePixmap") {
      WidgetLayout w;
      w.kind = tag == "eLabel" ? WidgetLayout::Kind::Label : WidgetLayout::Kind::Pixmap;
      w.name = child.attribute("name").value();
      w.attributes = attributesExcept(child, {"name"});
      place(w.attributes, area, where);
      out.push_back(std::move(w));
    } else if (tag == "applet") {
      readApplet(child, x);
    } else if (tag == "panel") {
      if (x.open.size() > kMaxPanelDepth) {
        skinFault(log::Level::Error, "{}: panels nested too deeply", where);
        continue;
      }
      const std::string name = child.attribute("name").value();
      if (!name.empty()) {
        // A template: its children take part in this area's layout where the panel stands.
        if (std::ranges::find(x.open, name) != x.open.end()) {
          log::error("{}: panel cycle: {} is already being expanded", where, log::quote(name));
        } else if (auto panel = findScreen({name})) {
          x.open.push_back(name);
          readChildren(panel.element, x, area);
          x.open.pop_back();
        } else {
          skinFault(log::Level::Warning, "{}: panel {} is not a loaded screen", where, log::quote(name));
        }
      }
      x.open.emplace_back();  // an unnamed level, counted for depth only
      if (!name.empty() || !child.attribute("position")) {
        readChildren(child, x, area);
      } else {
        // A sub-area: the rectangle it takes, in which its own children are laid out.
        SkinAttributes attributes = attributesExcept(child, {});
        const eRect rect = place(attributes, area, where, true).value_or(eRect{area.rect.pos, {}});
        Area inner{rect, rect, text::strip(child.attribute("layout").value()) == "stack", true};
        readChildren(child, x, inner);
      }
      x.open.pop_back();
    }
  }
}

std::optional<gFont> fontOf(const eWidget& w) {
  if (auto* label = dynamic_cast<const eLabel*>(&w)) return label->font();
  if (auto* list = dynamic_cast<const eListbox*>(&w)) return list->font(0);
  return std::nullopt;
}

int toInt(std::string_view value, std::string_view what) {
  auto v = text::tryParseInt(value);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) {
    throw SkinError(fmt::format("{} {} must be a number", what, log::quote(value)));
  }
  return static_cast<int>(*v);
}

template <typename T>
T choose(std::string_view value, std::initializer_list<std::pair<std::string_view, T>> choices, std::string_view what) {
  std::string_view s = value;
  for (const auto& [name, v] : choices) {
    if (s == name) return v;
  }
  std::string names;
  for (const auto& c : choices) names += (names.empty() ? "" : ", ") + std::string(c.first);
  throw SkinError(fmt::format("{} {} must be one of {}", what, log::quote(value), names));
}

std::string translated(std::string_view text) { return text.empty() ? std::string() : i18n::gettext(text); }

std::string pixmapPath(std::string_view file) {
  std::string name = text::strip(file);
  if (name.empty()) return {};
  return resolveFilename(name.front() == '/' ? Scope::Skin : Scope::CurrentSkin, name);
}

// The real path of a picture a skin names for a widget; one that is not there is said once.
std::string skinPicture(std::string_view file) {
  std::string path = pixmapPath(file);
  std::error_code ec;
  if (!path.empty() && !std::filesystem::is_regular_file(path, ec)) {
    log::once(log::Level::Warning, "skin picture " + path, "skin picture {} is missing: its widget shows none",
              log::quotePath(path));
  }
  return path;
}

void applyOrThrow(eWidget& w, std::string_view name, std::string_view value, eSize parent, bool& known) {
  auto* label = dynamic_cast<eLabel*>(&w);
  auto* pixmap = dynamic_cast<ePixmap*>(&w);
  auto* list = dynamic_cast<eListbox*>(&w);
  auto* window = dynamic_cast<eWindow*>(&w);
  auto* slider = dynamic_cast<eSlider*>(&w);
  known = true;
  if (name == "position") {
    if (text::strip(value) == "fill") {
      w.move({0, 0});
      w.resize(parent);
      return;
    }
    auto font = fontOf(w);
    w.move(parsePosition(value, parent, w.size(), font ? &*font : nullptr));
  } else if (name == "size") {
    auto font = fontOf(w);
    w.resize(parseSize(value, parent, font ? &*font : nullptr));
  } else if (name == "zPosition") {
    w.setZPosition(toInt(value, "zPosition"));
  } else if (name == "transparent") {
    w.setTransparent(parseBool(value));
  } else if (name == "backgroundColor") {
    w.setBackgroundColor(parseColor(value));
  } else if (name == "foregroundColor") {
    w.setForegroundColor(parseColor(value));
  } else if (name == "font" && label) {
    label->setFont(parseFont(value));
  } else if (name == "font" && list) {
    list->setFont(0, parseFont(value));
  } else if (name == "text" && label) {
    label->setText(translated(value));
  } else if (name == "halign" && label) {
    label->setHAlign(choose<Align>(
        value, {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}, {"block", Align::Block}},
        "halign"));
  } else if (name == "valign" && label) {
    label->setVAlign(
        choose<VAlign>(value, {{"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}}, "valign"));
  } else if (name == "noWrap" && label) {
    label->setNoWrap(parseBool(value));
  } else if (name == "pixmap" && pixmap) {
    pixmap->setPixmap(skinPicture(value));
  } else if (name == "pixmap" && slider) {
    slider->setPixmap(skinPicture(value));
  } else if (name == "alphatest" && pixmap) {
    pixmap->setAlphatest(choose<std::string>(value, {{"on", "on"}, {"blend", "blend"}, {"off", ""}}, "alphatest"));
  } else if (name == "scale" && pixmap) {
    pixmap->setScale(parseBool(value));
  } else if (name == "itemHeight" && list) {
    list->setItemHeight(toInt(value, "itemHeight"));
  } else if (name == "scrollbarMode" && list) {
    list->setScrollbarMode(choose<std::string>(
        value, {{"showOnDemand", "showOnDemand"}, {"showAlways", "showAlways"}, {"showNever", "showNever"}},
        "scrollbarMode"));
  } else if (name == "selectionDisabled" && list) {
    list->setSelectionEnabled(!parseBool(value));
  } else if (name == "enableWrapAround" && list) {
    list->setWrapAround(parseBool(value));
  } else if (name == "title" && window) {
    window->setTitle(translated(value));
  } else {
    known = false;
  }
}

}  // namespace

ScreenLayout readScreen(const pugi::xml_node& screen, eSize desktop, const std::string& path) {
  ScreenLayout layout;
  layout.name = screen.attribute("name").value();
  layout.path = path;
  layout.attributes = attributesExcept(screen, {"name"});
  layout.title = screen.attribute("title").value();
  layout.flags = screen.attribute("flags").value();
  const std::string where = fmt::format("skin {}: screen {}", log::quotePath(path), log::quote(layout.name));
  std::string position = screen.attribute("position").value();
  if (text::strip(position) == "fill") {
    layout.size = desktop;
  } else {
    if (auto size = screen.attribute("size")) {
      try {
        layout.size = parseSize(size.value(), desktop);
      } catch (const SkinError& e) {
        skinFault(log::Level::Error, "{}: {}", where, e.what());
      }
    }
    if (!position.empty()) {
      try {
        layout.position = parsePosition(position, desktop, layout.size);
      } catch (const SkinError& e) {
        skinFault(log::Level::Error, "{}: {}", where, e.what());
      }
    }
  }
  Expansion expansion{where, {layout.name}, layout};
  Area area{{{0, 0}, layout.size}, {{0, 0}, layout.size}};
  readChildren(screen, expansion, area);
  return layout;
}

void applyAttribute(eWidget& widget, std::string_view name, std::string_view value, eSize parentSize, bool& known) {
  try {
    applyOrThrow(widget, name, value, parentSize, known);
  } catch (const std::exception& e) {
    skinFault(log::Level::Error, "skin attribute {}={} of {} skipped: {}", log::quote(name), log::quote(value),
              widget.kind(), e.what());
  }
}

SkinAttributes applyAttributes(eWidget& widget, const SkinAttributes& attributes, eSize parentSize) {
  std::vector<bool> known(attributes.size(), true);
  auto pass = [&](auto&& wanted) {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      const auto& [name, value] = attributes[i];
      if (!wanted(name)) continue;
      bool k = true;
      applyAttribute(widget, name, value, parentSize, k);
      known[i] = k;
    }
  };
  auto early = [](const std::string& n) { return n == "font" || n == "size" || n == "position"; };
  pass([](const std::string& n) { return n == "font"; });
  pass([](const std::string& n) { return n == "size"; });
  pass([](const std::string& n) { return n == "position"; });
  pass([&](const std::string& n) { return !early(n); });
  SkinAttributes unknown;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (!known[i]) unknown.push_back(attributes[i]);
  }
  return unknown;
}

}  // namespace e2::skin
