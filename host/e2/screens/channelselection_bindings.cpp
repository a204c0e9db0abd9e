// The channel list as Python sees it: Screens.ChannelSelection (ChannelSelectionBase,
// ChannelSelection, SimpleChannelSelection), Components.ServiceList and the number zap
// (Screens.InfoBarGenerics.NumberZap).
#include "e2/gui/session.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/channelselection.hpp"

namespace e2::python {
namespace {

// Gives Python None in place of an invalid reference, so a caller can test the result against None
// instead of asking the object whether it is valid.
py::object refOrNone(const eServiceReference& ref) { return ref.valid() ? py::cast(ref) : py::none(); }

// A reference from what plug-ins hand over: an eServiceReference, a ServiceReference or a text.
eServiceReference referenceOf(const py::handle& o) {
  // None becomes a default-constructed reference, which is how the optional arguments below (root,
  // setService, setBouquet) say "nothing given".
  if (o.is_none()) return {};
  if (py::isinstance<eServiceReference>(o)) return o.cast<eServiceReference>();
  if (py::isinstance<py::str>(o)) return eServiceReference(o.cast<std::string>());
  // A wrapper is unpacked by calling this function again on its `ref`, so that attribute may
  // itself be a text or an eServiceReference. The check comes after the two direct forms, which
  // need no unpacking.
  if (py::hasattr(o, "ref")) return referenceOf(o.attr("ref"));
  // Raised in C++ but seen by the plug-in as an ordinary Python TypeError at the call that passed
  // the wrong object.
  throw py::type_error("a service reference is needed");
}

void bindServiceList(py::module_& m) {
  // pybind11 refuses a class whose base type it does not know yet, so the imports have to run
  // before the class_ line that names GUIComponent as base.
  py::module_::import("enigma");
  py::module_::import("Components.GUIComponent");
  // The shared_ptr holder lets Python and C++ own the same list box together. dynamic_attr gives
  // instances a __dict__, without which a plug-in could not set attributes of its own on one.
  py::class_<ServiceListBox, GUIComponent, std::shared_ptr<ServiceListBox>>(m, "ServiceList", py::dynamic_attr())
      // Another party's channel screen makes one itself (ServiceList(screen), or with nothing): a
      // list of the TV services of its own, empty until it is given a root.
      .def(py::init([](py::object) { return std::make_shared<ServiceListBox>(std::make_shared<ChannelList>(false)); }),
           py::arg("serviceList") = py::none())
      .def("getCurrent", [](ServiceListBox& l) { return refOrNone(l.channels().current()); })
      .def("getCurrentIndex", [](ServiceListBox& l) { return l.channels().index(); })
      .def("moveToIndex", &ServiceListBox::moveToIndex)
      .def("moveUp", &ServiceListBox::moveUp)
      .def("moveDown", &ServiceListBox::moveDown)
      .def("setCurrent", [](ServiceListBox& l, py::object ref) { return l.setCurrent(referenceOf(ref)); })
      .def("getRoot", [](ServiceListBox& l) { return refOrNone(l.channels().root()); })
      .def("setRoot", [](ServiceListBox& l, py::object root, py::object) { l.setRoot(referenceOf(root)); },
           py::arg("root"), py::arg("justSet") = false)
      .def("getRootServices",
           [](ServiceListBox& l) {
             // A new Python list of reference texts, built at the call: changing it does not touch
             // the channel list, and it does not follow later changes of the rows.
             py::list out;
             for (const auto& row : l.channels().rows()) out.append(row.ref.toString());
             return out;
           })
      .def("atBegin", [](ServiceListBox& l) { return l.channels().index() == 0; })
      .def("atEnd", [](ServiceListBox& l) {
        // The size is cast to int so that the comparison stays signed. With 10 rows, index 9 gives
        // 10 >= 10 and is the end, index 8 gives 9 >= 10 and is not; an empty list counts as being
        // at its end.
        return l.channels().index() + 1 >= static_cast<int>(l.channels().rows().size());
      })
      .def_property(
          "onSelectionChanged", [](ServiceListBox& l) { return python::object(l.onSelectionChanged); },
          [](ServiceListBox& l, py::object v) { l.onSelectionChanged = python::ref(v); });
}

// A template because the exact py::class_ type is deduced from the caller. The methods are put on
// ChannelSelectionBase once, and both concrete screens inherit them in Python.
template <typename Cls>
void baseMethods(Cls& cls) {
  using B = ChannelSelectionBase;
  // The lambdas convert at the border: references go out through refOrNone and come in through
  // referenceOf. `justSet` is accepted by setRoot and enterPath so that callers may pass it, but
  // it has no effect, and the two methods do the same thing.
  cls.def("getCurrentSelection", [](B& s) { return refOrNone(s.currentSelection()); })
      .def("getRoot", [](B& s) { return refOrNone(s.channels().root()); })
      .def("setRoot", [](B& s, py::object root, py::object) { s.setRoot(referenceOf(root)); }, py::arg("root"),
           py::arg("justSet") = false)
      .def("enterPath", [](B& s, py::object ref, py::object) { s.setRoot(referenceOf(ref)); }, py::arg("ref"),
           py::arg("justSet") = false)
      .def("setCurrentSelection", [](B& s, py::object ref) { return s.setCurrentSelection(referenceOf(ref)); })
      .def("moveUp", &B::moveUp)
      .def("moveDown", &B::moveDown)
      .def("nextBouquet", &B::nextBouquet)
      .def("prevBouquet", &B::prevBouquet)
      .def("showFavourites", &B::showFavourites)
      .def("showAllServices", &B::showAllServices)
      .def("inBouquet", [](B& s) { return !s.channels().atBouquetList(); })
      .def("atBegin", [](B& s) { return s.channels().index() == 0; })
      .def("atEnd", [](B& s) { return s.channels().index() + 1 >= static_cast<int>(s.channels().rows().size()); })
      .def("getBouquetList",
           [](B& s) {
             // Each entry is a (name, reference) pair, in the order in which the channel list
             // holds its bouquets.
             py::list out;
             for (const auto& b : s.channels().bouquets()) out.append(py::make_tuple(ChannelList::nameOf(b), b));
             return out;
           })
      .def_property_readonly("servicePath",
                             [](B& s) {
                               // The path has one entry while the list of bouquets itself is shown
                               // and two inside a bouquet: the root of all bouquets for the
                               // current TV or radio mode, then the open bouquet. It is computed
                               // at each access, so appending to the returned list changes nothing
                               // on the screen.
                               py::list path;
                               path.append(ChannelList::bouquetsRoot(s.channels().radio()));
                               if (!s.channels().atBouquetList()) path.append(s.channels().root());
                               return path;
                             })
      .def_property_readonly("servicelist", [](B& s) { return python::object(s.item("list")); });
  // Reads as False until Python code assigns something else to it.
  python::replaceableProperty(cls, "dopipzap", [](py::object) -> py::object { return py::bool_(false); });
}

void bindChannelSelection(py::module_& m) {
  // These imports come first for the base class Screen, and so that the list item handed out by
  // `servicelist` has its Python type from Components.ServiceList when it is converted.
  py::module_::import("enigma");
  py::module_::import("Screens.Screen");
  py::module_::import("Components.ServiceList");
  auto base = py::class_<ChannelSelectionBase, Screen>(m, "ChannelSelectionBase", py::dynamic_attr());
  baseMethods(base);

  // The factory returns a raw pointer made with new; pybind11's holder takes ownership of it, so
  // the screen lives as long as its Python object does.
  py::class_<ChannelSelection, ChannelSelectionBase>(m, "ChannelSelection", py::dynamic_attr())
      .def(py::init([](Session& session) { return new ChannelSelection(session); }), py::arg("session"))
      .def("zap",
           [](ChannelSelection& s, py::object, py::object, py::object, py::object ref) {
             // The selection has to move before zap(), which takes no reference and works on what
             // is selected. The three unnamed arguments before `ref` are accepted to keep the
             // call's signature and are not used.
             if (!ref.is_none()) s.setCurrentSelection(referenceOf(ref));
             return s.zap();
           },
           py::arg("enable_pipzap") = false, py::arg("preview_zap") = false, py::arg("checkParentalControl") = true,
           py::arg("ref") = py::none())
      .def("channelSelected", &ChannelSelection::channelSelected)
      .def("cancel", &ChannelSelection::cancel)
      .def("setModeTv", [](ChannelSelection& s) { s.switchMode(false); })
      .def("setModeRadio", [](ChannelSelection& s) { s.switchMode(true); })
      .def("historyBack", [](ChannelSelection& s) { return s.channels().historyBack(); })
      .def("historyNext", [](ChannelSelection& s) { return s.channels().historyNext(); })
      .def("recallPrevService", [](ChannelSelection& s) { return s.channels().recallPrevious(); });

  py::class_<SimpleChannelSelection, ChannelSelectionBase>(m, "SimpleChannelSelection", py::dynamic_attr())
      .def(py::init([](Session& session, py::object title, bool currentBouquet, bool returnBouquet,
                       py::object setService, py::object setBouquet) {
             // The keyword arguments are gathered into Options. A title of None leaves the default
             // of Options in place, and any other object is turned into text with str(), so a
             // lazily translated title works too.
             SimpleChannelSelection::Options o;
             if (!title.is_none()) o.title = py::str(title);
             o.currentBouquet = currentBouquet;
             o.returnBouquet = returnBouquet;
             // None gives an invalid reference here, meaning that no service or bouquet was asked
             // for; an object of an unsuitable type raises TypeError before the screen is made.
             o.setService = referenceOf(setService);
             o.setBouquet = referenceOf(setBouquet);
             return new SimpleChannelSelection(session, std::move(o));
           }),
           py::arg("session"), py::arg("title") = "", py::arg("currentBouquet") = false,
           py::arg("returnBouquet") = false, py::arg("setService") = py::none(), py::arg("setBouquet") = py::none())
      .def("channelSelected", &SimpleChannelSelection::channelSelected)
      .def("cancel", &SimpleChannelSelection::cancel);
}

void bindNumberZap(py::module_& m) {
  py::module_::import("Screens.Screen");
  // `searchNumberFunction` is taken so that callers may pass it, but it is dropped: the screen is
  // built from the session and the number alone.
  py::class_<NumberZap, Screen>(m, "NumberZap", py::dynamic_attr())
      .def(py::init([](Session& session, int number, py::object) { return new NumberZap(session, number); }),
           py::arg("session"), py::arg("number"), py::arg("searchNumberFunction") = py::none())
      .def("keyNumberGlobal", &NumberZap::keyNumber)
      .def("keyOK", &NumberZap::keyOK)
      .def("quit", &NumberZap::quit)
      .def_property_readonly("number", &NumberZap::number);
}

}  // namespace

// Ties each Python module name to the function that fills it. The names have to match the import
// strings used above: bindChannelSelection itself imports "Components.ServiceList".
void registerChannelSelectionModules() {
  registerModule("Components.ServiceList", bindServiceList);
  registerModule("Screens.ChannelSelection", bindChannelSelection);
  registerModule("Screens.InfoBarGenerics", bindNumberZap);
}

}  // namespace e2::python
