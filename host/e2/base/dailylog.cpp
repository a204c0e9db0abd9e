/*
 * Starts the log anew when its creation time is too old or unreadable, and appends stamped lines
 * to it. startRun() belongs before a run's write() calls, since it may replace the whole file.
 */
#include "e2/base/dailylog.hpp"

#include <string>

#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/text.hpp"

namespace e2 {

void DailyLog::startRun() {
  const double now = clock().time();
  if (const auto content = readFile(path_)) {
    const std::string_view first = std::string_view(*content).substr(0, content->find('\n'));
    // A creation time in the future gives a negative age, so the file is kept.
    if (auto created = text::tryParseFloat(first); created && now - *created <= kMaxAgeSeconds) return;
  }
  try {
    writeFileAtomic(path_, text::repr(now) + "\n");
  } catch (const std::exception& ex) {
    log::warning("cannot start the log {}: {}", log::quotePath(path_), ex.what());
  }
}

void DailyLog::write(std::string_view line) {
  const std::tm tm = clock().localTime();
  std::string out = text::strftime("%d/%m/%y %H:%M:%S ", tm);
  out.append(line);
  out.push_back('\n');
  appendToFile(path_, out);
}

}  // namespace e2
