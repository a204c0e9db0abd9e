// The skin as Python sees it: module `skin` (loading, value parsing, the loaded colours, fonts
// and screens, the screen hooks) and the geometry classes of `enigma` (eSize, ePoint, gRGB,
// gFont).
//
// skin.colorNames, skin.fonts and skin.dom_screens are read-only mappings (skin_view.py) that
// follow the loaded skins: colour name -> gRGB, font alias -> (face, size, height, width),
// screen name -> (the screen element as XML text, the file it came from).
//
// skin.addScreenHook(fn) registers fn(screen_name, xml_text), called just before a screen
// applies its skin element: it returns None to keep the element or the XML text of a <screen>
// element to apply instead. skin.removeScreenHook(fn) takes it off again.
#include <pybind11/operators.h>

#include <algorithm>
#include <optional>

#include "e2/base/directories.hpp"
#include "e2/base/xmlwrite.hpp"
#include "e2/gui/bindings.hpp"
#include "e2/gui/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

struct PyHooks {
  std::vector<py::object> functions;
  skin::HookId id = 0;  // the C++ hook that calls them, while there are any
};

PyHooks& pyHooks() {
  static PyHooks h;
  return h;
}

// Calls the Python hooks on a screen element, handed as text that reads back as it stands; a
// returned text replaces the element's content.
void runPythonHooks(pugi::xml_node& element, const skin::ScreenHookCall&) {
  auto functions = pyHooks().functions;  // a hook may remove itself
  for (auto& fn : functions) {
    std::string name = element.attribute("name").value();
    callLogged("skin screen hook", [&] {
      py::object result = fn(name, xmlElementText(element));
      if (result.is_none()) return;
      auto replacement = skin::parseScreen(result.cast<std::string>());
      element.remove_attributes();
      element.remove_children();
      for (auto a : replacement.element.attributes()) element.append_copy(a);
      for (auto c : replacement.element.children()) element.append_copy(c);
    });
  }
}

void addPythonHook(py::object fn) {
  auto& h = pyHooks();
  if (h.functions.empty()) h.id = skin::addScreenHook(runPythonHooks);
  h.functions.push_back(std::move(fn));
}

void removePythonHook(const py::object& fn) {
  auto& h = pyHooks();
  auto it = std::find_if(h.functions.begin(), h.functions.end(), [&](const py::object& f) { return f.equal(fn); });
  if (it == h.functions.end()) throw py::value_error("the function is not a screen hook");
  h.functions.erase(it);
  if (h.functions.empty()) skin::removeScreenHook(h.id);
}

void releasePythonHooks() {
  auto& h = pyHooks();
  if (!h.functions.empty()) skin::removeScreenHook(h.id);
  h.functions.clear();
}

// A skin file as a plug-in names it: a box path, or a name in the current skin's folder.
std::string skinFile(const std::string& name) {
  if (!name.empty() && name.front() == '/') return resolveFilename(Scope::Skin, name);
  return resolveFilename(Scope::CurrentSkin, name);
}

// (found, value) for the mapping views; anything but a str is not a key.
template <typename Fn>
py::tuple lookup(const py::object& key, Fn&& find) {
  if (!py::isinstance<py::str>(key)) return py::make_tuple(false, py::none());
  return find(key.cast<std::string>());
}

