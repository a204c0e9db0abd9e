#pragma once
// What the box tells its user on screen from the areas below the screens (a save that failed, a
// file kept aside before a save): the screens area sets where it goes, a pop-up of `id` (which
// replaces one of the same id still shown or waiting). Until then, and in programs without
// screens, nothing is shown: the caller has logged it.
#include <functional>
#include <string_view>

namespace e2 {

// How a notice is shown: a warning (something was kept or read in, nothing lost) or an error (a
// change that was not saved).
enum class NoticeKind : unsigned char { Warning, Error };

using UserNotice = std::function<void(std::string_view id, std::string_view text, NoticeKind kind)>;
// Replaces where notices go; returns the previous one (empty: nowhere).
UserNotice setUserNotice(UserNotice notice);
// Shows `text` (translated, whole sentences) to the user as the notice `id`.
void tellUser(std::string_view id, std::string_view text, NoticeKind kind = NoticeKind::Error);

}  // namespace e2
