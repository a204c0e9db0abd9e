// The parts every node and element share: place in the tree, saved state, notifiers.
#include <algorithm>
#include <exception>

#include "e2/base/log.hpp"
#include "e2/config/tree.hpp"

namespace e2 {

// ---------------------------------------------------------------------------------------------
// ConfigNode

void ConfigNode::place(ConfigNode* parent, std::string name) {
  parent_ = parent;
  name_ = std::move(name);
}

void ConfigNode::unplace() {
  parent_ = nullptr;
  name_.clear();
  // Last: dropping the handle may drop the Python object (callers keep the node itself alive).
  foreign_.reset();
}

void ConfigNode::enterTree(ConfigRoot* root, std::string path) {
  root_ = root;
  path_ = std::move(path);
}

void ConfigNode::movedInTree(std::string path) { path_ = std::move(path); }

void ConfigNode::leaveTree() {
  root_ = nullptr;
  path_.clear();
}

void ConfigNode::releaseForeign() { foreign_.reset(); }

void ConfigNode::leaveParent() {
  if (!parent_) return;
  if (auto* sub = dynamic_cast<ConfigSubsection*>(parent_)) {
    sub->remove(name_);
  } else if (auto* list = dynamic_cast<ConfigSubList*>(parent_)) {
    list->remove(*this);
  }
}

// ---------------------------------------------------------------------------------------------
// ConfigElement: the saved state

void ConfigElement::setValueText(std::string_view text) {
  if (!assignText(text)) assignDefault();
  valueSet();
}

bool ConfigElement::isChanged() const { return valueText() != (saved_ ? *saved_ : defaultText()); }

void ConfigElement::enterTree(ConfigRoot* root, std::string path) {
  ConfigNode::enterTree(root, std::move(path));
  takeStored(false);
}

void ConfigElement::load() { takeStored(true); }

void ConfigElement::takeStored(bool defaultWhenMissing) {
  if (saveDisabled_) return;
  std::optional<std::string_view> stored;
  if (attached()) stored = root()->store().find(path());
  if (!stored && !defaultWhenMissing) {
    // Nothing stored: the saved state is the default, the value stays as it was set.
    saved_.reset();
    final_.reset();
    return;
  }
  // The text before is only needed to tell notifiers about a change.
  const bool watched = !notifiers_.empty();
  std::string before = watched ? valueText() : std::string();
  if (stored) {
    if (!assignText(*stored)) assignDefault();
  } else {
    assignDefault();
  }
  final_.reset();
  if (stored) {
    saved_ = valueText();
  } else {
    saved_.reset();
  }
  if (watched && (saved_ ? *saved_ : valueText()) != before) notify(Pass::Change, true, nullptr, nullptr);
}

void ConfigElement::save() {
  std::string now = valueText();
  bool finalMoved = now != finalBaseline();
  bool asDefault = now == defaultText() && !saveForced_;
  if (!saveDisabled_ && attached()) {
    if (asDefault) {
      root()->store().erase(path());
    } else {
      root()->store().set(path(), now);
    }
  }
  saved_.reset();
  if (!asDefault) saved_ = std::move(now);
  final_.reset();
  notify(Pass::SaveOrCancel, finalMoved, nullptr, nullptr);
}

void ConfigElement::cancel() {
  std::string before = valueText();
  const std::string target = saved_ ? *saved_ : defaultText();
  if (before != target && !assignText(target)) assignDefault();
  std::string now = valueText();
  bool finalMoved = now != finalBaseline();
  final_.reset();
  std::vector<NotifierId> ran;
  if (now != before) notify(Pass::Change, false, nullptr, &ran);
  notify(Pass::SaveOrCancel, finalMoved, &ran, nullptr);
}

std::string ConfigElement::finalBaseline() const {
  if (final_) return *final_;
  return saved_ ? *saved_ : defaultText();
}

// ---------------------------------------------------------------------------------------------
// ConfigElement: notifiers

ConfigElement::NotifierId ConfigElement::addNotifier(Notifier fn, bool initialCall, bool immediateFeedback,
                                                     bool callOnSaveOrCancel, std::any tag) {
  auto entry = std::make_shared<Entry>(Entry{nextId_++, std::move(fn), immediateFeedback, callOnSaveOrCancel, std::move(tag)});
  notifiers_.push_back(entry);
  if (initialCall) call(*entry);
  return entry->id;
}

bool ConfigElement::removeNotifier(NotifierId id) {
  auto it = std::find_if(notifiers_.begin(), notifiers_.end(), [id](const auto& e) { return e->id == id; });
  if (it == notifiers_.end()) return false;
  (*it)->removed = true;
  notifiers_.erase(it);
  return true;
}

ConfigElement::NotifierId ConfigElement::findNotifier(const std::function<bool(const std::any&)>& match) const {
  for (const auto& e : notifiers_) {
    if (e->tag.has_value() && match(e->tag)) return e->id;
  }
  return 0;
}

void ConfigElement::changed() { notify(Pass::Change, false, nullptr, nullptr); }

void ConfigElement::changedFinal() {
  std::string now = valueText();
  if (now == finalBaseline()) return;
  final_ = std::move(now);
  notify(Pass::Final, true, nullptr, nullptr);
}

void ConfigElement::releaseForeign() {
  // Foreign notifiers carry a tag; taking them out of the list first keeps a notifier that is
  // destroyed from seeing a half-changed list.
  std::vector<std::shared_ptr<Entry>> drop;
  for (auto it = notifiers_.begin(); it != notifiers_.end();) {
    if ((*it)->tag.has_value()) {
      (*it)->removed = true;
      drop.push_back(std::move(*it));
      it = notifiers_.erase(it);
    } else {
      ++it;
    }
  }
  drop.clear();
  ConfigNode::releaseForeign();
}

void ConfigElement::clearNotifiers() {
  auto drop = std::move(notifiers_);
  notifiers_.clear();
  for (auto& e : drop) e->removed = true;
}

void ConfigElement::notify(Pass pass, bool finalToo, const std::vector<NotifierId>* skip, std::vector<NotifierId>* ran) {
  if (notifiers_.empty()) return;
  // A notifier may add or remove notifiers, or drop the element: work on a snapshot and keep
  // the element alive (when something owns it through a shared pointer).
  const auto snapshot = notifiers_;
  std::shared_ptr<ConfigNode> keep = weak_from_this().lock();
  for (const auto& entry : snapshot) {
    if (entry->removed) continue;
    bool run = false;
    switch (pass) {
      case Pass::Change:  // finalToo: a change that also counts as saved (a load)
        run = entry->immediate || finalToo;
        break;
      case Pass::Final:
        run = !entry->immediate;
        break;
      case Pass::SaveOrCancel:
        run = (finalToo && !entry->immediate) || entry->onSaveOrCancel;
        break;
    }
    if (!run) continue;
    if (skip && std::find(skip->begin(), skip->end(), entry->id) != skip->end()) continue;
    call(*entry);
    if (ran) ran->push_back(entry->id);
  }
}

void ConfigElement::call(Entry& entry) {
  // Callers keep the entry alive while it runs, even if the notifier removes itself.
  try {
    entry.fn(*this);
  } catch (const std::exception& ex) {
    log::error("notifier of {} failed: {}", path().empty() ? std::string(kind()) : path(),
               log::quote(ex.what(), log::kQuoteMessageMax));
  } catch (...) {
    log::error("notifier of {} failed with an unknown exception", path().empty() ? std::string(kind()) : path());
  }
}

}  // namespace e2
