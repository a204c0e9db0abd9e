// EPG events as Python sees them: enigma.eServiceEvent with its parts eParentalData, eGenreData
// and eComponentData.
#include "e2/base/clock.hpp"
#include "e2/python/python.hpp"
#include "e2/service/bindings.hpp"
#include "e2/service/event.hpp"

namespace e2::python {
namespace {

using Rating = EpgEvent::Rating;
using Genre = EpgEvent::Genre;
using Component = EpgEvent::Component;

// An item of a Python sequence, or `fallback` when the sequence is shorter.
template <typename T>
T itemOr(const py::sequence& s, std::size_t i, T fallback) {
  // The fallback covers only a missing item: one that is there but does not convert to T, such as
  // None for an int, makes the cast throw.
  return i < s.size() ? s[i].cast<T>() : fallback;
}

// Builds the event behind Python's eServiceEvent(...). None and an empty list both leave a part
// empty; an item of the wrong shape throws, so no half-filled event reaches Python.
EpgEvent makeEvent(int eventId, long long begin, int duration, std::string name, std::string shortDescription,
                   std::string extendedDescription, const py::object& parental, const py::object& genres,
                   const py::object& components) {
  EpgEvent e;
  e.id = eventId;
  e.begin = static_cast<std::time_t>(begin);
  e.duration = duration;
  e.name = std::move(name);
  e.shortDescription = std::move(shortDescription);
  e.extendedDescription = std::move(extendedDescription);
  if (!parental.is_none()) {
    // Both items are required here, unlike in the genres and components below: ("DEU", 9) gives
    // country "DEU" and rating 9, that is from 12 years, while ("DEU",) raises an error. py::str
    // turns a country of another type into text.
    for (auto r : parental) e.parentalRatings.push_back({py::str(r[py::int_(0)]), r[py::int_(1)].cast<int>()});
  }
  if (!genres.is_none()) {
    for (auto g : genres) {
      // itemOr() needs a length and an index, so each genre must be a sequence; a generator throws
      // here.
      auto s = g.cast<py::sequence>();
      // Short tuples are filled with zeros: (1, 4) becomes level1 1, level2 4, user1 0, user2 0.
      e.genres.push_back({itemOr(s, 0, 0), itemOr(s, 1, 0), itemOr(s, 2, 0), itemOr(s, 3, 0)});
    }
  }
  if (!components.is_none()) {
    for (auto c : components) {
      auto s = c.cast<py::sequence>();
      // The last two name std::string outright, because T would otherwise be deduced from "" as
      // const char*. (1, 3, 0, "deu") gets an empty text.
      e.components.push_back({itemOr(s, 0, 0), itemOr(s, 1, 0), itemOr(s, 2, 0), itemOr<std::string>(s, 3, ""),
                              itemOr<std::string>(s, 4, "")});
    }
  }
  return e;
}

void bindEvent(py::module_& m) {
  // The three part classes have no py::init, so Python cannot construct them: it passes tuples to
  // eServiceEvent and gets these objects back from its getters.
  py::class_<Rating>(m, "eParentalData")
      .def("getRating", [](const Rating& p) { return p.rating; })
      .def("getCountryCode", [](const Rating& p) { return p.country; });
  py::class_<Genre>(m, "eGenreData")
      .def("getLevel1", [](const Genre& g) { return g.level1; })
      .def("getLevel2", [](const Genre& g) { return g.level2; })
      .def("getUser1", [](const Genre& g) { return g.user1; })
      .def("getUser2", [](const Genre& g) { return g.user2; });
  // Must be registered for getComponentData(), which casts every component of the event to this
  // class.
  py::class_<Component>(m, "eComponentData")
      .def("getStreamContent", [](const Component& c) { return c.streamContent; })
      .def("getComponentType", [](const Component& c) { return c.componentType; })
      .def("getComponentTag", [](const Component& c) { return c.componentTag; })
      .def("getIso639LanguageCode", [](const Component& c) { return c.language; })
      .def("getText", [](const Component& c) { return c.text; });
  // Arguments go by keyword only, and each has a default, so eServiceEvent() is a valid empty
  // event. dynamic_attr lets Python code set attributes of its own on an event. getRunningStatus()
  // takes the time from clock(): with begin 1000 and duration 600 it gives 4 from 1000 to 1599 and
  // 1 from 1600 on.
  py::class_<EpgEvent>(m, "eServiceEvent", py::dynamic_attr())
      .def(py::init(&makeEvent), py::kw_only(), py::arg("eventId") = 0, py::arg("begin") = 0, py::arg("duration") = 0,
           py::arg("name") = "", py::arg("shortDescription") = "", py::arg("extendedDescription") = "",
           py::arg("parentalRatings") = py::none(), py::arg("genres") = py::none(), py::arg("components") = py::none())
      .def("getEventId", [](const EpgEvent& e) { return e.id; })
      .def("getBeginTime", [](const EpgEvent& e) { return static_cast<long long>(e.begin); })
      .def("getDuration", [](const EpgEvent& e) { return e.duration; })
      .def("getEventName", [](const EpgEvent& e) { return e.name; })
      .def("getShortDescription", [](const EpgEvent& e) { return e.shortDescription; })
      .def("getExtendedDescription", [](const EpgEvent& e) { return e.extendedDescription; })
      .def("getBeginTimeString", &EpgEvent::beginTimeString)
      .def("getParentalData",
           [](const EpgEvent& e) -> py::object {
             // front() on an empty vector is undefined, hence None first. Only the first rating is
             // given, as a copy that stays valid after the event is gone.
             if (e.parentalRatings.empty()) return py::none();
             return py::cast(e.parentalRatings.front());
           })
      .def("getGenreData",
           [](const EpgEvent& e) -> py::object {
             // Only the first genre, again as a copy or None; getGenreDataList() covers them all.
             if (e.genres.empty()) return py::none();
             return py::cast(e.genres.front());
           })
      .def("getGenreDataList",
           [](const EpgEvent& e) {
             // Plain tuples without the user values: a genre of (1, 4, 0, 2) comes out as (1, 4).
             // Without genres the list is empty, not None.
             py::list out;
             for (const auto& g : e.genres) out.append(py::make_tuple(g.level1, g.level2));
             return out;
           })
      .def("getComponentData", [](const EpgEvent& e) { return py::cast(e.components); })
      .def("getRunningStatus", [](const EpgEvent& e) { return e.runningStatus(clock().seconds()); })
      // No programme delivery control label comes with the events the box keeps.
      .def("getPdcPil", [](const EpgEvent&) { return 0; })
      .def("__repr__", [](const EpgEvent& e) { return "<eServiceEvent " + std::to_string(e.id) + " " + e.name + ">"; });
}

}  // namespace

// bindEvent() is local to this file, so the classes reach the enigma module only through this
// call.
void registerEventModules() { registerModule("enigma", bindEvent); }

}  // namespace e2::python
