#pragma once
// Control characters in text read from the box's files.
#include <string>
#include <string_view>

namespace e2::text {

/// Text read from a file for a name or a description: the C0 control characters (U+0000 to
/// U+001F), which no name holds and a terminal would act on, left out. With keepLines, tabs and
/// line breaks (\t, \n, \r) are kept; without, each of them becomes a blank. Other bytes are
/// kept as they are (a C0 byte is never part of a longer UTF-8 character).
std::string withoutControls(std::string_view s, bool keepLines = false);
/// The same in place (text without control characters is left untouched).
void dropControls(std::string& s, bool keepLines = false);

}  // namespace e2::text
