#include "install.hpp"

#include <stdexcept>

namespace kelvobox {
namespace fs = std::filesystem;

void layFreshRoot(const fs::path& sample, const fs::path& root) {
  if (!fs::is_directory(sample)) throw std::runtime_error("the sample box " + sample.string() + " is missing");
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(sample, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::size_t installSuite(const fs::path& stage, const fs::path& root) {
  if (!fs::is_directory(stage)) throw std::runtime_error("the suite's files " + stage.string() + " are missing (build first)");
  std::size_t written = 0;
  for (auto it = fs::recursive_directory_iterator(stage); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = root / it->path().lexically_relative(stage);
    if (it->is_directory()) {
      fs::create_directories(target);
    } else if (it->is_regular_file()) {
      fs::create_directories(target.parent_path());
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
      ++written;
    }
  }
  return written;
}

}  // namespace kelvobox
