#pragma once
// Helpers of the configuration tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "boxtest.hpp"

namespace kelvo::test {

// The text the settings store holds for a key, if any.
inline std::optional<std::string> stored(std::string_view key) {
  if (auto v = e2::config().store().find(key)) return std::string(*v);
  return std::nullopt;
}

}  // namespace kelvo::test
