#pragma once
// The conversion's debug log, /tmp/skin_debug.log: plain lines appended to the file (never
// through a link), restarted by the start-up's header. An entry is "title: text", or the text
// alone without a title; an empty text is written "(VACIO)" and every single quote as a
// backtick. Control characters of outside text are written as \xNN, so that one entry is always
// one line.
#include <string>
#include <string_view>

namespace kelvo::skinshift {

inline constexpr std::string_view kDebugLog = "/tmp/skin_debug.log";
// The line that opens the block of one screen (39 asterisks), and the separator entry's (15).
inline constexpr std::string_view kBlockLine = "***************************************";
inline constexpr std::string_view kSeparatorLine = "***************";

class DebugLog {
 public:
  explicit DebugLog(std::string boxPath = std::string(kDebugLog)) : path_(std::move(boxPath)) {}

  // The time as the box's `date` prints it ("Tue Mar  5 14:03:01 CET 2024").
  static std::string date();

  // An entry: "RESET" or "INIT" restart the log with a date line; an empty text
  // and title append the 15-asterisk separator and a date line; anything else one entry line.
  void entry(std::string_view text = "", std::string_view title = "") const;
  // The line that stands for an entry that could not be made: "ERROR[title]".
  void failedEntry(std::string_view title) const;
  // Appends text as it is (whole lines, each ending in a line feed).
  void append(std::string_view lines) const;
  // Starts the log afresh with these lines.
  void restart(std::string_view lines) const;

  // One line of outside text: line breaks and other control characters as \xNN.
  static std::string oneLine(std::string_view text);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kelvo::skinshift
