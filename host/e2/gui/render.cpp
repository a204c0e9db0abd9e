#include "e2/gui/render.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"

namespace e2 {

namespace py = pybind11;

namespace {
std::string className(const Screen& screen) {
  py::object self = py::cast(&screen, py::return_value_policy::reference);
  py::object type = py::type::of(self);
  return py::str(type.attr("__module__")).cast<std::string>() + "." + py::str(type.attr("__name__")).cast<std::string>();
}

void renderList(const eListbox& list, std::string& out) {
  const auto& rows = list.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string cells;
    for (const auto& cell : rows[i]) {
      std::string text = !cell.text.empty() ? cell.text : !cell.pixmap.empty() ? "[" + cell.pixmap.substr(cell.pixmap.rfind('/') + 1) + "]" : "";
      if (text.empty()) continue;
      if (!cells.empty()) cells += " | ";
      cells += text;
    }
    const bool selected = list.selectionEnabled() && static_cast<int>(i) == list.selectedIndex();
    out += fmt::format("      {} {}\n", selected ? ">" : " ", cells);
  }
}
}  // namespace

std::string renderScreen(const Screen& screen) {
  std::string out;
  const auto& names = screen.skinNames();
  out += fmt::format("== {} [{}] \"{}\"\n", className(screen), names.empty() ? "-" : names.front(), screen.title());
  std::vector<const eWidget*> widgets(screen.instance().children().begin(), screen.instance().children().end());
  std::stable_sort(widgets.begin(), widgets.end(), [](const eWidget* a, const eWidget* b) { return a->zPosition() < b->zPosition(); });
  for (const eWidget* w : widgets) {
    if (!w->isVisible()) continue;
    std::string content = w->content();
    out += fmt::format("   {} {} @{},{} {}x{}{}{}\n", w->name().empty() ? "-" : w->name(), w->kind(), w->position().x,
                       w->position().y, w->size().w, w->size().h, content.empty() ? "" : ": ", content);
    if (auto* list = dynamic_cast<const eListbox*>(w)) renderList(*list, out);
  }
  return out;
}

std::string renderStack(const Session& session) {
  std::string out;
  const std::vector<Screen*> stack = session.screens();
  for (const Screen* s : stack) {
    if (s->shown()) out += renderScreen(*s);
  }
  // Pop-ups a screen made with instantiateDialog and shows itself lie on top.
  for (const auto& dlg : session.dialogs()) {
    const Screen& s = py::reinterpret_borrow<py::object>(dlg.get()).cast<const Screen&>();
    if (s.shown() && std::find(stack.begin(), stack.end(), &s) == stack.end()) out += renderScreen(s);
  }
  if (out.empty()) out = "(no screen shown)\n";
  return out;
}

}  // namespace e2
