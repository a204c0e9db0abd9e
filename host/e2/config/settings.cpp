// The settings store and the text of the settings file.
#include "e2/config/settings.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "e2/base/log.hpp"

namespace e2 {
namespace {
constexpr std::string_view kPrefix = "config.";

bool hasLineBreak(std::string_view s) {
  return std::memchr(s.data(), '\n', s.size()) != nullptr || std::memchr(s.data(), '\r', s.size()) != nullptr;
}
}  // namespace

struct SettingsStore::Arena {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  // An arena in memory of its own, or one that starts in a buffer the store keeps.
  Arena(std::size_t bytes, std::size_t entries) : pool(std::max<std::size_t>(bytes, 1024)), map(&pool), index(&pool) {
    index.reserve(entries);
  }
  Arena(std::byte* buffer, std::size_t size, std::size_t entries) : pool(buffer, size), map(&pool), index(&pool) {
    index.reserve(entries);
  }
  std::pmr::monotonic_buffer_resource pool;
  Map map;
  // Views of the map's keys (a node's key never moves).
  std::pmr::unordered_map<std::string_view, Map::iterator, Hash, std::equal_to<>> index;
};

SettingsStore::SettingsStore() { renew(0, 0); }
SettingsStore::~SettingsStore() = default;

void SettingsStore::renew(std::size_t bytes, std::size_t entries) {
  // The old arena goes first: its buffer serves the new one. Reading the file again thus
  // reuses memory that is already mapped.
  arena_.reset();
  if (bytes > bufferSize_) {
    buffer_.reset(new std::byte[bytes]);
    bufferSize_ = bytes;
  }
  if (buffer_) {
    arena_ = std::make_unique<Arena>(buffer_.get(), bufferSize_, entries);
  } else {
    arena_ = std::make_unique<Arena>(std::size_t{1024}, entries);
  }
  map_ = &arena_->map;
  churn_ = 0;
  arenaSize_ = bytes;
}

SettingsStore::Map::iterator SettingsStore::add(Map::const_iterator hint, std::string_view key, std::string_view value) {
  const std::size_t before = map().size();
  auto it = map().emplace_hint(hint, key, value);
  if (map().size() != before) arena_->index.emplace(std::string_view(it->first), it);
  return it;
}

SettingsStore::Map::iterator SettingsStore::drop(Map::iterator it) {
  churn_ += it->first.size() + it->second.size();
  arena_->index.erase(std::string_view(it->first));
  return map().erase(it);
}

void SettingsStore::reclaim() {
  if (churn_ < std::max<std::size_t>(64 * 1024, arenaSize_)) return;
  std::size_t bytes = 0;
  for (const auto& [key, value] : map()) bytes += key.size() + value.size() + 128;
  // The new arena is built beside the old one, in memory of its own.
  auto old = std::move(arena_);
  arena_ = std::make_unique<Arena>(bytes, old->map.size());
  map_ = &arena_->map;
  churn_ = 0;
  arenaSize_ = bytes;
  for (const auto& [key, value] : old->map) add(map().end(), key, value);
}

void SettingsStore::clear() { renew(0, 0); }

std::optional<std::string_view> SettingsStore::find(std::string_view key) const {
  auto it = arena_->index.find(key);
  if (it == arena_->index.end()) return std::nullopt;
  return std::string_view(it->second->second);
}

void SettingsStore::set(std::string_view key, std::string_view value) {
  auto found = arena_->index.find(key);
  if (found != arena_->index.end()) {
    auto& text = found->second->second;
    if (text == value) return;
    churn_ += text.size();
    text.assign(value);
  } else {
    add(map().lower_bound(key), key, value);
  }
  reclaim();
}

bool SettingsStore::erase(std::string_view key) {
  auto found = arena_->index.find(key);
  if (found == arena_->index.end()) return false;
  drop(found->second);
  reclaim();
  return true;
}

void SettingsStore::eraseIf(std::string_view prefix, const std::function<bool(std::string_view)>& pred) {
  for (auto it = map().lower_bound(prefix); it != map().end() && std::string_view(it->first).starts_with(prefix);) {
    if (pred(std::string_view(it->first).substr(prefix.size()))) {
      it = drop(it);
    } else {
      ++it;
    }
  }
  reclaim();
}

std::size_t SettingsStore::parse(std::string_view text, std::string_view origin) {
  // Room for the text, the map's nodes and the index (about 150 bytes a line of 40 bytes);
  // space that is reserved but never used costs nothing.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  renew(text.size() + lines * 160 + 16 * 1024, lines);
  Map& map = this->map();
  // A bad line that comes again (or the eleventh bad line) is only counted.
  log::Repeats repeats(log::Level::Warning, "settings " + log::quote(origin, log::kQuotePathMax));
  std::size_t lineNo = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
    p = nl ? nl + 1 : end;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos || !line.starts_with(kPrefix)) {
      repeats.log(line, "{}:{}: skipped a line that is not a setting: {}", log::quote(origin, log::kQuotePathMax),
                  lineNo, log::quote(line));
      continue;
    }
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    // A file we wrote is sorted: the end is the right place for the next line, found without a
    // search. A duplicate key (the later line wins) is the only way the map stays the same size.
    const std::size_t before = map.size();
    auto it = add(map.end(), key, value);
    if (map.size() == before) it->second.assign(value);
  }
  return map.size();
}

std::string SettingsStore::serialize() const {
  std::size_t total = 0;
  for (const auto& [key, value] : map()) total += key.size() + value.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& [key, value] : map()) {
    out.append(key);
    out.push_back('=');
    if (hasLineBreak(value)) {
      log::once(log::Level::Warning, "settings line break " + std::string(key),
                "settings: the line break(s) in the value of {} are written as spaces", log::quote(key));
      for (char c : value) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    } else {
      out.append(value);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace e2
