#include "e2/base/notice.hpp"

#include <exception>
#include <utility>

#include "e2/base/log.hpp"

namespace e2 {
namespace {
UserNotice& current() {
  static UserNotice notice;
  return notice;
}
}  // namespace

UserNotice setUserNotice(UserNotice notice) { return std::exchange(current(), std::move(notice)); }

void tellUser(std::string_view id, std::string_view text, NoticeKind kind) {
  if (!current()) return;
  try {
    current()(id, text, kind);
  } catch (const std::exception& e) {
    log::error("a notice to the user could not be shown: {}", log::quote(e.what(), log::kQuoteMessageMax));
  }
}

}  // namespace e2
