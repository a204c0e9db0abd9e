/*
 * Builds the Python program that a menu's action stands for, as text; nothing here runs it.
 * actionCode derives the path of the actions file from the home menu's, reads it and passes the
 * outline to actionCodeIn, which picks the menu by id. menuCode then goes through the children of
 * its first accion in file order, each building on the code, options and withdrawal left by those
 * before it. Files, translation and conditions are reached through the ActionsHost callbacks. The
 * remaining functions word and write the log entries and look up keys in the host's own menu tree.
 */
#include "Plugins/Extensions/kelvoMenu/plugin/actions.hpp"

#include <algorithm>
#include <array>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::plugin {

namespace {

constexpr std::string_view kEntryEnd = "\n---------------- x -----------------";

// Python's hard keywords: never a name of a module, a function or a class.
constexpr std::array<std::string_view, 35> kKeywords{
    "False", "None",   "True",    "and",      "as",       "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally",  "for",
    "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",      "while",  "with",   "yield"};

// Decodes the name as UTF-8 and fails on the first bad sequence. A digit is accepted anywhere but
// in front: "menu2" passes, "2menu" does not, and neither does a keyword or an empty name.
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  if (std::find(kKeywords.begin(), kKeywords.end(), s) != kKeywords.end()) return false;
  bool first = true;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = e2::text::decodeAt(s, i);
    if (!d.valid) return false;
    const char32_t c = d.cp;
    bool ok;
    if (c < 0x80) {
      ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
    } else {
      ok = e2::text::isAlphaChar(c) || (!first && e2::text::isDecimalChar(c));
    }
    if (!ok) return false;
    first = false;
    i += d.len;
  }
  return true;
}

std::string literal(std::string_view text) { return e2::text::repr(text); }

// A line that closes nothing: a program that ends with it never compiles, so none of it runs.
constexpr std::string_view kNeverCompiles = "\n)";

// A program made with names that are not all (dotted) identifiers cannot do what the file
// means. It is kept as it is when Python cannot compile it, so that its run fails as a whole
// before any of it runs; one that would compile (a name brings statements of its own) gets the
// line that closes nothing and fails the same way.
std::string failingProgram(std::string program, const ActionsHost& host) {
  // Without a compiles callback there is no way to tell, so the closing line is added to any
  // program that gets here.
  if (!host.compiles || host.compiles(program)) program += kNeverCompiles;
  return program;
}

// The program text of a kind, and whether the names in it are all (dotted) identifiers.
struct KindCode {
  std::string text;
  bool namesAreIdentifiers = true;
};

// The first part of a text split at every ",", and the second when there is one.
std::pair<std::string, std::optional<std::string>> parts(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return {std::string(text), std::nullopt};
  // The search for a second comma cuts off further parts: "a,b,c" gives "a" and "b". "a," gives
  // "a" and an empty second part, which is not the same as none and so does not bring in a
  // default.
  const auto next = text.find(',', comma + 1);
  return {std::string(text.substr(0, comma)),
          std::string(text.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1))};
}

std::string_view pluginPrefix(std::string_view tag) {
  if (tag == "plugin") return "Plugins.Extensions";
  if (tag == "systemplugin") return "Plugins.SystemPlugins";
  // Only velmoraplugin gets this far, since makesCode admits no other tag and codeOf handles menu
  // and screen before it asks for a prefix.
  return "Plugins.Extensions.kelvoMenu.kvoPlugins";
}

// Must agree with codeOf, which treats any tag other than menu and screen as a plugin; a new kind
// added here needs its own branch there.
bool makesCode(std::string_view tag) {
  return tag == "menu" || tag == "plugin" || tag == "systemplugin" || tag == "velmoraplugin" || tag == "screen";
}

KindCode codeOf(std::string_view tag, std::string_view text, const ActionsHost& host) {
  auto [first, second] = parts(text);
  // A menu key keeps its blanks, because it ends up inside a string literal and not in an import
  // line.
  if (tag != "menu") {
    // Blanks around a name ("Screens.About, About") mean nothing to Python's import; inside
    // the generated block they would break its indentation.
    first = e2::text::strip(first, " \t");
    if (second) second = e2::text::strip(*second, " \t");
  }
  if (tag == "menu") {
    std::optional<std::string> title;
    if (second) title = host.translate(*second);
    return {menuActionCode(first, title)};
  }
  if (tag == "screen") {
    // With no second part the module name doubles as the class. That passes the check only for a
    // module without dots, as isPlainName accepts none.
    const std::string cls = second ? *second : first;
    return {screenActionCode(first, cls), isDottedName(first) && isPlainName(cls)};
  }
  const std::string function = second ? *second : "main";
  return {pluginActionCode(pluginPrefix(tag), first, function), isDottedName(first) && isPlainName(function)};
}

}  // namespace

// Only the file name inside the path changes, so "/x/homemenu.xml" becomes "/x/actions.xml".
std::string actionsFile(std::string_view homeMenuFile) {
  return e2::text::replace(homeMenuFile, "homemenu.xml", "actions.xml");
}

