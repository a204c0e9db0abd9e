// Host screens as Python sees them: Screens.InfoBar, Screens.MessageBox, Screens.ChoiceBox,
// Screens.Menu, Screens.Standby, Screens.Console, Screens.InputBox (PinInput),
// Screens.ProtectedScreen (protected_screen.py), Screens.ParentalControlSetup
// (parental_control_setup.py), and Tools.Notifications.
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/choicebox.hpp"
#include "e2/screens/console.hpp"
#include "e2/screens/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/screens/infobar.hpp"
#include "e2/screens/menu.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/protected.hpp"
#include "e2/screens/standby.hpp"

namespace e2::python {
namespace {

// The descriptor of InfoBar.instance (see bindInfoBar).
struct InfoBarInstance {};

// Defines the Python modules for the host's screens and for notifications, and registers each
// under its import name. Every bind function fills one module: constructors translate Python
// arguments into C++ options, and methods mostly pass straight through. Skin names follow a shared
// scheme, in which lists are stored in the instance's dictionary as "_skinName", by the property
// when it is first read or by a wrapped constructor when the caller names a skin. The two parental
// control modules get helper functions first and then run embedded Python code that uses them.
void bindInfoBar(py::module_& m) {
  // The base class must be registered before pybind11 can derive from it, so the module that
  // defines Screen is imported first; the other screens here do the same.
  py::module_::import("Screens.Screen");
  py::module_::import("Screens.ChannelSelection");
  auto cls = py::class_<InfoBar, Screen>(m, "InfoBar", py::dynamic_attr());
  cls.def(py::init([](Session& session) { return new InfoBar(session); }))
      .def("showMainMenu",
           [](py::object self) {
             // Imported when the menu is asked for rather than while this module is bound, so the
             // info bar still works without it and only logs a warning.
             auto menu = tryImport("Screens.Menu");
             if (!menu) {
               log::warning("the main menu is not available");
               return;
             }
             menu->attr("openMainMenu")(self.attr("session"));
           })
      .def("showExtensionSelection", &InfoBar::showExtensionSelection)
      .def("toggleShow", &InfoBar::toggleShow)
      .def("doShow", [](InfoBar& bar) { bar.show(); })
      .def("keyHide", [](InfoBar& bar) { bar.hide(); })
      .def("zapUp", &InfoBar::zapUp)
      .def("zapDown", &InfoBar::zapDown)
      .def("switchChannelUp", &InfoBar::switchChannelUp)
      .def("switchChannelDown", &InfoBar::switchChannelDown)
      .def("showTv", &InfoBar::showTv)
      .def("showRadio", &InfoBar::showRadio)
      .def("historyBack", &InfoBar::historyBack)
      .def("historyNext", &InfoBar::historyNext)
      .def("keyNumberGlobal", &InfoBar::keyNumberGlobal)
      .def("zapToNumber", &InfoBar::zapToNumber)
      .def("openEventView", &InfoBar::openEventView)
      .def("showEPGList", &InfoBar::showEPGList)
      .def("showEventInfoPlugins", &InfoBar::showEventInfoPlugins);
  // POWER puts the box in standby over it (PowerKey).
  cls.attr("ALLOW_SUSPEND") = true;
  // The channel list; a plug-in may put its own in its place.
  python::replaceableProperty(cls, "servicelist", [](py::object self) -> py::object {
    return python::object(self.cast<InfoBar&>().servicelist());
  });
  // `instance` is two things, as on a receiver: on the class the running info bar (None before
  // one is made), on an info bar its window, as on every screen. A descriptor of its own, which
  // hands an info bar's reading on to the screen's property.
  py::class_<InfoBarInstance>(m, "_InfoBarInstance")
      .def("__get__", [](const InfoBarInstance&, py::object bar, py::object) -> py::object {
        if (bar.is_none()) {
          auto* running = InfoBar::instance();
          // Passed by reference: Python does not become the owner, and dropping the result does
          // not delete the running info bar.
          return running ? py::cast(running, py::return_value_policy::reference) : py::none();
        }
        // Takes the property out of the dictionary of Screen and calls it by hand. An ordinary
        // attribute lookup on the info bar would find this descriptor again and never end.
        return py::type::of<Screen>().attr("__dict__")["instance"].attr("__get__")(bar);
      });
  cls.attr("instance") = py::cast(InfoBarInstance{});
}


// skinName as a list, the first name a skin has winning: the names the class starts with, kept
// as the instance's own list once read (keep), so that a subclass may extend it in place
// (self.skinName.insert(0, "Mine")) as well as with ["Mine"] + self.skinName.
py::object ownSkinNames(const py::object& self, const std::vector<std::string>& names, bool keep) {
  // A new list is built on each call. Unless it is kept, a change made in place by the caller is
  // lost with it.
  py::list list = py::cast(names);
  if (keep) self.attr("__dict__")["_skinName"] = list;
  return list;
}

void bindMessageBox(py::module_& m) {
  py::module_::import("Screens.Screen");
  auto cls = py::class_<MessageBox, Screen>(m, "MessageBox", py::dynamic_attr());
  cls.def(py::init([](Session& session, std::string text, int type, int timeout, bool closeOnAnyKey, bool dflt,
                      bool enableInput, py::object msgBoxID, py::object /*picon*/, bool simple, py::object list,
                      py::object timeoutDefault, py::object title, py::object typeIcon) {
            // Arguments left at None do not touch their option, so the defaults of Options stay in
            // force.
            MessageBox::Options o;
            o.type = type;
            o.timeout = timeout;
            o.closeOnAnyKey = closeOnAnyKey;
            o.defaultYes = dflt;
            o.enableInput = enableInput;
            o.simple = simple;
            o.msgBoxID = python::ref(msgBoxID);
            // An empty list, which is also the argument's default, counts as no list given.
            if (!list.is_none() && py::len(list) > 0) o.list = python::ref(list);
            if (!timeoutDefault.is_none()) o.timeoutDefault = python::ref(timeoutDefault);
            if (!title.is_none()) o.title = py::str(title).cast<std::string>();
            if (!typeIcon.is_none()) o.typeIcon = typeIcon.cast<int>();
            return new MessageBox(session, std::move(text), std::move(o));
          }),
          py::arg("session"), py::arg("text"), py::arg("type") = 0, py::arg("timeout") = -1,
          py::arg("close_on_any_key") = false, py::arg("default") = true, py::arg("enable_input") = true,
          py::arg("msgBoxID") = py::none(), py::arg("picon") = py::none(), py::arg("simple") = false,
          py::arg("list") = py::list(), py::arg("timeout_default") = py::none(), py::arg("title") = py::none(),
          py::arg("typeIcon") = py::none())
      .def("ok", &MessageBox::ok)
      .def("cancel", &MessageBox::cancel)
      .def("up", &MessageBox::up)
      .def("down", &MessageBox::down)
      .def("left", &MessageBox::up)
      .def("right", &MessageBox::down)
      .def("timeoutCallback", &MessageBox::timeoutAnswer)
      .def("setTitle", &MessageBox::setBoxTitle)
      .def("stopTimer", [](MessageBox& b, py::args) { b.stopTimer(); })
      .def_property_readonly("type", &MessageBox::type)
      .def_property_readonly("typeIcon", &MessageBox::typeIcon)
      .def_property_readonly("msgBoxID", [](MessageBox& b) { return python::object(b.msgBoxID()); })
      .def_property_readonly("timeout", &MessageBox::secondsLeft)
      .def_property_readonly("timerRunning", &MessageBox::timerRunning)
      .def("getListWidth", &MessageBox::listWidth);
  // The answers (skins' applets size the box by them); a subclass may keep its own.
  python::replaceableProperty(cls, "list", [](py::object self) -> py::object {
    // Without answers an empty list is returned instead of None, so callers can loop over it or
    // take its length.
    const auto& rows = self.cast<MessageBox&>().answers();
    return rows ? python::object(rows) : py::object(py::list());
  });
  // These are the values the constructor takes as type; its default of 0 is therefore TYPE_YESNO.
  for (auto [name, value] : {std::pair{"TYPE_YESNO", 0}, {"TYPE_INFO", 1}, {"TYPE_WARNING", 2}, {"TYPE_ERROR", 3}}) {
    cls.attr(name) = value;
  }
  // The box's own skin screens (a subclass draws with them); read before MessageBox.__init__
  // made the box, the message box's alone, not kept.
  python::replaceableProperty(cls, "skinName", [](py::object self) -> py::object {
    std::vector<std::string> names{"MessageBox"};
    try {
      names = self.cast<MessageBox&>().skinNameList();
    } catch (const py::reference_cast_error&) {
      // Not keeping this provisional list matters: a stored one would hide the full names that
      // become available once the box exists.
      return ownSkinNames(self, names, false);
    }
    return ownSkinNames(self, names, true);
  });
}

// A skinName the class sets for its instances (a list: ["ChoiceBox"]), which Python subclasses
// may extend or replace.
template <typename Cls>
void skinNameProperty(Cls& cls, const char* name) {
  // The lambda keeps only the pointer, so name has to outlive the class; the callers pass string
  // literals.
  python::replaceableProperty(cls, "skinName", [name](py::object self) -> py::object {
    return ownSkinNames(self, {name}, true);
  });
}

// The skin name a caller gives (a text, or a list of texts) before the class's own one.
py::list givenSkinNamesFirst(const py::object& given, const char* own) {
  py::list names;
  // A Python string can be looped over as well, so it is tested first: "Mine" gives ["Mine",
  // "ChoiceBox"], not one name per letter.
  if (py::isinstance<py::str>(given)) {
    names.append(given);
  } else {
    for (auto name : given) names.append(name);
  }
  names.append(own);
  return names;
}

void bindChoiceBox(py::module_& m) {
  py::module_::import("Screens.Screen");
  auto cls = py::class_<ChoiceBox, Screen>(m, "ChoiceBox", py::dynamic_attr());
  cls.def(py::init([](Session& session, std::string title, py::object list, py::object keys, int selection,
                      py::object /*skin_name: see below*/, std::string text) {
            std::vector<std::string> k;
            if (!keys.is_none()) {
              // Each key is taken by its str() form, so numbers can be given as well as texts.
              for (auto key : keys) k.push_back(py::str(key));
            }
            // No list is passed on as an empty one, so ChoiceBox receives a list object either
            // way.
            auto* box = new ChoiceBox(session, std::move(title), python::ref(list.is_none() ? py::list() : list), std::move(k),
                                      selection, std::move(text));
            return box;
          }),
          py::arg("session"), py::arg("title") = "", py::arg("list") = py::none(), py::arg("keys") = py::none(),
          py::arg("selection") = 0, py::arg("skin_name") = py::none(), py::arg("text") = "")
      .def("keyOk", &ChoiceBox::ok)
      .def("autoResize", &ChoiceBox::autoResize)
      .def("cancel", &ChoiceBox::cancel)
      .def("up", &ChoiceBox::up)
      .def("down", &ChoiceBox::down)
      .def("keyNumberGlobal", [](ChoiceBox& b, py::object key) { b.keyPressed(py::str(key)); });
  skinNameProperty(cls, "ChoiceBox");
  // The caller's skin_name comes first, the class's own after it (kept before the skin is
  // looked up, which the session does after the constructor).
  py::object init = cls.attr("__init__");
  // Replaces the constructor by one that also notes the caller's skin name. The old one was
  // fetched beforehand and is held by the lambda; looking it up at call time would find this
  // wrapper again.
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self, py::args args, py::kwargs kwargs) {
        // The C++ object is built first, and the names are stored only if that succeeded.
        init(self, *args, **kwargs);
        py::object name = kwargs.contains("skin_name") ? kwargs["skin_name"] : py::object(py::none());
        // args does not include self, so session is 0, title 1, list 2, keys 3, selection 4 and
        // skin_name 5. A change to the constructor's argument order has to be repeated here.
        if (py::len(args) > 5) name = args[5];
        if (!name.is_none()) self.attr("__dict__")["_skinName"] = givenSkinNamesFirst(name, "ChoiceBox");
      },
      py::is_method(cls));
}

