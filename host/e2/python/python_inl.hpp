#pragma once
#include <exception>

#include "e2/base/log.hpp"

namespace e2::python {

template <typename Fn>
bool callLogged(std::string_view what, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (py::error_already_set& error) {
    if (isStop(error)) {
      log::info("{} interrupted: the receiver is stopping", what);
    } else {
      log::error("{} failed: {}", what, describe(error));
    }
  } catch (const std::exception& ex) {
    log::error("{} failed: {}", what, log::quote(ex.what(), log::kQuoteMessageMax));
  } catch (...) {
    log::error("{} failed with an unknown exception", what);
  }
  return false;
}

}  // namespace e2::python
