#include "e2/base/log.hpp"

#include <cstdio>

namespace e2::log {
namespace {
Sink& sinkSlot() {
  static Sink sink;
  return sink;
}
}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
  }
  return "?";
}

Sink setSink(Sink sink) {
  Sink old = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return old;
}

void write(Level level, std::string_view line) {
  if (auto& sink = sinkSlot()) {
    sink(level, line);
    return;
  }
  if (level == Level::Debug) return;
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(levelName(level).size()), levelName(level).data(),
               static_cast<int>(line.size()), line.data());
}

}  // namespace e2::log
