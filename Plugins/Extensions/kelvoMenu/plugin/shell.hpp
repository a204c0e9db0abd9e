#pragma once
// The plug-in's shell as the host sees it: the logo adjustment run at every start and stop, the
// image version, the log of the home-menu entries offered to the host's menus, and which of the
// home-menu entries become host menu entries. Box paths throughout; files are reached under the
// box root.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::plugin {

// The debug log of the logo adjustment (one line per call).
inline constexpr std::string_view kDebugLogoLog = "/tmp/debug_logo.log";
// The log of the home-menu entries read for the host's menus (one line per entry and request).
inline constexpr std::string_view kTxPluginLog = "/tmp/txplugin.log";
// The marker in the skin folder naming the brand and skin whose logos were copied last.
inline constexpr std::string_view kLogoMarker = "vyxmodel.nfo";

// The box path of the logo adjustment's marker for a primary skin ("kelvoHD/skin.xml"): in the
// skin's folder.
std::string logoMarker(std::string_view primarySkin);

// The logo code of a brand key ("vuplus" -> "vu"), nothing for a brand without logos.
std::optional<std::string> logoCode(std::string_view brand);

// Copies the brand's logos over the skin's, the plug-in's and the media player's logo files,
// once per brand and skin (remembered in the skin folder's marker, written before the copies).
// `primarySkin` is config.skin.primary_skin ("kelvoHD/skin.xml"). Appends "modelo[<brand>]" to
// the debug log first. Never fails: a failure ends the adjustment where it happens, and a copy
// that fails does not stop the others.
void adjustLogos(std::string_view brand, std::string_view primarySkin);

// The first character of the "version=" value of the image-version file of the system
// configuration folder ("" when no line names it; a later line wins). Nothing when the file
// cannot be read or holds more than kImageVersionMax bytes.
std::optional<std::string> imageVersion();
// The most of the image-version file that is read: it holds a few short lines.
inline constexpr std::size_t kImageVersionMax = std::size_t{64} << 10;
// The same of the file's text.
std::string imageVersionOf(std::string_view text);

// One home-menu record as the descriptor list reads it: the text forms of its first four fields.
struct MenuRecord {
  std::string text;    // field 0
  std::string help;    // field 1
  std::string action;  // field 2, the action code as text
  std::string code;    // field 3, the code string
};

// A host menu entry to offer for a home-menu record.
struct MenuEntryPlan {
  std::size_t record = 0;  // which record it comes from
  bool row = false;        // a submenu row (else the record's own entry)
  std::string item;        // the row's text as it stands (rows only)
  std::string action;      // the row's action value (rows only)
  long long position = 0;  // the row's position in the submenu (rows only)
};

// The entries the home-menu records give the host's menus, in record and row order: a record
// without a code string and with an action code gives its own entry; otherwise each row of its
// submenu whose text is not blank and whose action value is not "NA", "42" or "9" gives one
// (a row without an action value counts as "NA"; skipped rows still count for the position).
std::vector<MenuEntryPlan> planMenuEntries(const std::vector<MenuRecord>& records);

// The line the entries log gets for a record: text " :: " action " :: " code.
std::string txPluginLine(const MenuRecord& record);

}  // namespace kelvo::plugin
