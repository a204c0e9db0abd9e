// vyxEPGList as Python sees it: the host's EPGList with the guide's fill, sort, skin step and
// row builder, the skin-attribute lookups and the fields other code reads.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/eventlist.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::guidelet {

namespace {

using e2::python::object;
using e2::python::ref;
using L = GuideEventList;

// The Python row of a row's cells, its pictures the list's loaded ones.
py::object rowObject(L& list, const e2::MultiContentRow& cells) {
  return object(e2::rowTuple(ref(py::none()), cells, [&list](const std::string& path) { return list.picture(path); }));
}

// The result is a fresh two-item list, family then size, so Python code that changes it leaves the
// layout untouched. The slot is a pointer to member, which lets one function serve the four font
// fields; without a layout the answer is None.
py::object fontObject(const std::optional<ListLayout>& l, FontSlot ListLayout::*slot) {
  if (!l) return py::none();
  const FontSlot& f = (*l).*slot;
  py::list out;
  out.append(f.family);
  out.append(f.size);
  return out;
}

void bindEventListClass(py::module_& scope) {
  // pybind11 refuses to create a class whose C++ base it does not know yet, so the host's list
  // module is imported before the class_ line below names e2::EPGList as base.
  py::module_::import("Components.EpgList");
  // dynamic_attr gives the instances a __dict__, so Python code can hang further attributes on a
  // list. The shared_ptr holder must agree with the make_shared in the constructor below.
  auto cls = py::class_<L, e2::EPGList, std::shared_ptr<L>>(scope, "vyxEPGList", py::dynamic_attr());
  // Read from the host's module once, while binding; the number then becomes the fixed default of
  // the "type" argument.
  const int single = py::module_::import("Components.EpgList").attr("EPG_TYPE_SINGLE").cast<int>();
  cls.def(py::init([](int type, py::object selChangedCB, py::object timer, py::object withGenres) {
            // withGenres goes through truthiness instead of a bool cast, so Python may pass 0, 1
            // or None as well as True and False.
            return std::make_shared<L>(type, ref(selChangedCB), ref(timer), e2::python::truthy(withGenres));
          }),
          py::arg("type") = single, py::arg("selChangedCB") = py::none(), py::arg("timer") = py::none(),
          py::arg("sigenero") = true);

  // These three are writable from Python and steer the screen too: the day jumps work while orden
  // is 0, and cambiado makes the next selection change refresh the scroll indicator, after which
  // the screen clears it.
  cls.def_readwrite("orden", &L::sortOrder)
      .def_readwrite("cambiado", &L::rowsChanged)
      .def_readwrite("genero", &L::showGenres);
  // The helper may hold cls by reference because it is used up inside this function. The getter it
  // registers lives as long as the class, so it must capture the member pointer by value; the same
  // goes for the three field helpers below.
  auto picture = [&cls](const char* name, e2::python::Ref L::*member) {
    cls.def_property_readonly(name, [member](L& l) { return object(l.*member); });
  };
  picture("clock_pixmap", &L::clock_pixmap);
  picture("clock_add_pixmap", &L::clock_add_pixmap);
  picture("clock_pre_pixmap", &L::clock_pre_pixmap);
  picture("clock_post_pixmap", &L::clock_post_pixmap);
  picture("clock_prepost_pixmap", &L::clock_prepost_pixmap);
  // The layout fields: None until the first row read them from the skin.
  auto colourField = [&cls](const char* name, Colour ListLayout::*field) {
    // The getter hands out the colour's text as the layout keeps it, not a parsed number; devColor
    // turns such a text into its ARGB value.
    cls.def_property_readonly(name, [field](L& l) -> py::object {
      if (!l.layout()) return py::none();
      return py::str(((*l.layout()).*field).text);
    });
  };
  colourField("colorDate", &ListLayout::colorDate);
  colourField("colorDeactivated", &ListLayout::colorDeactivated);
  colourField("colorBegin", &ListLayout::colorBegin);
  colourField("colorDuration", &ListLayout::colorDuration);
  colourField("colorEvent", &ListLayout::colorEvent);
  auto fontField = [&cls](const char* name, FontSlot ListLayout::*field) {
    cls.def_property_readonly(name, [field](L& l) { return fontObject(l.layout(), field); });
  };
  fontField("sizeDate", &ListLayout::sizeDate);
  fontField("sizeBegin", &ListLayout::sizeBegin);
  fontField("sizeDuration", &ListLayout::sizeDuration);
  fontField("sizeEvent", &ListLayout::sizeEvent);
  auto intField = [&cls](const char* name, int ListLayout::*field) {
    // The layout is tested on each read, so a field that gave None earlier gives its number as
    // soon as the list has a layout.
    cls.def_property_readonly(name, [field](L& l) -> py::object {
      if (!l.layout()) return py::none();
      return py::int_((*l.layout()).*field);
    });
  };
  intField("postxt", &ListLayout::textPosition);
  intField("posBegin", &ListLayout::posBegin);
  intField("posgeticonogenero", &ListLayout::posGenreIcon);
  intField("posDuration", &ListLayout::posDuration);
  intField("posEvent", &ListLayout::posEvent);
  intField("posyBegin", &ListLayout::posyBegin);
  intField("posygeticonogenero", &ListLayout::posyGenreIcon);
  intField("posyDuration", &ListLayout::posyDuration);
  intField("posyEvent", &ListLayout::posyEvent);
  intField("sizey", &ListLayout::cellHeight);
  intField("esFecha", &ListLayout::dateMode);

  cls.def(
         "getColorSkin",
         [](L& l, const std::string& name, const std::string& fallback) { return attributeText(l.skinAttributes, name, fallback); },
         py::arg("nombreatr"), py::arg("valordefecto"))
      .def(
          "getSizeSkin",
          [](L& l, const std::string& name, const std::string& fallback) {
            auto font = fontAttribute(l.skinAttributes, name, fallback);
            // An empty result here means that the size could not be read as a whole number; it
            // becomes a Python ValueError naming the attribute, before font is dereferenced.
            if (!font) throw py::value_error("the size of the font attribute " + name + " is no whole number");
            py::list out;
            out.append(font->family);
            out.append(font->size);
            return out;
          },
          py::arg("nombreatr"), py::arg("valordefecto"))
      .def(
          "devColor", [](L&, const std::string& colour) { return e2::skin::parseColor(colour).argb; },
          py::arg("ercolor"))
      .def(
          "applySkin", [](L& l, py::object desktop, py::object screen) { return l.applySkin(ref(desktop), ref(screen)); },
          py::arg("desktop"), py::arg("screen"))
      .def(
          "fillSingleEPG",
          [](L& l, py::object service, long long maxRows, long long days) { l.fillFor(ref(service), maxRows, days); },
          py::arg("service"), py::arg("maximo") = 9999, py::arg("dias") = 0)
      .def("sortSingleEPG", [](L& l, int type) { l.sortSingleEPG(type); }, py::arg("type"))
      .def(
          "buildSingleEntry",
          [](L& l, py::object service, py::object eventId, py::object beginTime, py::object duration, py::object name,
             py::object genres) {
            // entryRow works on C++ cells and rowObject turns them into the Python row, so the
            // genres argument may be left out and arrives as None.
            return rowObject(l, l.entryRow(ref(service), ref(eventId), ref(beginTime), ref(duration), ref(name),
                                           ref(genres)));
          },
          py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("duration"), py::arg("EventName"),
          py::arg("elgenero") = py::none())
      .def(
          "formatTiempo",
          [](L&, py::object seconds, py::object sign) {
            // py::float_ converts ints and other numeric objects, while None raises a TypeError.
            // The sign is a plain yes or no by truthiness, with None counting as no.
            return durationText(py::float_(seconds).cast<double>(), e2::python::truthy(sign));
          },
          py::arg("ertiempo"), py::arg("signo") = py::none());
}

}  // namespace

void bindEventList(py::module_& m) { m.attr("vyxEPGList") = e2::python::bindOnce<GuideEventList>(m, bindEventListClass); }

}  // namespace kelvo::guidelet
