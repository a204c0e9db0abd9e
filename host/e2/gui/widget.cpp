/*
 * Builds the one-line texts that stand for what widgets show, and keeps a list's selection inside
 * its rows.
 */
#include "e2/gui/widget.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace e2 {

// Zero-padded to eight digits: 0x00ffffff gives "#00ffffff".
std::string gRGB::toString() const { return fmt::format("#{:08x}", argb); }

std::string eLabel::content() const { return fmt::format("\"{}\"", text_); }

namespace {

// "picture <its file name>".
std::string pictureText(const std::string& file) {
  const auto slash = file.rfind('/');
  return "picture " + (slash == std::string::npos ? file : file.substr(slash + 1));
}

}  // namespace

std::string ePixmap::content() const { return file_.empty() ? std::string() : pictureText(file_); }

std::string eSlider::content() const {
  std::string out = fmt::format("{} of {}..{}", value_, start_, end_);
  if (!file_.empty()) out += ", " + pictureText(file_);
  return out;
}

void eListbox::setRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  // The selection is kept by index, not by row content: index 4 becomes 2 when three rows remain.
  if (selected_ >= static_cast<int>(rows_.size())) selected_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
}

void eListbox::moveSelectionTo(int index) {
  if (rows_.empty()) {
    selected_ = 0;
    return;
  }
  // std::clamp needs an upper bound of at least 0, hence the early return for an empty list.
  selected_ = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
}

gFont eListbox::font(int i) const {
  if (i >= 0 && i < static_cast<int>(fonts_.size())) return fonts_[static_cast<std::size_t>(i)];
  return gFont{};
}

void eListbox::setFont(int i, gFont f) {
  if (i < 0) return;
  // Gaps are filled with default fonts: setting font 2 first makes three entries.
  if (fonts_.size() <= static_cast<std::size_t>(i)) fonts_.resize(static_cast<std::size_t>(i) + 1);
  fonts_[static_cast<std::size_t>(i)] = std::move(f);
}

std::string eListbox::content() const {
  // An empty list reports -1, although selected_ itself stays 0.
  return fmt::format("{} rows, selected {}", rows_.size(), rows_.empty() ? -1 : selected_);
}

// Removes the pointer only; the widget is not deleted.
void eWindow::removeChild(eWidget* w) { std::erase(children_, w); }

}  // namespace e2
