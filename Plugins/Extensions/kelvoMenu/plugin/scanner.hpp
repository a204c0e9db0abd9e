#pragma once
// The file scanner's part that needs no Python: which openers are installed, and the folder an
// opener starts in.
#include <string>
#include <string_view>

namespace kelvo::plugin {

// The openers offered for media found on the box, in the order they are offered.
enum class Opener { Video, Audio, Explorer };

// True when one of the opener's files exists.
bool openerInstalled(Opener opener);

// The folder of a file path, with its trailing "/" (the path without its last component); a
// path ending in "/" is kept; a bare name gives "".
std::string startFolder(std::string_view path);

}  // namespace kelvo::plugin
