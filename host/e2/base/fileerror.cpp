/*
 * Keeps a failure's reason with its exception, so that reasonOf() can recover it from a plain
 * std::exception.
 */
#include "e2/base/fileerror.hpp"

#include <cstring>
#include <utility>

namespace e2 {

// text_ is built from reason_, as the parameter is already moved from; reason_ must stay declared
// before text_.
FileError::FileError(int err, NoticeReason reason)
    : std::system_error(err, std::generic_category()), reason_(std::move(reason)), text_(reason_.english()) {}

std::string systemErrorText(int err) {
  // glibc's description, never translated (strerror follows LC_MESSAGES).
  if (const char* text = ::strerrordesc_np(err)) return text;
  return "Unknown error " + std::to_string(err);
}

NoticeReason reasonOf(const std::exception& e) {
  if (const auto* file = dynamic_cast<const FileError*>(&e)) return file->reason();
  return NoticeReason::madeText(e.what());
}

}  // namespace e2
