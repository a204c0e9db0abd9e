/*
 * Keeps callbacks as shared entries so that a list can change, or be destroyed, while it is being
 * called. Removal both erases an entry and marks it, and the mark is what a running call sees in
 * its snapshot. A Connection holds the list weakly and removes its entry by id.
 */
#include "e2/base/signal.hpp"

#include <algorithm>
#include <exception>

#include "e2/base/log.hpp"

namespace e2 {

CallbackList::Id CallbackList::append(Fn fn) {
  auto id = next_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(fn)}));
  return id;
}

bool CallbackList::remove(Id id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
  if (it == entries_.end()) return false;
  (*it)->removed = true;
  entries_.erase(it);
  return true;
}

void CallbackList::clear() {
  for (auto& e : entries_) e->removed = true;
  entries_.clear();
}

bool CallbackList::contains(Id id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
}

// A callback appended during the call is not in the snapshot and waits for the next call.
void CallbackList::call(std::string_view what) const {
  // The snapshot keeps each entry alive even if the owner of this list goes away meanwhile.
  const auto snapshot = entries_;
  for (const auto& entry : snapshot) {
    if (entry->removed) continue;
    try {
      entry->fn();
    } catch (const std::exception& ex) {
      log::error("{} failed: {}", what, log::quote(ex.what(), log::kQuoteMessageMax));
    } catch (...) {
      log::error("{} failed with an unknown exception", what);
    }
  }
}

Connection& Connection::operator=(Connection&& o) noexcept {
  // Without this test, self-assignment would disconnect the callback.
  if (this != &o) {
    disconnect();
    list_ = std::move(o.list_);
    id_ = o.id_;
    // Ids start at 1, so 0 marks a connection that owns nothing.
    o.id_ = 0;
  }
  return *this;
}

void Connection::disconnect() {
  if (id_ == 0) return;
  if (auto list = list_.lock()) list->remove(id_);
  id_ = 0;
  list_.reset();
}

bool Connection::connected() const {
  auto list = list_.lock();
  return list && id_ != 0 && list->contains(id_);
}

}  // namespace e2