py::object menuNodeObject(MenuNode node) { return py::cast(std::move(node)); }

void bindMenu(py::module_& m) {
  py::module_::import("Screens.Screen");
  // A small read-only view of a menu node, with lookups in the style of Python's ElementTree: tag,
  // get and findall.
  py::class_<MenuNode>(m, "MenuElement")
      .def_property_readonly("tag", [](const MenuNode& n) { return std::string(n.node.name()); })
      .def("get",
           [](const MenuNode& n, const std::string& name, py::object fallback) -> py::object {
             auto a = n.node.attribute(name.c_str());
             return a ? py::object(py::str(a.value())) : fallback;
           },
           py::arg("key"), py::arg("default") = py::none())
      .def("findall",
           [](const MenuNode& n, const std::string& tag) {
             py::list out;
             // Each child is handed out with the document it belongs to, so it can be used and
             // searched like its parent.
             for (auto c : n.node.children(tag.c_str())) out.append(MenuNode{n.document, c});
             return out;
           })
      .def("__bool__", [](const MenuNode& n) { return bool(n.node); });
  auto cls = py::class_<Menu, Screen>(m, "Menu", py::dynamic_attr());
  cls.def(py::init([](Session& session, MenuNode parent) { return new Menu(session, std::move(parent)); }),
          py::arg("session"), py::arg("parent"))
      .def("okbuttonClick", &Menu::okbuttonClick)
      .def("closeNonRecursive", &Menu::closeNonRecursive)
      .def("closeRecursive", &Menu::closeRecursive)
      .def_property_readonly("menuID", &Menu::menuID);
  cls.attr("ALLOW_SUSPEND") = true;  // as over the info bar
  // Unlike the other skin names here this list is not stored by the getter: each reading builds a
  // new one, so a subclass has to assign its names rather than insert into the list.
  python::replaceableProperty(cls, "skinName", [](py::object self) -> py::object {
    return py::cast(self.cast<Menu&>().skinNameList());
  });
  py::dict body;
  // type() would otherwise take the module name from whatever Python code happens to be running.
  body["__module__"] = "Screens.Menu";
  // Made through type(), so MainMenu is an ordinary Python subclass of Menu with nothing added. It
  // has a class name of its own while its behaviour is entirely that of Menu.
  m.attr("MainMenu") = py::module_::import("builtins").attr("type")("MainMenu", py::make_tuple(cls), body);
  m.def("openMainMenu", [m](py::object session) mutable {
    // MainMenu is looked up in the module at each call, so a class put in its place is the one
    // opened. The node is fetched anew each time too.
    return session.attr("open")(m.attr("MainMenu"), menuNodeObject(mainMenuNode()));
  });
}