// Built once, on first use, and shared by later callers. Its condition callback answers false, so
// with this host a cancel text outside the fixed words withdraws nothing.
const ActionsHost& hostActions() {
  static const ActionsHost host{
      [] { return std::string(kMenuFile); },
      [](const std::string& path) { return e2::fileExists(realPath(path)); },
      [](const std::string& txt) { return translate(txt); },
      [](const std::string&, const std::string&) { return false; },
      [](const std::string& entry) { appendActionsLog(entry); },
      nullptr,
  };
  return host;
}

bool isPlainName(std::string_view name) { return isIdentifier(name); }

bool isDottedName(std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    // Each part between dots is checked by itself, so "Screens.About" passes, while "a..b", a
    // leading or trailing dot and an empty name fail on their empty part.
    if (!isIdentifier(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string menuActionCode(std::string_view key, const std::optional<std::string>& title) {
  std::string code = "ejecutaMenu(" + literal(key) + ",selfvyx";
  if (title) code += "," + literal(*title);
  return code + ")";
}

// For the prefix "Plugins.Extensions", the name "Foo" and the function "main", the module is
// "Plugins.Extensions.Foo.plugin". The lines after the if are indented by one tab, so a line break
// within a name would break the block.
std::string pluginActionCode(std::string_view prefix, std::string_view name, std::string_view function) {
  const std::string module = std::string(prefix) + "." + std::string(name) + ".plugin";
  const std::string fn(function);
  return "if not desactivadoPlugin(self,'" + module + "'):\n\tfrom " + module + " import " + fn +
         "\n\tfrom Screens.InfoBar import InfoBar\n\t" + fn + "(InfoBar.instance.session)";
}

std::string screenActionCode(std::string_view module, std::string_view cls) {
  const std::string c(cls);
  const std::string tail =
      "\n\tfrom Screens.InfoBar import InfoBar\n\tif InfoBar and InfoBar.instance: InfoBar.instance.session.open(" + c +
      ")";
  // "if True:" gives the import a block to sit in, so the same tab-indented tail fits both forms.
  // Host screens skip the desactivadoPlugin test that the other modules go through.
  if (module.starts_with("Screens.")) return "if True:\n\tfrom " + std::string(module) + " import " + c + tail;
  const std::string path = "Plugins.Extensions." + std::string(module);
  return "if not desactivadoPlugin(self,'" + path + "'):\n\tfrom " + path + " import " + c + tail;
}

// Collects the text ahead of the first child element: "ab<b/>cd" gives "ab". An element without
// any text node gives none, which callers can tell from an empty text.
std::optional<std::string> elementText(const pugi::xml_node& node) {
  std::optional<std::string> text;
  for (auto child = node.first_child(); child; child = child.next_sibling()) {
    const auto type = child.type();
    if (type == pugi::node_element) break;
    if (type != pugi::node_pcdata && type != pugi::node_cdata) continue;
    if (!text) text.emplace();
    *text += child.value();
  }
  return text;
}

namespace {

// The program text of the first `accion` of `menu`, the menu of id `id`.
std::optional<std::string> menuCode(const pugi::xml_node& menu, std::string_view id, const ActionsHost& host) {
  if (!menu) return {};
  const pugi::xml_node action = menu.child("accion");
  if (!action) return {};

  std::optional<std::string> code, options, result;
  bool withdrawn = false;
  // Whether the names in the code, and in the result, are all (dotted) identifiers.
  bool namesAreIdentifiers = true, resultNamesAreIdentifiers = true;
  // Order matters: options, code and withdrawn carry over from one child to the next, and the
  // steps at the end of the loop body run after every child element, whatever its tag.
  for (auto child : action.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view tag = child.name();
    const std::optional<std::string> text = elementText(child);
    if (tag == "options") options = e2::text::lower(text.value_or(""));
    if (tag == "cancel") {
      const std::string word = e2::text::lower(text.value_or(""));
      if (word == "false" || word == "no" || word == "0" || word == "none") {
        withdrawn = false;
      } else if (word == "true" || word == "yes" || word == "1" || word == "si" || word == "sí") {
        withdrawn = true;
      } else {
        // Any other word is a condition, evaluated on the text in its original case; without a
        // callback it counts as false and the code stays in force.
        withdrawn = host.conditionHolds && host.conditionHolds(text.value_or(""), " [" + std::string(id) + "]");
      }
    }
    if (makesCode(tag)) {
      KindCode made = codeOf(tag, text.value_or(""), host);
      code = std::move(made.text);
      namesAreIdentifiers = made.namesAreIdentifiers;
    }
    // The file's own code only fills a gap: it does not replace code already made, whereas a later
    // menu, plugin or screen element does replace it.
    if ((tag == "codigo" || tag == "code") && (!code || code->empty())) {
      code = text;
      namesAreIdentifiers = true;  // the file's own code means what it says
    }
    // Flags follow the code set so far; with no code yet there is nothing to flag.
    if (options && !options->empty() && code) {
      // Options are matched as substrings, so "salir,noerror" sets both flags. A further child
      // adds the same lines again, which changes nothing, as they are plain assignments.
      if (options->find("salir") != std::string::npos || options->find("exit") != std::string::npos ||
          options->find("close") != std::string::npos) {
        *code += "\nautoSalir=True";
      }
      if (options->find("noerror") != std::string::npos) *code += "\nmostrarerror=False";
    }
    // While withdrawn, result keeps what it held before the cancel, or nothing if the cancel came
    // first. A later cancel that reads as false lets the newest code through.
    if (!withdrawn) {
      result = code;
      resultNamesAreIdentifiers = namesAreIdentifiers;
    }
  }
  // Checked with the flag saved beside result, since code made while withdrawn may have changed
  // namesAreIdentifiers.
  if (result && !resultNamesAreIdentifiers) return failingProgram(std::move(*result), host);
  return result;
}

}  // namespace

std::optional<std::string> actionCodeIn(const e2::XmlOutline& file, std::string_view id, const ActionsHost& host) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file.name(i) != "menu") continue;
    // The first menu with this id decides, even if it has no accion. An empty id matches nothing.
    if (const auto menuId = file.attribute(i, "id"); menuId && !menuId->empty() && *menuId == id) {
      return menuCode(file.tree(i).element, id, host);
    }
  }
  return {};
}

