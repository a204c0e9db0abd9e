// The keyboard screen class `keyquill` as Python sees it: the host's Screen, made with the
// opener's arguments, its state as properties and its operations as the methods its key maps,
// callbacks and other code call. The screen itself is C++ (keyboardscreen.hpp); the runtime
// flags (panes, multi-tap, expanded view) are read-only here, as they change only with their
// widgets through the operations.
#include <string>
#include <utility>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboardscreen.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/toolkit.hpp"

namespace kelvo::keyquill {

namespace {

using e2::python::object;
using e2::python::truthy;

// The title of a keyboard opened without one: "Type the text" as translated when the module
// loaded last (a later change of language leaves it).
std::string& defaultTitle() {
  // Made on the first call and shared by all keyboards: bindKeyboard writes it, and the
  // constructor in bindScreen reads it whenever a title is None.
  static std::string title;
  return title;
}

using K = KeyboardScreen;
using Class = py::class_<K, e2::Screen>;

// Both branches are turned into py::object because the conditional operator needs one common type;
// an empty optional becomes None.
py::object optionalInt(const std::optional<int>& v) { return v ? py::object(py::int_(*v)) : py::object(py::none()); }
py::object textOrNone(const std::optional<std::string>& v) {
  return v ? py::object(py::str(*v)) : py::object(py::none());
}
// A restriction set as Python gives it: None for no rule, tabs as the line holds them.
std::optional<std::string> restriction(const py::object& v) {
  // None lifts the rule. Other text is taken as the plain characters of the set: "[FILE]" or a
  // leading "-" has no special meaning here, unlike in the constructor's caracteres argument,
  // which takes a whole restriction.
  if (v.is_none()) return std::nullopt;
  return startText(textArgument(v, "validos"));
}

// validos and novalidos: one set of the character rules each.
void restrictionProperty(Class& cls, const char* name, std::optional<std::string> CharSets::*set) {
  // The lambdas outlive this call, so they capture the member pointer by value. It selects which
  // of the two sets the property reads and writes.
  cls.def_property(
      name, [set](const K& k) { return textOrNone(k.characterSets().*set); },
      [set](K& k, const py::object& v) {
        // Works on a copy of both sets, changes one and gives the pair back through
        // setCharacterSets, so setting validos leaves novalidos as it was and the other way round.
        // A TypeError from restriction leaves the screen's sets untouched.
        CharSets sets = k.characterSets();
        sets.*set = restriction(v);
        k.setCharacterSets(std::move(sets));
      });
}

void bindState(Class& cls) {
  restrictionProperty(cls, "validos", &CharSets::allowed);
  restrictionProperty(cls, "novalidos", &CharSets::forbidden);
  // texto is the initial text, not the line as it stands now; that one is read with devactual. The
  // flags guardarvalor takes may be any Python object, judged by its truth, while texto and titulo
  // insist on a str. Setting obj to None drops the reference to the caller.
  cls.def_property(
         "texto", [](const K& k) { return k.initialText(); },
         [](K& k, const py::object& v) { k.setInitialText(textArgument(v, "texto")); })
      .def_property(
          "titulo", [](const K& k) { return k.titleText(); },
          [](K& k, const py::object& v) { k.setTitleText(textArgument(v, "titulo")); })
      .def_property("guardarvalor", &K::savesText, [](K& k, const py::object& v) { k.setSavesText(truthy(v)); })
      .def_property(
          "obj", [](const K& k) { return object(k.caller()); },
          [](K& k, const py::object& v) { k.setCaller(v.is_none() ? e2::python::Ref() : e2::python::ref(v)); })
      .def_property("posicion", &K::position, &K::setPosition)
      .def_property("cursor", &K::cursor, &K::setCursor)
      .def_property_readonly("eninfo", &K::expandedView)
      .def_property_readonly("numero", [](const K& k) { return optionalInt(k.multiTapDigit()); })
      .def_property_readonly("letraespera", [](const K& k) { return optionalInt(k.pendingLetter()); })
      .def_property_readonly("oculto", &K::multiTapHidden)
      .def_property_readonly("lastmarked", &K::markedCaption)
      .def_property_readonly("valorfuente", &K::fontSize)
      .def_property_readonly("predicion", &K::suggestionsShown)
      .def_property_readonly("entexto", &K::textLineFocused)
      .def_property_readonly("carsep1", [](const K&) { return std::string(kMarker); })
      .def_property_readonly("altolista", [](const K& k) { return k.listSize().h; })
      .def_property_readonly("ancholista", [](const K& k) { return k.listSize().w; })
      .def_property_readonly("nletras", &K::page)
      .def_property_readonly("historico", &K::historyFocused)
      .def_property_readonly("letras", [](const K&) { return py::cast(keyPages()); })
      .def_property_readonly("ayudas",
                             [](const K& k) {
                               // The help numbers become str keys, such as "-1" or "41", so Python
                               // must look them up as text. The dict is made anew at each read,
                               // and changing it does not reach the screen.
                               py::dict helps;
                               for (const auto& [number, text] : k.helpTexts()) helps[py::str(std::to_string(number))] = text;
                               return helps;
                             })
      .def_property_readonly("iniciadoS", &K::scrollbarReady)
      .def_property_readonly("timerBlink", [](const K& k) { return object(k.letterTimer().pythonObject()); })
      .def_property_readonly("timerWindow", [](const K& k) { return object(k.windowTimer().pythonObject()); });
}

// An answer of a question box as Python hands it: its truth.
template <void (K::*Answer)(bool)>
void answerMethod(Class& cls, const char* name, const char* argument) {
  // The operation is a template argument, so the lambda has nothing to capture. Taking any object
  // instead of a bool lets a box that closes with None count as a "no".
  cls.def(
      name, [](K& k, const py::object& answer) { (k.*Answer)(truthy(answer)); }, py::arg(argument));
}

void bindOperations(Class& cls) {
  // The keys of the main map and what OK does on the grid (the map's bindings are the C++ screen's).
  cls.def("keygreen", &K::returnText)
      .def("keyblue", &K::toggleSpecialPage)
      .def("keyyellow", &K::askClear)
      .def(
          "Exit", [](K& k, const py::object& force) { k.exit(truthy(force)); }, py::arg("forzar") = false)
      .def("keyleft", [](K& k) { k.arrow(kLeft); })
      .def("keyright", [](K& k) { k.arrow(kRight); })
      .def("keyup", [](K& k) { k.arrow(kUp); })
      .def("keydown", [](K& k) { k.arrow(kDown); })
      .def("save", &K::ok)
      .def("muestrainfo", &K::toggleExpandedView)
      .def("activalista", &K::toggleHistory)
      .def("keyred", &K::deleteRight)
      .def("keyred2", &K::deleteLeft)
      .def("espacio", &K::space)
      .def("mayus", &K::toggleCase)
      .def("difuente", [](K& k) { k.stepFont(-1); })
      .def("aufuente", [](K& k) { k.stepFont(1); })
      .def(
          "muevecursor",
          [](K& k, const py::object& pos) {
            // None has to stay apart from 0: following the rule of moved(), nothing means the end
            // of the text and 0 its start. A value that is no integer fails at the cast, before
            // the cursor is touched.
            k.moveCursor(pos.is_none() ? std::nullopt : std::optional<long>(pos.cast<long>()));
          },
          py::arg("pos") = py::none())
      .def("muevecursort", [](K& k) { k.moveCursor(0); })
      .def("muevecursorr", [](K& k) { k.moveCursor(1); })
      .def("muevecursorl", [](K& k) { k.moveCursor(-1); })
      .def("menu", &K::openOptions)
      .def("gotAsciiCode", [](K& k) { k.typed(e2::getPrevAsciiCode()); })
      .def("keyenter", &K::askReturn)
      .def(
          "mueveimg", [](K& k, int direction) { k.moveHighlight(direction); }, py::arg("direccion"));
  // The multi-tap digit keys (their argument is not used) and the multi-tap steps.
  for (int d = 0; d <= 9; ++d) {
    // d is captured by value, so each of the ten methods keeps its own digit; a reference would
    // dangle once the loop ends. key5() and key5(None) therefore do the same. pybind11 copies the
    // method name, so the temporary string may go after the call.
    cls.def(
        ("key" + std::to_string(d)).c_str(), [d](K& k, const py::object&) { k.digitKey(d); },
        py::arg("numero") = py::none());
  }
  // Here, unlike in key0 to key9, the argument counts: it is the digit handed to digitKey.
  // ocultaletras without an argument hides, and a false value asks for the opposite.
  cls.def(
         "ponletra", [](K& k, int digit) { k.digitKey(digit); }, py::arg("cual"))
      .def("esperaletra", &K::commitPendingLetter)
      .def(
          "ocultaletras", [](K& k, const py::object& hide) { k.hideMultiTap(truthy(hide)); },
          py::arg("ocultar") = true);
  // The first show, the captions, the help line and the scrollbar.
  cls.def("inicio", &K::layOut)
      .def("iniscroll", &K::setUpScrollbarOnce)
      .def("actualizaScrolls", &K::updateScrollbar)
      .def(
          "ponletras", [](K& k, int page) { k.showPage(page); }, py::arg("numero") = 0)
      .def(
          "ponayuda",
          [](K& k, const py::object& number, const py::object& text) {
            // Number and text are optional independently of each other; None becomes an empty
            // optional, so that showHelp can tell a missing number from help 0, which exists.
            k.showHelp(number.is_none() ? std::nullopt : std::optional<int>(number.cast<int>()),
                       text.is_none() ? std::nullopt : std::optional<std::string>(e2::python::text(text)));
          },
          py::arg("numero") = py::none(), py::arg("text") = py::none())
      .def(
          "devayuda",
          [](const K& k, const py::object& number, const py::object& text) {
            // Takes the same arguments as ponayuda but hands the text back to Python. The keyword
            // names differ between the two: num and texto here, numero and text there.
            return k.helpText(number.is_none() ? std::nullopt : std::optional<int>(number.cast<int>()),
                              text.is_none() ? std::nullopt : std::optional<std::string>(e2::python::text(text)));
          },
          py::arg("num") = py::none(), py::arg("texto") = py::none());
  // The text line.
  cls.def("devactual", &K::text)
      .def(
          "pontexto",
          [](K& k, const py::object& text) {
            // None reaches insertText as no text at all, which stays distinct from an empty str;
            // anything else that is not a str is a TypeError.
            k.insertText(text.is_none() ? std::nullopt : std::optional<std::string>(textArgument(text, "quetexto")));
          },
          py::arg("quetexto") = py::none());
  // The panes.
  cls.def(
         "activatexto",
         [](K& k, const py::object& dire) {
           // None toggles without a direction. Otherwise 0 means up and any other number down,
           // after a conversion like Python's int(): True becomes 1 and goes down, 0.5 becomes 0
           // and goes up.
           if (dire.is_none()) return k.toggleTextLine();
           k.toggleTextLine(py::int_(dire).cast<long long>() == 0 ? kUp : kDown);
         },
         py::arg("dire") = py::none())
      .def("borra", &K::deleteSelectedRecent)
      .def("limpia", &K::askClearHistory)
      .def(
          "activapredicion", [](K& k, const py::object& letters) { k.showSuggestions(textArgument(letters, "letra")); },
          py::arg("letra"))
      .def("desactivapredicion", &K::hideSuggestions);
  // The last string of each line is the keyword a Python caller may use, and they are not alike:
  // cblimpia takes respuesta, the others resp. Renaming one breaks calls that pass the answer by
  // name.
  answerMethod<&K::confirmReturn>(cls, "cbent", "resp");
  answerMethod<&K::clearText>(cls, "cbyel", "resp");
  answerMethod<&K::clearHistory>(cls, "cblimpia", "respuesta");
  answerMethod<&K::restoreInitialText>(cls, "cbreco", "resp");
  // The options menu, the clipboard, the text size and the hot-keys help.
  cls.def(
         "cbmenu",
         [](K& k, const py::object& result) {
           // CloseValues is built from a tuple, so the single result is wrapped in one. A None
           // result thus arrives as one value that is None, not as an empty list of values.
           k.optionsClosed(e2::CloseValues(e2::python::ref(py::make_tuple(result))));
         },
         py::arg("result") = py::none())
      .def(
          "devclip",
          [](const K&, const py::object& text) -> py::object {
            // One method for both directions: without a text it returns the clipboard, with one it
            // writes and returns None. The str check runs first, so a wrong type leaves the
            // clipboard as it was.
            if (text.is_none()) return py::str(readClipboard());
            writeClipboard(textArgument(text, "texto"));
            return py::none();
          },
          py::arg("texto") = py::none())
      .def(
          "cambiafuente", [](K& k, int step) { k.stepFont(step); }, py::arg("cuanto"))
      .def("about", &K::showHotkeys);
}

void bindScreen(py::module_& scope) {
  // pybind11 must know a base class before a class derived from it is declared, so the host's
  // Screen module is loaded first.
  py::module_::import("Screens.Screen");
  // dynamic_attr gives each instance a __dict__, so Python code can set attributes of its own on a
  // keyboard.
  py::class_<KeyboardScreen, e2::Screen> cls(scope, "keyquill", py::dynamic_attr());
  cls.def(py::init([](e2::Session& session, const py::object& title, const py::object& text,
                       const py::object& characters, const py::object& saveText, const py::object& startOnReturn,
                       const py::object& caller) {
             KeyboardScreen::Options o;
             // The default title is looked up at each opening, not fixed as an argument default
             // when the class is bound, so a keyboard opened after a reload gets the newer one.
             o.title = title.is_none() ? defaultTitle() : textArgument(title, "titulo");
             // None is accepted for the title and the characters but not here: a caller without a
             // text leaves the argument out and gets "".
             o.text = textArgument(text, "texto");
             o.characters = optionalText(characters, "caracteres");
             // py::bool_ takes the truth of any object, so 1 or a non-empty str works as True.
             o.saveText = py::bool_(saveText);
             o.startOnReturn = py::bool_(startOnReturn);
             o.caller = e2::python::ref(caller);
             // pybind11 takes ownership of the returned pointer, and the Python object deletes the
             // screen.
             return new KeyboardScreen(session, std::move(o));
           }),
           py::arg("session"), py::arg("titulo") = py::none(), py::arg("texto") = "",
           py::arg("caracteres") = py::none(), py::arg("guardarvalor") = true, py::arg("ok") = false,
           py::arg("obj") = py::none());
  bindState(cls);
  bindOperations(cls);
}

}  // namespace

void bindKeyboard(py::module_& m) {
  // Set outside bindScreen on purpose: bindOnce runs that function once per interpreter, while the
  // title has to follow the language at every load.
  defaultTitle() = localized("Type the text");
  // On a later load the class already bound is put on the new module, so existing keyboards and
  // new ones share one type.
  m.attr("keyquill") = e2::python::bindOnce<KeyboardScreen>(m, bindScreen);
}

}  // namespace kelvo::keyquill
