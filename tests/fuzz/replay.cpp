// The fuzz targets as plain programs of the ordinary build: each file of the folders it is given
// (a seed corpus, crashes found before) goes through the target once. CTest runs every target on
// its seed corpus, so a target that no longer builds, or an input that once failed, shows in the
// test run, sanitizers included, without clang or libFuzzer. The run fails when no input reached
// the target's parser (kelvo::fuzz::parsed): a corpus replayed through a target that reads
// nothing tests nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::size_t inputs = 0;
  std::size_t read = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t before = kelvo::fuzz::parsedCount();
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
      ++inputs;
      if (kelvo::fuzz::parsedCount() != before) ++read;
    }
  }
  std::printf("%zu inputs run, %zu read by the parser\n", inputs, read);
  if (inputs > 0 && read == 0) std::fprintf(stderr, "no input reached the parser\n");
  return inputs > 0 && read > 0 ? 0 : 1;
}