std::optional<std::string> actionCode(std::string_view id, const ActionsHost& host) {
  const std::string path = actionsFile(host.homeMenuFile());
  // A missing file is an ordinary case and gives none without a log entry; a file that cannot be
  // read or parsed is logged below.
  if (!host.fileExists(path)) return {};
  e2::XmlOutline file;
  std::string message, why;
  if (auto data = e2::readFile(realPath(path), why)) {
    // parse_ws_pcdata keeps text nodes made only of white space, which pugixml drops by default,
    // so elementText sees them.
    if (auto read = file.read(*data, pugi::parse_default | pugi::parse_ws_pcdata); !read) message = std::move(read.error);
  } else {
    message = "cannot read the file: " + why;
  }
  if (!message.empty()) {
    e2::log::warning("actions file {} unreadable: {}", e2::log::quotePath(path), message);
    if (host.log) host.log(unreadableEntry(id, path, message));
    return {};
  }
  return actionCodeIn(file, id, host);
}

std::string unreadableEntry(std::string_view id, std::string_view path, std::string_view message) {
  return "\nERROR xml tree menu[" + std::string(id) + "]  [" + std::string(path) + "]:\n" + std::string(message) +
         std::string(kEntryEnd);
}

std::string conditionLabel(std::string_view modulo) {
  return modulo.empty() ? std::string() : "\nENTRY: " + std::string(modulo);
}

std::string conditionErrorEntry(std::string_view label, std::string_view condicion, std::string_view message) {
  return "\n--------------\nERROR CONDITION:" + std::string(label) + "\n" + std::string(condicion) + "\n" +
         std::string(message) + "\n------- x -------";
}

std::string failureEntry(std::string_view actionValue, std::string_view program) {
  return "\n*** TMP accion ERROR[" + std::string(actionValue) + "]\n" + std::string(20, '-') + "\n" + std::string(program) +
         "\n" + std::string(17, '-') + " x " + std::string(20, '-') + "\n";
}

// Replaces the whole log with this one entry, where appendActionsLog adds to it. A failed write is
// reported by the result and does not throw a std::exception at the caller.
bool rewriteActionsLog(std::string_view entry) {
  try {
    e2::writeFileAtomic(e2::boxPath(kActionsLog), entry);
    return true;
  } catch (const std::exception& e) {
    e2::log::warning("cannot write the actions log: {}", e.what());
    return false;
  }
}

bool appendActionsLog(std::string_view entry) { return e2::appendToFile(e2::boxPath(kActionsLog), entry); }

std::optional<long long> pluginListIndex(std::string_view actionValue) {
  const auto fields = e2::text::split(actionValue, "_");
  // The number is the second field: "x_12_y" yields 12, and a value without "_" has no index.
  if (fields.size() < 2) return std::nullopt;
  return e2::text::tryParseInt(fields[1]);
}

// Searches in document order, each submenu before its items. While no InfoBar is running, only
// "mainmenu" is found, and its node is then empty.
HostMenuMatch findHostMenu(const pugi::xml_node& root, std::string_view key, bool infoBarRunning) {
  if (key == "mainmenu") return {true, infoBarRunning ? root : pugi::xml_node()};
  auto keyOf = [](const pugi::xml_node& n) {
    const auto attr = n.attribute("key");
    // An element without a key goes by "undefined", so a search for that word finds the first one
    // lacking a key.
    return attr ? std::string_view(attr.value()) : std::string_view("undefined");
  };
  for (auto submenu : root.child("menu").children("menu")) {
    if (keyOf(submenu) == key) {
      if (infoBarRunning) return {true, submenu};
      // The items of a submenu that matched are not searched.
      continue;
    }
    for (auto item : submenu.children("item")) {
      if (keyOf(item) == key && infoBarRunning) return {true, item};
    }
  }
  return {};
}

}  // namespace kelvo::plugin
