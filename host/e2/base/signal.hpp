#pragma once
// Callback lists with Enigma2's signal semantics: callbacks are called in the order they were
// added, what was added can be removed again (also from inside a call), and a callback that
// throws is logged while the others still run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace e2 {

class CallbackList {
 public:
  using Id = std::uint64_t;
  using Fn = std::function<void()>;

  CallbackList() = default;
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;
  // Callbacks of a call in progress that have not run yet are dropped with the list.
  ~CallbackList() { clear(); }

  Id append(Fn fn);
  // Removes the callback added under id; false when it is not (or no longer) in the list.
  bool remove(Id id);
  void clear();
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(Id id) const;
  // Calls every callback present when the call starts that is still present when its turn
  // comes. `what` names the caller in the log line of a callback that throws.
  void call(std::string_view what = "callback") const;

 private:
  struct Entry {
    Id id;
    Fn fn;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  Id next_ = 1;
};

// Removes its callback from the list when destroyed (unless released or the list is gone).
class Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<CallbackList> list, CallbackList::Id id) : list_(std::move(list)), id_(id) {}
  Connection(Connection&& o) noexcept : list_(std::move(o.list_)), id_(o.id_) { o.id_ = 0; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { disconnect(); }
  void disconnect();
  bool connected() const;

 private:
  std::weak_ptr<CallbackList> list_;
  CallbackList::Id id_ = 0;
};

// A signal without arguments (what timers give): connect() ties a callback to a Connection.
class Signal {
 public:
  Signal() : list_(std::make_shared<CallbackList>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  [[nodiscard]] Connection connect(CallbackList::Fn fn) {
    auto id = list_->append(std::move(fn));
    return Connection(list_, id);
  }
  CallbackList& get() { return *list_; }
  const CallbackList& get() const { return *list_; }
  void operator()(std::string_view what = "signal") const {
    auto keep = list_;  // a callback may destroy the signal's owner
    keep->call(what);
  }

 private:
  std::shared_ptr<CallbackList> list_;
};

}  // namespace e2
