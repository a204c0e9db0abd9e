// Plugins.Extensions.kelvoMenu.statusrail: velmoraSB (updateScrollStrip) for Python screens,
// and how the strip reaches a screen's widgets — through their Python objects, as a screen's own
// code does, so a widget class of Python's own (or one that overrides `list`) is used as it
// stands.
#include <functional>
#include <utility>

#include "Plugins/Extensions/kelvoMenu/statusrail.hpp"
#include "e2/gui/screen.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::statusrail {

namespace {

namespace py = pybind11;

class PyPiece : public Piece {
 public:
  explicit PyPiece(py::object component) : component_(std::move(component)) {}
  e2::eSize size() override { return instance().attr("size")().cast<e2::eSize>(); }
  e2::ePoint position() override { return instance().attr("position")().cast<e2::ePoint>(); }
  void resize(e2::eSize size) override { instance().attr("resize")(size); }
  void move(e2::ePoint point) override { instance().attr("move")(point); }
  void show() override { component_.attr("show")(); }
  void hide() override { component_.attr("hide")(); }
  void setPixmapFromFile(const std::string& path) override { instance().attr("setPixmapFromFile")(path); }

 private:
  py::object instance() const { return component_.attr("instance"); }
  py::object component_;
};

class PyWidgets : public Widgets {
 public:
  using Lookup = std::function<py::object(const std::string&)>;
  explicit PyWidgets(Lookup lookup) : lookup_(std::move(lookup)) {}
  std::unique_ptr<Piece> widget(const std::string& name) override { return std::make_unique<PyPiece>(lookup_(name)); }
  long long entries(const std::string& name) override { return static_cast<long long>(py::len(lookup_(name).attr("list"))); }

 private:
  Lookup lookup_;
};

// A Python number as the row height (bool counts, as in Python); anything else is none.
std::optional<double> number(const py::object& value) {
  if (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value)) return std::nullopt;
  try {
    return py::float_(value).cast<double>();
  } catch (const py::error_already_set&) {
    return std::nullopt;  // an int too large for a float
  }
}

std::optional<bool> truth(const py::object& value) {
  const int t = PyObject_IsTrue(value.ptr());
  if (t < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return t != 0;
}

void updateFromPython(py::object screen, py::object listName, py::object strip, py::object rowHeight,
                      py::object withPictures) {
  // The pieces' names are plain concatenations: a strip name that is no text fails here, as it
  // would in the caller's own code.
  (void)(strip + py::str("_arr"));
  if (!py::isinstance<py::str>(strip)) throw py::type_error("barra must be text");
  Arguments args;
  args.strip = strip.cast<std::string>();
  args.listName = py::isinstance<py::str>(listName) ? std::optional(listName.cast<std::string>()) : std::nullopt;
  args.rowHeight = number(rowHeight);
  args.withPictures = truth(withPictures);
  PyWidgets widgets([&screen](const std::string& name) { return e2::python::item(screen, name); });
  updateScrollStrip(widgets, args);
}

}  // namespace

void updateScrollStrip(e2::Screen& screen, const std::string& listName, const std::string& strip, double rowHeight,
                       bool withPictures) {
  PyWidgets widgets([&screen](const std::string& name) { return e2::python::object(screen.item(name)); });
  updateScrollStrip(widgets, Arguments{listName, strip, rowHeight, withPictures});
}

void registerModule() {
  e2::python::registerModule("Plugins.Extensions.kelvoMenu.statusrail", [](py::module_& m) {
    // What the module needs of the host; a failing import fails the module's import.
    auto enigma = py::module_::import("enigma");
    m.attr("eSize") = enigma.attr("eSize");
    m.attr("ePoint") = enigma.attr("ePoint");
    auto directories = py::module_::import("Tools.Directories");
    m.attr("fileExists") = directories.attr("fileExists");
    m.attr("resolveFilename") = directories.attr("resolveFilename");
    m.attr("SCOPE_SKIN") = directories.attr("SCOPE_SKIN");
    m.attr("config") = py::module_::import("Components.config").attr("config");
    m.def("velmoraSB", &updateFromPython, py::arg("objectoself"), py::arg("nombrelista") = "lista",
          py::arg("barra") = "barrascroll", py::arg("altoitem") = 25, py::arg("imagen") = py::none());
  });
}

}  // namespace kelvo::statusrail
