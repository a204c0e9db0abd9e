#pragma once
// The settings store: the flat map of setting keys ("config.a.b") to their texts, as read from
// and written to the settings file, in Enigma2's format (one "key=value" line per entry,
// sorted by key).
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

namespace e2 {

class SettingsStore {
 public:
  // Keys and texts live in one arena per file read, so that reading thousands of lines costs
  // no allocation per line; texts replaced later are reclaimed when the arena is rebuilt. The
  // map keeps the file's order; a hash index beside it serves the lookups of the elements.
  using Map = std::pmr::map<std::pmr::string, std::pmr::string, std::less<>>;

  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  std::optional<std::string_view> find(std::string_view key) const;
  void set(std::string_view key, std::string_view value);
  bool erase(std::string_view key);
  // Erases every key that starts with prefix and whose rest (the text after the prefix) pred accepts.
  void eraseIf(std::string_view prefix, const std::function<bool(std::string_view rest)>& pred);
  void clear();
  std::size_t size() const { return map().size(); }
  bool empty() const { return map().empty(); }
  const Map& entries() const { return map(); }

  // Replaces the contents with the entries of a settings text. A line without '=' or whose key
  // does not start with "config." is skipped and logged (origin names the text in the log);
  // blank lines are skipped silently; of duplicate keys the later line wins. "\r\n" line ends
  // are accepted. Returns the number of entries kept.
  std::size_t parse(std::string_view text, std::string_view origin = "settings");
  // The settings text: one "key=value\n" line per entry, sorted by key (byte order). A line
  // break inside a value would break the file: it is written as a space, and logged.
  std::string serialize() const;

 private:
  struct Arena;
  Map& map() { return *map_; }
  const Map& map() const { return *map_; }
  // Starts a new, empty arena sized for about `bytes` of keys and texts and `entries` entries.
  void renew(std::size_t bytes, std::size_t entries);
  // Inserts a new entry; an entry already there under the key is returned as it is.
  Map::iterator add(Map::const_iterator hint, std::string_view key, std::string_view value);
  Map::iterator drop(Map::iterator it);
  // Rebuilds the arena when replaced texts take more room than the live ones.
  void reclaim();

  std::unique_ptr<std::byte[]> buffer_;  // where the arena of a file read starts
  std::size_t bufferSize_ = 0;
  std::unique_ptr<Arena> arena_;
  Map* map_ = nullptr;
  std::size_t churn_ = 0;     // bytes of texts replaced or erased since the arena was built
  std::size_t arenaSize_ = 0; // bytes of keys and texts when it was built
};

}  // namespace e2
