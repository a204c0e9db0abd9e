// The keyboard's two list widgets as Python sees them: vkEntryListPred (the suggestions) and
// vkEntryList (the history), host MenuLists with wrap-around on and a buildList of their own.
#include <memory>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::keyquill {

namespace {

using e2::python::ref;

// One constructor body for both widgets.
template <typename List>
auto makeList(py::object rows, bool enableWrapAround) {
  return std::make_shared<List>(ref(rows), enableWrapAround);
}

void bindSuggestionList(py::module_& scope) {
  // pybind11 needs the base class registered before a class derived from it, so the host's list
  // module is imported first.
  py::module_::import("Components.MenuList");
  py::class_<SuggestionList, e2::MenuList, std::shared_ptr<SuggestionList>>(scope, "vkEntryListPred",
                                                                           py::dynamic_attr())
      .def(py::init(&makeList<SuggestionList>), py::arg("list"), py::arg("enableWrapAround") = true)
      .def(
          "buildList",
          [](SuggestionList& self, const py::object& prefix, const py::object& history) {
            // rowTexts takes the first item of each row and raises TypeError when it is not a str.
            // It runs before buildList, so a bad row leaves the list as it was. A history of None
            // counts as no rows, while a prefix of None is passed on as "no prefix", distinct from
            // an empty one.
            const auto recent = history.is_none() ? std::vector<std::string>{} : rowTexts(history);
            self.buildList(optionalText(prefix, "letra"), recent);
          },
          py::arg("letra") = py::none(), py::arg("listat") = py::none());
}

void bindHistoryList(py::module_& scope) {
  py::module_::import("Components.MenuList");
  py::class_<HistoryList, e2::MenuList, std::shared_ptr<HistoryList>>(scope, "vkEntryList", py::dynamic_attr())
      .def(py::init(&makeList<HistoryList>), py::arg("list"), py::arg("enableWrapAround") = true)
      .def("buildList", &HistoryList::buildList);
}

}  // namespace

// The module's load is registered to run on every import, and pybind11 refuses to register the
// same C++ type twice, hence bindOnce. The attributes are set again on each load.
void bindLists(py::module_& m) {
  m.attr("vkEntryListPred") = e2::python::bindOnce<SuggestionList>(m, bindSuggestionList);
  m.attr("vkEntryList") = e2::python::bindOnce<HistoryList>(m, bindHistoryList);
}

}  // namespace kelvo::keyquill
