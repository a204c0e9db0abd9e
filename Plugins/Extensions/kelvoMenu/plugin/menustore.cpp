#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <filesystem>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"
#include "Plugins/Extensions/kelvoMenu/suitenotices.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/plugins.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/text.hpp"

namespace kelvo::plugin {
namespace {

// Every tag of the layout; a value holding one of them, opening or closing, would be read back
// as something else.
constexpr std::array<std::string_view, 11> kTags{"xml",   "homemenu", "content", "texto",          "ayuda",
                                                 "visible", "accion", "submenu", "submenuyuda",
                                                 "submenuacciones", "codigo"};

// The file's text as a text-mode read gives it: "\r\n" and a lone "\r" become "\n".
std::string universalNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  e2::text::forEachLine(text, [&](std::string_view line, bool ended) {
    out += line;
    if (ended) out += '\n';
  });
  return out;
}

// The first marker of the layout in value, or nothing.
std::optional<std::string> markerIn(std::string_view value) {
  for (auto tag : kTags) {
    for (const auto& marker : {"<" + std::string(tag) + ">", "</" + std::string(tag) + ">"}) {
      if (value.find(marker) != std::string_view::npos) return marker;
    }
  }
  return std::nullopt;
}

// The line texts of one entry, as they go into the file.
struct Written {
  std::vector<std::pair<std::string_view, std::string>> lines;  // tag, value
};

Written linesOf(const HomeMenuEntry& e) {
  Written w;
  w.lines.emplace_back("texto", e.text);
  w.lines.emplace_back("ayuda", e.help);
  w.lines.emplace_back("visible", e2::text::str(e.visibility));
  w.lines.emplace_back("accion", e2::text::str(e.action));
  if (e.action == kActionSubmenu) {
    auto parts = e2::text::split(e.code, kSubmenuSeparator);
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    w.lines.emplace_back("submenu", parts[0]);
    w.lines.emplace_back("submenuyuda", parts[1]);
    w.lines.emplace_back("submenuacciones", parts[2]);
    w.lines.emplace_back("codigo", "");
  } else {
    w.lines.emplace_back("codigo", e.code);
  }
  return w;
}

}  // namespace

e2::ConfigYesNo& kelvoMenuVelmoraSetting() {
  auto& misc = e2::config().misc();
  if (auto* setting = dynamic_cast<e2::ConfigYesNo*>(misc.find("kelvoMenuVelmora"))) return *setting;
  return misc.emplace<e2::ConfigYesNo>("kelvoMenuVelmora", true);
}

const StoreHost& hostStore() {
  static const StoreHost host{
      [] { return std::string(kMenuFile); },
      [] {
        static const std::string brandKey = boxprofile::receiverBrand(false);
        return brandKey;
      },
      [] { return kelvoMenuVelmoraSetting().value(); },
      [](const std::string& path) { return e2::fileExists(realPath(path)); },
      [](const std::string& name) { return e2::python::isPluginInstalled(name); },
      [](const std::string& txt) { return e2::i18n::translate("kelvoMenu", txt); },
  };
  return host;
}

std::string markedText(std::string_view text, std::string_view marker, std::string_view stop) {
  if (marker.empty()) return "";
  auto from = text.find(marker);
  if (from == std::string_view::npos) return "";
  from += marker.size();
  auto next = text.find(marker, from);
  std::string_view between = text.substr(from, next == std::string_view::npos ? next : next - from);
  if (!stop.empty()) between = between.substr(0, between.find(stop));
  return std::string(between);
}

std::string tagContent(std::string_view text, std::string_view tag) {
  const std::string name(tag);
  return markedText(text, "<" + name + ">", "</" + name + ">");
}

