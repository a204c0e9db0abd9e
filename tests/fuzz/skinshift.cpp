// The skin conversion's readers of outside text: the skin list file, a list template, a screen
// element rewritten whole or not at all, and a review row's display text.
#include <cstdlib>
#include <sstream>

#include <pugixml.hpp>

#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinlist.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "fuzz.hpp"

namespace {

namespace ss = kelvo::skinshift;

bool framed(const std::string& list) { return list.size() >= 1 && list.front() == ',' && list.back() == ','; }

std::string xml(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const std::string_view input = kelvo::fuzz::text(data, size);

  // The list file: every list comes out framed by commas, and a save reads back the same way.
  ss::ListTexts lists = ss::readLists(input);
  if (!framed(lists.include) || !framed(lists.exclude) || !framed(lists.force)) std::abort();
  kelvo::fuzz::parsed(!(lists == ss::ListTexts{}));
  const ss::ListTexts again = ss::readLists(ss::listFile(ss::cleanNames(lists.include), ss::cleanNames(lists.exclude),
                                                         ss::cleanNames(lists.force)));
  if (!framed(again.include) || !framed(again.exclude) || !framed(again.force)) std::abort();
  const auto [first, second] = kelvo::fuzz::split(input);
  ss::mergedSave(lists, {{std::string(first), std::string(second)}});

  const ss::ScreenRewriter rewriter(1.5, [](const std::string&) { return false; });
  try {
    rewriter.rewriteTemplate(input);
  } catch (const ss::RewriteError&) {
  }

  // A screen: rewritten whole, or left exactly as it was.
  pugi::xml_document doc;
  if (doc.load_buffer(input.data(), input.size(), pugi::parse_default | pugi::parse_ws_pcdata)) {
    if (pugi::xml_node screen = doc.document_element()) {
      const std::string before = xml(screen);
      try {
        rewriter.rewrite(screen);
      } catch (const ss::RewriteError&) {
        if (xml(screen) != before) std::abort();
      }
    }
  }

  ss::SkinShift::splitRow(input);
  ss::textBetween(input, first, second);
  return 0;
}
