#include "e2/i18n/i18n.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/text/unicode.hpp"

namespace e2::i18n {
namespace {

struct Domain {
  std::filesystem::path dir;
  // A domain bound to a box path ("/usr/share/enigma2/po") follows the box root: the root it
  // was resolved under is kept, and a lookup under another root binds it again.
  std::string boxDir;
  std::string resolvedUnder;
  // Catalogues read so far, by language; null where there is none (or it is unusable).
  std::map<std::string, std::shared_ptr<const Catalogue>, std::less<>> loaded;
  // The catalogues of the current lookup languages, in order, valid for `generation`.
  std::vector<const Catalogue*> chain;
  std::uint64_t generation = 0;
};

struct State {
  std::mutex mutex;
  std::string language{kDefaultLanguage};
  // What the lookup languages were computed from: LANGUAGE when set, else the host language.
  bool computed = false;
  bool fromEnvironment = false;
  std::string source;
  std::vector<std::string> languages;
  std::uint64_t generation = 1;
  std::map<std::string, Domain, std::less<>> domains;
  Signal changed;
  detail::Hooks hooks;

  State() {
    auto& host = domains[std::string(kHostDomain)];
    host.boxDir = kHostLocaleDir;
  }
};

State& state() {
  static State s;
  return s;
}

// "es_ES.UTF-8@euro" gives its variants from the most to the least specific, down to "es".
void expandLanguage(std::string_view entry, std::vector<std::string>& out) {
  std::string_view modifier, codeset, territory;
  if (auto at = entry.find('@'); at != std::string_view::npos) {
    modifier = entry.substr(at);
    entry = entry.substr(0, at);
  }
  if (auto dot = entry.find('.'); dot != std::string_view::npos) {
    codeset = entry.substr(dot);
    entry = entry.substr(0, dot);
  }
  if (auto us = entry.find('_'); us != std::string_view::npos) {
    territory = entry.substr(us);
    entry = entry.substr(0, us);
  }
  if (entry.empty()) return;
  constexpr unsigned kModifier = 1, kTerritory = 2, kCodeset = 4;
  unsigned present = (modifier.empty() ? 0 : kModifier) | (territory.empty() ? 0 : kTerritory) |
                     (codeset.empty() ? 0 : kCodeset);
  for (unsigned mask = 7;; --mask) {
    if ((mask & ~present) == 0) {
      std::string name(entry);
      if (mask & kTerritory) name += territory;
      if (mask & kCodeset) name += codeset;
      if (mask & kModifier) name += modifier;
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
    if (mask == 0) break;
  }
}

std::vector<std::string> expandList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    auto colon = list.find(':');
    auto entry = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    // The C locale means untranslated: nothing after it is looked at.
    if (entry == "C" || entry == "POSIX") break;
    if (!entry.empty()) expandLanguage(entry, out);
  }
  return out;
}

// Follows LANGUAGE and the host language; cheap when neither changed. Needs the lock.
void refreshLanguages(State& s) {
  const char* env = std::getenv("LANGUAGE");
  const bool fromEnvironment = env && *env;
  const std::string_view source = fromEnvironment ? std::string_view(env) : std::string_view(s.language);
  if (s.computed && fromEnvironment == s.fromEnvironment && source == s.source) return;
  s.computed = true;
  s.fromEnvironment = fromEnvironment;
  s.source = source;
  s.languages = expandList(source);
  ++s.generation;
}

void dropLoaded(State& s) {
  for (auto& [name, domain] : s.domains) domain.loaded.clear();
  ++s.generation;
}

// The catalogues a lookup in the domain goes through. Needs the lock.
const std::vector<const Catalogue*>* chainOf(State& s, std::string_view name) {
  auto it = s.domains.find(name);
  if (it == s.domains.end()) return nullptr;
  auto& domain = it->second;
  if (!domain.boxDir.empty() && domain.resolvedUnder != boxRoot().native()) {
    domain.resolvedUnder = boxRoot().native();
    domain.dir = boxPath(domain.boxDir);
    domain.loaded.clear();
    domain.generation = 0;
  }
  if (domain.generation != s.generation) {
    domain.chain.clear();
    for (const auto& lang : s.languages) {
      auto found = domain.loaded.find(lang);
      if (found == domain.loaded.end()) {
        auto file = domain.dir / lang / "LC_MESSAGES" / (std::string(name) + ".mo");
        found = domain.loaded.emplace(lang, Catalogue::load(file)).first;
      }
      if (found->second) domain.chain.push_back(found->second.get());
    }
    domain.generation = s.generation;
  }
  return &domain.chain;
}

std::optional<std::string> lookup(std::string_view domain, std::string_view key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  refreshLanguages(s);
  if (const auto* chain = chainOf(s, domain)) {
    for (const auto* catalogue : *chain) {
      if (auto text = catalogue->find(key)) return std::string(*text);
    }
  }
  return std::nullopt;
}

// A locale name as the box's languages are named ("es_ES", "pt_BR", "sr_RS@latin"): an ASCII
// letter, then ASCII letters, digits and "_-.@", at most 32 in all. The language reaches Python
// as text and the environment (LANGUAGE), which the interpreter encodes as ASCII: a code of other
// bytes would fail every plug-in that asks for it or passes it on.
bool isLanguageCode(std::string_view code) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto allowed = [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '@';
  };
  return !code.empty() && code.size() <= 32 && letter(code.front()) && std::all_of(code.begin(), code.end(), allowed);
}

}  // namespace

