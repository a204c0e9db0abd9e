#pragma once
// Why a box file could not be saved, in the box's language: an error of the file helpers carries
// what it says as a NoticeReason (an English message id of the host's catalogue and its values:
// the paths, and what the system said, the error number's own text a message id as well), which
// the notice puts in the language of the moment when it is told. Its what() stays the English
// text, for the log.
#include <exception>
#include <string>
#include <system_error>

#include "e2/base/notice.hpp"

namespace e2 {

class FileError : public std::system_error {
 public:
  // `err` the error number (the code), `reason` what the user is told; what() is reason.english().
  FileError(int err, NoticeReason reason);
  const char* what() const noexcept override { return text_.c_str(); }
  const NoticeReason& reason() const noexcept { return reason_; }

 private:
  NoticeReason reason_;
  std::string text_;
};

// The system's text of an error number in English, as the catalogue holds it as a message id
// ("Read-only file system"), whatever the process's locale.
std::string systemErrorText(int err);

// Why a failure happened, to tell the user: a FileError's reason, else the exception's own text as
// it is (NoticeReason::madeText).
NoticeReason reasonOf(const std::exception& e);

}  // namespace e2
