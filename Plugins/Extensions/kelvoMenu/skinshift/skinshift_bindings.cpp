// Plugins.Extensions.kelvoMenu.skinshift.skinshift: the load of the skin conversion module and
// the names others use: the start hooks (`autostart`, `sautostart`), the question box
// `avisoBox`, and the list editing for the list-editing screen outside the suite (`devConf`,
// `devLog`, `getElemento`, `guardalog`, `guardaconfig`). The screen hook is the host skin
// loader's C++ hook, registered by the first load.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/plugin/translation_bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/debuglog.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "Plugins/Extensions/kelvoMenu/wholefiles.hpp"
#include "e2/base/directories.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/registry.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/infobar.hpp"

namespace kelvo::skinshift {

namespace {

namespace py = pybind11;

// The module's language: as the plug-in's other deliverables, with its own locale folder.
void setUpTranslation() { plugin::bindPluginDomain(kDomain, kLocaleFolder); }

// The first-run question, queued as a notification of the box the module publishes now: the
// answer reaches firstRunAnswered.
void askFirstRun(const std::string& question) {
  py::object box = e2::python::importModule(kModuleName).attr("avisoBox");
  e2::notifications::add(e2::python::ref(box), {}, e2::python::ref(py::dict(py::arg("text") = question)),
                         [](const e2::CloseValues& answer) { conversion().firstRunAnswered(answer.truth()); });
}

// The GUI restarted through the running info bar's session; nothing without an info bar.
void restartGui() {
  e2::python::ignoring("restarting the GUI after the skin conversion's question", [] {
    e2::InfoBar* bar = e2::InfoBar::instance();
    if (!bar) return;
    py::object session = e2::python::object(bar->session().pythonObject());
    session.attr("open")(e2::python::importModule("Screens.Standby").attr("TryQuitMainloop"), 3);
  });
}

std::optional<std::vector<TaggedEntry>> taggedEntries(const py::object& items) {
  if (items.is_none()) return std::nullopt;
  std::vector<TaggedEntry> entries;
  for (const auto item : items) {
    py::object name = item[py::int_(0)];
    py::object tag = item[py::int_(1)];
    if (!py::isinstance<py::str>(name)) throw py::type_error("a skin list entry's name must be a str");
    // A tag of another kind is no tag: the entry is in no list.
    entries.push_back({name.cast<std::string>(), py::isinstance<py::str>(tag) ? tag.cast<std::string>() : ""});
  }
  return entries;
}

py::list rows(const std::vector<ReviewRow>& rows) {
  py::list out;
  for (const auto& r : rows) out.append(py::make_tuple(r.name, r.tag, r.info));
  return out;
}

void load(py::module_& m) {
  setUpTranslation();
  SkinShift& c = conversion();
  createSettings();
  c.reset();
  c.host = StartHost{askFirstRun, restartGui, [] { skinmods::downloadSkinList(); }};
  registerScreenHook();

  py::object messageBox = e2::python::importModule("Screens.MessageBox").attr("MessageBox");
  py::object box = e2::python::deriveClass(kModuleName, "avisoBox", py::make_tuple(messageBox));
  e2::python::setMethod(
      box, "__init__",
      [messageBox](py::object self, py::object session, py::object text) {
        messageBox.attr("__init__")(self, session, text, py::arg("type") = messageBox.attr("TYPE_YESNO"),
                                    py::arg("simple") = false);
        // Laid out as the skin's message box unless the skin has one of its own.
        self.attr("skinName") = py::make_tuple("avisoBox", "MessageBox");
      },
      py::arg("session"), py::arg("text"));
  m.attr("avisoBox") = box;

  m.def(
      "autostart", [](const py::object& reason, const py::kwargs&) { conversion().start(reason.equal(py::int_(0))); },
      py::arg("reason"));
  m.def(
      "sautostart", [](const py::object&, const py::kwargs&) { conversion().sessionStart(); }, py::arg("session"));
  m.def("devConf", [] { return rows(conversion().reviewInstalledList()); });
  m.def("devLog", [] { return rows(conversion().reviewDebugLog()); });
  m.def(
      "getElemento",
      [](const py::str& text) -> py::tuple {
        const auto row = SkinShift::splitRow(text.cast<std::string>());
        if (!row) return py::make_tuple(py::none(), py::none(), py::none(), py::none());
        return py::make_tuple(row->name, row->tag, row->info);
      },
      py::arg("deque"));
  m.def(
      "guardalog", [](const py::object& entries) { return conversion().mergeLists(taggedEntries(entries)); },
      py::arg("lista") = py::none());
  m.def(
      "guardaconfig", [](const py::object& entries) { return conversion().replaceLists(taggedEntries(entries)); },
      py::arg("lista") = py::none());
}

}  // namespace

void registerModule() {
  e2::python::registerModule(kModuleName, load, e2::python::Load::EveryImport);
  writesWhole({std::string(kMarker), std::string(kDebugLog)});
}

void startHook(bool start) {
  e2::python::importModule(kModuleName);
  conversion().start(start);
}

void sessionStartHook() {
  e2::python::importModule(kModuleName);
  conversion().sessionStart();
}

}  // namespace kelvo::skinshift
