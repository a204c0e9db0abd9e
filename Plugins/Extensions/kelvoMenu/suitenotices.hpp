#pragma once
// What the suite tells its user on screen (a save of one of its files that failed or was held
// back), as the host's notices are told (e2::tellUserTranslated): each line an English message id
// of the suite's own catalogue (the "kelvoMenu" domain, data/locale), put in the language of the
// moment through it and then the host's, its "%s" filled, the machine's paths under the box root
// written as the receiver's. Other parties' packages the suite's modules live in have catalogues
// of their own, which do not hold the suite's texts.
#include <initializer_list>
#include <string>
#include <string_view>

#include "e2/base/notice.hpp"

namespace kelvo {

inline constexpr std::string_view kSuiteDomain = "kelvoMenu";

// A message id of the suite's catalogue in the language of the moment (the host's catalogue when
// the suite's does not hold it; the id itself when neither does).
std::string suiteText(std::string_view messageId);

// Tells the lines to the user as the notice `id` (a pop-up of that id, which replaces one of the
// same id still shown).
void tellSuiteUser(std::string_view id, std::initializer_list<e2::NoticeLine> lines,
                   e2::NoticeKind kind = e2::NoticeKind::Error);

}  // namespace kelvo
