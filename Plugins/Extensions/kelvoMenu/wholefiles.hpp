#pragma once
// The files the suite writes whole: each through a temporary file beside it (".<name>.XXXXXX"),
// renamed over it. A write killed before its rename leaves that temporary file; the next write of
// the same file removes it, and the suite's start removes those of every file named here, so a
// stop half-way never leaves one until that file happens to be written again.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvo {

// Names files the suite writes whole, as box paths; the function form for files whose place
// depends on settings (asked at each start).
void writesWhole(std::vector<std::string> boxPaths);
void writesWhole(std::function<std::vector<std::string>()> boxPaths);

// Removes what killed writes of the files named so far left beside them (only their own
// temporary files: regular files, links neither followed nor removed); how many went.
std::size_t removeInterruptedSuiteWrites();

}  // namespace kelvo
