#pragma once
// The object behind Python's enigma.eTimer: a main-loop timer and the Python callables entered
// in its callback list. Private to the python area (timer_bindings.cpp, published_timer.cpp).
#include <algorithm>
#include <utility>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/python/python.hpp"

namespace e2::python {

// Python callables are kept beside the ids of their entries in the C++ callback list, so
// `callback.remove(fn)` removes what `append(fn)` added. Entries C++ made (PublishedTimer) are
// in the same list and not among these: Python's `callback` lists its own callables.
class TimerObject {
 public:
  struct Entry {
    py::object fn;
    CallbackList::Id id;
  };

  CallbackList::Id add(py::object fn) {
    py::object held = fn;
    auto id = timer.callback().append([held] {
      py::object keep = held;  // the callback may drop the timer that holds it
      callLogged("timer callback", [&] { keep(); });
    });
    entries.push_back({std::move(fn), id});
    return id;
  }

  void remove(const py::object& fn) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.fn.equal(fn); });
    if (it == entries.end()) throw py::value_error("list.remove(x): x not in list");
    timer.callback().remove(it->id);
    entries.erase(it);
  }

  void removeId(CallbackList::Id id) {
    timer.callback().remove(id);
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
  }

  eTimer timer;
  std::vector<Entry> entries;
};

}  // namespace e2::python
