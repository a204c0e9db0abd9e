#include "e2/gui/render.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "e2/base/log.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
std::string className(const Screen& screen) {
  py::object self = py::cast(&screen, py::return_value_policy::reference);
  py::object type = py::type::of(self);
  return py::str(type.attr("__module__")).cast<std::string>() + "." + py::str(type.attr("__name__")).cast<std::string>();
}

// A screen stack drawn: lines of text, and lists whose rows stand between them.
struct Part {
  bool list = false;
  bool blank = false;             // a widget that shows nothing (no text, no picture)
  std::string text;               // lines, each ending in "\n" (not a list)
  std::vector<std::string> rows;  // a list's rows, one line each without its "\n"
  int selected = -1;              // the list's selected row
};
using Drawing = std::vector<Part>;

void addText(Drawing& d, std::string_view text, bool blank = false) {
  if (d.empty() || d.back().list || d.back().blank || blank) d.emplace_back().blank = blank;
  d.back().text += text;
}

// A widget's content that shows nothing: none, or a text of blanks.
bool showsNothing(std::string_view content) {
  if (content.size() >= 2 && content.front() == '"' && content.back() == '"') content = content.substr(1, content.size() - 2);
  return content.find_first_not_of(' ') == std::string_view::npos;
}

void drawList(const eListbox& list, Drawing& d) {
  const auto& rows = list.rows();
  Part& part = d.emplace_back();
  part.list = true;
  part.selected = list.selectedIndex();
  part.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string cells;
    for (const auto& cell : rows[i]) {
      std::string text = !cell.text.empty() ? cell.text : !cell.pixmap.empty() ? "[" + cell.pixmap.substr(cell.pixmap.rfind('/') + 1) + "]" : "";
      // A row is one line: the line ends that end a text show nothing, one within it is a blank.
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
      if (text.empty()) continue;
      if (!cells.empty()) cells += " | ";
      cells += text;
    }
    const bool selected = list.selectionEnabled() && static_cast<int>(i) == list.selectedIndex();
    part.rows.push_back(fmt::format("      {} {}", selected ? ">" : " ", cells));
  }
}

void drawScreen(const Screen& screen, Drawing& d) {
  const auto& names = screen.skinNames();
  addText(d, fmt::format("== {} [{}] \"{}\"\n", className(screen), names.empty() ? "-" : names.front(), screen.title()));
  std::vector<const eWidget*> widgets(screen.instance().children().begin(), screen.instance().children().end());
  std::stable_sort(widgets.begin(), widgets.end(), [](const eWidget* a, const eWidget* b) { return a->zPosition() < b->zPosition(); });
  for (const eWidget* w : widgets) {
    if (!w->isVisible()) continue;
    std::string content = w->content();
    addText(d,
            fmt::format("   {} {} @{},{} {}x{}{}{}\n", w->name().empty() ? "-" : w->name(), w->kind(), w->position().x,
                        w->position().y, w->size().w, w->size().h, content.empty() ? "" : ": ", content),
            showsNothing(content));
    if (auto* list = dynamic_cast<const eListbox*>(w)) drawList(*list, d);
  }
}

Drawing drawStack(const Session& session) {
  Drawing d;
  const std::vector<Screen*> stack = session.screens();
  for (const Screen* s : stack) {
    if (s->shown()) drawScreen(*s, d);
  }
  // Pop-ups a screen made with instantiateDialog and shows itself lie on top.
  for (const auto& dlg : session.dialogs()) {
    const Screen& s = py::reinterpret_borrow<py::object>(dlg.get()).cast<const Screen&>();
    if (s.shown() && std::find(stack.begin(), stack.end(), &s) == stack.end()) drawScreen(s, d);
  }
  if (d.empty()) addText(d, "(no screen shown)\n");
  return d;
}

