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

// Collects the host's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = e2::log::setSink([this](e2::log::Level, std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { e2::log::setSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(std::string_view part) const {
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  e2::log::Sink previous_;
};

// The text the settings store holds for a key, if any.
inline std::optional<std::string> stored(std::string_view key) {
  if (auto v = e2::config().store().find(key)) return std::string(*v);
  return std::nullopt;
}

}  // namespace kelvo::test