namespace {

// An entry whose every field is there and closed: a closing tag after each field tag it opens,
// and its "</codigo>", the field the writer puts last; for a submenu entry (action -1) its three
// submenu fields instead, as the empty "<codigo></codigo>" the writer puts after them holds
// nothing. What follows its fields ("</content>", "</homemenu>") holds no data.
bool fieldsClosed(std::string_view entry) {
  for (auto tag : kTags) {
    if (tag == "xml" || tag == "homemenu" || tag == "content") continue;
    const std::string name(tag);
    const auto open = entry.find("<" + name + ">");
    if (open != std::string_view::npos && entry.find("</" + name + ">", open) == std::string_view::npos) return false;
  }
  if (entry.find("</codigo>") != std::string_view::npos) return true;
  if (e2::text::tryParseInt(tagContent(entry, "accion")) != kActionSubmenu) return false;
  for (std::string_view name : {"submenu", "submenuyuda", "submenuacciones"}) {
    if (entry.find("</" + std::string(name) + ">") == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::string_view endedMenuText(std::string_view contents) {
  const auto last = contents.rfind("<content>");
  if (last == std::string_view::npos) return contents;
  const std::string_view entry = contents.substr(last);
  if (entry.find("</content>") != std::string_view::npos || entry.find("</homemenu>") != std::string_view::npos ||
      fieldsClosed(entry)) {
    return contents;
  }
  return contents.substr(0, last);
}

std::vector<MenuFileEntry> readMenuText(std::string_view contents) {
  std::vector<MenuFileEntry> entries;
  for (const auto& block : e2::text::split(endedMenuText(universalNewlines(contents)), "<content>")) {
    if (block.find("<texto>") == std::string::npos) continue;
    entries.push_back({tagContent(block, "texto"), tagContent(block, "ayuda"), tagContent(block, "accion"),
                       tagContent(block, "codigo"), tagContent(block, "visible"), tagContent(block, "submenu"),
                       tagContent(block, "submenuyuda"), tagContent(block, "submenuacciones")});
  }
  return entries;
}

std::optional<std::string> cutMenuText(std::string_view contents) {
  const std::size_t ended = endedMenuText(contents).size();
  if (ended == contents.size()) return std::nullopt;
  return "its last entry, from " + e2::text::linePosition(contents, ended) + ", is cut short: the text ends at " +
         e2::text::linePosition(contents, contents.size());
}

bool holdsPlugin(std::string_view path, const StoreHost& host) {
  const std::string folder(path);
  for (const char* file : {"plugin.py", "plugin.pyc", "plugin.pyo"}) {
    if (host.fileExists(folder + file)) return true;
  }
  return false;
}

namespace {

// What a home-menu file holds beside the entries the box reads, written back by a save as it
// stood: the start tags of its document element and of <homemenu> (their attributes and
// namespace declarations; one that holds a marker of the layout as keptStartTag says), and the
// elements of other names (another tool's) within them and within each entry. An entry's are
// known by its action and code, which the editor keeps, so that they go with it wherever it is
// moved.
struct MenuFrame {
  std::string rootStart = "<xml>", rootName = "xml", menuStart = "<homemenu>", menuName = "homemenu";
  std::vector<std::string> inRoot, inMenu;
  struct EntryElements {
    long long action;
    std::string code;
    std::vector<std::string> elements;
  };
  std::vector<EntryElements> inEntries;
};

std::map<std::string, MenuFrame>& menuFrames() {
  static std::map<std::string, MenuFrame> frames;
  return frames;
}

// A piece of markup of a well-formed text: where it lies, and for a tag its kind and name.
struct Markup {
  enum class Kind { Start, End, Empty, Other };
  std::size_t begin = 0, end = 0;
  Kind kind = Kind::Other;
  std::string_view name;
};

// The markup from `from` on: a tag (to its ">" outside quoted values), a comment, an
// instruction, a CDATA section or a document type declaration (its internal subset in brackets).
std::optional<Markup> nextMarkup(std::string_view text, std::size_t from) {
  const auto lt = text.find('<', from);
  if (lt == std::string_view::npos) return std::nullopt;
  Markup m;
  m.begin = lt;
  const std::string_view rest = text.substr(lt);
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<?", "?>"},
                                    {"<!--", "-->"},
                                    {"<![CDATA[", "]]>"}}) {
    if (!rest.starts_with(open)) continue;
    const auto at = text.find(close, lt + open.size());
    if (at == std::string_view::npos) return std::nullopt;
    m.end = at + close.size();
    return m;
  }
  const bool declaration = rest.starts_with("<!");
  char quote = 0;
  int brackets = 0;
  for (std::size_t i = lt + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (declaration && (c == '[' || c == ']')) {
      brackets += c == '[' ? 1 : -1;
    } else if (c == '>' && brackets <= 0) {
      m.end = i + 1;
      if (declaration) return m;
      const bool closing = text[lt + 1] == '/';
      const std::size_t nameAt = lt + (closing ? 2 : 1);
      std::size_t nameEnd = nameAt;
      while (nameEnd < i && std::string_view(" \t\r\n/>").find(text[nameEnd]) == std::string_view::npos) ++nameEnd;
      m.name = text.substr(nameAt, nameEnd - nameAt);
      m.kind = closing ? Markup::Kind::End : text[i - 1] == '/' ? Markup::Kind::Empty : Markup::Kind::Start;
      return m;
    }
  }
  return std::nullopt;
}

// A start tag of the document element or of <homemenu> as a save writes it back, with the name
// its end tag is written with. One that holds a marker of the layout (in an attribute's value, as
// a hand edit or another tool may put it: `note="<content><texto>A</texto></content>"`) was read
// by the loader as entries of the box's, which the save writes as entries: the tag is kept with its
// every "<" but the first written "&lt;", which an XML reader takes for the same "<" in a value and
// the loader for no marker. An element named as a field of the layout ("texto", ...) is no tool's
// document element: the layout's own tag stands in its place.
std::pair<std::string, std::string> keptStartTag(std::string_view tag, std::string_view name,
                                                 std::string_view ownName) {
  if (name != ownName && std::find(kTags.begin(), kTags.end(), name) != kTags.end()) {
    return {"<" + std::string(ownName) + ">", std::string(ownName)};
  }
  if (tag == "<" + std::string(name) + ">" || !markerIn(tag)) return {std::string(tag), std::string(name)};
  const auto escaped = [](std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '<' ? std::string_view("&lt;") : std::string_view(&c, 1);
    return out;
  };
  return {"<" + escaped(tag.substr(1)), escaped(name)};
}

// The fields of the layout within an entry, whose values are the box's text, not markup.
bool isValueField(std::string_view name) {
  return name != "xml" && name != "homemenu" && name != "content" &&
         std::find(kTags.begin(), kTags.end(), name) != kTags.end();
}

// Where a marker comes next in a text, asked for places that only grow: each part of the text is
// searched once, however many times it is asked.
class NextMarker {
 public:
  NextMarker(std::string_view text, std::string marker) : text_(text), marker_(std::move(marker)) {}
  std::size_t from(std::size_t at) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < at)) {
      found_ = text_.find(marker_, at);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string marker_;
  bool searched_ = false;
  std::size_t found_ = 0;
};

// How deep the frame's reading follows elements: far past the layout's four levels, and a bound
// on what an end tag's search for its element costs, so that no text of start tags alone makes
// the reading quadratic. A start tag deeper is passed over, as an end tag that closes nothing is.
constexpr std::size_t kFrameDepthMax = 64;

// The frame of a home-menu file's text. The box writes values as they are (a "&" or "<" in a
// text), so the text need not be well-formed XML: a field of an entry is read as the loader reads
// its value, to its closing marker, whatever its text holds ("A<B", `A<"B`); an end tag closes the
// element of its name open last (those opened within it and left open are no elements), and one
// that closes none is passed over. An element of another name that holds a marker of the layout
// is no tool's own: its entries are read as the box's, and it is not kept beside them; a start tag
// kept that holds one is written as keptStartTag says.
MenuFrame frameOf(std::string_view text) {
  MenuFrame frame;
  enum class Role { Root, Menu, Entry, Field, Kept, Inside };
  struct Open {
    Role role;
    std::size_t begin;
    std::string_view name;
  };
  std::vector<Open> open;
  std::vector<std::string> entryElements;
  NextMarker nextEntry(text, "<content>");
  std::vector<NextMarker> fieldEnds;
  for (const auto tag : kTags) fieldEnds.emplace_back(text, "</" + std::string(tag) + ">");
  bool menuSeen = false;
  const auto roleOf = [&](std::string_view name) {
    if (open.empty()) return Role::Root;
    switch (open.back().role) {
      case Role::Root:
        if (name == "homemenu" && !menuSeen) return Role::Menu;
        return Role::Kept;
      case Role::Menu: return name == "content" ? Role::Entry : Role::Kept;
      case Role::Entry:
        return std::find(kTags.begin(), kTags.end(), name) != kTags.end() ? Role::Field : Role::Kept;
      default: return Role::Inside;
    }
  };
  // An element ended: `role` its own, `whole` its text, within the element open now.
  const auto ended = [&](Role role, std::string_view whole) {
    if (role == Role::Kept && !markerIn(whole)) {
      const Role in = open.back().role;
      auto& into = in == Role::Root ? frame.inRoot : in == Role::Menu ? frame.inMenu : entryElements;
      into.emplace_back(whole);
    } else if (role == Role::Entry) {
      const std::string entry = universalNewlines(whole);
      const std::string submenu = tagContent(entry, "submenu");
      const std::string code = submenu.empty() ? tagContent(entry, "codigo")
                                               : submenu + std::string(kSubmenuSeparator) +
                                                     tagContent(entry, "submenuyuda") + std::string(kSubmenuSeparator) +
                                                     tagContent(entry, "submenuacciones");
      const auto action = e2::text::tryParseInt(tagContent(entry, "accion"));
      if (action && !entryElements.empty()) frame.inEntries.push_back({*action, code, std::move(entryElements)});
      entryElements.clear();
    }
  };
  for (auto m = nextMarkup(text, 0); m; m = nextMarkup(text, m->end)) {
    if (m->kind == Markup::Kind::Other) continue;
    // A field's value runs to its closing marker, where that comes before the next entry's start
    // (the loader's value stops there too); one not closed there is read on as markup.
    if (m->kind == Markup::Kind::Start && !open.empty() && open.back().role == Role::Entry) {
      const auto field = std::find(kTags.begin(), kTags.end(), m->name);
      if (field != kTags.end() && isValueField(*field)) {
        const auto close = fieldEnds[static_cast<std::size_t>(field - kTags.begin())].from(m->end);
        if (close != std::string_view::npos && close < nextEntry.from(m->end)) {
          m->end = close + m->name.size() + 3;
          continue;
        }
      }
    }
    if (m->kind == Markup::Kind::End) {
      auto it = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.name == m->name; });
      if (it == open.rend()) continue;
      const Open closed = *it;
      open.erase(std::prev(it.base()), open.end());
      if (open.empty()) break;
      ended(closed.role, text.substr(closed.begin, m->end - closed.begin));
      continue;
    }
    const Role role = roleOf(m->name);
    const std::string_view tag = text.substr(m->begin, m->end - m->begin);
    if (role == Role::Root && m->kind == Markup::Kind::Start) {
      std::tie(frame.rootStart, frame.rootName) = keptStartTag(tag, m->name, "xml");
    } else if (role == Role::Menu) {
      menuSeen = true;
      if (m->kind == Markup::Kind::Start) {
        std::tie(frame.menuStart, frame.menuName) = keptStartTag(tag, m->name, "homemenu");
      }
    }
    if (m->kind == Markup::Kind::Start) {
      if (open.size() < kFrameDepthMax) open.push_back({role, m->begin, m->name});
    } else if (!open.empty()) {
      ended(role, tag);
    }
  }
  return frame;
}

}  // namespace

