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

// A text argument compared with fixed codes: anything that is not a str matches none of them.
std::string code(const py::object& value) {
  return py::isinstance<py::str>(value) ? value.cast<std::string>() : std::string();
}

// Moves the frame component's widget, as the calling screen's code would: frame.instance.move.
void moveFrame(const py::object& frame, e2::ePoint p) {
  frame.attr("instance").attr("move")(py::module_::import("enigma").attr("ePoint")(p.x, p.y));
}

}  // namespace

void registerModule() {
  e2::python::registerModule("Plugins.Extensions.kelvoMenu.skinshift.skinforge", [](py::module_& m) {
    m.attr("ePoint") = e2::python::importModule("enigma").attr("ePoint");
    // The HD helpers come from the main plug-in module, which is loaded here when it is not yet.
    py::module_ plugin = e2::python::importModule("Plugins.Extensions.kelvoMenu.plugin");
    for (const char* name : {"esHD", "fhd", "fontHD"}) m.attr(name) = plugin.attr(name);

    m.def(
        "skinforge",
        [](const py::str& nom, const py::object&, const py::object& pixlab) {
          return skinforge(nom.cast<std::string>(), code(pixlab));
        },
        py::arg("nom"), py::arg("llista"), py::arg("pixlab"));
    m.def(
        "skinonline",
        [](const py::str& nom, const py::object&, const py::object& pixlab) {
          std::string text = skinonline(nom.cast<std::string>(), code(pixlab));
          py::print(text);  // the text on the standard output as well, for the image's log
          return text;
        },
        py::arg("nom"), py::arg("llista"), py::arg("pixlab"));
    m.def(
        "movesel",
        [](std::int64_t posicio, std::int64_t pag, const py::object& x) {
          moveFrame(x, moveselPoint(posicio, pag));
        },
        py::arg("posicio"), py::arg("pag"), py::arg("x"));
    m.def(
        "movesel2",
        [](const py::object& llista, std::int64_t posicio, std::int64_t posiy, const py::object& x,
            const py::object& list, const py::object& direccio) {
          const GridStep s = movesel2Step(static_cast<std::int64_t>(py::len(llista)), posicio, posiy, code(direccio));
          if (s.listIndex) list.attr("moveToIndex")(*s.listIndex);
          moveFrame(x, s.frame);
          return py::make_tuple(s.posicio, s.posiy);
        },
        py::arg("llista"), py::arg("posicio"), py::arg("posiy"), py::arg("x"), py::arg("m"), py::arg("direccio"));
  });
}

}  // namespace kelvo::skinforge
