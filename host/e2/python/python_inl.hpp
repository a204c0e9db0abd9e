/*
 * Runs a callable and turns whatever it throws into a log line and a false result.
 */
#pragma once
#include <exception>

#include "e2/base/log.hpp"

namespace e2::python {

template <typename Fn>
bool callLogged(std::string_view what, Fn&& fn) {
  return callLogged(log::Level::Error, what, std::forward<Fn>(fn));
}

template <typename Fn>
bool callLogged(log::Level level, std::string_view what, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (py::error_already_set& error) {
    // This handler stands before the std::exception one, which would also match and lose the
    // traceback. A stop is logged as info whatever the level, and still returns false.
    if (isStop(error)) {
      log::info("{} interrupted: the receiver is stopping", what);
    } else {
      log::write(level, fmt::format("{} failed: {}", what, describe(error)));
    }
  } catch (const std::exception& ex) {
    log::write(level, fmt::format("{} failed: {}", what, log::quote(ex.what(), log::kQuoteMessageMax)));
  } catch (...) {
    log::write(level, fmt::format("{} failed with an unknown exception", what));
  }
  return false;
}

}  // namespace e2::python
