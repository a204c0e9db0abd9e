/*
 * Decides whether a list overflows its page, then hides or places the two pieces of its strip.
 * updateScrollStrip settles an entry count first; steps compares it with the rows that fit and
 * asks layoutFor for the geometry. The helpers report unusable input by throwing, and
 * updateScrollStrip turns those exceptions into log warnings.
 */
#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/config/tree.hpp"

namespace kelvo::statusrail {

namespace {

// A coordinate as a widget keeps it; a sum beyond what it can hold is a failure of the call.
int pixels(long long v) {
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw std::overflow_error("statusrail: coordinate out of range");
  }
  return static_cast<int>(v);
}

// Rows of one page: the height over the row height, truncated toward zero.
double rowsPerPage(int height, const std::optional<double>& rowHeight) {
  if (!rowHeight) throw std::invalid_argument("statusrail: row height is not a number");
  if (*rowHeight == 0) throw std::domain_error("statusrail: row height of zero");
  // Height 260 with rows of 25 gives 10.4, so 10 rows: ten entries hide the strip, eleven call for
  // it. A NaN or overflowing quotient is refused, so the caller's comparison is always with a
  // finite number.
  const double quotient = height / *rowHeight;
  if (!std::isfinite(quotient)) throw std::domain_error("statusrail: rows per page out of range");
  return std::trunc(quotient);
}

void steps(Widgets& screen, const Arguments& args, const std::string& upper, const std::string& lower,
           bool listIsUpper, long long count) {
  // When the list name equals the strip name, the upper piece itself is measured as the list.
  // Otherwise listName is set, because updateScrollStrip refuses a missing one before calling.
  auto list = screen.widget(listIsUpper ? upper : *args.listName);
  const e2::eSize listSize = list->size();
  const double page = rowsPerPage(listSize.h, args.rowHeight);

  if (!(static_cast<double>(count) > page)) {
    screen.widget(upper)->hide();
    screen.widget(lower)->hide();
    return;
  }

  const e2::eSize size = list->size();
  // Leaves before any picture is loaded; the pieces keep whatever visibility they had.
  if (size.w <= kStripWidth) return;

  // Tested only now, so an undecidable flag does not stop the hiding above.
  if (!args.withPictures) throw std::invalid_argument("statusrail: imagen has no truth value");
  if (*args.withPictures) {
    const std::string folder = pictureFolder();
    if (!e2::fileExists(folder + "scroll.png")) return;
    screen.widget(upper)->setPixmapFromFile(folder + "scroll.png");
    // The upper piece already has its new picture here, but neither piece is moved or shown.
    if (!e2::fileExists(folder + "scrollb.png")) return;
    screen.widget(lower)->setPixmapFromFile(folder + "scrollb.png");
  }

  const e2::ePoint at = list->position();
  // The height is the first reading, the one the page was computed from.
  const auto layout = layoutFor(at, {size.w, listSize.h});
  if (!layout) return;

  auto u = screen.widget(upper);
  if (u->size() != layout->upperSize) u->resize(layout->upperSize);
  auto l = screen.widget(lower);
  if (l->size() != layout->lowerSize) l->resize(layout->lowerSize);
  if (u->position() != layout->upperPosition) u->move(layout->upperPosition);
  if (l->position() != layout->lowerPosition) l->move(layout->lowerPosition);
  // Shown last, so a failed resize or move leaves the visibility unchanged.
  u->show();
  l->show();
}

}  // namespace

std::optional<Layout> layoutFor(e2::ePoint listPosition, e2::eSize listSize) {
  if (listSize.w <= kStripWidth) return std::nullopt;
  // Summed as long long so that pixels can check the range before narrowing. A 400x300 list at
  // (100, 50) gets a 20x270 upper piece at (480, 50) and the lower one at (480, 320).
  const long long right = static_cast<long long>(listPosition.x) + listSize.w - kStripWidth;
  const long long bottom = static_cast<long long>(listPosition.y) + listSize.h - kLowerHeight;
  Layout out;
  out.upperSize = {kStripWidth, std::max(0, pixels(static_cast<long long>(listSize.h) - kLowerHeight))};
  out.lowerSize = {kStripWidth, kLowerHeight};
  out.upperPosition = {pixels(right), listPosition.y};
  out.lowerPosition = {pixels(right), pixels(bottom)};
  return out;
}

std::string pictureFolder() {
  auto& setting = e2::configAt<e2::ConfigElement>("config.skin.primary_skin");
  const auto* text = dynamic_cast<const e2::ConfigText*>(&setting);
  const std::string skin = text ? text->value() : setting.valueText();
  // Without a "/" find returns npos, and substr keeps the whole setting.
  return e2::resolveFilename(e2::Scope::Skin) + skin.substr(0, skin.find('/')) + "/";
}

void updateScrollStrip(Widgets& screen, const Arguments& args) {
  const std::string upper = args.strip + "_arr";
  const std::string lower = args.strip + "_abj";

  // Which widget serves as the list, and how many entries it holds. Counting never fails.
  const bool listIsUpper = args.listName && *args.listName == args.strip;
  // Kept when counting is skipped or fails; 999 exceeds an ordinary page, so the strip is then
  // shown.
  long long count = kUncounted;
  if (!listIsUpper && args.strip != "servicelist") {
    try {
      if (args.listName) count = screen.entries(*args.listName);
    } catch (const std::exception& e) {
      count = kUncounted;
      e2::log::once(e2::log::Level::Warning, "statusrail count " + *args.listName,
                    "scrollbar: the entries of {} cannot be counted: {}", e2::log::quote(*args.listName),
                    e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
    }
  }

  try {
    if (!listIsUpper && !args.listName) throw std::invalid_argument("statusrail: no list widget");
    steps(screen, args, upper, lower, listIsUpper, count);
  } catch (const std::exception& e) {
    // A failing step ends the call; what was done before it stays done.
    e2::log::once(e2::log::Level::Warning, "statusrail " + args.strip, "scrollbar {} not drawn: {}",
                  e2::log::quote(args.strip), e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
}

}  // namespace kelvo::statusrail
