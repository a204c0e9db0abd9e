// Plugins.Extensions.kelvoMenu.skinshift.skinforge: the skins of the extra-downloads panel and
// the online-TV grid, and the movement of their selection frame, for the screens of other
// plug-ins that build their skin from here and pass their own frame and list components.
#include <cstdint>
#include <string>

#include "Plugins/Extensions/kelvoMenu/skinshift/skinforge.hpp"
#include "e2/python/python.hpp"

namespace kelvo::skinforge {

namespace {

namespace py = pybind11;

// The code among codes that value equals by Python's ==, or "" (which matches no code) when it
// equals none of them: a value of another type or case is no code.
std::string code(const py::object& value, std::initializer_list<const char*> codes) {
  for (const char* c : codes) {
    if (value.equal(py::str(c))) return c;
  }
  return {};
}

// Moves the frame component's widget, as the calling screen's code would: frame.instance.move.
void moveFrame(const py::object& frame, e2::ePoint p) { frame.attr("instance").attr("move")(py::cast(p)); }

}  // namespace

void registerModule() {
  e2::python::registerModule("Plugins.Extensions.kelvoMenu.skinshift.skinforge", [](py::module_& m) {
    m.attr("ePoint") = e2::python::importModule("enigma").attr("ePoint");
    // The HD helpers come from the main plug-in module, which is loaded here when it is not yet.
    py::module_ plugin = e2::python::importModule("Plugins.Extensions.kelvoMenu.plugin");
    for (const char* name : {"esHD", "fhd", "fontHD"}) m.attr(name) = plugin.attr(name);

    m.def(
        "skinforge",
        [](const py::str& name, const py::object&, const py::object& cellKind) {
          return panelSkin(name.cast<std::string>(), code(cellKind, {"lab", "pix"}));
        },
        py::arg("nom"), py::arg("llista"), py::arg("pixlab"));
    m.def(
        "skinonline",
        [](const py::str& name, const py::object&, const py::object& cellKind) {
          std::string text = gridSkin(name.cast<std::string>(), code(cellKind, {"lab", "pix"}));
          // The text on the standard output as well, for the image's log.
          py::module_::import("builtins").attr("print")(text);
          return text;
        },
        py::arg("nom"), py::arg("llista"), py::arg("pixlab"));
    m.def(
        "movesel",
        [](std::int64_t position, std::int64_t page, const py::object& frame) {
          moveFrame(frame, panelFramePoint(position, page));
        },
        py::arg("posicio"), py::arg("pag"), py::arg("x"));
    m.def(
        "movesel2",
        [](const py::object& items, std::int64_t position, std::int64_t row, const py::object& frame,
           const py::object& list, const py::object& direction) {
          const auto count = static_cast<std::int64_t>(py::len(items));
          const GridStep s = gridStep(count, position, row, code(direction, {"d", "u", "r"}));
          if (s.listIndex) list.attr("moveToIndex")(*s.listIndex);
          moveFrame(frame, s.frame);
          return py::make_tuple(s.position, s.row);
        },
        py::arg("llista"), py::arg("posicio"), py::arg("posiy"), py::arg("x"), py::arg("m"), py::arg("direccio"));
  });
}

}  // namespace kelvo::skinforge
