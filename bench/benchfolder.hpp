#pragma once
// The temporary folder a benchmark lays its box in.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// A new empty folder under the temporary folder, "kelvo-<kind>-" and six characters; the caller
// removes it.
inline std::filesystem::path makeBenchFolder(std::string_view kind = "bench") {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("kelvo-" + std::string(kind) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  return tmpl;
}
