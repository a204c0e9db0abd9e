/*
 * Builds the rows of the two lists and hands them to the host's list component as Python objects.
 * A buildList collects the texts, makes one RowText for each and passes both to fill, which puts
 * the plain text in element 0 of a row and the drawn form in a tuple behind it. texts and
 * currentText read element 0 only, so the dot drawn in a suggestion stays out of the text a caller
 * gets.
 */
#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"

#include <memory>
#include <utility>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

RowText historyRow(std::string text) {
  if (plugin::hdDesktop()) return {8, 0, 525, 30, std::move(text)};
  return {5, 0, 350, 20, std::move(text)};
}

std::string shownSuggestion(std::string_view text, const std::optional<std::string>& prefix) {
  if (!prefix) return std::string(text);
  const auto n = static_cast<long>(e2::text::len(*prefix));
  return e2::text::slice(text, 0, n) + "\u00B7" + e2::text::slice(text, n);
}

RowText suggestionRow(std::string_view text, const std::optional<std::string>& prefix) {
  return {plugin::fhd(5), 0, plugin::fhd(350), plugin::fhd(20, 2), shownSuggestion(text, prefix)};
}

int historyItemHeight() { return plugin::hdDesktop() ? 30 : 20; }
int suggestionItemHeight() { return plugin::hdDesktop() ? 34 : 20; }

namespace {

e2::python::Ref multiContent() {
  auto content = std::make_unique<e2::MultiListContent>();
  const std::string face = plugin::fontHD("Regular");
  content->setFont(0, {face, kRowFontSize});
  content->setFont(1, {face, kLargeFontSize});
  return ref(py::cast(std::move(content)));
}

}  // namespace

EntryList::EntryList(e2::python::Ref rows, bool wrapAround) : MenuList(multiContent(), wrapAround) {
  setList(std::move(rows));
}

std::vector<std::string> EntryList::texts() const { return rowTexts(object(list())); }

// Softer than texts(): a selected row whose element 0 is no str gives nothing instead of a
// TypeError.
std::optional<std::string> EntryList::currentText() const {
  const e2::python::Ref row = current();
  if (!row) return std::nullopt;
  py::object text = object(row)[py::int_(0)];
  if (!py::isinstance<py::str>(text)) return std::nullopt;
  return text.cast<std::string>();
}

// The two vectors run in parallel, so entries must hold at least as many elements as texts.
void EntryList::fill(const std::vector<std::string>& texts, const std::vector<RowText>& entries) {
  py::list rows;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const RowText& e = entries[i];
    py::list row;
    row.append(py::str(texts[i]));
    // The 0 after the height picks font 0, the row font set in multiContent.
    row.append(py::make_tuple(static_cast<int>(e2::MultiListContent::TYPE_TEXT), e.x, e.y, e.width, e.height, 0,
                              kRowTextFlags, py::str(e.shown)));
    rows.append(std::move(row));
  }
  setList(ref(rows));
  moveToIndex(0);
}

void EntryList::postWidgetCreate(e2::eWidget& w) {
  MenuList::postWidgetCreate(w);
  // The row height can only be set here, as the list box does not exist before the widget is made.
  static_cast<e2::eListbox&>(w).setItemHeight(itemHeight());
  refresh();
}

void HistoryList::buildList() {
  const std::vector<std::string> recent = readRecentTexts();
  std::vector<RowText> entries;
  for (const auto& text : recent) entries.push_back(historyRow(text));
  fill(recent, entries);
}

void SuggestionList::buildList(const std::optional<std::string>& prefix, const std::vector<std::string>& recent) {
  const std::vector<std::string> found = suggestionsFor(prefix, recent);
  std::vector<RowText> entries;
  for (const auto& text : found) entries.push_back(suggestionRow(text, prefix));
  fill(found, entries);
}

}  // namespace kelvo::keyquill
