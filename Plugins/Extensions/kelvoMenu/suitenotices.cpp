/*
 * Ties the suite's own catalogue to the host's translation and notices: the lambda handed to the
 * host sends message ids through suiteText.
 */
#include "Plugins/Extensions/kelvoMenu/suitenotices.hpp"

#include "e2/i18n/i18n.hpp"

namespace kelvo {

std::string suiteText(std::string_view messageId) { return e2::i18n::translate(kSuiteDomain, messageId); }

void tellSuiteUser(std::string_view id, std::initializer_list<e2::NoticeLine> lines, e2::NoticeKind kind) {
  e2::tellUserTranslated(id, lines, kind, [](std::string_view messageId) { return suiteText(messageId); });
}

}  // namespace kelvo
