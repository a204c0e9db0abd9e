// The series definitions file: read, walked as the daily run walks it, added to, written and read
// again. What is written must read back, and give the same text when written again; a series
// that was added must be found by its name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/taskwarden.hpp"
#include "fuzz.hpp"

using kelvo::taskwarden::SeriesBook;
using kelvo::taskwarden::SeriesFileError;

namespace {
[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const std::string_view input = kelvo::fuzz::text(data, size);
  std::optional<SeriesBook> book;
  try {
    book.emplace(SeriesBook::parse(input));
  } catch (const SeriesFileError&) {
    return 0;
  }
  kelvo::fuzz::parsed(!book->series().empty());
  for (const auto item : book->series()) {
    const auto fields = book->fields(item);
    if (fields.name && !book->find(*fields.name)) fail("a series is not found by its name", *fields.name);
    book->hasEntry(item, 1, 1);
    // Every field as the daily run converts it: read, or the definition refused.
    try {
      kelvo::taskwarden::searchOf(fields);
    } catch (const kelvo::taskwarden::DefinitionError&) {
    }
  }
  book->hasChildren();

  // A series named by the input's last bytes (any bytes at all), with an entry.
  const std::string name(input.substr(input.size() - std::min<std::size_t>(input.size(), 12)));
  std::optional<SeriesBook::Item> added;
  try {
    kelvo::taskwarden::NewSeries series;
    series.name = name;
    series.serviceRef = name;
    added = book->add(series);
    book->addEntry(*added, {name, name, 1767225600, 3600, 4, static_cast<long long>(size)});
    if (!book->series().empty()) book->addEntry(book->series().front(), {"", "", 0, 0, -1, 0});
  } catch (const SeriesFileError&) {
  }

  const std::string written = book->text();
  if (written.size() > SeriesBook::kMaxFileBytes) return 0;
  std::optional<SeriesBook> again;
  try {
    again.emplace(SeriesBook::parse(written));
  } catch (const SeriesFileError& e) {
    fail(e.what(), written);
  }
  if (again->text() != written) fail("written again, the text differs", written + "\n----\n" + again->text());
  if (added && book->fields(*added).name && !again->find(name)) fail("the added series is not found", written);
  return 0;
}