void bindStandby(py::module_& m) {
  py::module_::import("Screens.Screen");
  m.attr("inStandby") = py::none();
  // Further arguments are accepted and ignored, so callers that pass more than the session still
  // work.
  py::class_<Standby, Screen>(m, "Standby", py::dynamic_attr())
      .def(py::init([](Session& session, py::args, py::kwargs) { return new Standby(session); }), py::arg("session"))
      .def("Power", &Standby::power);
  py::class_<TryQuitMainloop, Screen>(m, "TryQuitMainloop", py::dynamic_attr())
      .def(py::init([](Session& session, int retvalue, int timeout, bool defaultYes) {
             return new TryQuitMainloop(session, retvalue, timeout, defaultYes);
           }),
           py::arg("session"), py::arg("retvalue") = 1, py::arg("timeout") = -1, py::arg("default_yes") = false)
      .def_property_readonly("retval", &TryQuitMainloop::retvalue);
  // The default retvalue of TryQuitMainloop above is 1, the same as QUIT_SHUTDOWN.
  m.attr("QUIT_SHUTDOWN") = 1;
  m.attr("QUIT_REBOOT") = 2;
  m.attr("QUIT_RESTART") = 3;
}

void bindNotifications(py::module_& m) {
  // The attribute is set once, while the module is bound, to the object that waiting() returns at
  // that moment.
  m.attr("notifications") = python::object(notifications::waiting());
  // What C++ queued with a close callback of its own; callable by code that opens it itself.
  py::class_<notifications::PendingClose>(m, "_CloseCallback")
      .def("__call__", [](const notifications::PendingClose& p, py::args values) {
        // An entry may carry no callback, and calling it then does nothing. Otherwise all
        // positional values arrive together as one CloseValues.
        if (p.done) p.done(CloseValues(python::ref(values)));
      });
  // Common path of the three calls below, which pass None for the callback or id they do not have.
  // They capture it by value because they outlive this function.
  auto add = [](py::object fnc, py::object screen, py::tuple args, py::dict kwargs, py::object id) {
    notifications::addWithCallback(python::ref(fnc), python::ref(screen), python::ref(args), python::ref(kwargs),
                                   python::ref(id));
  };
  m.def("AddNotification", [add](py::object screen, py::args args, py::kwargs kwargs) {
    add(py::none(), screen, args, kwargs, py::none());
  });
  m.def("AddNotificationWithCallback", [add](py::object fnc, py::object screen, py::args args, py::kwargs kwargs) {
    add(fnc, screen, args, kwargs, py::none());
  });
  // The id comes first for the Python caller but last in the shared call; both arguments are plain
  // objects, so swapping them would compile unnoticed.
  m.def("AddNotificationWithID", [add](py::object id, py::object screen, py::args args, py::kwargs kwargs) {
    add(py::none(), screen, args, kwargs, id);
  });
  m.def("RemovePopup", [](py::object id) { notifications::removePopup(python::ref(id)); }, py::arg("id"));
  m.def(
      "AddPopup",
      [](py::object text, int type, int timeout, py::object id) {
        // The text goes through str(), so objects that only convert to text are accepted too.
        notifications::addPopup(py::str(text).cast<std::string>(), type, timeout, python::ref(id));
      },
      py::arg("text"), py::arg("type"), py::arg("timeout"), py::arg("id") = py::none());
}

