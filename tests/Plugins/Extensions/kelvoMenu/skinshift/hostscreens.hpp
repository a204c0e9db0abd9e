#pragma once
// For the tests that set a skin loader written in Python beside the host's: the screens as the
// host's loader applies them (its screen hooks run on a copy of each), published to Python as
// builtins.host_screens (name -> XML text), and builtins.form(element), the form both sides are
// compared in: tag, attributes in order, texts and tails, children, where a text of white space
// alone counts as none (the host's loader keeps no indentation).
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"

namespace kelvo::test {

inline void publishHostScreens(const std::vector<std::string>& names) {
  namespace py = pybind11;
  py::dict screens;
  for (const auto& name : names) {
    const auto applied = e2::skin::prepareScreen(e2::skin::findScreen({name}), {name}, {}, name);
    std::ostringstream text;
    applied.element.print(text, "", pugi::format_raw);
    screens[py::str(name)] = text.str();
  }
  py::module_::import("builtins").attr("host_screens") = screens;
  e2::python::exec(
      "import builtins\n"
      "def form(e):\n"
      "    text = lambda t: t if t and t.strip() else None\n"
      "    return (e.tag, list(e.items()), text(e.text), [(form(c), text(c.tail)) for c in e])\n"
      "builtins.form = form\n");
}

inline void dropHostScreens() { e2::python::exec("import builtins\ndel builtins.host_screens, builtins.form\n"); }

}  // namespace kelvo::test
