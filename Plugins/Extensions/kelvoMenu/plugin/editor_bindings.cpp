// The editor's screens as classes of the plug-in module: editaLista (the menu editor) and
// configurakvomenu (the settings screen), each with the bases ConfigListScreen and Screen. The
// classes are made with Python's type() over the module's base classes; their methods are the
// C++ below, which reaches other names of the module (the store, the host's screens and
// settings, the other screen) as globals at the moment of the call.
#include <string>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/plugin/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/editor.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"

namespace kelvo::plugin {

namespace {

py::str tr(std::string_view msgid) { return py::str(translate(msgid)); }

using e2::python::setMethod;

// A screen class of the module with the bases ConfigListScreen and Screen whose constructor
// is `init`; the other methods are added to it from C++.
py::object screenClass(const char* name, void (*init)(py::object, py::object)) {
  py::dict names;
  names["ConfigListScreen"] = global("ConfigListScreen");
  names["Screen"] = global("Screen");
  names["_init"] = py::cpp_function(init);
  const std::string source = std::string("class ") + name +
                             "(ConfigListScreen, Screen):\n"
                             "    def __init__(self, session):\n"
                             "        _init(self, session)\n";
  return e2::python::definePython(kModuleName, source, names)[name];
}

py::object configList(const py::object& self) { return self.attr("__getitem__")("config"); }

py::object selection(const py::object& choices, const std::string& dflt) {
  return global("ConfigSelection")(py::arg("default") = dflt, py::arg("choices") = choices);
}

py::list choiceList(const std::vector<std::pair<std::string, std::string>>& choices) {
  py::list out;
  for (auto& [key, text] : choices) out.append(py::make_tuple(key, text));
  return out;
}

void openYesNo(const py::object& self, const char* callback, std::string_view question) {
  py::object box = global("MessageBox");
  self.attr("session").attr("openWithCallback")(self.attr(callback), box, tr(question), box.attr("TYPE_YESNO"));
}

constexpr std::string_view kRestartQuestion = "Restart GUI to apply changes?";

// ---- editaLista ------------------------------------------------------------------------

void editorInit(py::object self, py::object session) {
  global("Screen").attr("__init__")(self, session);
  py::object lista = global("cargaxml2")(true);
  self.attr("lista") = lista;
  py::list rows;
  self.attr("list") = rows;
  self.attr("setTitle")(editorTitle());
  self.attr("needrestart") = false;
  self.attr("cambiado") = false;
  for (auto entry : lista) {
    py::object action = entry[py::int_(2)];
    py::object visibility = selection(choiceList(visibilityChoices(action.equal(py::int_(0)))),
                                      py::str(entry[py::int_(4)]).cast<std::string>());
    rows.append(global("getConfigListEntry")(global("_")(entry[py::int_(0)]), visibility, entry[py::int_(1)], action,
                                             entry[py::int_(3)]));
  }
  global("ConfigListScreen").attr("__init__")(self, rows);
  py::object button = global("Button");
  self.attr("__setitem__")("key_red", button(tr("Add Extension")));
  self.attr("__setitem__")("key_green", button(tr("Options")));
  self.attr("__setitem__")("key_yellow", button(tr("Up")));
  self.attr("__setitem__")("key_blue", button(tr("Down")));
  py::dict actions;
  for (auto [action, handler] : {std::pair{"ok", "save"}, {"red", "add"}, {"green", "options"}, {"yellow", "sube"},
                                 {"blue", "baja"}, {"left", "key_Left"}, {"right", "key_Right"}, {"back", "cancel"}}) {
    actions[action] = self.attr(handler);
  }
  self.attr("__setitem__")(
      "setupActions",
      global("ActionMap")(py::make_tuple("WizardActions", "ColorActions", "DirectionActions", "NumberActions",
                                         "MenuActions"),
                          actions, -2));
}

// Moves the current row one place up (-1) or down (+1), with its choice.
void moveRow(const py::object& self, int step) {
  py::object widget = configList(self);
  py::list rows = py::module_::import("builtins").attr("list")(widget.attr("list"));
  const auto index = widget.attr("getCurrentIndex")().cast<long long>();
  if (index < 0) return;
  auto target = movedTo(static_cast<std::size_t>(index), py::len(rows), step);
  if (!target) return;
  py::object row = rows[py::int_(index)];
  rows[py::int_(index)] = rows[py::int_(*target)];
  rows[py::int_(*target)] = row;
  self.attr("list") = rows;
  widget.attr("setList")(rows);
  widget.attr("setCurrentIndex")(*target);
  self.attr("cambiado") = true;
}

void editorSave(py::object self) {
  py::list entries;
  for (auto row : configList(self).attr("list")) {
    EditorRow r{py::str(row[py::int_(0)]), py::str(row[py::int_(2)]), py::int_(row[py::int_(3)]).cast<long long>(),
                py::str(row[py::int_(4)]),
                py::int_(py::object(row[py::int_(1)].attr("value"))).cast<long long>()};
    HomeMenuEntry e = savedEntry(r);
    py::list entry;
    entry.append(e.text);
    entry.append(e.help);
    entry.append(e.action);
    entry.append(e.code);
    entry.append(e.visibility);
    entries.append(entry);
  }
  pluginModule().attr("cambiadalista") = true;
  global("guardaxml")(entries);
  if (py::bool_(self.attr("needrestart"))) {
    openYesNo(self, "reiniciar", kRestartQuestion);
  } else {
    self.attr("close")();
  }
}

void editorCancel(py::object self) {
  switch (leaveDecision(py::bool_(self.attr("cambiado")), py::bool_(self.attr("needrestart")))) {
    case Leave::AskSave:
      openYesNo(self, "acambiado", "List changed. Save this changes?");
      break;
    case Leave::AskRestart:
      openYesNo(self, "reiniciar", kRestartQuestion);
      break;
    case Leave::Close:
      self.attr("close")();
      break;
  }
}

py::list pluginsList(bool solomenu) {
  py::object descriptor = global("PluginDescriptor");
  py::list kinds;
  kinds.append(descriptor.attr("WHERE_PLUGINMENU"));
  if (!solomenu) {
    kinds.append(descriptor.attr("WHERE_EXTENSIONSMENU"));
    kinds.append(descriptor.attr("WHERE_EVENTINFO"));
  }
  std::vector<PluginInfo> infos;
  for (auto d : global("plugins").attr("getPlugins")(kinds)) {
    py::object text = d.attr("description");
    infos.push_back({py::str(d.attr("name")), text.is_none() ? std::string() : py::str(text).cast<std::string>()});
  }
  py::list out;
  for (auto& c : pluginChoices(std::move(infos))) out.append(py::make_tuple(c.name, c.text));
  return out;
}

void pluginSelected(py::object self, py::object choice) {
  if (choice.is_none() || !py::bool_(choice)) return;
  py::object name = choice[py::int_(0)];
  py::object widget = configList(self);
  for (auto row : widget.attr("list")) {
    if (py::object(row[py::int_(0)]).equal(name)) {
      py::object box = global("MessageBox");
      self.attr("session").attr("open")(
          box, fillIn(translate("Entry %s already exists."), py::str(row[py::int_(0)]).cast<std::string>()),
          py::arg("type") = box.attr("TYPE_ERROR"), py::arg("timeout") = 5);
      return;
    }
  }
  self.attr("cambiado") = true;
  py::object rows = widget.attr("list");
  self.attr("list") = rows;
  rows.attr("append")(global("getConfigListEntry")(global("_")(name),
                                                   selection(choiceList(visibilityChoices(true)), "1"),
                                                   choice[py::int_(1)], 0, name));
  widget.attr("setList")(rows);
  widget.attr("setCurrentIndex")(py::len(rows) - 1);
}

void defineEditaLista(py::module_& m) {
  py::object cls = screenClass("editaLista", &editorInit);
  setMethod(cls, "getPluginsList", [](py::object, bool solomenu) { return pluginsList(solomenu); },
         py::arg("solomenu") = false);
  setMethod(cls, "add", [](py::object self) {
    self.attr("session").attr("openWithCallback")(self.attr("PluginSelected"), global("ChoiceBox"), "Plugins",
                                                  self.attr("getPluginsList")());
  });
  setMethod(cls, "PluginSelected", &pluginSelected);
  setMethod(cls, "options", [](py::object self) {
    self.attr("session").attr("openWithCallback")(self.attr("vuelta"), global("configurakvomenu"));
  });
  setMethod(cls, "vuelta", [](py::object self, py::object respuesta) {
    if (py::bool_(respuesta)) self.attr("needrestart") = true;
  });
  setMethod(cls, "sube", [](py::object self) { moveRow(self, -1); });
  setMethod(cls, "baja", [](py::object self) { moveRow(self, +1); });
  setMethod(cls, "key_Left", [](py::object self) {
    self.attr("cambiado") = true;
    global("ConfigListScreen").attr("keyLeft")(self);
  });
  setMethod(cls, "key_Right", [](py::object self) {
    self.attr("cambiado") = true;
    global("ConfigListScreen").attr("keyRight")(self);
  });
  setMethod(cls, "save", &editorSave);
  setMethod(cls, "reiniciar", [](py::object self, py::object respuesta) {
    if (py::bool_(respuesta)) {
      self.attr("session").attr("open")(global("TryQuitMainloop"), 3);
    } else {
      self.attr("close")();
    }
  });
  setMethod(cls, "cancel", &editorCancel);
  setMethod(cls, "acambiado", [](py::object self, py::object respuesta) {
    if (py::bool_(respuesta)) {
      self.attr("save")();
    } else {
      self.attr("close")();
    }
  });
  m.attr("editaLista") = cls;
}

// ---- configurakvomenu ------------------------------------------------------------------

// The setting at a path of the configuration tree ("config.misc.x"), as Python sees it.
py::object settingAt(std::string_view path) {
  py::object node = global("config");
  std::size_t start = path.find('.') + 1;
  while (start != 0 && start <= path.size()) {
    const auto dot = path.find('.', start);
    const auto part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    node = node.attr(std::string(part).c_str());
    start = dot == std::string_view::npos ? 0 : dot + 1;
  }
  return node;
}

void settingsInit(py::object self, py::object session) {
  global("Screen").attr("__init__")(self, session);
  self.attr("setTitle")(editorTitle());
  py::list rows;
  for (const auto& row : kSettingRows) {
    rows.append(global("getConfigListEntry")(global("_")(std::string(row.label)), settingAt(row.path), "", ""));
  }
  self.attr("list") = rows;
  global("ConfigListScreen").attr("__init__")(self, rows);
  py::object button = global("Button");
  self.attr("__setitem__")("key_red", button(tr("Cancel")));
  self.attr("__setitem__")("key_green", button(tr("Save")));
  self.attr("__setitem__")("key_blue", button(tr("About")));
  py::dict actions;
  for (auto [action, handler] : {std::pair{"ok", "save"}, {"red", "cancel"}, {"green", "save"}, {"blue", "about"},
                                 {"save", "save"}, {"cancel", "cancel"}}) {
    actions[action] = self.attr(handler);
  }
  self.attr("__setitem__")("setupActions",
                           global("ActionMap")(py::make_tuple("SetupActions", "ColorActions"), actions, -2));
}

void defineConfigurakvomenu(py::module_& m) {
  py::object cls = screenClass("configurakvomenu", &settingsInit);
  setMethod(cls, "save", [](py::object self) { self.attr("close")(saveSettings()); });
  setMethod(cls, "cancel", [](py::object self) {
    cancelSettings();
    self.attr("close")(false);
  });
  setMethod(cls, "about", [](py::object self) {
    py::object box = global("MessageBox");
    py::object shown = self.attr("session").attr("open")(box, aboutText(), box.attr("TYPE_INFO"));
    shown.attr("setTitle")(translate("velmora Menu"));
  });
  m.attr("configurakvomenu") = cls;
}

}  // namespace

void defineEditor(py::module_& m) {
  defineEditaLista(m);
  defineConfigurakvomenu(m);
}

}  // namespace kelvo::plugin
