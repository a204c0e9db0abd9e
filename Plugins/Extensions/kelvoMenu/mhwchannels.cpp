/*
 * Turns the text of an MHW2 channel list into records with a name, an id and, where the id fits, a
 * service reference. readMhwChannels fetches the bytes and hands them to parseMhwChannels, which
 * walks them line by line and converts each line to UTF-8 before cutting it at its brackets. An id
 * that referenceOf turns down still gives a channel, just one without a reference.
 */
#include "Plugins/Extensions/kelvoMenu/mhwchannels.hpp"

#include "e2/base/boxpath.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/text/codec.hpp"
#include "e2/text/str.hpp"

namespace kelvo {

namespace {

bool hexadecimal(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

// The id goes in as written, with its case and zeros kept: "7d0:2:1" gives
// "1:0:1:7d0:2:1:C00000:0:0:0:", and "19:7d0:2:1" gives "1:0:19:7d0:2:1:C00000:0:0:0:".
std::optional<std::string> referenceOf(std::string_view id) {
  const std::vector<std::string> fields = e2::text::split(id, ":");
  if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
  for (const auto& f : fields) {
    if (!hexadecimal(f)) return std::nullopt;
  }
  return (fields.size() == 3 ? "1:0:1:" : "1:0:") + std::string(id) + ":C00000:0:0:0:";
}

}  // namespace

MhwChannelList parseMhwChannels(std::string_view latin1) {
  MhwChannelList out;
  std::size_t leftOut = 0;
  for (std::size_t at = 0; at < latin1.size();) {
    // One line and its end: CR, LF or CR LF, as a text file is read.
    const e2::text::Line cut = e2::text::nextLine(latin1, at);
    const bool lineEnd = cut.ended();
    const std::string_view raw = cut.text;
    at = lineEnd ? cut.next : latin1.size();

    // In ISO-8859-1 a byte is a character.
    const std::string line = e2::text::decodeLatin1(raw);
    const std::string trimmed = e2::text::strip(line);
    const std::size_t close = line.find(')');
    // The length is taken from raw, because a character above 0x7F takes two bytes in line. Seven
    // characters pass with a line end (7 + 1 = 8) but not at the end of a file without one.
    if (trimmed.empty() || trimmed.front() == '#' || raw.size() + (lineEnd ? 1 : 0) < 8 ||
        close == std::string::npos) {
      ++out.skipped;
      continue;
    }
    if (out.channels.size() >= kMaxMhwChannels) {
      ++leftOut;
      continue;
    }
    MhwChannel c;
    c.line = line;
    c.lineEnd = lineEnd;
    const std::size_t open = line.find('(');
    // A "(" that comes after the first ")" does not open the name: "ABC) 1:2:3 (x" has the name
    // "ABC", taken from the start of the line.
    const std::size_t nameStart = open != std::string::npos && open < close ? open + 1 : 0;
    c.name = e2::text::strip(std::string_view(line).substr(nameStart, close - nameStart));
    const std::size_t next = line.find(')', close + 1);
    c.id = e2::text::strip(std::string_view(line).substr(close + 1, next == std::string::npos ? std::string::npos
                                                                                               : next - close - 1));
    c.reference = referenceOf(c.id);
    out.channels.push_back(std::move(c));
  }
  if (leftOut > 0) {
    e2::log::once(e2::log::Level::Warning, "mhw channels bound",
                  "an MHW2 channel list holds more than {} channels: {} are left out", kMaxMhwChannels, leftOut);
    // Channels over the bound also count as skipped, next to comments and short lines.
    out.skipped += leftOut;
  }
  return out;
}

std::optional<MhwChannelList> readMhwChannels(const std::filesystem::path& boxPath) {
  const auto text = e2::readFile(e2::boxPath(boxPath.native()), kMaxMhwListBytes);
  if (!text) return std::nullopt;
  return parseMhwChannels(*text);
}

}  // namespace kelvo