std::vector<HomeMenuEntry> loadHomeMenu(bool withHidden, const StoreHost& host) {
  const std::string path = host.menuFile();
  std::vector<HomeMenuEntry> entries;
  std::string contents;
  if (host.fileExists(path)) {
    std::string why;
    e2::FileSeen seen;
    auto data = e2::readFile(realPath(path), why, seen);  // a file that cannot be read is logged there
    noteHomeMenuRead(realPath(path), seen, why);
    if (!data) return {};
    if (!e2::text::isValidUtf8(*data)) {
      e2::log::warning("kelvoMenu: the home menu {} cannot be read as UTF-8 text; no entries",
                       e2::log::quotePath(path));
      return {};
    }
    contents = std::move(*data);
    menuFrames()[realPath(path)] = frameOf(contents);
    // Cut short (a copy or a write broken off): the entries that end are read; the editor's first
    // save keeps the file's text aside before it replaces it.
    if (auto why = cutMenuText(contents)) {
      e2::log::warning("kelvoMenu: the home menu {} is damaged: {}; the entries before it are read",
                       e2::log::quotePath(path), *why);
    }
  } else {
    noteHomeMenuRead(realPath(path), e2::FileSeen::nothing(), {});
    menuFrames().erase(realPath(path));
  }

  std::optional<std::string> brandKey;
  auto brand = [&]() -> const std::string& {
    if (!brandKey) brandKey = host.brandKey();
    return *brandKey;
  };

  // An entry skipped for a reason that comes again is counted, not logged again.
  e2::log::Repeats repeats(e2::log::Level::Warning, "kelvoMenu: the home menu " + e2::log::quotePath(path));
  const auto read = readMenuText(contents);
  for (std::size_t n = 0; n < read.size(); ++n) {
    const MenuFileEntry& e = read[n];
    std::string texto = e.texto;
    const std::string& accion = e.accion;
    const std::string& codigo = e.codigo;
    const std::string& visible = e.visible;
    const std::string& submenu = e.submenu;
    const std::string& submenuyuda = e.submenuyuda;
    const std::string& submenuacciones = e.submenuacciones;

    if (accion == "44" && brand() == "vuplus" && host.isPluginInstalled("xbmc")) texto = "XBMC";

    const auto visibility = e2::text::tryParseInt(visible);
    if (!visibility) {
      repeats.log("visibility\n" + texto + "\n" + visible,
                  "kelvoMenu: home-menu entry {} ({}) skipped: visibility {} is not a whole number", n + 1,
                  e2::log::quote(texto), e2::log::quote(visible));
      continue;
    }
    if (*visibility != kShown && !withHidden) continue;

    std::string code = submenu.empty() ? codigo
                                       : submenu + std::string(kSubmenuSeparator) + submenuyuda +
                                             std::string(kSubmenuSeparator) + submenuacciones;

    if (accion == "-22" && !host.velmora()) continue;

    if (accion == "44") {
      bool found = false;
      for (const auto& row : kKodiRows) {
        if ((holdsPlugin(row.folder, host) || withHidden) && brand() == row.brand) {
          found = true;
          break;
        }
      }
      if (!found) continue;
    }

    const auto action = e2::text::tryParseInt(accion);
    if (!action) {
      repeats.log("action\n" + texto + "\n" + accion,
                  "kelvoMenu: home-menu entry {} ({}) skipped: action {} is not a whole number", n + 1,
                  e2::log::quote(texto), e2::log::quote(accion));
      continue;
    }
    entries.push_back({host.translate(texto), host.translate(e.ayuda), *action, std::move(code), *visibility});
  }
  return entries;
}

