#pragma once
// The home-menu file (homemenu.xml in the plug-in's folder): the entries of the home menu, each
// a text, a help text, an action code, a code string and a visibility. The file is plain text
// with fixed markers, read by substring search and written as fixed lines (no XML parser, no
// escaping); the loader reads it into a list of entries, the writer replaces it with a list.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/files.hpp"

namespace e2 {
class ConfigYesNo;
}

namespace kelvo::plugin {

// The home-menu file (a box path).
inline constexpr std::string_view kMenuFile = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml";

// Separates the three lists of a submenu composite (texts, help texts, action values), whose
// items are separated by ";".
inline constexpr std::string_view kSubmenuSeparator = "#x#";

// Visibility values.
inline constexpr long long kShown = 1;
inline constexpr long long kHidden = 0;
inline constexpr long long kDeleted = 2;  // and above: never written

// Action codes the store itself looks at.
inline constexpr long long kActionSubmenu = -1;   // submenu kept in three tags of its own
inline constexpr long long kActionVelmora = -22;  // only while config.misc.kelvoMenuVelmora is on
inline constexpr long long kActionKodi = 44;      // the media-centre entry (kKodiRows)

// One entry of the home menu. Callers read the fields by position: 0 text, 1 help, 2 action
// code, 3 code string (for a submenu the composite "texts#x#helps#x#actions"), 4 visibility.
struct HomeMenuEntry {
  std::string text;
  std::string help;
  long long action = 0;
  std::string code;
  long long visibility = kShown;

  bool operator==(const HomeMenuEntry&) const = default;
};

// The receivers that offer the media-centre entry, and the folder whose plug-in file shows the
// media centre installed; looked through in this order.
struct KodiRow {
  std::string_view brand;
  std::string_view folder;
};
inline constexpr std::string_view kKodiFolder = "/usr/lib/enigma2/python/Plugins/Extensions/Kodi/";
inline constexpr std::array<KodiRow, 19> kKodiRows{{
    {"vuplus", "/usr/lib/enigma2/python/Plugins/Extensions/xbmc/"},
    {"vuplus", kKodiFolder},
    {"formuler", kKodiFolder},
    {"edision", kKodiFolder},
    {"mutant", kKodiFolder},
    {"zgemma", kKodiFolder},
    {"octagon", kKodiFolder},
    {"qviart", kKodiFolder},
    {"vivant", kKodiFolder},
    {"izibox", kKodiFolder},
    {"maxytec", kKodiFolder},
    {"ax", kKodiFolder},
    {"amiko", kKodiFolder},
    {"gigablue", kKodiFolder},
    {"ferguson", kKodiFolder},
    {"hitube", kKodiFolder},
    {"uclan", kKodiFolder},
    {"abcom", kKodiFolder},
    {"wetek", "/usr/lib/enigma2/python/Plugins/Extensions/StartKodi/"},
}};

// What the store asks of the plug-in module and the host, each at the moment it needs it.
struct StoreHost {
  std::function<std::string()> menuFile;                      // box path of the file
  std::function<std::string()> brandKey;                      // MODELOKVO, the brand key
  std::function<bool()> velmora;                              // config.misc.kelvoMenuVelmora
  std::function<bool(const std::string&)> fileExists;         // a box path
  std::function<bool(const std::string&)> isPluginInstalled;  // a plug-in name
  std::function<std::string(const std::string&)> translate;   // the plug-in's `_`
};

// The plug-in module and the host: kArchivoXml, the brand key of boxprofile::receiverBrand (asked
// once per process), the setting below, e2::fileExists under the box root, the host's plug-in
// list and the "kelvoMenu" translation domain.
const StoreHost& hostStore();
// The store as the plug-in module's own code uses it: the file and the brand key are the
// module's globals archivoXml and MODELOKVO at the moment of the call, and texts go through the
// module's `_` (defined with the module's bindings).
StoreHost moduleStore();

// config.misc.kelvoMenuVelmora (yes/no, default yes), created when it is not there yet.
e2::ConfigYesNo& kelvoMenuVelmoraSetting();

// Reads the home-menu file: the entries in file order, only the shown ones unless `withHidden`.
// Text and help pass through `_`. The entry with action code -22 is left out while
// config.misc.kelvoMenuVelmora is off; the one with action code 44 is kept only on a receiver
// of kKodiRows whose folder holds the plug-in (the folder test is lifted with `withHidden`), and
// on a "vuplus" receiver with the plug-in "xbmc" installed its text becomes "XBMC".
// A missing, unreadable or non-UTF-8 file gives an empty list. An entry whose visibility, or
// action code, is not a whole number is skipped with a log line; the others still load. A file
// cut short (cutMenuText) is reported as damaged in the log, and the entries before the cut one
// are read.
std::vector<HomeMenuEntry> loadHomeMenu(bool withHidden = false, const StoreHost& host = hostStore());

// Replaces the home-menu file with `entries`, leaving out entries with visibility 2 or more, and
// returns true; without a list returns false and leaves the file alone. The file is written
// whole to a temporary file and renamed over the old one: a failure (std::system_error) leaves
// it as it was. What stands there and could not be read as a home menu (see loadHomeMenu) is first
// kept aside as "<file>_old" (logged), so that a save of the empty menu it gave loses nothing; a
// file cut short as "<file>_damaged" (logged), so that a save of the entries before the cut loses
// nothing either; a copy kept earlier is never replaced (e2::keepAside), and when it cannot be
// kept, nothing is written (std::system_error). An entry whose written values hold a marker of the layout
// ("<content>", "<texto>", "</codigo>", ...) could not be read back as written: the write is refused with
// e2::text::ValueError before anything is touched. For action code -1 the code string's first
// three "#x#" parts go into the submenu tags (missing parts are written empty, further parts
// are dropped).
bool saveHomeMenu(const std::optional<std::vector<HomeMenuEntry>>& entries = std::nullopt,
               const StoreHost& host = hostStore());
// saveHomeMenu for callers with no screen of their own to say a failure on (guardaxml, called by
// Python code): a save of `entries` that fails (std::system_error, e2::text::ValueError) or is
// held back (false: the file is past what the box reads) is logged and told on screen, once for
// each reason until a save of that file succeeds; what it returns or throws is saveHomeMenu's.
// The menu editor says its failures in its own error box, over the editor.
bool saveHomeMenuTelling(const std::optional<std::vector<HomeMenuEntry>>& entries, const StoreHost& host);
// What a read of the home-menu file at the real path `file` found there (`why`: why it could not
// be read, when it could not), and what a save of it left there: a save replaces only that, and
// none is made while the file is more than the box reads of one.
void noteHomeMenuRead(const std::string& file, const e2::FileSeen& seen, const std::string& why);
void noteHomeMenuWritten(const std::string& file, const e2::FileSeen& seen);

// One entry of the home-menu file as the loader reads it, before any rule of the loader: the text
// of each tag ("" when missing), untranslated and unconverted.
struct MenuFileEntry {
  std::string texto, ayuda, accion, codigo, visible, submenu, submenuyuda, submenuacciones;

