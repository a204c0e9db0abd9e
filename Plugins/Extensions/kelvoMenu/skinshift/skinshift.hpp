#pragma once
// The SD-to-HD skin conversion (Plugins.Extensions.kelvoMenu.skinshift.skinshift): on a desktop
// wider than 1400 pixels it scales the skin screens laid out for a smaller one while the host's
// skin loader applies them.
//
// - Settings: config.plugins.sdhdmaster (ready, enable, auto, debug, scale "1.2".."1.8").
// - The decision (which screens): the force, include and exclude lists of the skin list file,
//   automatic mode for screens that bring their own skin text, and the screen's own geometry.
// - The screen hook: the host's skin loader hands it every screen definition before applying
//   it; with `enable` on it rewrites the converted ones whole (rewrite.hpp), or leaves them. A
//   skin loader written in Python reaches the same hook with its xml.etree element.
// - Start-up: the main plug-in's start routine and session start reach `start` and
//   `sessionStart`; the first HD start asks once whether the conversion is wanted (the marker
//   /etc/sdhd.conf), and a changed answer restarts the GUI.
// - The list editing for a screen outside the suite: the reviews of the installed list and of
//   the debug log, and the replacing and merged saves of the list file (written atomically).
//
// The state is the module's: one SkinShift per process (conversion()), which each load of the
// Python module resets. Its decisions are plain C++ over the host's pugixml element.
#include <pugixml.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/skinshift/debuglog.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinlist.hpp"

namespace kelvo::skinshift {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.skinshift.skinshift";
inline constexpr std::string_view kDomain = "skinshift";
// The catalogue folder, below the host's plug-ins folder.
inline constexpr std::string_view kLocaleFolder = "Extensions/kelvoMenu/skinshift/locale/";
inline constexpr std::string_view kMarker = "/etc/sdhd.conf";
// A screen reaching beyond these once scaled is left alone (ten pixels of grace on 1920x1080).
inline constexpr long long kMaxRight = 1930;
inline constexpr long long kMaxBottom = 1090;
// The largest scale factor the state takes (the settings give 1.2 to 1.8): beyond it a factor
// is no resolution conversion, and the scaled numbers would leave the integers.
inline constexpr double kMaxScale = 10;
inline constexpr std::string_view kQuestion =
    "It has been detected hd skin. You can to activate the screen AutoConversion to hd ?.\n"
    "This option can turn on / off anytime in velmora Menu-> Customize-> velmora Options\n"
    "You must be restarted whenever you change this option.\n"
    "Activate autoconversion now?";

// The settings section, created afresh with its defaults (values from the settings store).
void createSettings();
// A yes/no key of the section ("enable"); false when the section or the key is missing.
bool settingOn(std::string_view key);

// A review row for the list-editing screen: name, tag, info.
struct ReviewRow {
  std::string name;
  std::string tag;
  std::string info;
  bool operator==(const ReviewRow&) const = default;
};

// A screen definition as the hook is handed it. Its element is reached only inside the hook's
// guard, once the desktop is known to be HD: reaching it (a copy of an element Python holds) may
// fail as the conversion may. `rewritten` runs after a rewrite that succeeded (may be empty).
struct ScreenDefinition {
  std::string screenClass;
  std::optional<std::string> path;
  std::function<std::string()> names;  // the names' text, for the debug block
  std::function<pugi::xml_node()> element;
  std::function<void()> rewritten;
};

// What the start-up needs of the running GUI; the module's bindings give the real ones, tests
// their own. Each may be left empty (nothing happens).
struct StartHost {
  std::function<void(const std::string& question)> ask;  // queue the first-run question
  std::function<void()> restartGui;                      // TryQuitMainloop(3), when an info bar runs
  std::function<void()> download;                        // fetch the server's skin list
};

class SkinShift {
 public:
  enum class Outcome { Off, NotHD, Skipped, Converted, Failed };

