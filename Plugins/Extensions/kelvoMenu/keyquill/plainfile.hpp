#pragma once
// The one way the keyboard reads its files on the box (the clipboard, the recent texts): never
// through a link, never waiting on a pipe, never more than a bound.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::keyquill {

// The first `maxBytes` bytes of a plain file at a box path (all of it when shorter), read once
// from the start. The file is opened without following a link at its last component and
// without waiting (a pipe with no writer, a device): a link, a pipe, a folder or anything else
// that is not a regular file reads as nothing, with a log line; a missing file reads as nothing
// without one, as does a file that cannot be read (logged).
std::optional<std::string> readPlainFile(std::string_view boxPath, std::size_t maxBytes);

}  // namespace kelvo::keyquill