// Python's view of a command of the console: an argument list, or a line split on blanks.
std::vector<std::string> commandOf(py::handle entry) {
  // The string test comes first because a string is iterable too. "ls -l" is split into two
  // arguments, while a list such as ["ls", "my file"] keeps its parts as they are, blanks
  // included.
  if (py::isinstance<py::str>(entry)) return Console::splitCommand(entry.cast<std::string>());
  std::vector<std::string> argv;
  for (auto a : entry) argv.push_back(py::str(a));
  return argv;
}

void bindConsole(py::module_& m) {
  py::module_::import("Screens.Screen");
  auto cls = py::class_<Console, Screen>(m, "Console", py::dynamic_attr());
  cls.def(py::init([](Session& session, py::object title, py::object cmdlist, py::object finishedCallback,
                      bool closeOnSuccess, bool showStartStopText, py::object /*skin: see below*/) {
            Console::Options o;
            if (!title.is_none()) o.title = py::str(title);
            // A bare string is one command, not a list of them: "ls -l" runs once with one
            // argument, whereas ["ls", "pwd"] gives two commands. Looping over the string would
            // make a command of each letter.
            if (py::isinstance<py::str>(cmdlist)) {
              o.commands.push_back(commandOf(cmdlist));
            } else if (!cmdlist.is_none()) {
              for (auto entry : cmdlist) o.commands.push_back(commandOf(entry));
            }
            // Left unset for None, so no attempt is made to call None at the end.
            if (!finishedCallback.is_none()) o.finishedCallback = python::ref(finishedCallback);
            o.closeOnSuccess = closeOnSuccess;
            o.showStartStopText = showStartStopText;
            return new Console(session, std::move(o));
          }),
          py::arg("session"), py::arg("title") = "Console", py::arg("cmdlist") = py::none(),
          py::arg("finishedCallback") = py::none(), py::arg("closeOnSuccess") = false,
          py::arg("showStartStopText") = true, py::arg("skin") = py::none())
      .def("ok", &Console::ok)
      .def("cancel", &Console::cancel)
      .def("closeConsole", &Console::ok)
      .def("pageUp", &Console::pageUp)
      .def("pageDown", &Console::pageDown)
      .def_property_readonly("finished", &Console::finished)
      .def_property_readonly("running", &Console::running)
      .def_property_readonly("exitCodes", &Console::exitCodes)
      .def_property_readonly("cmdlist", [](py::object self) { return self.attr("__dict__").attr("get")("_cmdlist"); });
  skinNameProperty(cls, "Console");
  // A skin name of the caller's own comes first.
  py::object init = cls.attr("__init__");
  // Wraps the constructor as ChoiceBox does, here for two things: the caller's skin name and the
  // command list in the form it was given.
  cls.attr("__init__") = py::cpp_function(
      [init](py::object self, py::args args, py::kwargs kwargs) {
        init(self, *args, **kwargs);
        py::object skin = kwargs.contains("skin") ? kwargs["skin"] : py::object(py::none());
        // Counted without self: session is 0, title 1, cmdlist 2, finishedCallback 3,
        // closeOnSuccess 4, showStartStopText 5 and skin 6. The two positions tested here must
        // follow any change to the constructor.
        if (py::len(args) > 6) skin = args[6];
        if (!skin.is_none()) self.attr("__dict__")["_skinName"] = givenSkinNamesFirst(skin, "Console");
        py::object cmdlist = kwargs.contains("cmdlist") ? kwargs["cmdlist"] : py::object(py::none());
        if (py::len(args) > 2) cmdlist = args[2];
        // Kept for the cmdlist property, since the C++ side holds only the split commands. The
        // entry is written even when it is None, and before that the property reads as None as
        // well.
        self.attr("__dict__")["_cmdlist"] = cmdlist;
      },
      py::is_method(cls));
}

