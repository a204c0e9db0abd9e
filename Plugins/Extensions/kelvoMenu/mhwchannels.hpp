#pragma once
// The channel lists the MHW2 grabber writes (/etc/mhw_Chann.epg, /etc/mhw_ChannHD.epg): text in
// ISO-8859-1, one channel a line, "(NAME) sid:tsid:onid" (or four fields, the service type
// first, in the high-definition list), lines starting with "#" comments. The scheduled download
// rebuilds bouquets from them and the channel-equivalence editor lists them; both read them here.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// One channel line.
struct MhwChannel {
  std::string line;  // the line as read (UTF-8), without its line end
  bool lineEnd = false;  // the line had one (the last line of a file may not)
  std::string name;  // between the first "(" (or the start) and the first ")", trimmed
  std::string id;    // between the first ")" and the next ")" (or the end), trimmed
  // The service the id stands for: "1:0:1:" + id + ":C00000:0:0:0:" for three fields,
  // "1:0:" + id + ":C00000:0:0:0:" for four (the service type first); none when the id has
  // another number of fields or a field that is not hexadecimal.
  std::optional<std::string> reference;
};

struct MhwChannelList {
  std::vector<MhwChannel> channels;  // in file order
  std::size_t skipped = 0;           // comments, blank and short lines, lines without ")"
};

// Bounds of what one list may cost: its size, and the channels kept (the rest is left out, logged).
inline constexpr std::size_t kMaxMhwListBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxMhwChannels = 20000;

// The channels of a list's text (ISO-8859-1 bytes). A line is skipped when it is blank, when its
// first character that is not white space is "#", or when it has fewer than 8 characters, its
// line end (CR, LF or CR LF) counting as one; and when it has no ")".
MhwChannelList parseMhwChannels(std::string_view latin1);

// The same from a list on the box (read as box files are: never through a link, never waiting on
// a FIFO, at most kMaxMhwListBytes); nothing when it cannot be read (logged by the reader).
std::optional<MhwChannelList> readMhwChannels(const std::filesystem::path& boxPath);

}  // namespace kelvo