void bindTextDomain(std::string_view domain, const std::filesystem::path& localeDir) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto& d = s.domains[std::string(domain)];
  d = Domain{};
  d.dir = localeDir;
}

std::optional<std::filesystem::path> boundDirectory(std::string_view domain) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.domains.find(domain);
  if (it == s.domains.end()) return std::nullopt;
  if (!it->second.boxDir.empty()) return boxPath(it->second.boxDir);
  return it->second.dir;
}

void bindHostDomain() {
  auto& s = state();
  std::function<void(const std::filesystem::path&)> hook;
  const auto dir = boxPath(kHostLocaleDir);
  {
    std::lock_guard lock(s.mutex);
    auto& d = s.domains[std::string(kHostDomain)];
    d = Domain{};
    d.boxDir = kHostLocaleDir;
    hook = s.hooks.hostDomainBound;
  }
  if (hook) hook(dir);
}

std::string language() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.language;
}

void setLanguage(std::string_view code) {
  if (!isLanguageCode(code)) throw std::invalid_argument(fmt::format("not a language code: {}", log::quote(code)));
  auto& s = state();
  std::function<void(const std::string&)> hook;
  std::string lang(code);
  {
    std::lock_guard lock(s.mutex);
    s.language = lang;
    ::setenv("LANGUAGE", lang.c_str(), 1);
    dropLoaded(s);
    hook = s.hooks.languageSet;
  }
  log::info("language {} activated", log::quote(lang));
  if (hook) hook(lang);
  s.changed("language change listener");
}

void setLanguageFromSettings(std::string_view value) {
  try {
    setLanguage(value);
  } catch (const std::invalid_argument& e) {
    log::warning("config.osd.language: {}, {} used instead", e.what(), kDefaultLanguage);
    setLanguage(kDefaultLanguage);
  }
}

Connection onLanguageChanged(std::function<void()> fn) { return state().changed.connect(std::move(fn)); }

std::vector<std::string> lookupLanguages() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  refreshLanguages(s);
  return s.languages;
}

std::string dgettext(std::string_view domain, std::string_view msgid) {
  if (msgid.empty()) return {};
  if (auto text = lookup(domain, msgid)) return std::move(*text);
  return std::string(msgid);
}

std::string dpgettext(std::string_view domain, std::string_view context, std::string_view msgid) {
  std::string key;
  key.reserve(context.size() + 1 + msgid.size());
  key.append(context).append(1, '\x04').append(msgid);
  if (auto text = lookup(domain, key)) return std::move(*text);
  return std::string(msgid);
}

std::string gettext(std::string_view msgid) { return dgettext(kHostDomain, msgid); }

std::string translate(std::string_view domain, std::string_view msgid) {
  auto text = dgettext(domain, msgid);
  if (text == msgid && domain != kHostDomain) return gettext(msgid);
  return text;
}

std::string translatePieces(std::string_view text) {
  if (text.size() > kMaxPiecesText) return std::string(text);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  refreshLanguages(s);
  // The catalogues in the order a plug-in's `_` asks them: its own domain, then the host's.
  std::vector<const Catalogue*> catalogues;
  auto add = [&](std::string_view domain) {
    if (const auto* chain = chainOf(s, domain)) catalogues.insert(catalogues.end(), chain->begin(), chain->end());
  };
  for (const auto& [name, domain] : s.domains) {
    if (name != kHostDomain) add(name);
  }
  add(kHostDomain);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<std::pair<std::size_t, std::string_view>> best;
    for (const auto* catalogue : catalogues) {
      auto found = catalogue->longestPrefix(text.substr(at));
      if (found && (!best || found->first > best->first)) best = found;
    }
    if (best) {
      out += best->second;
      at += best->first;
    } else {
      const std::size_t len = text::decodeAt(text, at).len;
      out += text.substr(at, len);
      at += len;
    }
  }
  return out;
}

void dropCatalogues() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  dropLoaded(s);
}

namespace detail {
void setHooks(Hooks hooks) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.hooks = std::move(hooks);
}
}  // namespace detail

}  // namespace e2::i18n
