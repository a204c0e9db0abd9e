/*
 * Turns the skin attributes of the guide's list into a ListLayout, and that layout into the cells
 * of a row. resolveLayout has to run first: each attribute passes through a reader that logs a
 * value it cannot use and takes a default, so a bad value costs one field and not the whole
 * layout. eventRow and separatorRow then place text and picture cells from the finished layout,
 * which they only read. No state is kept here between calls.
 */
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/rowlayout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/datetexts.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/skin.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace kelvo::guidelet {

namespace {

// A whole number of a skin, within the bound of the skin's numbers.
std::optional<int> skinNumber(std::string_view text) {
  const auto v = e2::text::tryParseInt(text);
  // The range, both bounds included, is checked before the cast to int, so an oversized number is
  // refused and not cut down.
  if (!v || *v < -e2::skin::kMaxSkinNumber || *v > e2::skin::kMaxSkinNumber) return std::nullopt;
  return static_cast<int>(*v);
}

// A skin value where a whole number belongs that is none, or one out of range: the default
// stays, told once.
int integerAttribute(const e2::SkinAttributes& attributes, std::string_view name, int fallback) {
  // The default goes through the same parse as text, so a missing attribute needs no branch of its
  // own: without postxt, "185" is parsed back to 185.
  const std::string text = attributeText(attributes, name, std::to_string(fallback));
  if (auto v = skinNumber(text)) return *v;
  // The key holds the name and the bad text, so two different bad values of one attribute are both
  // told.
  e2::log::once(e2::log::Level::Warning, "guide list attribute " + std::string(name) + "=" + text,
                "guide list: the skin attribute {}={} is no whole number within ±{}; {} is used", name,
                e2::log::quote(text), e2::skin::kMaxSkinNumber, fallback);
  return fallback;
}

Colour colourAttribute(const e2::SkinAttributes& attributes, std::string_view name, std::string_view fallback) {
  const std::string text = attributeText(attributes, name, fallback);
  if (auto argb = colourValue(text)) return {text, *argb};
  e2::log::once(e2::log::Level::Warning, "guide list attribute " + std::string(name) + "=" + text,
                "guide list: the skin attribute {}={} names no colour; {} is used", name, e2::log::quote(text),
                fallback);
  // Text and number both come from the default here, so the pair cannot disagree; 0 is used only
  // if the default itself names no colour.
  return {std::string(fallback), colourValue(fallback).value_or(0)};
}

FontSlot fontOf(const e2::SkinAttributes& attributes, std::string_view name, int fallback) {
  if (auto font = fontAttribute(attributes, name, std::to_string(fallback))) return *font;
  e2::log::once(e2::log::Level::Warning, "guide list attribute " + std::string(name),
                "guide list: the skin attribute {} has no whole size; size {} is used", name, fallback);
  // The face the skin gave is dropped together with the unreadable size.
  return {"Regular", fallback};
}

// `font` is a slot number, not a size: rows use 0 for the begin time, 1 for the title, 2 for
// separators and 3 for the duration, so the list must set its fonts under the same numbers.
e2::TextCell textCell(e2::eRect rect, int font, int flags, std::string text, std::uint32_t color) {
  e2::TextCell c;
  c.rect = rect;
  c.font = font;
  c.flags = flags;
  c.text = std::move(text);
  c.color = e2::gRGB{color};
  return c;
}

e2::PictureCell pictureCell(e2::eRect rect, std::string picture) {
  e2::PictureCell c;
  c.rect = rect;
  c.picture = std::move(picture);
  c.flags = e2::BT_SCALE | e2::BT_KEEP_ASPECT_RATIO;
  return c;
}

}  // namespace

std::string dashedRule() { return " " + std::string(153, '-'); }

std::string attributeText(const e2::SkinAttributes& attributes, std::string_view name, std::string_view fallback) {
  for (const auto& [key, value] : attributes) {
    // An attribute that is present but empty counts as found, so the default is not used for it.
    if (key == name) return value;
  }
  return std::string(fallback);
}

// "Regular;22" gives that face at 22, "22" alone keeps the slot's default face, and "Regular;big"
// gives nothing.
std::optional<FontSlot> parseFontValue(std::string_view value) {
  const auto parts = e2::text::split(value, ";");
  FontSlot font;
  std::string_view size = parts[0];
  if (parts.size() >= 2) {
    font.family = parts[0];
    size = parts[1];
  }
  const auto n = skinNumber(size);
  if (!n) return std::nullopt;
  font.size = *n;
  return font;
}

std::optional<FontSlot> fontAttribute(const e2::SkinAttributes& attributes, std::string_view name,
                                      std::string_view fallback) {
  std::string_view value = fallback;
  for (const auto& [key, v] : attributes) {
    if (key == name) value = v;  // the last one counts
  }
  return parseFontValue(value);
}

// Turns the skin parser's exception into an empty result, so callers can choose their own default.
std::optional<std::uint32_t> colourValue(std::string_view text) {
  try {
    return e2::skin::parseColor(text).argb;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// With the factor 1.5, 3 becomes 4 (from 4.5) and 21 becomes 32 (from 31.5). Off HD the factor is
// ignored, but the limits still hold.
int scaled(bool hd, double num, double factor) {
  // Halves to the even one; held within the skin's numbers, as the sum it was made of may not be.
  const double v = std::nearbyint(hd ? num * factor : num);
  return static_cast<int>(std::clamp<double>(v, -e2::skin::kMaxSkinNumber, e2::skin::kMaxSkinNumber));
}

ListLayout resolveLayout(const e2::SkinAttributes& a, bool hd) {
  ListLayout l;
  l.textPosition = integerAttribute(a, "postxt", 185);
  l.colorDate = colourAttribute(a, "colorDate", "#53a9ff");
  l.colorDeactivated = colourAttribute(a, "colorDeactivated", "#777777");
  l.colorBegin = colourAttribute(a, "colorBegin", "#e5b243");
  l.colorDuration = colourAttribute(a, "colorDuration", "#999999");
  l.colorEvent = colourAttribute(a, "colorEvent", "#ffffff");
  l.sizeDate = fontOf(a, "fontDate", 21);
  l.sizeBegin = fontOf(a, "fontBegin", 19);
  l.sizeDuration = fontOf(a, "fontDuration", 19);
  l.sizeEvent = fontOf(a, "fontEvent", 20);
  l.posBegin = integerAttribute(a, "posBegin", kMargin - 2);
  // Only the default is scaled for HD; a position the skin gives is taken as it stands.
  l.posGenreIcon = integerAttribute(a, "posgeticonogenero", scaled(hd, 793));
  l.posDuration = integerAttribute(a, "posDuration", 155);
  // textPosition must be read before this line: postxt=200 without posEvent puts the title at 200
  // too.
  l.posEvent = integerAttribute(a, "posEvent", l.textPosition);
  l.posyBegin = integerAttribute(a, "posyBegin", 0);
  l.posyGenreIcon = integerAttribute(a, "posygeticonogenero", 1);
  l.posyDuration = integerAttribute(a, "posyDuration", 0);
  l.posyEvent = integerAttribute(a, "posyEvent", 3);
  l.cellHeight = integerAttribute(a, "sizey", 25);
  l.dateMode = integerAttribute(a, "esFecha", 0);
  return l;
}

e2::MultiContentRow eventRow(const ListLayout& l, const EventFields& e, const RowContext& ctx) {
  const bool hd = ctx.hd;
  const bool clock = ctx.clock != 0;
  // Checked before a cell is built. As 0 means no timer, the usable indexes are 1 to 29, and
  // `clocks` may be null only when the index is 0.
  if (clock && (!ctx.clocks || ctx.clock < 0 || ctx.clock >= static_cast<int>(ctx.clocks->size()))) {
    throw std::out_of_range("clock picture " + std::to_string(ctx.clock) + " does not exist");
  }
  const std::tm t = e2::text::localtime(e.begin);
  const double begin = static_cast<double>(e.begin);
  // Summed as doubles because `now` carries fractions, and so that a huge duration cannot overflow
  // an integer.
  const double end = begin + static_cast<double>(e.duration);
  // Running from its begin to its end, both counted: the time left, from the duration itself.
  const std::string duration = begin <= ctx.now && end >= ctx.now ? durationText(end - ctx.now, true)
                                                                   : durationText(static_cast<double>(e.duration));
  // posDuration is the cell's right edge; the left edge stays at 65, or 96 on HD, whatever the
  // skin says. The default 155 gives a width of 90, or 90 + (155 - 186) = 59 on HD.
  const int durationWidth = 90 + (l.posDuration - scaled(hd, 155, 1.2));
  e2::MultiContentRow row;
  row.push_back(textCell({{l.posBegin, l.posyBegin}, {kBeginWidth, l.cellHeight}}, 0,
                         e2::RT_HALIGN_LEFT | e2::RT_VALIGN_CENTER, e2::text::pyformat("%02d:%02d", t.tm_hour, t.tm_min),
                         l.colorBegin.argb));
  row.push_back(textCell({{l.posDuration - durationWidth, l.posyDuration}, {durationWidth, l.cellHeight}}, 3,
                         e2::RT_HALIGN_RIGHT | e2::RT_VALIGN_CENTER, duration, l.colorDuration.argb));
  // The title moves 21 pixels, 32 on HD, to make room for the clock, while its width stays the
  // same.
  row.push_back(textCell({{clock ? l.posEvent + scaled(hd, 21) : l.posEvent, l.posyEvent},
                          {kTitleWidth, l.cellHeight}},
                         1, e2::RT_HALIGN_LEFT | e2::RT_VALIGN_CENTER, e.title, l.colorEvent.argb));
  if (clock) {
    // With textPosition 185 and the default duration cell, the clock stands at 156, or 226 on HD;
    // in date mode 1 at 185 - 90 - 6 = 89, or 174 on HD.
    const int x = l.dateMode == 1 ? scaled(hd, l.textPosition - durationWidth - 6, 1.45)
                                  : scaled(hd, l.textPosition - 29, 1.45);
    row.push_back(pictureCell({{x, scaled(hd, 2)}, {scaled(hd, 24), scaled(hd, 24)}},
                              (*ctx.clocks)[static_cast<std::size_t>(ctx.clock)]));
  }
  // The icon is optional: without a genre code or a lookup, or when the lookup throws, the row
  // keeps its other cells.
  if (ctx.showGenre && e.genre && ctx.genreIcon) {
    std::optional<std::string> icon;
    try {
      icon = ctx.genreIcon(*e.genre);
    } catch (const std::exception& ex) {
      e2::log::once(e2::log::Level::Warning, "guide genre icon " + std::to_string(*e.genre),
                    "guide list: no genre icon for genre {}: {}", *e.genre, e2::log::quote(ex.what(), e2::log::kQuoteMessageMax));
    }
    if (icon) {
      const int side = scaled(hd, 23, 1.7);
      row.push_back(pictureCell({{l.posGenreIcon, l.posyGenreIcon}, {side, side}}, *icon));
    }
  }
  return row;
}

e2::MultiContentRow separatorRow(const ListLayout& l, std::string_view text) {
  e2::MultiContentRow row;
  // This prefix is how the caller marks the no-events row, so a day's text must not begin with it.
  if (text.starts_with("-- (")) {
    row.push_back(textCell({{5, 0}, {kSeparatorWidth, l.cellHeight}}, 2, e2::RT_HALIGN_LEFT,
                           e2::text::replace(text, "--", ""), l.colorDeactivated.argb));
    return row;
  }
  // Built by hand and not with pictureCell, since the short entry is given no scaling flags.
  e2::PictureCell calendar;
  calendar.rect = {{0, 3}, {21, 21}};
  calendar.picture = std::string(kCalendarPicture);
  calendar.form = e2::EntryForm::Short;
  row.push_back(std::move(calendar));
  // The text starts at 22, just right of the 21 pixel wide calendar picture.
  row.push_back(textCell({{22, 0}, {kSeparatorWidth, l.cellHeight}}, 2, e2::RT_HALIGN_LEFT | e2::RT_VALIGN_CENTER,
                         std::string(text) + dashedRule(), l.colorDate.argb));
  return row;
}

}  // namespace kelvo::guidelet
