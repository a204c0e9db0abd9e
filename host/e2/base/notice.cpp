#include "e2/base/notice.hpp"

#include <exception>
#include <utility>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/text/format.hpp"

namespace e2 {
namespace {
UserNotice& current() {
  static UserNotice notice;
  return notice;
}

NoticeTranslator& translator() {
  static NoticeTranslator translate;
  return translate;
}

// A message id filled with its values; a translation that does not take them (a damaged
// catalogue) gives way to the message id itself.
std::string filled(const NoticeLine& line, const NoticeTranslator& translate) {
  std::vector<text::Arg> args;
  args.reserve(line.values.size());
  for (const auto& value : line.values) args.emplace_back(std::string_view(value));
  std::string translated(line.messageId);
  if (translate) {
    try {
      translated = translate(line.messageId);
    } catch (const std::exception& e) {
      log::error("the notice {} cannot be translated: {}", log::quote(line.messageId, log::kQuoteMessageMax),
                 log::quote(e.what(), log::kQuoteMessageMax));
    }
  }
  try {
    return text::format(translated, args);
  } catch (const std::exception& e) {
    log::error("the translation {} of the notice {} does not take its values: {}",
               log::quote(translated, log::kQuoteMessageMax), log::quote(line.messageId, log::kQuoteMessageMax),
               log::quote(e.what(), log::kQuoteMessageMax));
  }
  return text::format(line.messageId, args);
}

// The lines, each translated and filled, one below the other.
std::string textOf(std::initializer_list<NoticeLine> lines, const NoticeTranslator& translate) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += filled(line, translate);
  }
  return text;
}
}  // namespace

UserNotice setUserNotice(UserNotice notice) { return std::exchange(current(), std::move(notice)); }

NoticeTranslator setNoticeTranslator(NoticeTranslator translate) {
  return std::exchange(translator(), std::move(translate));
}

void tellUser(std::string_view id, std::string_view text, NoticeKind kind) {
  if (!current()) return;
  try {
    // The user knows the receiver's paths, not where the box root lies on this machine.
    current()(boxPathsIn(id), boxPathsIn(text), kind);
  } catch (const std::exception& e) {
    log::error("a notice to the user could not be shown: {}", log::quote(e.what(), log::kQuoteMessageMax));
  }
}

void tellUserTranslated(std::string_view id, std::initializer_list<NoticeLine> lines, NoticeKind kind) {
  tellUserTranslated(id, lines, kind, translator());
}

void tellUserTranslated(std::string_view id, std::initializer_list<NoticeLine> lines, NoticeKind kind,
                        const NoticeTranslator& translate) {
  if (!current()) return;
  std::string text;
  try {
    text = textOf(lines, translate);
  } catch (const std::exception& e) {
    log::error("a notice to the user could not be made: {}", log::quote(e.what(), log::kQuoteMessageMax));
    return;
  }
  tellUser(id, text, kind);
}

}  // namespace e2