std::string joined(const Drawing& d) {
  std::string out;
  for (const Part& part : d) {
    out += part.text;
    for (const auto& row : part.rows) {
      out += row;
      out += '\n';
    }
  }
  return out;
}

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// The terminal lines text takes: each of its lines at least one, a long one as many as it wraps to.
std::size_t wrappedLines(std::string_view text, std::size_t columns) {
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::size_t width = text::len(text.substr(0, end));
    lines += width == 0 ? 1 : (width + columns - 1) / columns;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// A list's row as one terminal line: escaped, its line breaks and tabs blanks, cut at the width.
std::string terminalRow(std::string_view row, std::size_t columns) {
  std::string out = log::printable(row, kWhole);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  if (text::len(out) > columns) out = text::slice(out, 0, static_cast<long>(columns) - 1) + "\u2026";
  return out;
}

// The lines each list gets of `room`: a list whose rows fit its fair share keeps them all and
// leaves the rest to the longer ones; each gets at least one line.
std::vector<std::size_t> shareLines(const std::vector<std::size_t>& wanted, std::size_t room) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
  std::vector<std::size_t> got(wanted.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t fair = room / (order.size() - k);
    got[order[k]] = std::max<std::size_t>(1, std::min(wanted[order[k]], fair));
    room -= std::min(room, got[order[k]]);
  }
  return got;
}

}  // namespace

std::string renderScreen(const Screen& screen) {
  Drawing d;
  drawScreen(screen, d);
  return joined(d);
}

std::string renderStack(const Session& session) { return joined(drawStack(session)); }

std::string renderStackForTerminal(const Session& session, TerminalView view) {
  Drawing d = drawStack(session);
  if (view.lines == 0) return log::printable(joined(d), kWhole);
  const std::size_t columns = std::max<std::size_t>(view.columns, 8);
  std::size_t fixed = 0;
  std::vector<std::size_t> wanted;
  // Widgets that show nothing are left out: the room is the lists'.
  std::erase_if(d, [](const Part& part) { return part.blank; });
  for (Part& part : d) {
    if (part.list) {
      wanted.push_back(part.rows.size());
    } else {
      part.text = log::printable(part.text, kWhole);
      fixed += wrappedLines(part.text, columns);
    }
  }
  const std::vector<std::size_t> heights = shareLines(wanted, view.lines > fixed ? view.lines - fixed : 0);
  std::string out;
  std::size_t nextList = 0;
  for (const Part& part : d) {
    if (!part.list) {
      out += part.text;
      continue;
    }
    for (const auto& line : listWindow(part.rows, part.selected, heights[nextList++])) {
      out += terminalRow(line, columns);
      out += '\n';
    }
  }
  return out;
}

std::vector<std::string> listWindow(const std::vector<std::string>& rows, int selected, std::size_t height) {
  const std::size_t n = rows.size();
  if (n <= height) return rows;
  height = std::max<std::size_t>(height, 1);
  const std::size_t at = selected >= 0 && static_cast<std::size_t>(selected) < n ? static_cast<std::size_t>(selected) : 0;
  // The first of `k` rows around the selected one.
  auto firstOf = [&](std::size_t k) { return std::min(at > (k - 1) / 2 ? at - (k - 1) / 2 : 0, n - k); };
  // From three lines on, a line tells of the rows left out on each side that has some.
  std::size_t k = height;
  std::size_t first = firstOf(k);
  if (height >= 3) {
    k = height - 1;
    first = firstOf(k);
    if (first > 0 && first + k < n) {
      k = height - 2;
      first = firstOf(k);
    }
  }
  const bool marks = height >= 3;
  auto leftOut = [](std::size_t count, const char* where) {
    return fmt::format("      ({} row{} {})", count, count == 1 ? "" : "s", where);
  };
  std::vector<std::string> out;
  out.reserve(height);
  if (marks && first > 0) out.push_back(leftOut(first, "above"));
  out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(first + k));
  if (marks && first + k < n) out.push_back(leftOut(n - first - k, "below"));
  return out;
}

}  // namespace e2
