// newsbadge: its options, the display level and the texts, as plain functions of plain values.
#include <chrono>
#include <climits>

#include "e2/render/newsbadge.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/number.hpp"
#include "e2/text/regex.hpp"
#include "e2/text/str.hpp"
#include "e2/text/unicode.hpp"

namespace e2::render::news {

namespace {

// A whole number as Python's int() reads it; a well-formed one too large for 64 bits counts as
// the largest (smallest) there is, which is as good as unbounded for a character limit.
std::optional<long long> wholeNumber(std::string_view value) {
  try {
    return text::parseInt(value);
  } catch (const text::OverflowError&) {
    return text::strip(value).starts_with('-') ? LLONG_MIN : LLONG_MAX;
  } catch (const text::ValueError&) {
    return std::nullopt;
  }
}

// A group's date: its text before the first "]", without line breaks, stripped.
std::string groupDate(std::string_view piece) {
  const auto close = piece.find(']');
  return text::strip(text::replace(piece.substr(0, close), "\n", ""));
}

// An item's title: its line after the first "- " up to the next "- ", with brackets turned round.
std::string itemTitle(std::string_view line) {
  std::string title = text::strip(text::replace(between(line, "- ", ""), "\n", ""));
  title = text::replace(text::replace(title, "[", "("), "]", ")");
  return text::strip(title);
}

// The text being built and its length in characters.
struct Builder {
  std::string out;
  long long chars = 0;
  void add(std::string_view piece) {
    out += piece;
    chars += static_cast<long long>(text::len(piece));
  }
};

}  // namespace

Options parseOptions(std::optional<std::string_view> type) {
  Options o;
  if (!type || type->empty()) return o;
  for (const std::string& item : text::split(text::lower(*type), ",")) {
    std::string option;
    std::string value;
    if (item.find('=') != std::string::npos) {
      auto [name, eq, rest] = text::partition(item, "=");
      option = text::strip(name);
      value = text::strip(rest);
    } else {
      option = text::strip(item);
    }
    if (option == "message") {
      o.message = true;
    } else if (option == "horizontal") {
      o.layout = HORIZONTAL;
    } else if (option == "vertical") {
      o.layout = VERTICAL;
    } else if (option == "max") {
      if (auto n = wholeNumber(value)) {
        o.maxChars = *n;
      } else {
        o.badMax.push_back(value);
      }
    } else if (option == "date") {
      o.dateOnly = true;
    }
  }
  return o;
}

int displayLevel(std::optional<std::string_view> updates, std::optional<bool> badge) {
  if (!updates) return 1;
  if (*updates == "0") return 0;
  if (!badge) return 1;
  return *badge ? 2 : 0;
}

std::string between(std::string_view text, std::string_view start, std::string_view end) {
  if (start.empty()) return "";
  const auto at = text.find(start);
  if (at == std::string_view::npos) return "";
  std::string_view piece = text.substr(at + start.size());
  piece = piece.substr(0, piece.find(start));
  if (end.empty()) return std::string(piece);
  return std::string(piece.substr(0, piece.find(end)));
}

std::string updatesList(std::string_view file, Layout layout, long long maxChars) {
  const bool vertical = layout == VERTICAL;
  const std::string_view lineEnd = vertical ? "\n" : "";
  Builder text;
  std::string_view dateSeparator;
  for (const std::string& piece : text::split(text::strip(file), "[*")) {
    if (text::strip(piece).empty()) continue;
    const std::string date = groupDate(piece);
    if (!date.empty()) {
      text.add(dateSeparator);
      text.add("[");
      text.add(date);
      text.add("]");
      text.add(lineEnd);
      if (!vertical) dateSeparator = "    ";
      std::string_view titleSeparator = vertical ? " \u2022 " : " ";
      // The items follow the first "]" that ends a line; a group without one has none.
      if (piece.find("]\n") != std::string::npos) {
        for (const std::string& line : text::split(between(piece, "]\n", ""), "\n")) {
          const std::string title = itemTitle(line);
          if (title.empty()) continue;
          text.add(titleSeparator);
          text.add(title);
          text.add(lineEnd);
          titleSeparator = " \u2022 ";
          if (text.chars > maxChars) {
            text.add("...");
            break;
          }
        }
      }
    }
    if (text.chars > maxChars) break;
  }
  return std::move(text.out);
}

std::optional<UpdateDate> parseUpdateDate(std::string_view raw) {
  // Python's strptime with "%d-%m-%Y %H:%M:%S": its patterns of the directives, the blank as
  // any run of white space, a match from the start that must take the whole text.
  static const text::Regex pattern(
      R"((3[01]|[12]\d|0[1-9]|[1-9]| [1-9])-(1[0-2]|0[1-9]|[1-9])-(\d\d\d\d)\s+(2[0-3]|[0-1]\d|\d):([0-5]\d|\d):(6[0-1]|[0-5]\d|\d))",
      text::RegexFlag::IgnoreCase);
  const auto m = pattern.match(raw);
  if (!m || static_cast<std::size_t>(m->end()) != raw.size()) return std::nullopt;
  int fields[6];
  for (int i = 0; i < 6; ++i) {
    const auto n = text::tryParseInt(m->str(i + 1));
    if (!n) return std::nullopt;
    fields[i] = static_cast<int>(*n);
  }
  UpdateDate d;
  d.day = fields[0];
  d.month = fields[1];
  d.year = fields[2];
  d.hour = fields[3];
  d.minute = fields[4];
  d.second = fields[5];
  using namespace std::chrono;
  // As Python's date(): years 1 to 9999, a day the month has.
  const year_month_day ymd{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}};
  if (d.year < 1 || !ymd.ok()) return std::nullopt;
  const sys_days days{ymd};
  d.weekday = static_cast<int>(weekday{days}.iso_encoding()) - 1;
  d.yearday = static_cast<int>((days - sys_days{year{d.year} / January / 1}).count()) + 1;
  return d;
}

std::string dateText(const std::optional<std::string>& updates, const DateFormatter& format) {
  if (!updates) return "";
  std::string raw = text::replace(*updates, "\n", "");
  const auto date = parseUpdateDate(raw);
  if (!date) return raw;
  auto formatted = format(*date);
  return formatted ? std::move(*formatted) : raw;
}

std::string badgeText(int level, const UpdateFiles& files, const Options& options, const std::function<bool()>& newUpdates,
                      const DateFormatter& format, const Translate& tr) {
  if (level <= 1 || !files.lastUpdates) return "";
  std::string out = options.dateOnly ? dateText(files.updates, format)
                                     : updatesList(*files.lastUpdates, options.layout, options.maxChars);
  if (out.empty() || !options.message) return out;
  const std::string title = newUpdates() ? tr("New updates!") : tr("Latest Updates");
  return title + ": " + out;
}

}  // namespace e2::render::news
