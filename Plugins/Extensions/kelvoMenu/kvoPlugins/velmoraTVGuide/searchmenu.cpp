// The guide screen's search menu (blue key) and its info key: the sibling guide's search
// screen, the internet-information plug-in, the simple event view.
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidelet.hpp"
#include "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/guidescreen.hpp"
#include "e2/base/log.hpp"
#include "e2/service/event.hpp"
#include "e2/gui/session.hpp"
#include "e2/screens/choicebox.hpp"

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::guidelet {

namespace py = pybind11;
using e2::python::object;
using e2::python::ref;

namespace {

using e2::python::truthy;

}  // namespace

// None gives an empty title, a native event is read directly, and other objects are asked through
// getEventName. A Python error in that call is logged once and also ends in an empty title.
std::string eventTitle(const py::object& event) {
  if (event.is_none()) return {};
  if (py::isinstance<e2::EpgEvent>(event)) return event.cast<const e2::EpgEvent&>().name;
  std::string title;
  try {
    title = py::str(event.attr("getEventName")()).cast<std::string>();
  } catch (py::error_already_set& e) {
    e2::log::once(e2::log::Level::Warning, "guide search title", "guide search: an event without a title: {}",
                  e2::python::describe(e));
  }
  return title;
}

// Builds the choice box's rows and their keys side by side, then opens it. The value in each row
// is what searchOptionChosen compares later, so both methods must use the same words.
void GuideScreen::openSearchMenu() {
  const std::string allChannels = " (" + localized("All channels") + ")";
  py::list rows;
  std::vector<std::string> keys;
  // Both lists grow together, because a key belongs to the row at the same index; the "--" rows
  // therefore add an empty key.
  auto add = [&](const std::string& text, const char* value, const char* key) {
    rows.append(py::make_tuple(text, value));
    keys.emplace_back(key);
  };
  add(localized("Search in EPG") + allChannels, "epg", "1");
  // The channel's name is fetched before add runs, so a failure drops this row and its key
  // together. The other rows keep their digits: genre search stays on 3.
  e2::python::ignoring("the guide's channel name for the search menu",
                       [&] { add(localized("Search in") + " [" + serviceName(currentService) + "]", "epgc", "2"); });
  add("--", "nada", "");
  add(localized("Search by genre") + allChannels, "gen1", "3");
  e2::python::ignoring("the guide's channel name for the search menu",
                       [&] { add(localized("Search by genre in") + " [" + serviceName(currentService) + "]", "gen2", "4"); });
  add("--", "nada", "");
  add(localized("Search in Internet Database movies"), "inet", "5");
  e2::python::importModule("Screens.ChoiceBox");  // the choice box's class, bound
  // The answer goes to the published slot, which a subclass may replace. The guide lies under
  // the choice box until it closes.
  session().openWithCallback<e2::ChoiceBox>([this](const e2::CloseValues& v) { callSlot("callbackmenu", v.all()); },
                                            localized("Search options") + ".\n" + localized("Select option") + ":",
                                            ref(rows), std::move(keys), 0, std::string());
}

// Receives the chosen row, a pair such as ("...", "epg"), and acts on its second item. An empty
// answer, as when nothing was chosen, does nothing.
void GuideScreen::searchOptionChosen(e2::python::Ref answerRef) {
  py::object answer = object(answerRef);
  if (!truthy(answer)) return;
  py::object valueObject = answer[py::int_(1)];
  if (!truthy(valueObject)) return;
  const std::string value = py::str(valueObject).cast<std::string>();
  // What the choice acts on is read before the choice is looked at; a failure there opens
  // nothing.
  py::object event, service, bouquets;
  std::string title;
  try {
    event = object(guideList().getCurrent())[py::int_(0)];
    service = object(currentService);
    // Looked up on the guide module at each call, where its load has put the sibling module's
    // function.
    bouquets = e2::python::importModule(kModuleName).attr("getBouquetServices")();
    title = eventTitle(event);
  } catch (const py::error_already_set& e) {
    e2::log::error("guide search menu: {}", e2::python::describe(e));
    return;
  }
  // The two title searches use this text; the internet lookup gets the title itself.
  const std::string text = searchText(title, localized("No Information"));
  auto search = [&](const std::string& what, bool thisChannel) {
    py::object screen = e2::python::importModule(kModuleName).attr("EPGSearch");  // the sibling guide's search screen
    if (!truthy(screen)) return;
    // The fifth argument is given only for a search in this channel; otherwise the search screen's
    // own default applies.
    py::tuple args = thisChannel ? py::make_tuple(what, service, false, bouquets, true)
                                 : py::make_tuple(what, service, false, bouquets);
    session().open(ref(screen), ref(args), ref(py::dict()));
  };
  // "nada", the value of the "--" rows, matches no branch, so choosing one opens nothing.
  if (value == "epg") {
    search(text, false);
  } else if (value == "epgc") {
    search(text, true);
  } else if (value == "gen1") {
    // Genre searches send this fixed text in place of the event's title.
    search(":genero:", false);
  } else if (value == "gen2") {
    search(":genero:", true);
  } else if (value == "inet") {
    // Without the plug-in the choice quietly does nothing, and an error raised inside it does not
    // reach the guide.
    e2::python::ignoring("the internet-information plug-in", [&] {
      auto plugin = e2::python::tryImport(kInternetInfoModule);
      if (!plugin) return;
      plugin->attr("kvoIMDB")(object(session().pythonObject()), py::arg("tbusqueda") = title, py::arg("tevento") = event);
    });
  }
}

// The list's current entry is indexed as event first, service second. With no event under the
// cursor no view is opened.
void GuideScreen::infoKeyPressed() {
  py::object current = object(guideList().getCurrent());
  py::object event = current[py::int_(0)];
  if (!truthy(event)) return;
  // The view steps and finds similar broadcasts through the published slots.
  py::object self = py::cast(this, py::return_value_policy::reference);
  // The callbacks are fetched as attributes of the Python object and not bound to the C++ methods,
  // so a subclass's replacement is the one called. The reference policy keeps Python from taking
  // ownership of the screen.
  session().open(ref(e2::python::importModule(kModuleName).attr("VyxViewSimple")),
                 ref(py::make_tuple(event, current[py::int_(1)], self.attr("eventViewCallback"), self.attr("openSimilarList"))),
                 ref(py::dict()));
}

}  // namespace kelvo::guidelet
