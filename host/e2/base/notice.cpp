/*
 * Builds notices from English message ids and passes them to a replaceable handler. The text is
 * made by textOf(), which has filled() translate and fill each line; tellUser() then rewrites the
 * box's paths and calls the handler. noticeText() makes the same text but returns it instead. The
 * handler and the translator are held in function statics, empty until set. On the telling path a
 * standard exception is logged and goes no further, so a failed notice does not interrupt the
 * caller.
 */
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

// A message id put in the language; a translator that fails gives way to the id itself.
std::string translated(std::string_view messageId, const NoticeTranslator& translate) {
  if (translate) {
    try {
      return translate(messageId);
    } catch (const std::exception& e) {
      log::error("the notice {} cannot be translated: {}", log::quote(messageId, log::kQuoteMessageMax),
                 log::quote(e.what(), log::kQuoteMessageMax));
    }
  }
  return std::string(messageId);
}

// A message id filled with its values, those that are message ids themselves translated first; a
// translation that does not take them (a damaged catalogue) gives way to the message id itself.
std::string filled(const NoticeLine& line, const NoticeTranslator& translate) {
  // The values are completed before `args` takes views of them, as a growing vector could move the
  // strings and leave the views dangling.
  std::vector<std::string> values;
  values.reserve(line.values.size());
  for (std::size_t i = 0; i < line.values.size(); ++i) {
    // The index is checked first because shifting by the width of the type or more is undefined;
    // values beyond the bits are used as they are. With translatedValues 2 (binary 10), values[1]
    // is translated and values[0] is not.
    const bool isMessageId = i < sizeof line.translatedValues * 8 && (line.translatedValues >> i & 1u) != 0;
    values.push_back(isMessageId ? translated(line.values[i], translate) : line.values[i]);
  }
  std::vector<text::Arg> args;
  args.reserve(values.size());
  for (const auto& value : values) args.emplace_back(std::string_view(value));
  const std::string text = translated(line.messageId, translate);
  try {
    return text::format(text, args);
  } catch (const std::exception& e) {
    log::error("the translation {} of the notice {} does not take its values: {}",
               log::quote(text, log::kQuoteMessageMax), log::quote(line.messageId, log::kQuoteMessageMax),
               log::quote(e.what(), log::kQuoteMessageMax));
  }
  // An exception from this second attempt leaves the function: tellUserTranslated() catches it,
  // while noticeText() and english() let it through to their caller.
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

// The old handler is handed back so that a caller can restore it later.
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
  // Tested before the text is made, so without a handler nothing is translated and no translation
  // error is logged.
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

std::string noticeText(std::initializer_list<NoticeLine> lines) { return noticeText(lines, translator()); }

std::string noticeText(std::initializer_list<NoticeLine> lines, const NoticeTranslator& translate) {
  // The paths are rewritten here because this text does not pass through tellUser(), which does it
  // for notices.
  return boxPathsIn(textOf(lines, translate));
}

// fromElsewhere is tested first, and keptAs is then ignored. The path is the value of a "%s" line
// rather than a message id, so it is not looked up for translation and a percent sign in it is not
// read as a placeholder. With keptAs set, the notice has three lines: what happened, the path, and
// the sentence naming the kept file.
void tellReadIn(std::string_view id, const ReadInWords& words, const std::string& path, bool fromElsewhere,
                const std::string& keptAs) {
  if (fromElsewhere) {
    tellUserTranslated(id, {{words.fromElsewhere}, {"%s", {path}}, {"Its entries are kept, with this run's changes over them."}},
                       NoticeKind::Warning);
  } else if (keptAs.empty()) {
    tellUserTranslated(id, {{words.changed}, {"%s", {path}}, {"Its changes and the box's changes since are both kept."}},
                       NoticeKind::Warning);
  } else {
    tellUserTranslated(id,
                       {{words.changed},
                        {"%s", {path}},
                        {"Its changes and the box's changes since are both kept; where both changed the same entry, "
                         "the box's change stands, and the file found is kept as %s.",
                         {keptAs}}},
                       NoticeKind::Warning);
  }
}

// The empty translator makes every message id stand for itself, marked values included, so the
// result does not depend on the translator installed.
std::string NoticeReason::english() const { return filled(line(), {}); }

}  // namespace e2
