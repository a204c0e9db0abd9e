#pragma once
// A stop of the receiver as the Python code that runs meets it: requestInterrupt() raises a
// KeyboardInterrupt in that code, which is then no failure of it.
#include <string_view>

#include "e2/base/log.hpp"
#include "e2/python/interrupted.hpp"
#include "e2/python/python.hpp"

namespace e2::python {

// Whether a Python exception is that stop reaching the code that ran: a KeyboardInterrupt once
// an interrupt was asked for (one that code raised itself, with no stop asked, is a failure).
bool isStop(const py::error_already_set& error);

// callLogged for the dispatch points a stop may reach while the receiver starts (hooks, the
// first guide import): the stop is logged as an interruption, without a traceback; any other
// failure as callLogged logs it. False when fn did not end normally.
template <typename Fn>
bool callLoggedUntilStop(std::string_view what, Fn&& fn) {
  bool stopped = false;
  const bool ok = callLogged(what, [&] {
    try {
      fn();
    } catch (py::error_already_set& error) {
      if (!isStop(error)) throw;
      stopped = true;
    }
  });
  if (stopped) log::info("{} interrupted: the receiver is stopping", what);
  return ok && !stopped;
}

}  // namespace e2::python
