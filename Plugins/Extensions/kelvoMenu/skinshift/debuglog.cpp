/*
 * Turns a text and an optional title into one log line and appends it to the file, or starts the
 * file afresh. Entries pass through withoutQuotes, then oneLine, then append, and the line feed is
 * added last so that it is not escaped itself.
 */
#include "Plugins/Extensions/kelvoMenu/skinshift/debuglog.hpp"

#include <fmt/format.h>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/time.hpp"

namespace kelvo::skinshift {

namespace {

// The log holds no single quotes: each is written as a backtick.
std::string withoutQuotes(std::string line) {
  for (char& c : line) {
    if (c == '\'') c = '`';
  }
  return line;
}

}  // namespace

std::string DebugLog::date() { return e2::text::strftime("%a %b %e %H:%M:%S %Z %Y", e2::clock().localTime()); }

std::string DebugLog::oneLine(std::string_view text) {
  std::string flat;
  flat.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      // A line feed becomes the four characters \x0a.
      flat += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      flat += c;
    }
  }
  return e2::log::printable(flat);
}

void DebugLog::append(std::string_view lines) const {
  // A log never stops the conversion: a file that cannot be written loses its lines.
  e2::appendToFile(e2::boxPath(path_), lines);
}

void DebugLog::restart(std::string_view lines) const {
  // The write reports failure by throwing; it is caught here so that the caller carries on.
  try {
    e2::writeFileAtomic(e2::boxPath(path_), lines);
  } catch (const std::exception& e) {
    e2::log::once(e2::log::Level::Warning, "skin debug log", "cannot restart the skin conversion's debug log: {}",
                  e.what());
  }
}

void DebugLog::failedEntry(std::string_view title) const {
  append(oneLine(withoutQuotes("ERROR[" + std::string(title) + "]")) + "\n");
}

void DebugLog::entry(std::string_view text, std::string_view title) const {
  // Only the text is compared, so a title given with either word is dropped.
  if (text == "RESET" || text == "INIT") {
    restart(date() + "\n");
    return;
  }
  if (text.empty() && title.empty()) {
    append(std::string(kSeparatorLine) + "\n" + date() + "\n");
    return;
  }
  std::string line;
  if (!title.empty()) {
    line += title;
    line += ": ";
  }
  // The title "skin" with an empty text gives "skin: (VACIO)".
  line += text.empty() ? std::string_view("(VACIO)") : text;
  append(oneLine(withoutQuotes(std::move(line))) + "\n");
}

}  // namespace kelvo::skinshift