namespace {

// What the last read or save of each home-menu file found at its place (by its real path), and
// whether that read stopped at the bound on what the box reads of a file.
struct MenuFileSeen {
  e2::FileSeen seen;
  bool pastBound = false;
};
std::map<std::string, MenuFileSeen>& menuFilesSeen() {
  static std::map<std::string, MenuFileSeen> seen;
  return seen;
}

// What stands at the home menu's place and the loader could not read (a folder, an unreadable
// file, not UTF-8) gave an empty menu: it is kept aside as "<file>_old" before a save replaces it, so
// that nothing of it is lost; a file cut short, which gave the entries before the cut, as
// "<file>_damaged" (e2::keepAside: a further free name when that one is taken, the file left in
// its place). A std::system_error when it cannot be kept.
void keepUnreadableMenu(const std::filesystem::path& file) {
  if (e2::fileIsMissing(file)) return;
  std::string why;
  std::string_view suffix = e2::kOldSuffix;
  const auto data = e2::readFile(file, why);
  // What no save replaces (a FIFO, a device, a link of the owner's that is not followed) is not
  // kept either: the save leaves it as it is, and says so.
  if (const auto at = e2::fileStatus(file); !data && (!at || !(S_ISREG(at->st_mode) || S_ISDIR(at->st_mode)))) return;
  if (data) {
    if (!e2::text::isValidUtf8(*data)) {
      why = "not UTF-8 text";
    } else if (auto cut = cutMenuText(*data)) {
      why = std::move(*cut);
      suffix = e2::kDamagedSuffix;
    } else {
      return;
    }
  }
  const auto kept = data ? e2::keepAside(file, suffix, *data) : e2::keepAside(file, suffix);
  e2::log::warning("kelvoMenu: the home menu {} could not be read whole ({}); it is kept as {}",
                   e2::log::quotePath(file), why, e2::log::quotePath(kept));
}

// Why the last save of each home-menu file (by its real path) failed or was held back, as told to
// the user: said once for each reason, until a save of the file succeeds.
std::map<std::string, e2::NoticeReason>& menuSavesTold() {
  static std::map<std::string, e2::NoticeReason> told;
  return told;
}

}  // namespace

