#pragma once
// The daily jobs' log: its first line holds the file's creation time in seconds (as Python
// prints a float), every other line starts with the local "dd/mm/yy HH:MM:SS ", and a run that
// starts when the file is more than four days old starts a new file.
#include <filesystem>
#include <string_view>

namespace e2 {

class DailyLog {
 public:
  static constexpr double kMaxAgeSeconds = 345600;

  explicit DailyLog(std::filesystem::path path) : path_(std::move(path)) {}
  // Called when a run starts: begins a new file when it is missing, its first line is not a
  // time, or that time is more than kMaxAgeSeconds before now.
  void startRun();
  // Appends one line with the time prefix.
  void write(std::string_view line);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace e2
