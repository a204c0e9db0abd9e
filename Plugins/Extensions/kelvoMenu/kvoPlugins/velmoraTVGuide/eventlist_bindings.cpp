// vyxEPGList as Python sees it: the host's EPGList with the guide's fill, sort, skin step and
// row builder, the skin-attribute lookups and the fields other code reads.
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/eventlist.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/lists.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::guidelet {

namespace {

using e2::python::object;
using e2::python::ref;
using L = GuideEventList;

std::string textArgument(const py::handle& value, const char* what) {
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be str, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  }
  return value.cast<std::string>();
}

long long integerArgument(const py::handle& value, const char* what) {
  if (!PyLong_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be int, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  }
  return value.cast<long long>();
}

// The genre code of an event's genre data: the first value of its first entry.
std::optional<int> genreCode(const py::handle& genres) {
  if (genres.is_none() || !PySequence_Check(genres.ptr()) || PySequence_Size(genres.ptr()) < 1) {
    PyErr_Clear();
    return std::nullopt;
  }
  try {
    py::object first = py::reinterpret_borrow<py::sequence>(genres)[0];
    py::object code = py::reinterpret_borrow<py::sequence>(first)[0];
    if (PyLong_Check(code.ptr())) return code.cast<int>();
  } catch (py::error_already_set& e) {
    e2::log::once(e2::log::Level::Warning, "guide genre", "guide list: an event's genre cannot be read: {}",
                  e2::python::describe(e));
  }
  return std::nullopt;
}

// The Python row of a row's cells, its pictures the list's loaded ones.
py::object rowObject(L& list, const e2::MultiContentRow& cells) {
  return object(e2::rowTuple(ref(py::none()), cells, [&list](const std::string& path) { return list.picture(path); }));
}

// buildSingleEntry: a row that cannot be built (fields of the wrong kind, a clock picture that
// does not exist, a begin local time cannot show) is drawn empty, told once per cause.
py::object buildRow(L& list, const py::object& service, const py::object& eventId, const py::object& beginTime,
                    const py::object& duration, const py::object& name, const py::object& genres) {
  try {
    if (service.is_none() && eventId.is_none() && name.is_none()) {
      return rowObject(list, list.rowCells(std::nullopt, textArgument(beginTime, "a separator's text")));
    }
    EventFields e;
    e.service = textArgument(service, "service");
    e.eventId = static_cast<int>(integerArgument(eventId, "eventId"));
    e.begin = static_cast<std::time_t>(integerArgument(beginTime, "beginTime"));
    e.duration = integerArgument(duration, "duration");
    e.title = textArgument(name, "EventName");
    e.genre = genreCode(genres);
    return rowObject(list, list.rowCells(e, {}));
  } catch (const py::error_already_set& e) {
    e2::log::once(e2::log::Level::Error, "guide row " + std::string(e.what()),
                  "guide list: a row cannot be drawn and is left empty: {}", e2::python::describe(e));
  } catch (const std::exception& e) {
    e2::log::once(e2::log::Level::Error, "guide row " + std::string(e.what()),
                  "guide list: a row cannot be drawn and is left empty: {}",
                  e2::log::quote(e.what(), e2::log::kQuoteMessageMax));
  }
  py::list empty;
  empty.append(py::none());
  return empty;
}

py::object fontObject(const std::optional<ListLayout>& l, FontSlot ListLayout::*slot) {
  if (!l) return py::none();
  const FontSlot& f = (*l).*slot;
  py::list out;
  out.append(f.family);
  out.append(f.size);
  return out;
}

void bindClass(py::module_& scope) {
  py::module_::import("Components.EpgList");
  auto cls = py::class_<L, e2::EPGList, std::shared_ptr<L>>(scope, "vyxEPGList", py::dynamic_attr());
  const int single = py::module_::import("Components.EpgList").attr("EPG_TYPE_SINGLE").cast<int>();
  cls.def(py::init([](int type, py::object selChangedCB, py::object timer, py::object withGenres) {
            return std::make_shared<L>(type, ref(selChangedCB), ref(timer), e2::python::truthy(withGenres));
          }),
          py::arg("type") = single, py::arg("selChangedCB") = py::none(), py::arg("timer") = py::none(),
          py::arg("sigenero") = true);

  cls.def_readwrite("orden", &L::sortOrder)
      .def_readwrite("cambiado", &L::rowsChanged)
      .def_readwrite("genero", &L::showGenres);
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
             py::object genres) { return buildRow(l, service, eventId, beginTime, duration, name, genres); },
          py::arg("service"), py::arg("eventId"), py::arg("beginTime"), py::arg("duration"), py::arg("EventName"),
          py::arg("elgenero") = py::none())
      .def(
          "formatTiempo",
          [](L&, py::object seconds, py::object sign) {
            return durationText(py::float_(seconds).cast<double>(), e2::python::truthy(sign));
          },
          py::arg("ertiempo"), py::arg("signo") = py::none());
}

}  // namespace

void bindEventList(py::module_& m) { m.attr("vyxEPGList") = e2::python::bindOnce<GuideEventList>(m, bindClass); }

}  // namespace kelvo::guidelet