void noteHomeMenuRead(const std::string& file, const e2::FileSeen& seen, const std::string& why) {
  menuFilesSeen()[file] = {seen, e2::readRefusedAsTooLarge(why)};
}

void noteHomeMenuWritten(const std::string& file, const e2::FileSeen& seen) { menuFilesSeen()[file] = {seen, false}; }

bool saveHomeMenu(const std::optional<std::vector<HomeMenuEntry>>& entries, const StoreHost& host) {
  if (!entries) return false;
  const auto file = realPath(host.menuFile());
  const auto framed = menuFrames().find(file);
  MenuFrame frame = framed != menuFrames().end() ? framed->second : MenuFrame();
  std::vector<bool> placed(frame.inEntries.size(), false);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + frame.rootStart + "\n\t" + frame.menuStart + "\n";
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const HomeMenuEntry& entry = (*entries)[i];
    if (entry.visibility >= kDeleted) continue;
    out += "\t\t<content>\n";
    for (const auto& [tag, value] : linesOf(entry).lines) {
      if (auto marker = markerIn(value)) {
        throw e2::text::ValueError("home-menu entry " + std::to_string(i) + " (" + e2::text::repr(entry.text) +
                                   "): its " + std::string(tag) + " holds the marker " + *marker);
      }
      out += "\t\t\t<";
      out += tag;
      out += '>';
      out += value;
      out += "</";
      out += tag;
      out += ">\n";
    }
    // The elements another tool keeps in this entry, as the file held them.
    for (std::size_t k = 0; k < frame.inEntries.size(); ++k) {
      const auto& kept = frame.inEntries[k];
      if (placed[k] || kept.action != entry.action || kept.code != entry.code) continue;
      placed[k] = true;
      for (const auto& element : kept.elements) out += "\t\t\t" + element + "\n";
      break;
    }
    out += "\t\t</content>\n";
  }
  for (const auto& element : frame.inMenu) out += "\t\t" + element + "\n";
  out += "\t</" + frame.menuName + ">\n";
  for (const auto& element : frame.inRoot) out += "\t" + element + "\n";
  out += "</" + frame.rootName + ">\n";
  auto& seen = menuFilesSeen()[file];
  // Past what the box reads of one file: no damage, and nothing of it is written over.
  if (seen.pastBound) {
    e2::log::error("kelvoMenu: the home menu {} is not saved: it is more than the box reads of one file, and is left "
                   "as it is",
                   e2::log::quotePath(file));
    return false;
  }
  keepUnreadableMenu(file);
  e2::writeFileAtomic(file, out, 0644, &seen.seen);
  // The file holds no more of the entries' own elements than the entries written took.
  std::vector<MenuFrame::EntryElements> written;
  for (std::size_t k = 0; k < frame.inEntries.size(); ++k) {
    if (placed[k]) written.push_back(std::move(frame.inEntries[k]));
  }
  frame.inEntries = std::move(written);
  menuFrames()[file] = std::move(frame);
  menuSavesTold().erase(file);
  return true;
}