void bindInputBox(py::module_& m) {
  py::module_::import("Screens.Screen");
  py::class_<PinInput, Screen>(m, "PinInput", py::dynamic_attr())
      .def(py::init([](Session& session, py::object /*service*/, py::object /*triesEntry*/, py::object pinList,
                       py::object /*popup*/, py::object /*simple*/, py::object /*zap*/, py::kwargs kwargs) {
             // service, triesEntry, popup, simple and zap are accepted so that calls naming them
             // succeed, but they have no effect on the input.
             PinInput::Options o;
             if (!pinList.is_none()) {
               // Converted as Python's int() does, so "1234" and 1234 both become 1234; a value
               // that is no number raises an error before the screen is made.
               for (auto pin : pinList) o.pins.push_back(py::int_(py::reinterpret_borrow<py::object>(pin)).cast<std::int64_t>());
             }
             // The names cross over: the caller's title becomes the text inside the screen, and
             // windowTitle becomes its title. Neither is a declared argument, so both arrive among
             // the keywords.
             if (kwargs.contains("title")) o.text = py::str(kwargs["title"]);
             if (kwargs.contains("windowTitle")) o.title = py::str(kwargs["windowTitle"]);
             return new PinInput(session, std::move(o));
           }),
           py::arg("session"), py::arg("service") = "", py::arg("triesEntry") = py::none(), py::arg("pinList") = py::list(),
           py::arg("popup") = false, py::arg("simple") = true, py::arg("zap") = false)
      .def("keyNumberGlobal", &PinInput::digit)
      .def("keyOK", &PinInput::ok)
      .def("keyCancel", &PinInput::cancel)
      .def("cancel", &PinInput::cancel)
      .def("keyLeft", &PinInput::deleteLast)
      .def_property_readonly("remainingTries", &PinInput::triesLeft);
}

