#pragma once
// The actions engine: the actions file (actions.xml beside the home-menu file) names, for each
// action id, what a menu row does: call a plug-in's function with the session, open a screen,
// open one of the host menus the active skin's menuvyx.xml defines, or run code written in the
// file. cargaAccion turns the action of an id into a short Python program text that the plug-in
// module runs (newrunVyxActions); a failed run leaves one failure entry in the actions log.
//
// Texts from the file go into the program as Python string literals, and module, plug-in,
// function and class names as they are. A program made with a name that is not a (dotted)
// identifier is one Python cannot compile: its run fails before any of it runs, and the failure
// entry keeps it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "e2/base/xmlfile.hpp"

namespace kelvo::plugin {

// The actions log (a box path).
inline constexpr std::string_view kActionsLog = "/tmp/kelvoMenuActions.log";
// The host menus of the active skin, a file of the skin's folder.
inline constexpr std::string_view kHostMenuFile = "menuvyx.xml";

// Runs an action value as the entries of the host's menus do (testAction): with no calling
// screen and no session. Defined with the module's bindings (newrunVyxActions).
void runAction(std::string_view actionValue);

// The actions file: archivoXml with every "homemenu.xml" replaced by "actions.xml".
std::string actionsFile(std::string_view homeMenuFile);

// What the reader asks of the plug-in module and the host, each when it needs it.
struct ActionsHost {
  std::function<std::string()> homeMenuFile;                 // box path of the home-menu file
  std::function<bool(const std::string&)> fileExists;        // a box path
  std::function<std::string(const std::string&)> translate;  // the plug-in's `_`
  // A cancel condition (its text as written, the label of the action): true withdraws the
  // action. Without one, every condition counts as not holding.
  std::function<bool(const std::string&, const std::string&)> conditionHolds;
  std::function<void(const std::string&)> log;  // appends an entry to the actions log
  // Whether Python compiles a program text (nothing of it runs). Without it every program counts
  // as one that compiles.
  std::function<bool(const std::string&)> compiles;
};

// kArchivoXml, e2::fileExists under the box root, the "kelvoMenu" domain, no conditions, the
// actions log under the box root, and no compiler.
const ActionsHost& hostActions();

// A name the program may import or call: identifiers (not keywords) separated by single dots.
bool isDottedName(std::string_view name);
// One identifier, no dots.
bool isPlainName(std::string_view name);

// The program texts of the four kinds (lines separated by "\n", indented with one tab).
// `key` and `title` become Python string literals; the title is given already translated. The
// names go in as they are.
std::string menuActionCode(std::string_view key, const std::optional<std::string>& title);
// prefix "Plugins.Extensions", "Plugins.SystemPlugins" or "Plugins.Extensions.kelvoMenu.kvoPlugins".
std::string pluginActionCode(std::string_view prefix, std::string_view name, std::string_view function);
std::string screenActionCode(std::string_view module, std::string_view cls);

// The text of an element as the interpreter's element tree gives it: the character data
// before its first child element; nothing when there is none.
std::optional<std::string> elementText(const pugi::xml_node& node);

// The program text of the first `accion` of the first root `menu` whose id is `id`, or nothing:
// no actions file, an unreadable one (logged), no such menu or action, no code, or the action
// withdrawn by its `cancel` child. A program made with a name that is not a (dotted)
// identifier is given as it is when `host.compiles` says Python cannot compile it, else with a
// last line ")", which closes nothing: either way it never compiles, so none of it can run.
std::optional<std::string> actionCode(std::string_view id, const ActionsHost& host = hostActions());
// The same on an actions file read as an outline (e2::XmlOutline, with blank texts kept): the
// file is taken whole, but only the menu looked for becomes a tree.
std::optional<std::string> actionCodeIn(const e2::XmlOutline& file, std::string_view id, const ActionsHost& host);

// The actions-log entries.
std::string unreadableEntry(std::string_view id, std::string_view path, std::string_view message);
std::string conditionErrorEntry(std::string_view label, std::string_view condicion, std::string_view message);
// The one entry a failed run leaves (it replaces the whole log).
std::string failureEntry(std::string_view actionValue, std::string_view program);
// The label of a condition in its error entry: "\nENTRY: " + modulo, or "" for an empty one.
std::string conditionLabel(std::string_view modulo);

// Replaces the actions log with `entry`; false when it could not be written.
bool rewriteActionsLog(std::string_view entry);
// Appends to the actions log; false when it could not be written.
bool appendActionsLog(std::string_view entry);

// The number n of a plug-in list value ("99_n", anywhere in the text): the second "_" field
// as Python's int() reads it; nothing when there is none or it is not a whole number.
std::optional<long long> pluginListIndex(std::string_view actionValue);

// The element of the host menu file that the key opens. "mainmenu" is the root (answered even
// when it cannot be opened for want of a running info bar); another key is the first submenu
// of the root's first `menu` whose key is it, or the first item of such a submenu: a submenu
// is opened only with a running info bar (else the search goes on), an item only then too.
struct HostMenuMatch {
  bool answered = false;  // ejecutaMenu's result
  pugi::xml_node node;    // what to open; empty: nothing
};
HostMenuMatch findHostMenu(const pugi::xml_node& root, std::string_view key, bool infoBarRunning);

}  // namespace kelvo::plugin
