#pragma once
// What the box tells its user on screen from the areas below the screens (a save that failed, a
// file kept aside before a save): the screens area sets where it goes, a pop-up of `id` (which
// replaces one of the same id still shown or waiting). Until then, and in programs without
// screens, nothing is shown: the caller has logged it.
//
// A notice is written in message ids (tellUserTranslated): the areas below the translations
// cannot translate, so they hand over English message ids and the values to put in them; the
// text is made when the notice is told, in the language of the moment, each path of the machine
// under the box root written as the receiver's path.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2 {

// How a notice is shown: a warning (something was kept or read in, nothing lost) or an error (a
// change that was not saved).
enum class NoticeKind : unsigned char { Warning, Error };

using UserNotice = std::function<void(std::string_view id, std::string_view text, NoticeKind kind)>;
// Replaces where notices go; returns the previous one (empty: nowhere).
UserNotice setUserNotice(UserNotice notice);
// Shows `text` (translated, whole sentences) to the user as the notice `id`; a real path under the
// box root in either is written as the receiver's path.
void tellUser(std::string_view id, std::string_view text, NoticeKind kind = NoticeKind::Error);

// One line of a notice: an English message id (a whole sentence, as the catalogues hold it) whose
// "%s" take the values in order, as Python's % does ("%%" a percent sign). A value may be a message
// id itself (bit i of `translatedValues` for values[i]): a system error's text ("Read-only file
// system"), what a file is ("a folder, not a file"); it is put in the language before it fills
// the line.
struct NoticeLine {
  std::string_view messageId;
  std::vector<std::string> values = {};
  unsigned translatedValues = 0;
};
// Why a change was not saved, kept until it is told: an English message id and its values, as a
// line of a notice takes them (values that are message ids too marked in `translatedValues`); a
// text made already (an error's that carries no reason of its own) is the message id "%s" with
// that text as its value, shown as it is. The file helpers' errors carry theirs (FileError,
// reasonOf: fileerror.hpp).
struct NoticeReason {
  std::string messageId;
  std::vector<std::string> values = {};
  unsigned translatedValues = 0;

  static NoticeReason madeText(std::string text) { return {"%s", {std::move(text)}}; }
  NoticeLine line() const { return {messageId, values, translatedValues}; }
  // The reason in English, its values as they are (the text the log gets).
  std::string english() const;
  bool operator==(const NoticeReason&) const = default;
};

// Shows the lines, each translated and filled, one below the other, as the notice `id`; a real
// path under the box root in a value, or in `id`, is written as the receiver's path.
void tellUserTranslated(std::string_view id, std::initializer_list<NoticeLine> lines,
                        NoticeKind kind = NoticeKind::Error);

// How a message id is put in the language of the moment: the host sets its catalogues' lookup;
// until then, and in programs without catalogues, a message id stands for itself. Returns the
// previous one.
using NoticeTranslator = std::function<std::string(std::string_view messageId)>;
NoticeTranslator setNoticeTranslator(NoticeTranslator translator);

// The same for a notice of a plug-in, whose message ids are its own catalogue's: each line is put
// in the language through `translate` (the plug-in's `_`), not the host's translator.
void tellUserTranslated(std::string_view id, std::initializer_list<NoticeLine> lines, NoticeKind kind,
                        const NoticeTranslator& translate);

// The text a notice of these lines shows, for a screen that shows a reason in a dialog of its own
// (an editor's error box): each line translated (through `translate`, else the host's translator)
// and filled, one below the other, each real path under the box root written as the receiver's.
std::string noticeText(std::initializer_list<NoticeLine> lines);
std::string noticeText(std::initializer_list<NoticeLine> lines, const NoticeTranslator& translate);

// A list the box keeps (the settings, the timers, a bouquet) whose file was found changed in its
// place and read in, told as a warning (`id` the notice's). Its first line says what happened, in
// the list's own words (a message id each): `fromElsewhere` (a file from elsewhere, its entries
// kept with this run's changes over them) or `changed` (another program's edit, merged with the
// box's changes; where both changed one entry, `keptAs` names the file found kept aside, else
// empty).
struct ReadInWords {
  std::string_view fromElsewhere, changed;
};
void tellReadIn(std::string_view id, const ReadInWords& words, const std::string& path, bool fromElsewhere,
                const std::string& keptAs);

}  // namespace e2
