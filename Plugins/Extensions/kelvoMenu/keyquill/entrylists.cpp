#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

RowText historyRow(std::string text) {
  if (plugin::esHD()) return {8, 0, 525, 30, std::move(text)};
  return {5, 0, 350, 20, std::move(text)};
}

std::string shownSuggestion(std::string_view text, const std::optional<std::string>& letra) {
  if (!letra) return std::string(text);
  const auto n = static_cast<long>(e2::text::len(*letra));
  return e2::text::slice(text, 0, n) + "\u00B7" + e2::text::slice(text, n);
}

RowText suggestionRow(std::string_view text, const std::optional<std::string>& letra) {
  return {plugin::fhd(5), 0, plugin::fhd(350), plugin::fhd(20, 2), shownSuggestion(text, letra)};
}

int historyItemHeight() { return plugin::esHD() ? 30 : 20; }
int suggestionItemHeight() { return plugin::esHD() ? 34 : 20; }

}  // namespace kelvo::keyquill
