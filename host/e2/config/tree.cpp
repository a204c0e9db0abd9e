// Subsections, lists, the root and the settings file.
#include "e2/config/tree.hpp"

#include <algorithm>
#include <charconv>

#include "e2/base/boxpath.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/notice.hpp"

namespace e2 {

namespace detail {
// Reached through detail::nodeAs when the cast fails. Asking the root at<ConfigSubList>("misc")
// ends in "config.misc is a ConfigSubsection, not a ConfigSubList".
void throwWrongKind(const ConfigNode& node, std::string_view where, std::string_view wanted) {
  throw ConfigError(fmt::format("{} is a {}, not a {}", where, node.kind(), wanted));
}
}  // namespace detail

namespace {
// A container may not end up inside itself.
void clearAllNotifiers(ConfigNode& node) {
  // Goes down the tree depth first; a node of some other kind has nothing to clear here and is
  // passed over.
  if (auto* element = dynamic_cast<ConfigElement*>(&node)) {
    element->clearNotifiers();
  } else if (auto* sub = dynamic_cast<ConfigSubsection*>(&node)) {
    for (const auto& child : sub->children()) clearAllNotifiers(*child);
  } else if (auto* list = dynamic_cast<ConfigSubList*>(&node)) {
    for (const auto& item : list->items()) clearAllNotifiers(*item);
  }
}

// Walks up from the container itself, so placing a node into itself is refused as well. Callers
// run it before they change anything: a throw leaves both trees as they were.
void checkNotAncestor(const ConfigNode* container, const ConfigNode& node) {
  for (const ConfigNode* n = container; n; n = n->parent()) {
    if (n == &node) throw std::invalid_argument("a configuration node cannot be placed inside itself");
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// ConfigSubsection

ConfigSubsection::~ConfigSubsection() {
  // Nodes are shared and can outlive the subsection, so they must not go on naming it as their
  // parent.
  for (auto& node : order_) node->unplace();
}

// Serves real paths and error messages alike: under the root "misc" gives "config.misc", while a
// subsection with an empty path puts its kind in front, as in "ConfigSubsection.misc".
std::string ConfigSubsection::childPath(std::string_view name) const {
  std::string p = path().empty() ? std::string(kind()) : path();
  p += '.';
  p += name;
  return p;
}

// Adds or replaces a child while keeping order_ and byName_ in step: both hold the same nodes. A
// replacement takes over the old child's position in the order; a new name goes to the end.
ConfigNode& ConfigSubsection::set(std::string_view name, std::shared_ptr<ConfigNode> node) {
  if (!node) throw std::invalid_argument("ConfigSubsection::set: no node");
  checkNotAncestor(this, *node);
  auto existing = byName_.find(name);
  // Setting the same node again must stop here, or it would be taken out of this subsection just
  // before being put back.
  if (existing != byName_.end() && existing->second == node) return *node;
  // A node that sits elsewhere moves here.
  if (node->parent()) node->leaveParent();
  // If the node sat in this subsection under another name, leaving erased that other entry.
  // Erasing from an unordered_map keeps other iterators valid, so existing still holds; positions
  // in order_ may have shifted, which is why the search comes only now.
  if (existing != byName_.end()) {
    // A copy of the pointer, since both containers are about to let go of the old node and it
    // still has to leave the tree.
    std::shared_ptr<ConfigNode> old = existing->second;
    auto pos = std::find(order_.begin(), order_.end(), old);
    *pos = node;
    existing->second = node;
    old->leaveTree();
    old->unplace();
  } else {
    order_.push_back(node);
    byName_.emplace(std::string(name), node);
  }
  // The name is given first, then the path: a node enters the tree already knowing its parent.
  node->place(this, std::string(name));
  if (attached()) node->enterTree(root(), childPath(name));
  return *node;
}

// The hash and the comparison are transparent, so a lookup builds no std::string. The pointer is
// good only while something owns the node; findShared gives a share in it.
ConfigNode* ConfigSubsection::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

std::shared_ptr<ConfigNode> ConfigSubsection::findShared(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

ConfigNode& ConfigSubsection::get(std::string_view name) const {
  if (auto* n = find(name)) return *n;
  throw ConfigError(fmt::format("no configuration entry {}", childPath(name)));
}

bool ConfigSubsection::remove(std::string_view name) {
  auto it = byName_.find(name);
  if (it == byName_.end()) return false;
  // Taken over before the entry is erased, so the node lives until it has left the tree.
  std::shared_ptr<ConfigNode> node = std::move(it->second);
  byName_.erase(it);
  // Relies on order_ holding every node that byName_ holds: erasing at end() would be undefined.
  order_.erase(std::find(order_.begin(), order_.end(), node));
  node->leaveTree();
  node->unplace();
  return true;
}

void ConfigSubsection::clearChildren() {
  // The children are moved out first, so that the subsection is already empty when they leave the
  // tree one by one.
  auto children = std::move(order_);
  order_.clear();
  byName_.clear();
  for (auto& node : children) {
    node->leaveTree();
    node->unplace();
  }
}

void ConfigSubsection::save() {
  // Loops over a copy, here and in the methods below that do the same: should a call add or remove
  // children, the loop stays valid and its nodes stay alive.
  for (auto& node : std::vector(order_)) node->save();
}

void ConfigSubsection::cancel() {
  for (auto& node : std::vector(order_)) node->cancel();
}

bool ConfigSubsection::isChanged() const {
  return std::any_of(order_.begin(), order_.end(), [](const auto& n) { return n->isChanged(); });
}

void ConfigSubsection::load() {
  for (auto& node : std::vector(order_)) node->load();
}

void ConfigSubsection::enterTree(ConfigRoot* root, std::string path) {
  // Own path first, because childPath builds the children's paths from it.
  ConfigNode::enterTree(root, std::move(path));
  for (auto& node : std::vector(order_)) node->enterTree(root, childPath(node->name()));
}

void ConfigSubsection::movedInTree(std::string path) {
  ConfigNode::movedInTree(std::move(path));
  // Loops over order_ itself, unlike enterTree: a child's movedInTree must not add or remove
  // children here.
  for (auto& node : order_) node->movedInTree(childPath(node->name()));
}

void ConfigSubsection::leaveTree() {
  // The reverse of enterTree: the children leave while this node still has its root and path.
  for (auto& node : std::vector(order_)) node->leaveTree();
  ConfigNode::leaveTree();
}

void ConfigSubsection::releaseForeign() {
  for (auto& node : std::vector(order_)) node->releaseForeign();
  ConfigNode::releaseForeign();
}

// ---------------------------------------------------------------------------------------------
// ConfigSubList

ConfigSubList::~ConfigSubList() {
  for (auto& node : items_) node->unplace();
}

ConfigNode& ConfigSubList::append(std::shared_ptr<ConfigNode> node) {
  if (!node) throw std::invalid_argument("ConfigSubList::append: no node");
  checkNotAncestor(this, *node);
  if (node->parent()) node->leaveParent();
  items_.push_back(node);
  // Counted after the node has left its old parent. Appending the first of three items again makes
  // it "2", not "3".
  std::string index = std::to_string(items_.size() - 1);
  node->place(this, index);
  if (attached()) node->enterTree(root(), path() + "." + index);
  return *node;
}

ConfigNode& ConfigSubList::operator[](std::size_t i) const {
  if (i >= items_.size()) {
    throw ConfigError(fmt::format("no configuration entry {}.{}", path().empty() ? std::string(kind()) : path(), i));
  }
  return *items_[i];
}

bool ConfigSubList::remove(const ConfigNode& node) {
  // Looks for this very node, not for one with equal contents.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& n) { return n.get() == &node; });
  if (it == items_.end()) return false;
  removeAt(static_cast<std::size_t>(it - items_.begin()));
  return true;
}

void ConfigSubList::removeAt(std::size_t i) {
  if (i >= items_.size()) throw ConfigError(fmt::format("no configuration entry {}.{}", path(), i));
  std::shared_ptr<ConfigNode> node = std::move(items_[i]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  // The ones behind move up: new names, new paths; their values go with them.
  for (std::size_t k = i; k < items_.size(); ++k) {
    // Removing item 1 of four renames "2" to "1" and "3" to "2". movedInTree is used rather than
    // enterTree, as these nodes are in the tree already.
    std::string index = std::to_string(k);
    items_[k]->place(this, index);
    if (attached()) items_[k]->movedInTree(path() + "." + index);
  }
  // Leaves last, after the others have moved up; the local pointer has kept it alive since it was
  // taken from the list.
  node->leaveTree();
  node->unplace();
}

void ConfigSubList::save() {
  for (auto& node : std::vector(items_)) node->save();
  // A list outside the tree has no root, and so no store to tidy.
  if (!attached()) return;
  const std::size_t count = items_.size();
  // After a removal the store still holds entries for the old last place. With two items left
  // under "config.x", "config.x.2.name" gives index 2 and is dropped, while "config.x.1.name"
  // stays. The dot in the prefix keeps "config.xy" out of it.
  root()->store().eraseIf(path() + ".", [count](std::string_view rest) {
    auto dot = rest.find('.');
    std::string_view index = rest.substr(0, dot);
    std::size_t n = 0;
    auto [ptr, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
    // Only a rest whose first part is a whole number counts: an empty part, "2a" or a number too
    // large for size_t is left in the store.
    return ec == std::errc() && ptr == index.data() + index.size() && n >= count;
  });
}

void ConfigSubList::cancel() {
  for (auto& node : std::vector(items_)) node->cancel();
}

bool ConfigSubList::isChanged() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& n) { return n->isChanged(); });
}

void ConfigSubList::load() {
  for (auto& node : std::vector(items_)) node->load();
}

void ConfigSubList::enterTree(ConfigRoot* root, std::string path) {
  ConfigNode::enterTree(root, std::move(path));
  // this->path() is needed: the parameter hides the member function and has been moved from.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->enterTree(root, this->path() + "." + std::to_string(i));
}

void ConfigSubList::movedInTree(std::string path) {
  ConfigNode::movedInTree(std::move(path));
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->movedInTree(this->path() + "." + std::to_string(i));
}

void ConfigSubList::leaveTree() {
  for (auto& node : std::vector(items_)) node->leaveTree();
  ConfigNode::leaveTree();
}

void ConfigSubList::releaseForeign() {
  for (auto& node : std::vector(items_)) node->releaseForeign();
  ConfigNode::releaseForeign();
}

// ---------------------------------------------------------------------------------------------
// ConfigRoot

std::shared_ptr<ConfigRoot> ConfigRoot::create() {
  // The constructor is private, which std::make_shared could not call.
  std::shared_ptr<ConfigRoot> root(new ConfigRoot());
  // The root enters its own tree before it gets children, so that emplace finds it attached and
  // gives them "config.plugins" and "config.misc".
  root->ConfigNode::enterTree(root.get(), "config");
  root->emplace<ConfigSubsection>("plugins");
  root->emplace<ConfigSubsection>("misc");
  return root;
}

void ConfigRoot::reset() {
  // Notifiers go first, so none is left to be called while the tree is taken apart.
  clearAllNotifiers(*this);
  releaseForeign();
  clearChildren();
  store_.clear();
  unread_.reset();
  seen_ = FileSeen{};
  // With no file remembered, a save before the next load takes the plain branch of saveFileTo and
  // merges nothing.
  seenFile_.clear();
  firstText_.clear();
  seenText_.reset();
  saveError_.reset();
  emplace<ConfigSubsection>("plugins");
  emplace<ConfigSubsection>("misc");
}

// Protected in ConfigSubsection; the override makes it callable from outside.
void ConfigRoot::releaseForeign() { ConfigSubsection::releaseForeign(); }

std::filesystem::path ConfigRoot::settingsPath() { return boxPath("/etc/enigma2/settings"); }

void ConfigRoot::load() { loadFrom(settingsPath()); }

namespace {
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Compares the text of the paths only: "/a/./b" equals "/a/b", but links are not followed.
  return a.lexically_normal() == b.lexically_normal();
}
}  // namespace

void ConfigRoot::loadFrom(const std::filesystem::path& file) {
  std::string why;
  seenFile_ = file;
  auto text = readFile(file, why, seen_);
  // Makes lastText() fall back on firstText_, which is set below in either case.
  seenText_.reset();
  if (text) {
    store_.parse(*text, file.string());
    // Moved only after parse, which has copied what it needs into the store.
    firstText_ = std::move(*text);
    // A successful read lifts the block that unread_ puts on saving to this file.
    if (unread_ && samePath(*unread_, file)) unread_.reset();
  } else {
    store_.clear();
    firstText_.clear();
    // A link the owner placed that leads nowhere is a missing file: the defaults, saved there.
    if (!fileIsMissing(file)) {
      unread_ = file;
      log::error("the settings file {} cannot be read ({}): the defaults are used, and the file is left as it is",
                 log::quotePath(file), why);
    }
  }
  // Qualified, because a plain load() is ConfigRoot's own and would read the file again without
  // end.
  ConfigSubsection::load();
}

bool ConfigRoot::saveFile() { return saveFileTo(settingsPath()); }

bool ConfigRoot::saveFileTo(const std::filesystem::path& file) {
  if (unread_ && samePath(*unread_, file)) {
    log::once(log::Level::Error, "settings kept " + file.native(),
              "the settings are not saved: {} could not be read, and is left as it was found", log::quotePath(file));
    tellNotSaved(file, {"%s: the file could not be read, and is left as it is.", {file.native()}});
    return false;
  }
  try {
    if (!samePath(seenFile_, file)) {
      // Not the file the store was read from, so there is no earlier state to compare with and
      // nothing is read in.
      writeFileIfChanged(file, store_.serialize());
    } else {
      // Must come before serialize(): it changes the store, and the text written has to contain
      // the merge.
      if (!fileStillAsSeen(file, seen_)) readInFileFound(file);
      std::string text = store_.serialize();
      writeFileIfChanged(file, text, 0644, &seen_);
      // Kept only once the write has succeeded: a failed one leaves the earlier text as the base
      // of the next merge.
      seenText_ = std::move(text);
    }
  } catch (const std::exception& e) {
    const auto why = reasonOf(e);
    // Compared before tellNotSaved, which stores the reason; the other way round the log line
    // would never appear.
    if (saveError_ != why) log::error("cannot write the settings to {}: {}", log::quotePath(file), e.what());
    tellNotSaved(file, why);
    throw;
  }
  // After a success the same reason counts as new and is told again.
  saveError_.reset();
  return true;
}

void ConfigRoot::tellNotSaved(const std::filesystem::path& file, const NoticeReason& why) {
  if (saveError_ == why) return;
  saveError_ = why;
  tellUserTranslated("settings not saved " + file.native(), {{"The settings cannot be saved:"}, why.line()});
}

void ConfigRoot::readInFileFound(const std::filesystem::path& file) {
  std::string why;
  FileSeen found;
  auto text = readFile(file, why, found);
  if (!text) return;  // what cannot be read is the save's to refuse, or to keep aside
  // Another program's edit of the file the box read or wrote last: the changes since then; a
  // file from elsewhere never held what the box wrote: every change since the load.
  const bool later = mayBeLaterVersion(seen_, found);
  // A three-way merge: before is the common base, store_ holds the box's settings, and merged
  // starts as the file found and takes the box's changes.
  SettingsStore merged, before;
  merged.parse(*text, file.string());
  before.parse(later ? lastText() : firstText_, file.string());
  // Both changed a setting, each its own way: the box's value stands.
  std::size_t bothChanged = 0;
  // With base 1, box 2 and file 3 the result is 2, and the setting counts as changed by both. With
  // base 1, box 1 and file 3 the box changed nothing, and 3 stays.
  for (const auto& [key, value] : store_.entries()) {
    const auto was = before.find(key);
    if (was == std::optional<std::string_view>(value)) continue;
    const auto there = merged.find(key);
    if (later && there != was && there != std::optional<std::string_view>(value)) ++bothChanged;
    merged.set(key, value);
  }
  // Keys in the base that the store no longer has were erased by the box, so they go from the
  // result too; if the file found holds a new value for one, that counts as changed by both.
  for (const auto& [key, value] : before.entries()) {
    if (store_.find(key)) continue;
    const auto there = merged.find(key);
    if (later && there && *there != value) ++bothChanged;
    merged.erase(key);
  }
  std::filesystem::path keptAs;
  if (bothChanged > 0) keptAs = keepAside(file, kFoundSuffix, *text);  // throws: the save fails, nothing lost
  if (!later) {
    log::warning("the settings file {} is not a version of the one the box read or wrote (it {}): its settings are "
                 "kept, with every change of this run over them",
                 log::quotePath(file),
                 seen_.kind == FileSeen::Kind::File ? "is on another file system"
                                                    : "appeared where the box found none");
  } else if (bothChanged == 0) {
    log::warning("the settings file {} changed since the box read or wrote it (another program's edit): read in, with "
                 "the box's changes since",
                 log::quotePath(file));
  } else {
    log::warning("the settings file {} changed since the box read or wrote it (another program's edit): read in, with "
                 "the box's changes since; {} settings both changed, each its own way, keep the box's value, and the "
                 "file found is kept as {}",
                 log::quotePath(file), bothChanged, log::quotePath(keptAs));
  }
  tellReadIn("settings read in " + file.native(),
             {"A settings file from elsewhere is in its place (a disk mounted since, or a file where the box "
              "found none):",
              "The settings file was changed by another program while the box was using it:"},
             file.native(), !later, keptAs.native());
  // Stores cannot be copied, so the result goes across as text. Only the store changes here; the
  // nodes of the tree keep their values.
  store_.parse(merged.serialize(), file.string());
  // Set after the messages, which still describe the earlier file through seen_.
  seen_ = found;
  // The text as found, not the merged one: if the write that follows fails, the next save still
  // sees the box's changes as changes.
  seenText_ = std::move(*text);
}

ConfigRoot& config() {
  // Created at the first call; later calls return the same root, which reset() empties but does
  // not replace.
  static std::shared_ptr<ConfigRoot> root = ConfigRoot::create();
  return *root;
}

ConfigNode* configFind(std::string_view path) {
  auto dot = path.find('.');
  // Without a dot substr takes the whole text, so "config" alone skips the loop and gives the
  // root.
  if (path.substr(0, dot) != "config") return nullptr;
  ConfigNode* node = &config();
  while (dot != std::string_view::npos) {
    path = path.substr(dot + 1);
    dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    if (auto* sub = dynamic_cast<ConfigSubsection*>(node)) {
      node = sub->find(part);
    } else if (auto* list = dynamic_cast<ConfigSubList*>(node)) {
      std::size_t i = 0;
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), i);
      // The part must be a whole number inside the list: "1x", an empty part or an index equal to
      // the size finds nothing.
      if (ec != std::errc() || ptr != part.data() + part.size() || i >= list->size()) return nullptr;
      node = list->items()[i].get();
    } else {
      // Neither a subsection nor a list, yet the path goes on: nothing can lie below it.
      return nullptr;
    }
    if (!node) return nullptr;
  }
  return node;
}

ConfigNode& configAt(std::string_view path) {
  if (auto* node = configFind(path)) return *node;
  throw ConfigError(fmt::format("no configuration entry {}", path));
}

}  // namespace e2
