#include "Plugins/Extensions/kelvoMenu/kvoPlugins/vyxTimerEntry/seriesbook.hpp"

namespace kelvo::taskwarden {

SeriesBook::SeriesBook() { doc_.append_child("vyxtimers"); }
SeriesBook::SeriesBook(SeriesBook&&) noexcept = default;
SeriesBook& SeriesBook::operator=(SeriesBook&&) noexcept = default;
SeriesBook::~SeriesBook() = default;

SeriesBook SeriesBook::load(const std::filesystem::path&) { throw SeriesFileError("not built yet"); }
SeriesBook SeriesBook::parse(std::string_view, std::string_view) { throw SeriesFileError("not built yet"); }
bool SeriesBook::hasChildren() const { return false; }
std::vector<SeriesBook::Item> SeriesBook::series() const { return {}; }
SeriesFields SeriesBook::fields(Item) const { return {}; }
std::optional<SeriesBook::Item> SeriesBook::find(std::string_view) const { return std::nullopt; }
SeriesBook::Item SeriesBook::add(const NewSeries&) { return {}; }
bool SeriesBook::hasEntry(Item, long long, long long) const { return false; }
void SeriesBook::addEntry(Item, const SeriesEntry&) {}
std::string SeriesBook::text() const { return {}; }
void SeriesBook::save(const std::filesystem::path&) const {}

}  // namespace kelvo::taskwarden