  bool operator==(const MenuFileEntry&) const = default;
};

// The entries of a home-menu file's text, in file order, as the loader finds them: the text,
// with "\r\n" and a lone "\r" read as "\n", is cut at every "<content>", and each piece that
// holds "<texto>" is an entry whose tags are found by tagContent. An entry cut short
// (endedMenuText) is not read.
std::vector<MenuFileEntry> readMenuText(std::string_view contents);

// The part of a home-menu file's text whose entries end: all of it, or, when its last entry is
// cut short (as a copy or a write broken off leaves it: neither "</content>" nor "</homemenu>"
// after its "<content>", and a field of it not there or not closed, "</codigo>" the writer's
// last, or for a submenu entry, action -1, its three submenu fields before the empty
// "<codigo></codigo>"), the text before that entry. An entry whose fields are all there and
// closed is whole, whatever is missing after them.
std::string_view endedMenuText(std::string_view contents);

// Why a home-menu file's text does not read whole (its last entry cut short: endedMenuText),
// with the places that entry starts and the text ends at; nothing when it does.
std::optional<std::string> cutMenuText(std::string_view contents);

// The text between "<tag>" and "</tag>" (devXml).
std::string tagContent(std::string_view text, std::string_view tag);

// The text of `text` after the first `marker`, up to the next `marker` (or the end), cut at the
// first `stop` in it when `stop` is not empty. "" when `marker` is empty or does not occur
// (devStrTm).
std::string markedText(std::string_view text, std::string_view marker, std::string_view stop);

// True when the folder `path` (a box path ending in "/") holds plugin.py, plugin.pyc or
// plugin.pyo, tried in this order.
bool holdsPlugin(std::string_view path, const StoreHost& host = hostStore());

}  // namespace kelvo::plugin
