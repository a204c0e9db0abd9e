// Plugins.Extensions.kelvoMenu.statusrail: velmoraSB for Python screens, and how the strip
// reaches a screen's widgets — through their Python objects, as a screen's own code does, so a
// widget class of Python's own (or one that overrides `list`) is used as it stands.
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
std::optional<double> rowHeight(const py::object& altoitem) {
  if (!py::isinstance<py::int_>(altoitem) && !py::isinstance<py::float_>(altoitem)) return std::nullopt;
  try {
    return py::float_(altoitem).cast<double>();
  } catch (const py::error_already_set&) {
    return std::nullopt;  // an int too large for a float
  }
}

std::optional<bool> truth(const py::object& imagen) {
  const int t = PyObject_IsTrue(imagen.ptr());
  if (t < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return t != 0;
}

void velmoraFromPython(py::object objectoself, py::object nombrelista, py::object barra, py::object altoitem,
                       py::object imagen) {
  // The pieces' names are plain concatenations: a barra that is no text fails here, as it would
  // in the caller's own code.
  (void)(barra + py::str("_arr"));
  if (!py::isinstance<py::str>(barra)) throw py::type_error("barra must be text");
  Arguments args;
  args.barra = barra.cast<std::string>();
  args.nombrelista = py::isinstance<py::str>(nombrelista) ? std::optional(nombrelista.cast<std::string>()) : std::nullopt;
  args.altoitem = rowHeight(altoitem);
  args.imagen = truth(imagen);
  PyWidgets widgets([&objectoself](const std::string& name) { return e2::python::item(objectoself, name); });
  velmoraSB(widgets, args);
}

}  // namespace

void velmoraSB(e2::Screen& objectoself, const std::string& nombrelista, const std::string& barra, double altoitem,
               bool imagen) {
  PyWidgets widgets([&objectoself](const std::string& name) { return e2::python::object(objectoself.item(name)); });
  velmoraSB(widgets, Arguments{nombrelista, barra, altoitem, imagen});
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
    m.def("velmoraSB", &velmoraFromPython, py::arg("objectoself"), py::arg("nombrelista") = "lista",
          py::arg("barra") = "barrascroll", py::arg("altoitem") = 25, py::arg("imagen") = py::none());
  });
}

}  // namespace kelvo::statusrail
