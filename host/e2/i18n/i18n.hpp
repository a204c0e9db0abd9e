#pragma once
// Translations: text domains bound to locale folders of compiled gettext catalogues
// (<folder>/<lang>/LC_MESSAGES/<domain>.mo), the host's language, and the two-step `_` of
// plug-ins (their own domain first, then the host's domain "enigma2").
//
// Catalogues are read by the host itself (no system locales needed): each is loaded once per
// domain and language and kept as a sorted index of views into the file's bytes. The language
// looked up is the environment variable LANGUAGE when set and non-empty (a colon-separated list,
// tried in order), else the host's language; an entry "es_ES" tries "es_ES", then "es".
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/base/signal.hpp"

namespace e2::i18n {

// The host's own domain and where its catalogues live on the box.
inline constexpr std::string_view kHostDomain = "enigma2";
inline constexpr std::string_view kHostLocaleDir = "/usr/share/enigma2/po";
inline constexpr std::string_view kDefaultLanguage = "en_GB";

// Bytes that are no valid catalogue; the message names the fault.
struct CatalogueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One compiled catalogue (GNU .mo, either byte order), immutable once read.
class Catalogue {
 public:
  // Reads and checks a file; nothing when it is missing. A file that is not a valid catalogue
  // is logged and gives nothing as well.
  static std::shared_ptr<const Catalogue> load(const std::filesystem::path& path);
  // Checks and indexes catalogue bytes. Throws CatalogueError naming the fault when they are not
  // a valid catalogue.
  explicit Catalogue(std::string bytes);

  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // The translation of a message id ("context\x04msgid" for a message with a context), or
  // nothing. The key of a plural entry is its singular id, and its first form is what is
  // returned. The header (empty id) and empty translations are never translations.
  std::optional<std::string_view> find(std::string_view msgid) const;
  // The longest message id that `text` starts with: its length and its translation, or
  // nothing. A few binary searches: each that misses narrows the text to what it shares with
  // the id found, which is all a longer match could still be.
  std::optional<std::pair<std::size_t, std::string_view>> longestPrefix(std::string_view text) const;
  std::size_t size() const { return index_.size(); }

 private:
  std::string bytes_;
  std::vector<std::pair<std::string_view, std::string_view>> index_;  // sorted by key
  std::size_t skipped_ = 0;                                            // entries not in UTF-8
};

// Binds a domain to a locale folder (a real path: map box paths with e2::boxPath). Rebinding
// drops the domain's loaded catalogues.
void bindTextDomain(std::string_view domain, const std::filesystem::path& localeDir);
// The folder a domain is bound to, if any.
std::optional<std::filesystem::path> boundDirectory(std::string_view domain);
// Binds "enigma2" to /usr/share/enigma2/po under the current box root. The host calls it at
// start and whenever the box root changes.
void bindHostDomain();

// The host's language as "es_ES" ("en_GB" until set).
std::string language();
// Activates a language: it becomes the host's language and the value of LANGUAGE (so gettext
// of other parties follows), loaded catalogues are dropped, and the language listeners run.
// Throws std::invalid_argument for a code that is no locale name: one that does not start with
// an ASCII letter, holds anything but ASCII letters, digits and "_-.@", or is longer than 32.
void setLanguage(std::string_view code);
// Activates the language the settings name (config.osd.language). A value setLanguage refuses
// (a damaged settings file) is logged and the default language activated instead, so that it
// never reaches the plug-ins that ask for the language.
void setLanguageFromSettings(std::string_view value);
// Adds a listener called after each activation of a language; it stays until the connection
// is dropped.
[[nodiscard]] Connection onLanguageChanged(std::function<void()> fn);

// The catalogue languages a lookup tries now, most wanted first ("es_ES", "es", ...).
std::vector<std::string> lookupLanguages();

// The translation of msgid in a domain, or msgid itself.
std::string dgettext(std::string_view domain, std::string_view msgid);
// The same for a message with a context.
std::string dpgettext(std::string_view domain, std::string_view context, std::string_view msgid);
// The host's `_`: the host domain only.
std::string gettext(std::string_view msgid);
// A plug-in's `_`: its own domain, and when that leaves the text unchanged, the host domain.
std::string translate(std::string_view domain, std::string_view msgid);

// A text made of translatable pieces and other text ("Single EPG - velmora", the first a
// message id) in the current language: left to right, the longest message id of the catalogues
// a plug-in's `_` goes through (every bound domain's, in name order, then the host's) that the
// rest of the text starts with is replaced by its translation; where none starts, one character
// is kept as it is. For a stored value that names something by its untranslated name. Meant for
// short texts: one longer than kMaxPiecesText comes back as it is.
inline constexpr std::size_t kMaxPiecesText = 1024;
std::string translatePieces(std::string_view text);

// Forgets every loaded catalogue (they are read again on the next lookup), e.g. after
// catalogues were installed or replaced.
void dropCatalogues();

namespace detail {
// Lets the Python binding follow the host: languageSet runs after a language was activated and
// before the listeners; hostDomainBound runs after the host domain was bound.
struct Hooks {
  std::function<void(const std::string& language)> languageSet;
  std::function<void(const std::filesystem::path& localeDir)> hostDomainBound;
};
void setHooks(Hooks hooks);
}  // namespace detail

}  // namespace e2::i18n
