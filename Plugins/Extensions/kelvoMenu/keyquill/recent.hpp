#pragma once
// The recent-texts file: the texts typed on the keyboard, newest first, one per line, every
// line ended by "\n", UTF-8. The writer keeps the new text and at most 80 earlier ones; the
// reader takes every non-empty line. Missing, the file is an empty history.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::keyquill {

inline constexpr std::string_view kRecentFile = "/etc/tuxbox/virtualKeyboard_recent.conf";
// Earlier texts kept besides the new one.
inline constexpr std::size_t kRecentKept = 80;
// The most of the file that is read: 81 texts of a TV keyboard are far below it.
inline constexpr std::size_t kRecentLimit = std::size_t{4} << 20;

// The texts of the file in file order, empty lines left out; nothing when the file is missing,
// cannot be read or is no plain file (a link is not followed, a pipe not waited on). A line ends
// at "\n", "\r\n" or "\r"; bytes that are not UTF-8 read as U+FFFD. Of a file longer than
// kRecentLimit, the lines that end within the bound are read (logged).
std::vector<std::string> readRecentTexts();

// A text as one line of the file: each line break ("\r\n", "\r" or "\n") becomes a blank, so a
// text is never read back as two.
std::string oneLine(std::string_view text);

// The file's content for a new text (nothing: only the rows) and the history rows' texts,
// newest first: the new text first, then the rows in order, those equal to the new text left
// out, up to 80 of them. Texts are compared and written in their one-line form.
std::string recentContent(const std::vector<std::string>& history, const std::optional<std::string>& added);

// Rewrites the file whole (atomically, readable by its owner only). A file that cannot be
// written (its folder missing, a read-only file system) is left as it was, and the call ends
// normally.
void saveRecentTexts(const std::vector<std::string>& history, const std::optional<std::string>& added = std::nullopt);

}  // namespace kelvo::keyquill
