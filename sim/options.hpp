#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvobox {

struct Options {
  std::optional<std::filesystem::path> root;  // run on this root as it is
  bool hd = false;
  bool listPlugins = false;
  std::optional<double> runFor;  // seconds; without it, run until interrupted
  std::vector<std::string> keys;  // remote-control keys to press, in order
  bool help = false;
};

// Parses the command line; throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);
const char* usage();

}  // namespace kelvobox
