#pragma once
// The log of the suite's daily jobs (the series auto-timers, the scheduled EPG download): a text
// file whose first line is the time it was created (seconds since the epoch as Python prints a
// float) and whose other lines start with the local "%d/%m/%y %H:%M:%S ". A write marked as the
// start of a run checks the file's age and starts it anew when it is more than four days old.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "e2/base/files.hpp"

namespace kelvo {

class DatedLog {
 public:
  // Older than this (in whole seconds, fraction dropped) at the start of a run: a new file.
  static constexpr long long kMaxAgeSeconds = 345600;

  // `path` is a path on the box ("/home/root/logs/vyxTimerEntry.log"), resolved with e2::boxPath.
  explicit DatedLog(std::filesystem::path path) : path_(std::move(path)) {}

  // Appends "dd/mm/yy HH:MM:SS " + text + "\n" (local time of e2::clock()). An empty text does
  // nothing at all. With `runStart`, or when the file is missing: a missing file is created with
  // its creation line first; an existing one whose first line is a time more than kMaxAgeSeconds
  // old is removed and started again with its creation line and the dated line "Delete old log"
  // (a first line that is not a number is never rotated; nor is a file whose first line cannot
  // be read, a link or a FIFO say). A missing folder is made; when the line still cannot be
  // written it is dropped with a warning in the host's log (once a run for each file): a log
  // never stops the job that writes it. Each line opens the file for appending and closes it.
  void write(std::string_view text, bool runStart = false) const;

  const std::filesystem::path& path() const { return path_; }

  // While a Hold lives (one run of the job, on the main loop), the file stays open between lines:
  // a run of thousands of lines costs a write each, not an open, a write and a close. Each line
  // is still written as it comes, so a run that is killed loses none of the lines before. Holds
  // nest; the file closes with the last.
  class Hold {
   public:
    explicit Hold(const DatedLog& log);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    const DatedLog& log_;
  };

  DatedLog(const DatedLog&) = delete;
  DatedLog& operator=(const DatedLog&) = delete;
  ~DatedLog();

 private:
  std::filesystem::path path_;

  mutable int holds_ = 0;
  mutable std::unique_ptr<e2::AppendFile> held_;  // open while held, once a line was written
  mutable std::string line_;                       // the last line written to it
};

}  // namespace kelvo
