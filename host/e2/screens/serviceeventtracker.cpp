/*
 * Passes navigation events on to the callables that screens registered for them. One static
 * registry holds the handlers, the stack of info bars and the navigation connection, which track()
 * makes when it is not there yet. Handlers leave through a function that track() appends to their
 * screen's onClose, and reset() drops them all together with the connection.
 */
#include "e2/screens/serviceeventtracker.hpp"

#include <algorithm>
#include <cstdint>

#include "e2/base/signal.hpp"
#include "e2/gui/screen.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

struct Handler {
  std::uint64_t id;
  const Screen* screen;
  int event;
  python::Ref fn;
  bool passAll;
};

struct Registry {
  std::vector<Handler> handlers;
  std::vector<const Screen*> infoBars;
  std::uint64_t nextId = 1;
  Connection navigation;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Collects the due handlers before calling the first, because a called one may add or drop
// handlers and so move the vector being walked. The copied Ref keeps a callable alive until its
// turn.
void dispatch(int event) {
  auto& r = registry();
  std::vector<std::pair<std::uint64_t, python::Ref>> due;
  for (const auto& h : r.handlers) {
    if (h.event != event) continue;
    if (h.passAll || (!r.infoBars.empty() && r.infoBars.back() == h.screen)) due.emplace_back(h.id, h.fn);
  }
  for (const auto& [id, fn] : due) {
    // A handler may close a screen (and so drop handlers) before their turn comes.
    const bool still = std::any_of(r.handlers.begin(), r.handlers.end(), [id = id](const Handler& h) { return h.id == id; });
    if (!still) continue;
    python::callLogged("service event handler", [&handler = fn] { python::object(handler)(); });
  }
}

}  // namespace

void ServiceEventTracker::track(Screen& screen, std::vector<std::pair<int, python::Ref>> handlers, bool infoBar) {
  auto& r = registry();
  if (!r.navigation.connected()) r.navigation = Navigation::instance().connect(dispatch);
  // Settled at registration: with infoBar false, a screen has to be pushed as an info bar before
  // this call to count as one.
  const bool passAll = !infoBar && !isInfoBar(screen);
  std::vector<std::uint64_t> ids;
  for (auto& [event, fn] : handlers) {
    ids.push_back(r.nextId);
    r.handlers.push_back({r.nextId++, &screen, event, std::move(fn), passAll});
  }
  if (ids.empty()) return;
  // Holds ids and not positions, which shift as other handlers go. Ids are not handed out twice,
  // since reset() leaves nextId alone.
  auto drop = py::cpp_function([ids] {
    std::erase_if(registry().handlers, [&](const Handler& h) { return std::find(ids.begin(), ids.end(), h.id) != ids.end(); });
  });
  python::object(screen.onClose).attr("append")(drop);
}

void ServiceEventTracker::pushInfoBar(Screen& screen) { registry().infoBars.push_back(&screen); }

void ServiceEventTracker::popInfoBar(Screen& screen) {
  auto& bars = registry().infoBars;
  auto it = std::find(bars.rbegin(), bars.rend(), &screen);
  // The base() of a reverse iterator lies one past its element, so the next one's base is the
  // element itself: with A, B, A, popping A erases the third.
  if (it != bars.rend()) bars.erase(std::next(it).base());
}

bool ServiceEventTracker::isInfoBar(const Screen& screen) {
  const auto& bars = registry().infoBars;
  return std::find(bars.begin(), bars.end(), &screen) != bars.end();
}

Screen* ServiceEventTracker::activeInfoBar() {
  const auto& bars = registry().infoBars;
  return bars.empty() ? nullptr : const_cast<Screen*>(bars.back());
}

std::size_t ServiceEventTracker::handlerCount() { return registry().handlers.size(); }

void ServiceEventTracker::reset() {
  auto& r = registry();
  r.handlers.clear();
  r.infoBars.clear();
  r.navigation.disconnect();
}

}  // namespace e2
