#pragma once
// Keys of a whole session that the global action map answers (the volume keys, POWER): one
// handler at a time, made when the session starts its services and dropped when it ends; each
// global action it answers calls a member of the running one.
#include <initializer_list>
#include <memory>
#include <utility>

#include "e2/python/python.hpp"

namespace e2 {

class Session;

template <typename Keys>
class SessionKeys {
 public:
  using Member = void (Keys::*)();

  // The running one, or nullptr.
  static Keys* instance() { return running().get(); }
  // Forgets it (the session's end, the interpreter's stop).
  static void stop() { running().reset(); }
  Session* session() const { return session_; }

 protected:
  explicit SessionKeys(Session& session) : session_(&session) {}
  // Makes keys the running one, in place of an earlier one (gone first), and points each global
  // action named at its member.
  static void run(std::unique_ptr<Keys> keys, std::initializer_list<std::pair<const char*, Member>> actions) {
    stop();
    running() = std::move(keys);
    pybind11::object table = python::importModule("GlobalActions").attr("globalActionMap").attr("actions");
    for (const auto& action : actions) {
      table[action.first] = pybind11::cpp_function([member = action.second] {
        if (auto* keys = instance()) (keys->*member)();
      });
    }
  }

 private:
  static std::unique_ptr<Keys>& running() {
    static std::unique_ptr<Keys> keys;
    return keys;
  }

  Session* session_;
};

}  // namespace e2
