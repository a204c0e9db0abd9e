// Reading compiled gettext catalogues (GNU .mo files).
//
// Layout: a 32-bit magic number (0x950412de in the file's byte order), the revision, the
// number of strings N, and the offsets of two tables of N (length, offset) pairs: the message
// ids and their translations. A plural entry's id is "singular\0plural" and its translation
// "form0\0form1...". A message with a context has the id "context\x04msgid".
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/unicode.hpp"

namespace e2::i18n {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderSize = 20;  // magic, revision, count, id table, translation table

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  void setBigEndian(bool big) { big_ = big; }

  std::uint32_t word(std::uint64_t at) const {
    if (at + 4 > bytes_.size()) throw CatalogueError(fmt::format("truncated at byte {}", at));
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i])); };
    return big_ ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
  }

  // String i of the table at tableOffset, up to its first NUL.
  std::string_view string(std::uint64_t tableOffset, std::uint32_t i) const {
    const std::uint64_t entry = tableOffset + std::uint64_t{8} * i;
    const std::uint64_t length = word(entry);
    const std::uint64_t offset = word(entry + 4);
    if (offset + length > bytes_.size()) {
      throw CatalogueError(fmt::format("string {} lies beyond the end of the file", i));
    }
    auto s = bytes_.substr(offset, length);
    return s.substr(0, s.find('\0'));
  }

 private:
  std::string_view bytes_;
  bool big_ = false;
};

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto decoded = text::decodeAt(s, i);
    if (!decoded.valid) return false;
    i += decoded.len;
  }
  return true;
}

// The charset the header declares ("Content-Type: text/plain; charset=UTF-8"), if any.
std::string_view headerCharset(std::string_view header) {
  constexpr std::string_view kKey = "charset=";
  auto at = header.find(kKey);
  if (at == std::string_view::npos) return {};
  auto rest = header.substr(at + kKey.size());
  return rest.substr(0, rest.find_first_of(" ;\n"));
}

bool utf8Compatible(std::string_view charset) {
  const std::string lower = text::lower(charset);
  // "CHARSET" is what an unfilled template says; its texts are plain ASCII.
  return lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "ascii" || lower == "us-ascii" ||
         lower == "ansi_x3.4-1968" || lower == "charset";
}

}  // namespace

Catalogue::Catalogue(std::string bytes) : bytes_(std::move(bytes)) {
  const std::string_view data(bytes_);
  Reader reader(data);
  if (data.size() < kHeaderSize) throw CatalogueError("too short for a catalogue");
  const std::uint32_t magic = reader.word(0);
  if (magic == kMagicSwapped) {
    reader.setBigEndian(true);
  } else if (magic != kMagic) {
    throw CatalogueError("not a compiled catalogue (bad magic number)");
  }
  const std::uint32_t revision = reader.word(4);
  if ((revision >> 16) > 1) throw CatalogueError(fmt::format("unknown revision {:#x}", revision));
  const std::uint32_t count = reader.word(8);
  const std::uint64_t ids = reader.word(12);
  const std::uint64_t translations = reader.word(16);
  for (std::uint64_t table : {ids, translations}) {
    if (table + std::uint64_t{8} * count > data.size()) throw CatalogueError("string table beyond the end");
  }

  index_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto id = reader.string(ids, i);
    const auto text = reader.string(translations, i);
    if (id.empty()) {
      const auto charset = headerCharset(text);
      if (!utf8Compatible(charset)) {
        throw CatalogueError(fmt::format("charset {} is not UTF-8", log::quote(charset)));
      }
      continue;
    }
    if (text.empty()) continue;
    if (!validUtf8(id) || !validUtf8(text)) {
      ++skipped_;
      continue;
    }
    index_.emplace_back(id, text);
  }
  std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // An id given twice (a damaged file, or ids that differ only after a NUL) keeps its first
  // translation, for every kind of lookup alike.
  index_.erase(std::unique(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               index_.end());
  index_.shrink_to_fit();
}

std::optional<std::string_view> Catalogue::find(std::string_view msgid) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), msgid,
                             [](const auto& entry, std::string_view key) { return entry.first < key; });
  if (it == index_.end() || it->first != msgid) return std::nullopt;
  return it->second;
}

std::optional<std::pair<std::size_t, std::string_view>> Catalogue::longestPrefix(std::string_view text) const {
  // The largest id not above the text is the answer when the text starts with it; otherwise a
  // longer match than their common start would sort above that id, so the text is cut there.
  while (!text.empty()) {
    auto it = std::upper_bound(index_.begin(), index_.end(), text,
                               [](std::string_view key, const auto& entry) { return key < entry.first; });
    if (it == index_.begin()) return std::nullopt;
    const auto& [id, translation] = *--it;
    if (text.starts_with(id)) return std::pair{id.size(), translation};
    const auto common = static_cast<std::size_t>(std::mismatch(id.begin(), id.end(), text.begin(), text.end()).first - id.begin());
    text = text.substr(0, common);
  }
  return std::nullopt;
}

std::shared_ptr<const Catalogue> Catalogue::load(const std::filesystem::path& path) {
  auto bytes = readFile(path);  // a file that cannot be read is logged there
  if (!bytes) return nullptr;
  try {
    auto catalogue = std::make_shared<const Catalogue>(std::move(*bytes));
    if (catalogue->skipped_) {
      log::warning("translation catalogue {}: skipped {} entries that are not UTF-8", log::quotePath(path),
                   catalogue->skipped_);
    }
    return catalogue;
  } catch (const std::exception& ex) {
    log::warning("ignoring translation catalogue {}: {}", log::quotePath(path), ex.what());
    return nullptr;
  }
}

}  // namespace e2::i18n
