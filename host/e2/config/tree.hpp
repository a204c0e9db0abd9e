#pragma once
// The configuration tree: subsections and lists of nodes, the global root "config" with its
// settings store and settings file.
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/elements.hpp"
#include "e2/config/settings.hpp"

namespace e2 {

namespace detail {
[[noreturn]] void throwWrongKind(const ConfigNode& node, std::string_view where, std::string_view wanted);
template <typename T>
T& nodeAs(ConfigNode& node, std::string_view where, std::string_view wanted) {
  if (auto* t = dynamic_cast<T*>(&node)) return *t;
  throwWrongKind(node, where, wanted);
}
template <typename T>
constexpr std::string_view typeName() {
  return T::kKind;
}
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
}  // namespace detail

// Named children, in the order they were added.
class ConfigSubsection : public ConfigNode {
 public:
  ConfigSubsection() = default;
  ~ConfigSubsection() override;

  // Puts node under name, replacing what was there. When the subsection is in the tree the
  // node learns its path and takes its stored value(s). A node that sits elsewhere moves here.
  ConfigNode& set(std::string_view name, std::shared_ptr<ConfigNode> node);
  template <typename T, typename... Args>
  T& emplace(std::string_view name, Args&&... args) {
    auto node = std::make_shared<T>(std::forward<Args>(args)...);
    set(name, node);
    return *node;
  }
  // nullptr when there is no such child.
  ConfigNode* find(std::string_view name) const;
  std::shared_ptr<ConfigNode> findShared(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Throws ConfigError when there is no such child (or it is of another kind).
  ConfigNode& get(std::string_view name) const;
  template <typename T>
  T& at(std::string_view name) const {
    return detail::nodeAs<T>(get(name), childPath(name), detail::typeName<T>());
  }
  // Takes a child out (it keeps its values); false when there is none.
  bool remove(std::string_view name);
  const std::vector<std::shared_ptr<ConfigNode>>& children() const { return order_; }

  void save() override;
  void cancel() override;
  bool isChanged() const override;
  void load() override;
  static constexpr std::string_view kKind = "ConfigSubsection";
  std::string_view kind() const override { return kKind; }

 protected:
  void enterTree(ConfigRoot* root, std::string path) override;
  void movedInTree(std::string path) override;
  void leaveTree() override;
  void releaseForeign() override;
  void clearChildren();

 private:
  std::string childPath(std::string_view name) const;
  std::vector<std::shared_ptr<ConfigNode>> order_;
  std::unordered_map<std::string, std::shared_ptr<ConfigNode>, detail::NameHash, std::equal_to<>> byName_;
};

// A list of nodes (usually subsections) named "0", "1", ... in the tree.
class ConfigSubList : public ConfigNode {
 public:
  ConfigSubList() = default;
  ~ConfigSubList() override;

  ConfigNode& append(std::shared_ptr<ConfigNode> node);
  template <typename T, typename... Args>
  T& emplaceBack(Args&&... args) {
    auto node = std::make_shared<T>(std::forward<Args>(args)...);
    append(node);
    return *node;
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Throws ConfigError when i is outside the list.
  ConfigNode& operator[](std::size_t i) const;
  template <typename T>
  T& at(std::size_t i) const {
    return detail::nodeAs<T>((*this)[i], path() + "." + std::to_string(i), detail::typeName<T>());
  }
  const std::vector<std::shared_ptr<ConfigNode>>& items() const { return items_; }
  // Takes a node out; the ones after it move up one place (and path). False when absent.
  bool remove(const ConfigNode& node);
  void removeAt(std::size_t i);

  // Saves every item and drops the stored entries of places beyond the end of the list.
  void save() override;
  void cancel() override;
  bool isChanged() const override;
  void load() override;
  static constexpr std::string_view kKind = "ConfigSubList";
  std::string_view kind() const override { return kKind; }

 protected:
  void enterTree(ConfigRoot* root, std::string path) override;
  void movedInTree(std::string path) override;
  void leaveTree() override;
  void releaseForeign() override;

 private:
  std::vector<std::shared_ptr<ConfigNode>> items_;
};

// The root "config". config.plugins and config.misc are always there.
class ConfigRoot : public ConfigSubsection {
 public:
  static std::shared_ptr<ConfigRoot> create();

  ConfigSubsection& plugins() { return at<ConfigSubsection>("plugins"); }
  ConfigSubsection& misc() { return at<ConfigSubsection>("misc"); }
  SettingsStore& store() { return store_; }
  const SettingsStore& store() const { return store_; }

  // Drops every node (with their notifiers and Python objects) and empties the settings
  // store, then creates config.plugins and config.misc again.
  void reset();
  // Drops every Python object the tree keeps (notifiers, node handles); the tree stays.
  void releaseForeign() override;

  // The settings file on the box: /etc/enigma2/settings under the box root.
  static std::filesystem::path settingsPath();
  // Reads the settings file into the store (a missing file gives an empty store) and gives
  // every element in the tree its stored value, or its default when the store has none. A file
  // that is there but cannot be read (a link, a FIFO, a folder, over the bound, no permission)
  // gives an empty store too, and is remembered: it is never written over (see saveFile).
  void load() override;
  void loadFrom(const std::filesystem::path& file);
  // Writes the store (not the current values: save() the elements first) to the settings file
  // with an atomic replace. False, with a log line and nothing written, when the file is one that
  // could not be read: the user's settings in it are worth more than the defaults of this run.
  // A settings file there that is not the one read or written last is read in first, and what is
  // written is its settings with this run's changes over them (said in the log and to the user):
  // of a later version of that file (another program's edit, on the same file system: see
  // mayBeLaterVersion) the changes since the box last read or wrote it, and where both changed one
  // setting each its own way, the box's value stands and the file found is kept aside first; of
  // a file from elsewhere (a disk mounted late, a file where the box found none) every change
  // this run made since the load read the file.
  // Throws std::system_error when it cannot be written. A save held back or failed is logged and
  // told on screen, once for each reason until a save succeeds.
  bool saveFile();
  bool saveFileTo(const std::filesystem::path& file);
  // The file that was there but could not be read, while it is not read again.
  const std::optional<std::filesystem::path>& unreadFile() const { return unread_; }

 private:
  ConfigRoot() = default;
  SettingsStore store_;
  std::optional<std::filesystem::path> unread_;
  // Reads a settings file found at `file` that is not the one read into the store, this run's
  // changes over its settings (see saveFileTo).
  void readInFileFound(const std::filesystem::path& file);
  // What the last read or save of seenFile_ found there; the text the load read (firstText_)
  // and the one the box last read or wrote, which is firstText_ until a save or a read-in.
  std::filesystem::path seenFile_;
  FileSeen seen_;
  std::string firstText_;
  std::optional<std::string> seenText_;
  const std::string& lastText() const { return seenText_ ? *seenText_ : firstText_; }
  // Why the last save failed or was held back (none: it did not), said once until one succeeds.
  std::optional<NoticeReason> saveError_;
  void tellNotSaved(const std::filesystem::path& file, const NoticeReason& why);
};

// The host's configuration tree.
ConfigRoot& config();
// A node by full dotted path ("config.plugins.foo.bar"; list items by their index).
ConfigNode* configFind(std::string_view path);
// The same; throws ConfigError when there is no such node (or it is of another kind).
ConfigNode& configAt(std::string_view path);
template <typename T>
T& configAt(std::string_view path) {
  return detail::nodeAs<T>(configAt(path), path, detail::typeName<T>());
}

}  // namespace e2