void bindProtectedScreen(py::module_& m) {
  // The helpers are defined before the embedded code runs: it runs with this module's dictionary
  // as its globals and finds them there by name.
  m.def("_", [](const std::string& text) { return i18n::gettext(text); });
  m.def("_configured", [] {
    // The cast gives null when the setting is missing or is not a boolean one, and both cases
    // count as not configured.
    auto* node = dynamic_cast<ConfigBoolean*>(configFind("config.ParentalControl.configured"));
    return node && node->value();
  });
  m.def("_setupPin", [] { return parentalSetupPin(); });
  m.def("protectionActive", [](const std::string& section) { return parentalProtectionActive(section); },
        py::arg("section") = "");
  runEmbedded(frozen::kProtectedScreen, m.attr("__dict__"));
}

void bindParentalControlSetup(py::module_& m) {
  m.def("_", [](const std::string& text) { return i18n::gettext(text); });
  // Runs after "_" is set, because the code may already translate texts while its classes are
  // being defined.
  runEmbedded(frozen::kParentalControlSetup, m.attr("__dict__"));
}

}  // namespace

// Called once to make the screens importable. The functions in this file are registered by module
// name, and the remaining areas add their own modules through the calls that follow.
void registerScreenModules() {
  registerModule("Screens.InfoBar", bindInfoBar);
  registerModule("Screens.MessageBox", bindMessageBox);
  registerModule("Screens.ChoiceBox", bindChoiceBox);
  registerModule("Screens.Menu", bindMenu);
  registerModule("Screens.Standby", bindStandby);
  registerModule("Screens.Console", bindConsole);
  registerModule("Screens.InputBox", bindInputBox);
  registerModule("Screens.ProtectedScreen", bindProtectedScreen);
  registerModule("Screens.ParentalControlSetup", bindParentalControlSetup);
  registerModule("Tools.Notifications", bindNotifications);
  registerEventViewModule();
  registerTimerScreenModules();
  registerVirtualKeyBoardModule();
  registerChannelSelectionModules();
  registerSessionGlobalsModules();
  registerGuideModules();
  registerWizardModules();
  // The main menu and the notifications are held outside the modules made here, so they are let go
  // explicitly when the host stops.
  onStop([] {
    dropMainMenu();
    notifications::release();
  });
}

}  // namespace e2::python