bool saveHomeMenuTelling(const std::optional<std::vector<HomeMenuEntry>>& entries, const StoreHost& host) {
  if (!entries) return saveHomeMenu(entries, host);  // nothing to save: nothing failed
  const auto file = realPath(host.menuFile());
  const auto tell = [&](e2::NoticeReason why, std::string_view logged) {
    const auto told = menuSavesTold().find(file);
    if (told != menuSavesTold().end() && told->second == why) return;
    if (!logged.empty()) {
      e2::log::error("kelvoMenu: the home menu {} is not saved: {}", e2::log::quotePath(file),
                     e2::log::quote(logged, e2::log::kQuoteMessageMax));
    }
    tellSuiteUser("home menu not saved " + file, {{"The home menu cannot be saved:"}, why.line()});
    menuSavesTold().insert_or_assign(file, std::move(why));
  };
  try {
    if (saveHomeMenu(entries, host)) return true;
    // Held back (said in the log by the save): the file there is more than the box reads.
    tell({"%s is larger than the box reads, and is left as it is.", {file}}, {});
    return false;
  } catch (const std::system_error& e) {
    tell(e2::reasonOf(e), e.what());
    throw;
  } catch (const e2::text::ValueError& e) {
    tell(e2::reasonOf(e), e.what());
    throw;
  }
}

}  // namespace kelvo::plugin
