#include "Plugins/Extensions/kelvoMenu/datedlog.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/number.hpp"
#include "e2/text/time.hpp"

namespace kelvo {

namespace {

// What is read of the file to find its first line. The line we write is some twenty bytes; a
// longer one is no creation time of ours.
constexpr std::size_t kFirstLineMax = 4096;

std::string creationLine() { return e2::text::repr(e2::clock().time()) + "\n"; }

// The line of a text, into `line`.
void fillDatedLine(std::string& line, std::string_view text) {
  // The prefix of the second of the last line again (a run writes many lines within one).
  static std::time_t second = -1;
  static std::string prefix;
  const std::time_t now = e2::clock().seconds();
  if (now != second) {
    prefix = e2::text::strftime("%d/%m/%y %H:%M:%S ", e2::Clock::localTime(now));
    second = now;
  }
  line.assign(prefix);
  line.append(text);
  line.push_back('\n');
}

std::string datedLine(std::string_view text) {
  std::string line;
  fillDatedLine(line, text);
  return line;
}

// The time on the first line, when it is one. Read as every file of the box is read (through a
// link the owner placed, never one that is not followed), never waiting on a FIFO: what cannot be
// read is logged by the reader, a first line that is no time here.
std::optional<double> creationTime(const std::filesystem::path& file) {
  const auto start = e2::readFileStart(file, kFirstLineMax);
  if (!start) return std::nullopt;
  const auto end = start->find_first_of("\r\n");
  std::optional<double> time;
  if (end != std::string::npos || start->size() < kFirstLineMax) {
    time = e2::text::tryParseFloat(std::string_view(*start).substr(0, end));
  }
  if (!time) {
    e2::log::once(e2::log::Level::Info, "dated log no time " + file.native(),
                  "the log {} does not start with its creation time: it is kept as it is", e2::log::quotePath(file));
  }
  return time;
}

}  // namespace

DatedLog::~DatedLog() = default;

DatedLog::Hold::Hold(const DatedLog& log) : log_(log) { ++log_.holds_; }

DatedLog::Hold::~Hold() {
  if (--log_.holds_ == 0) log_.held_.reset();
}

void DatedLog::write(std::string_view text, bool runStart) const {
  if (text.empty()) return;
  // Held and open: the line goes to the open file at once, in one write.
  if (holds_ > 0 && held_ && !runStart) {
    // Into the memory the last line had: a run writes thousands.
    fillDatedLine(line_, text);
    if (held_->append(line_)) return;
    held_.reset();  // written no more: the line goes the plain way below
  }
  const std::filesystem::path file = e2::boxPath(path_.native());
  // One opening for the whole line: whether the log is new, and the file the line goes to.
  auto out = std::make_unique<e2::AppendFile>(file);
  bool written = out->isOpen();
  if (out->created()) {
    held_.reset();
    written = out->append(creationLine());
  } else if (written && runStart) {
    const auto created = creationTime(file);
    const double age = created ? e2::clock().time() - *created : 0;
    // Whole seconds, the fraction dropped; an age that is no finite number is no age.
    if (std::isfinite(age) && std::trunc(age) > kMaxAgeSeconds) {
      held_.reset();
      out.reset();
      // Begun anew as a whole, in place of the old one (the file a link of the owner's leads to).
      try {
        e2::writeFileAtomic(file, creationLine() + datedLine("Delete old log"));
      } catch (const std::exception& e) {
        e2::log::once(e2::log::Level::Warning, "dated log " + file.native() + " remove",
                      "cannot start the log {} anew: {}", e2::log::quotePath(file), e.what());
      }
      out = std::make_unique<e2::AppendFile>(file);
      written = out->isOpen();
    }
  }
  if (holds_ > 0 && out->isOpen()) {
    // From here on the file stays open for the run's lines.
    held_ = std::move(out);
    if (held_->append(datedLine(text))) return;
    held_.reset();
    written = false;
  } else {
    written = out->append(datedLine(text)) && written;
  }
  if (!written) {
    e2::log::once(e2::log::Level::Warning, "dated log " + file.native() + " write",
                  "cannot write to the log {}: its lines are dropped (the first: {})", e2::log::quotePath(file),
                  e2::log::quote(text));
  }
}

}  // namespace kelvo
