#pragma once
// Components.Converter.newsbadge.newsbadge: the box's record of recent software updates as a
// text, and whether there is one to show:
//   <widget source="session.newsfeedsrc" render="Label">
//     <convert type="newsbadge">message,horizontal,max=120</convert></widget>
// The options (lower-cased, separated by ","; "name=value" or "name"): "message" puts a title
// in front ("Latest Updates", or "New updates!" while the session's updates source reports
// updates), "horizontal" (one line) or "vertical" (a line a title), "max=N" the characters
// after which the list ends, "date" shows only the date of /etc/updates.txt. The text comes
// from /etc/lastupdates.txt, groups of "[*<date>]" followed by "- <title>" lines; the settings
// config.misc.kelvoupdates and config.misc.velmoranewsbadge decide whether anything shows.
//
// The converter polls every five minutes from the moment it is made, shown or not (its
// suspension changes nothing), and passes on every change but a specific one of the other
// layout. The texts are plain functions of plain values (namespace news, tests call them);
// the converter reads the files, the settings, the updates source and the downloads plug-in's
// date formatter and hands them over. Its translation domain is "descargasKVO" (the downloads
// plug-in's catalogue).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/render/element.hpp"

namespace e2 {
class Session;
}

namespace e2::render {

namespace news {

// The layouts, as the class's constants.
enum Layout : int { HORIZONTAL = 1, VERTICAL = 2 };

struct Options {
  Layout layout = HORIZONTAL;
  bool message = false;
  long long maxChars = 1024;
  bool dateOnly = false;
  // "max" values that are no whole number (the option is then left at its default).
  std::vector<std::string> badMax;
};
// The options of a type string (nothing or "" gives the defaults).
Options parseOptions(std::optional<std::string_view> type);

// The display level (0, 1 or 2) from the text form of config.misc.kelvoupdates and the truth
// of config.misc.velmoranewsbadge; nothing for a setting that cannot be read. Text shows only
// at level 2.
int displayLevel(std::optional<std::string_view> updates, std::optional<bool> badge);

// The piece of `text` after the first `start` up to the next `start` (or the end), then cut
// before the first `end` unless `end` is empty; "" when `start` does not occur or is empty.
std::string between(std::string_view text, std::string_view start, std::string_view end);

// The updates list of /etc/lastupdates.txt in a layout, ending once it is longer than
// `maxChars` characters.
std::string updatesList(std::string_view file, Layout layout, long long maxChars);

// A date and time of /etc/updates.txt ("%d-%m-%Y %H:%M:%S"), as Python's strptime reads it.
struct UpdateDate {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 0;  // Monday 0
  int yearday = 1;  // 1 January 1
};
std::optional<UpdateDate> parseUpdateDate(std::string_view text);

// What the text is made of.
struct UpdateFiles {
  std::optional<std::string> lastUpdates;  // nothing: missing or unreadable
  std::optional<std::string> updates;
};
// The date's text as the downloads plug-in writes it; nothing when it fails.
using DateFormatter = std::function<std::optional<std::string>(const UpdateDate&)>;
using Translate = std::function<std::string(std::string_view)>;

// The date mode's text: the date file without its line breaks, formatted; the raw text when it
// does not read as a date or the formatter fails; "" without the file.
std::string dateText(const std::optional<std::string>& updates, const DateFormatter& format);

// The converter's text at a display level. `newUpdates` is asked only when a title is put.
std::string badgeText(int level, const UpdateFiles& files, const Options& options, const std::function<bool()>& newUpdates,
                      const DateFormatter& format, const Translate& tr);

// What one reading may cost: the bytes read of each file.
inline constexpr std::size_t kMaxListFile = 1024 * 1024;
inline constexpr std::size_t kMaxDateFile = 4096;

}  // namespace news

// The session of the host's running info bar (InfoBar.instance.session), or nullptr; the
// composition root sets the lookup, as the info bar is an area above this one.
void setInfoBarSessionLookup(std::function<Session*()> lookup);
Session* infoBarSession();

class NewsBadge : public Poll {
 public:
  static constexpr long kPollMs = 300000;
  static constexpr const char* kDomain = "descargasKVO";
  static constexpr const char* kLocaleFolder = "Extensions/kelvoMenu/kvoPlugins/descargasKVO/locale/";

  explicit NewsBadge(std::optional<std::string> type);
  const news::Options& options() const { return options_; }

  std::string text();
  bool boolean();
  void changed(const python::Ref& what) override;
  void clearCache() override;

  // The display level the settings give now (simostrar).
  static int displayLevel();
  // Whether the session's updates source (found through the running info bar) reports updates.
  static bool newUpdates();
  // The downloads plug-in's formateafecha(lafecha=..., sepa="/", corta=False, hora=True).
  static std::optional<std::string> formatDate(const news::UpdateDate& date);
  // The converter's `_`: the downloads plug-in's domain, then the host's.
  static std::string translate(std::string_view msgid);
  static void bindDomain();

 protected:
  // Suspension changes nothing: the poll runs from the converter's making to its destroy().
  void doSuspend(bool) override {}

 private:
  news::Options options_;
  std::optional<std::string> text_;
  std::optional<bool> boolean_;
};

}  // namespace e2::render