  // The state a fresh load of the module starts with: the load-time constants, no skin folder,
  // and the lists of the installed list file.
  void reset();
  // Settings into the state, and the lists read again from the file.
  void reload();
  // The installed list file's lists; "," each when it is missing or cannot be read.
  static ListTexts readInstalledLists();
  // Its three sections as they stand in the file, each line after a comma; "" each when it is
  // missing or cannot be read.
  static SectionTexts readInstalledSections();

  // ---- the decision and the hook --------------------------------------------------------
  static bool desktopIsHD();
  // True when path names the active skin's folder exactly; none never does.
  bool isSkinFolder(const std::optional<std::string>& path) const;
  // Whether a screen is to be converted: forced; not a front-display "Summary";
  // automatic mode for a definition without a path unless excluded, or included when it does not
  // come from the active skin's folder; then the geometry checks on the element's attributes.
  bool shouldConvert(std::string_view screenClass, const std::optional<std::string>& path,
                     const pugi::xml_node& screen) const;
  // The hook (Python's velmora_sdhd), once per screen definition a skin loader applies: the
  // debug block; on an HD desktop the decision and the whole rewrite. It never fails: a failure
  // is logged and leaves the element as it was.
  Outcome hook(const ScreenDefinition& definition) const;
  // The host's skin loader's call: nothing with `enable` off, else the hook.
  Outcome screenHook(pugi::xml_node screen, std::string_view screenClass, const std::optional<std::string>& path,
                     const std::vector<std::string>& names) const;

  // ---- start-up --------------------------------------------------------------------------
  // The plug-in's start: with start, the state from the settings, the active skin's folder,
  // the debug log's header.
  void start(bool start);
  // Session start: `ready` follows the desktop; the first-run question until it is answered; the
  // list fetched on the first HD session start after a smaller one, when enabled.
  void sessionStart();
  // Queues the first-run question.
  void askFirstRun() const;
  // The first-run answer: into `enable` and the marker, the list fetched, the state reloaded, the
  // GUI restarted when the answer changed `enable`.
  void firstRunAnswered(bool yes);
  // The first-run question in the module's language (its catalogue, then the host's).
  static std::string question();

  // ---- list editing ----------------------------------------------------------------------
  // The replacing save: the list file holds exactly the tagged names; false without a list.
  bool replaceLists(const std::optional<std::vector<TaggedEntry>>& entries);
  // The merged save: the entries merged into the lists as they stand; false without a list.
  bool mergeLists(const std::optional<std::vector<TaggedEntry>>& entries);
  // The installed list's names as rows (the lists reloaded from the file).
  std::vector<ReviewRow> reviewInstalledList();
  // The screens of the debug log as rows, each with the list it is in now.
  std::vector<ReviewRow> reviewDebugLog() const;
  // A row's display text ("name • tag • info") split back; none unless three parts.
  static std::optional<ReviewRow> splitRow(std::string_view text);

  // The scale factor the screens are rewritten with.
  double scale() const { return scale_; }
  // A new factor: above 0 and at most kMaxScale. Any other (NaN included) throws
  // e2::text::ValueError and the factor stays as it was.
  void setScale(double factor);

  // The module's state.
  bool debug = false;
  bool automatic = false;
  bool enabled = true;
  std::string skinFolder;  // the active skin's folder, with a trailing "/"; "" until start
  ListTexts lists;

  DebugLog debugLog;
  StartHost host;

 private:
  bool geometryFits(const pugi::xml_node& screen) const;
  void writeLists(const std::string& text);

  double scale_ = 1.5;
};

// The process's conversion state.
SkinShift& conversion();
// Registers conversion().screenHook with the host's skin loader, once per process (the module's
// load does).
void registerScreenHook();

// Publishes the module; its load registers the screen hook with the host's skin loader.
void registerModule();
// The main plug-in's start routine and session start: the module loaded when it is not yet,
// then its start (start is reason 0) and its session start.
void startHook(bool start);
void sessionStartHook();

}  // namespace kelvo::skinshift