void bindGeometry(py::module_& m) {
  py::class_<eSize>(m, "eSize")
      .def(py::init([](int w, int h) { return eSize{w, h}; }), py::arg("width") = 0, py::arg("height") = 0)
      .def("width", &eSize::width)
      .def("height", &eSize::height)
      .def("isEmpty", [](const eSize& s) { return s.w <= 0 || s.h <= 0; })
      .def("isValid", [](const eSize& s) { return s.w >= 0 && s.h >= 0; })
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__hash__", [](const eSize& s) { return py::hash(py::make_tuple(s.w, s.h)); })
      .def("__repr__", [](const eSize& s) { return fmt::format("eSize({}, {})", s.w, s.h); });
  py::class_<ePoint>(m, "ePoint")
      .def(py::init([](int x, int y) { return ePoint{x, y}; }), py::arg("x") = 0, py::arg("y") = 0)
      .def("x", [](const ePoint& p) { return p.x; })
      .def("y", [](const ePoint& p) { return p.y; })
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__hash__", [](const ePoint& p) { return py::hash(py::make_tuple(p.x, p.y)); })
      .def("__repr__", [](const ePoint& p) { return fmt::format("ePoint({}, {})", p.x, p.y); });
  auto rgb = [](int r, int g, int b, int a) {
    auto byte = [](int v) { return static_cast<std::uint32_t>(v) & 0xff; };
    return gRGB{byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b)};
  };
  py::class_<gRGB>(m, "gRGB")
      .def(py::init([](long long argb) { return gRGB{static_cast<std::uint32_t>(argb)}; }), py::arg("argb") = 0)
      .def(py::init(rgb), py::arg("r"), py::arg("g"), py::arg("b"), py::arg("a") = 0)
      .def(py::init([rgb](const py::tuple& t) {
        if (t.size() != 3 && t.size() != 4) throw py::value_error("gRGB takes (r, g, b) or (r, g, b, a)");
        return rgb(t[0].cast<int>(), t[1].cast<int>(), t[2].cast<int>(), t.size() == 4 ? t[3].cast<int>() : 0);
      }))
      .def("argb", [](const gRGB& c) { return c.argb; })
      .def("__int__", [](const gRGB& c) { return c.argb; })
      .def_property_readonly("a", [](const gRGB& c) { return c.argb >> 24 & 0xff; })
      .def_property_readonly("r", [](const gRGB& c) { return c.argb >> 16 & 0xff; })
      .def_property_readonly("g", [](const gRGB& c) { return c.argb >> 8 & 0xff; })
      .def_property_readonly("b", [](const gRGB& c) { return c.argb & 0xff; })
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__hash__", [](const gRGB& c) { return std::hash<std::uint32_t>{}(c.argb); })
      .def("__repr__", [](const gRGB& c) { return fmt::format("gRGB({})", c.toString()); });
  py::class_<gFont>(m, "gFont")
      .def(py::init([](std::string face, int size) { return gFont{std::move(face), size}; }), py::arg("face"),
           py::arg("size"))
      .def_property_readonly("family", [](const gFont& f) { return f.face; })
      .def_property_readonly("pointSize", [](const gFont& f) { return f.size; })
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__repr__", [](const gFont& f) { return fmt::format("gFont('{}', {})", f.face, f.size); });
}

void bindSkin(py::module_& m) {
  py::module_::import("enigma");  // the value classes the functions return
  py::register_exception<skin::SkinError>(m, "SkinError");
  onStop(releasePythonHooks);

  m.def(
      "loadSkin", [](const std::string& name, bool replace) { return skin::loadSkin(skinFile(name), replace); },
      py::arg("name"), py::arg("replace") = false);
  m.def("parseColor", [](const std::string& s) { return skin::parseColor(s); });
  m.def("parseFont", [](const std::string& s) { return skin::parseFont(s); });
  m.def(
      "parseSize",
      [](const std::string& s, std::optional<eSize> parent) { return skin::parseSize(s, parent.value_or(skin::desktopSize())); },
      py::arg("text"), py::arg("parent") = py::none());
  m.def(
      "parsePosition",
      [](const std::string& s, std::optional<eSize> parent, std::optional<eSize> own) {
        return skin::parsePosition(s, parent.value_or(skin::desktopSize()), own.value_or(eSize{}));
      },
      py::arg("text"), py::arg("parent") = py::none(), py::arg("size") = py::none());
  m.def(
      "parseCoordinate",
      [](const std::string& s, int parent, int own, std::optional<gFont> font) {
        return skin::parseCoordinate(s, parent, own, font ? &*font : nullptr);
      },
      py::arg("text"), py::arg("parent"), py::arg("size") = 0, py::arg("font") = py::none());
  m.def("addScreenHook", &addPythonHook, py::arg("fn"));
  m.def("removeScreenHook", &removePythonHook, py::arg("fn"));

  runEmbedded(frozen::kSkinView, m.attr("__dict__"));
  py::object view = m.attr("_SkinView");
  auto names = [](std::vector<std::string> (*fn)()) { return py::cpp_function([fn] { return fn(); }); };
  m.attr("colorNames") = view(names(&skin::colorNames), py::cpp_function([](py::object key) {
                                return lookup(key, [](const std::string& k) {
                                  auto c = skin::findColor(k);
                                  return c ? py::make_tuple(true, *c) : py::make_tuple(false, py::none());
                                });
                              }));
  m.attr("fonts") = view(names(&skin::fontAliasNames), py::cpp_function([](py::object key) {
                           return lookup(key, [](const std::string& k) {
                             const auto* a = skin::findFontAlias(k);
                             if (!a) return py::make_tuple(false, py::none());
                             return py::make_tuple(true, py::make_tuple(a->font.face, a->font.size, a->height, a->width));
                           });
                         }));
  m.attr("dom_screens") = view(names(&skin::screenNames), py::cpp_function([](py::object key) {
                                 return lookup(key, [](const std::string& k) {
                                   auto s = skin::findScreen({k});
                                   if (!s) return py::make_tuple(false, py::none());
                                   return py::make_tuple(true, py::make_tuple(xmlElementText(s.element), s.path));
                                 });
                               }));
}

}  // namespace

void registerSkinModules() {
  static bool done = false;
  if (done) return;
  done = true;
  registerModule("enigma", bindGeometry);
  registerModule("skin", bindSkin);
}

}  // namespace e2::python
