#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"

#include <filesystem>
#include <system_error>

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"

namespace kelvo::keyquill {

namespace {

// The file holds the user's texts: nobody else on the box reads them.
constexpr mode_t kRecentMode = 0600;

}  // namespace

std::vector<std::string> readRecentTexts() {
  // one byte past the bound tells a file that fills it from one that runs past it
  auto bytes = e2::readFileStart(e2::boxPath(kRecentFile), kRecentLimit + 1);
  if (!bytes) return {};
  if (bytes->size() > kRecentLimit) {
    // only whole lines are texts: the one the bound cuts through is left out with the rest
    bytes->resize(kRecentLimit);
    const std::size_t lastEnd = bytes->find_last_of("\r\n");
    bytes->resize(lastEnd == std::string::npos ? 0 : lastEnd);
    e2::log::warning("keyboard: {} is longer than {} bytes, the texts past that left out", kRecentFile,
                     kRecentLimit);
  }
  const std::string data = e2::text::decodeUtf8(*bytes, e2::text::Errors::Replace);
  std::vector<std::string> texts;
  e2::text::forEachLine(data, [&](std::string_view line, bool) {
    if (!line.empty()) texts.emplace_back(line);
  });
  return texts;
}

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string recentContent(const std::vector<std::string>& history, const std::optional<std::string>& added) {
  std::optional<std::string> first;
  if (added) first = oneLine(*added);
  std::string content;
  if (first) content += *first + "\n";
  std::size_t written = 0;
  for (const auto& row : history) {
    if (written >= kRecentKept) break;
    std::string text = oneLine(row);
    if (first && text == *first) continue;  // the new text keeps only its newest place
    content += text + "\n";
    ++written;
  }
  return content;
}

void saveRecentTexts(const std::vector<std::string>& history, const std::optional<std::string>& added) {
  const std::filesystem::path path = e2::boxPath(kRecentFile);
  std::error_code ec;
  // The file's folder belongs to the box; a box without it keeps no history.
  if (!std::filesystem::is_directory(path.parent_path(), ec)) return;
  try {
    e2::writeFileAtomic(path, recentContent(history, added), kRecentMode, nullptr, e2::SaveMode::Given);
  } catch (const std::system_error& e) {
    e2::log::warning("keyboard: recent texts not saved: {}", e.what());
  }
}

}  // namespace kelvo::keyquill
