// The keyboard's two list widgets as classes of the module: vkEntryListPred (the suggestions)
// and vkEntryList (the history), each a MenuList over a multi-content list whose rows are
// [text, (TYPE_TEXT, x, y, width, height, font 0, left and centred, text shown)]. The classes are
// made with Python's class statement over the host's MenuList; their methods are the C++ below,
// which reaches the host's names as globals of the module at the moment of the call.
#include <string>
#include <utility>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

namespace kelvo::keyquill {

namespace {

using e2::python::setMethod;

// A list class of the module over MenuList whose constructor is `init`.
py::object listClass(py::module_& m, const char* name, void (*init)(py::object, py::object, py::object)) {
  py::dict names;
  names["MenuList"] = m.attr("MenuList");
  names["_init"] = py::cpp_function(init);
  const std::string source = std::string("class ") + name +
                             "(MenuList):\n"
                             "    def __init__(self, list, enableWrapAround=True):\n"
                             "        _init(self, list, enableWrapAround)\n";
  return e2::python::definePython(kModuleName, source, names)[name];
}

// Both lists: the base with a multi-content list, and the content's fonts.
void listInit(py::object self, py::object list, py::object enableWrapAround) {
  global("MenuList").attr("__init__")(self, list, enableWrapAround, global("eListboxPythonMultiContent"));
  py::object font = global("gFont");
  const std::string face = plugin::fontHD("Regular");
  py::object content = self.attr("l");
  content.attr("setFont")(0, font(face, kRowFontSize));
  content.attr("setFont")(1, font(face, kLargeFontSize));
}

void postWidgetCreate(const py::object& self, const py::object& instance, int itemHeight) {
  global("MenuList").attr("postWidgetCreate")(self, instance);
  instance.attr("setItemHeight")(itemHeight);
}

py::list row(const std::string& text, const RowText& entry) {
  const long flags = global("RT_HALIGN_LEFT").cast<long>() | global("RT_VALIGN_CENTER").cast<long>();
  py::list r;
  r.append(py::str(text));
  r.append(py::make_tuple(global("eListboxPythonMultiContent").attr("TYPE_TEXT"), entry.x, entry.y, entry.width,
                          entry.height, 0, flags, py::str(entry.shown)));
  return r;
}

// A fresh row list, filled, handed to the content, the first row selected.
template <typename Fill>
void refill(const py::object& self, Fill&& fill) {
  self.attr("list") = py::list();
  py::list rows = self.attr("list");
  fill(rows);
  self.attr("l").attr("setList")(self.attr("list"));
  self.attr("moveToIndex")(0);
}

void commonMethods(py::object& cls, int (*itemHeight)()) {
  setMethod(
      cls, "postWidgetCreate",
      [itemHeight](py::object self, py::object instance) { postWidgetCreate(self, instance, itemHeight()); },
      py::arg("instance"));
  setMethod(cls, "getCurrentIndex", [](py::object self) { return self.attr("instance").attr("getCurrentIndex")(); });
}

}  // namespace

void defineLists(py::module_& m) {
  py::object pred = listClass(m, "vkEntryListPred", &listInit);
  commonMethods(pred, &suggestionItemHeight);
  setMethod(
      pred, "buildList",
      [](py::object self, py::object letra, py::object listat) {
        py::list found = suggestions(letra, listat);
        const auto typed = optionalText(letra, "letra");
        refill(self, [&](py::list& rows) {
          for (auto x : found) {
            const std::string text = x.cast<std::string>();
            rows.append(row(text, suggestionRow(text, typed)));
          }
        });
      },
      py::arg("letra") = py::none(), py::arg("listat") = py::none());
  m.attr("vkEntryListPred") = pred;

  py::object history = listClass(m, "vkEntryList", &listInit);
  commonMethods(history, &historyItemHeight);
  setMethod(history, "buildList", [](py::object self) {
    const auto texts = getfilerecent();
    refill(self, [&](py::list& rows) {
      for (const auto& text : texts) rows.append(row(text, historyRow(text)));
    });
  });
  m.attr("vkEntryList") = history;
}

}  // namespace kelvo::keyquill
