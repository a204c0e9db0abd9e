// The keyboard screen `keyquill` as a class of the module, made with Python's class statement
// over the host's Screen at each load: its constructor (fields, widgets, timers, key bindings),
// the first show, the key captions, the help line, the scrollbar, the text line and the keys that
// end the keyboard, clear or delete. The methods are the C++ below; they reach the other methods
// (those addKeyboardMethods adds included) through the instance, and the module's names as
// globals at the moment of the call. The rules themselves are in keyboard.hpp.
#include <string>
#include <utility>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/entrylists.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyboard.hpp"
#include "e2/base/log.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/widget.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace {

template <typename Fn, typename... Extra>
void method(py::object& cls, const char* name, Fn&& fn, const Extra&... extra) {
  cls.attr(name) = py::cpp_function(std::forward<Fn>(fn), py::name(name), py::is_method(cls), extra...);
}

py::str tr(std::string_view msgid) { return py::str(translate(msgid)); }

py::object item(const py::object& self, const std::string& name) { return self[py::str(name)]; }
void setItem(const py::object& self, const std::string& name, const py::object& value) { self[py::str(name)] = value; }

bool flag(const py::object& self, const char* name) { return py::bool_(self.attr(name)); }
// A method of the screen, looked up at call time (other parts of the keyboard add some).
py::object call(const py::object& self, const char* name) { return self.attr(name); }

CharSets setsOf(const py::object& self) {
  return {optionalText(self.attr("validos"), "validos"), optionalText(self.attr("novalidos"), "novalidos")};
}

TextLine currentLine(const py::object& self) {
  const std::string label = item(self, "key_texto").attr("getText")().cast<std::string>();
  return readLine(label, self.attr("cursor").cast<long>());
}

void writeLine(const py::object& self, const TextLine& line) {
  item(self, "key_texto").attr("setText")(line.line());
  self.attr("cursor") = line.cursor;
}

// ---- construction ------------------------------------------------------------------------

constexpr const char* kLabels[] = {"key_texto", "key_stop",    "key_play", "key_red",  "key_green", "key_yellow",
                                   "key_blue",  "text_info",   "tapa_texto", "tapa_texto2", "cajalista", "in_menu",
                                   "in_green",  "key_record",  "key_delete", "key_clear"};

// action -> method of the main map, in binding order.
constexpr std::pair<const char*, const char*> kMainActions[] = {
    {"green", "keygreen"},        {"blue", "keyblue"},          {"yellow", "keyyellow"},
    {"cancel", "Exit"},           {"left", "keyleft"},          {"right", "keyright"},
    {"up", "keyup"},              {"down", "keydown"},          {"ok", "save"},
    {"info", "muestrainfo"},      {"historic", "activalista"},  {"borrared", "keyred"},
    {"deleteBackward", "keyred2"}, {"deleteForward", "keyred2"}, {"home", "keyred2"},
    {"space", "espacio"},         {"caps", "mayus"},            {"end", "mayus"},
    {"fontd", "difuente"},        {"fontu", "aufuente"},        {"nextMarker", "muevecursor"},
    {"prevMarker", "muevecursort"}, {"nextBouquet", "muevecursorr"}, {"prevBouquet", "muevecursorl"},
    {"seekBack", "muevecursorl"}, {"seekFwd", "muevecursorr"},  {"menu", "menu"},
    {"gotAsciiCode", "gotAsciiCode"}, {"enter", "keyenter"},
};

// The timers' callbacks go with the screen: they hold it, and nothing else would let it go.
void releaseTimers(const py::object& self) {
  for (auto [timer, callback] : {std::pair{"timerBlink", "esperaletra"}, {"timerWindow", "ocultaletras"}}) {
    if (!py::hasattr(self, timer)) continue;
    py::object t = self.attr(timer);
    if (t.is_none()) continue;
    try {
      t.attr("stop")();
      t.attr("callback").attr("remove")(self.attr(callback));
    } catch (const py::error_already_set&) {
    }
    self.attr(timer) = py::none();
  }
}

void init(py::object self, py::object session, py::object titulo, py::object texto, py::object caracteres,
          py::object guardarvalor, py::object ok, py::object obj) {
  global("Screen").attr("__init__")(self, session);
  if (!py::isinstance<py::str>(texto)) {
    throw py::type_error("texto must be str, not " + py::str(py::type::of(texto).attr("__name__")).cast<std::string>());
  }
  self.attr("texto") = texto;
  self.attr("titulo") = titulo;
  self.attr("novalidos") = py::none();
  self.attr("validos") = py::none();
  const CharSets sets = charSets(optionalText(caracteres, "caracteres"));
  if (sets.validos) self.attr("validos") = *sets.validos;
  if (sets.novalidos) self.attr("novalidos") = *sets.novalidos;
  self.attr("guardarvalor") = guardarvalor;

  py::object label = global("Label");
  setItem(self, "titulo", label(""));
  self.attr("obj") = py::none();
  for (const char* name : kLabels) setItem(self, name, label(std::string(name) == "text_info" ? " " : ""));
  setItem(self, "lista", global("vkEntryList")(py::list()));
  setItem(self, "listapred", global("vkEntryListPred")(py::list()));
  self.attr("eninfo") = false;
  for (int k = 1; k <= 40; ++k) {
    try {
      setItem(self, "key_" + std::to_string(k), label(""));
    } catch (const py::error_already_set& e) {
      e2::log::warning("keyboard: key {} not made: {}", k, e.what());
    }
  }
  for (int d = 0; d <= 9; ++d) {
    try {
      setItem(self, "key_teclado" + std::to_string(d), label(""));
    } catch (const py::error_already_set& e) {
      e2::log::warning("keyboard: multi-tap line {} not made: {}", d, e.what());
    }
  }
  py::object pixmap = global("Pixmap");
  setItem(self, "seleccion", pixmap());
  setItem(self, "imagenfondo2", pixmap());

  py::object timer = global("eTimer");
  self.attr("timerBlink") = timer();
  self.attr("timerBlink").attr("callback").attr("append")(self.attr("esperaletra"));
  self.attr("timerWindow") = timer();
  self.attr("timerWindow").attr("callback").attr("append")(self.attr("ocultaletras"));

  self.attr("numero") = py::none();
  self.attr("letraespera") = py::none();
  self.attr("oculto") = false;
  self.attr("lastmarked") = "";
  self.attr("valorfuente") = global("fhd")(19);
  self.attr("predicion") = false;
  self.attr("entexto") = false;
  self.attr("carsep1") = std::string(kMarker);
  self.attr("altolista") = 0;
  self.attr("ancholista") = 0;

  py::dict main;
  for (auto [action, name] : kMainActions) main[action] = self.attr(name);
  py::list contexts;
  contexts.append("keyquill");
  setItem(self, "sVKactions", global("ActionMap")(contexts, main, -1));
  py::dict digits;
  for (int d = 0; d <= 9; ++d) digits[py::str(std::to_string(d))] = self.attr(("key" + std::to_string(d)).c_str());
  py::list numberContexts;
  numberContexts.append("NumberActions");
  setItem(self, "actions", global("ActionMap")(numberContexts, digits, -2));

  if (py::bool_(obj)) {
    self.attr("obj") = obj;
    try {
      obj[py::str("config_actions")] = item(self, "sVKactions");
    } catch (const py::error_already_set&) {
      // a caller that takes no widgets still gets the text
    }
  }

  self.attr("posicion") = (py::bool_(ok) && e2::text::len(texto.cast<std::string>()) > 0) ? 49 : 1;
  self.attr("cursor") = 0;
  self.attr("onLayoutFinish").attr("append")(self.attr("inicio"));
  self.attr("nletras") = 0;
  self.attr("historico") = false;

  py::list letras;
  for (const auto& page : keyPages()) letras.append(py::str(page));
  self.attr("letras") = letras;
  py::dict ayudas;
  for (const auto& h : helpTexts()) ayudas[py::str(std::to_string(h.number))] = tr(h.msgid);
  self.attr("ayudas") = ayudas;

  self.attr("onShow").attr("append")(self.attr("iniscroll"));
  self.attr("onExecBegin").attr("append")(self.attr("setKeyboardModeAscii"));
  // The input mode the opener had comes back whenever the keyboard stops running.
  const bool ascii = e2::asciiMode();
  self.attr("onExecEnd").attr("append")(py::cpp_function([ascii] { e2::setAsciiMode(ascii); }));
  self.attr("onClose").attr("append")(py::cpp_function([raw = self.ptr()] {
    releaseTimers(py::reinterpret_borrow<py::object>(raw));
  }));

  self.attr("iniciadoS") = false;
  setItem(self, "barrapix_arr", pixmap());
  setItem(self, "barrapix_abj", pixmap());
}

// ---- first show, captions, help line, scrollbar -----------------------------------------

// The skin's layout placed again for a desktop wider than 1280x720 (keyboard.hpp).
void layOutLarger(const py::object& self) {
  e2::eWindow& window = self.cast<e2::Screen&>().instance();
  const Placement w = largerPlacement({window.position(), window.size()});
  window.move(w.position);
  window.resize(w.size);
  for (e2::eWidget* widget : window.children()) {
    const bool list = widget->name() == "lista" || widget->name() == "listapred";
    const Placement p = largerPlacement({widget->position(), widget->size()}, list);
    widget->move(p.position);
    widget->resize(p.size);
    if (auto* label = dynamic_cast<e2::eLabel*>(widget)) {
      e2::gFont font = label->font();
      font.size = largerValue(font.size);
      label->setFont(font);
    }
  }
}

void inicio(py::object self) {
  if (py::bool_(global("esHD")())) layOutLarger(self);
  call(self, "cambiafuente")(0);
  py::object size = item(self, "lista").attr("instance").attr("size")();
  self.attr("ancholista") = size.attr("width")();
  self.attr("altolista") = size.attr("height")();
  item(self, "in_green").attr("setText")(tr(" "));
  item(self, "in_menu").attr("setText")(py::str(translate("Options") + "..."));
  for (const char* name : {"listapred", "tapa_texto", "tapa_texto2", "text_info"}) item(self, name).attr("hide")();
  for (auto [name, text] : {std::pair{"key_record", "Recent"}, {"key_delete", "Delete"}, {"key_clear", "Clear"},
                            {"key_stop", "space"}, {"key_red", "Del"}, {"key_yellow", "Clear"}, {"key_green", "OK"}}) {
    item(self, name).attr("setText")(tr(text));
  }
  for (int d = 1; d <= 9; ++d) {
    item(self, "key_teclado" + std::to_string(d)).attr("setText")(py::str(std::string(multiTapCaptions()[d - 1])));
  }
  call(self, "ocultaletras")();
  item(self, "titulo").attr("setText")(self.attr("titulo"));
  const std::string texto = startText(self.attr("texto").cast<std::string>());
  self.attr("texto") = texto;
  const TextLine line{texto, static_cast<long>(e2::text::len(texto))};
  item(self, "key_texto").attr("setText")(line.line());
  item(self, "lista").attr("buildList")();
  item(self, "cajalista").attr("hide")();
  self.attr("cursor") = line.cursor;
  call(self, "ponletras")(0);
  call(self, "ponayuda")(-1);
  if (self.attr("posicion").cast<long>() != 1) call(self, "mueveimg")(1);
}

void ponletras(py::object self, py::object numero) {
  if (flag(self, "eninfo")) {
    call(self, "muestrainfo")();
    return;
  }
  call(self, "ocultaletras")();
  self.attr("nletras") = numero;
  const std::string page = py::str(self.attr("letras")[numero]);
  const CharSets sets = setsOf(self);
  int k = 1;
  for (char32_t cp : e2::text::codePoints(page)) {
    try {
      item(self, "key_" + std::to_string(k)).attr("setText")(keyCaption(e2::text::chr(cp), sets));
    } catch (const py::error_already_set&) {
    }
    ++k;
  }
}

py::str devayuda(py::object self, py::object num, py::object texto) {
  if (!texto.is_none()) return py::str(texto);
  if (num.is_none()) return py::str(" ");
  const auto key = std::to_string(helpNumber(num.cast<int>()));
  py::object ayudas = self.attr("ayudas");
  if (ayudas.contains(key)) return py::str(ayudas[py::str(key)]);
  return py::str(" ");
}

void ponayuda(py::object self, py::object numero, py::object text) {
  const std::string help = py::str(call(self, "devayuda")(py::arg("num") = numero, py::arg("texto") = text));
  item(self, "in_green").attr("setText")(helpLine(help, py::str(self.attr("carsep1")).cast<std::string>()));
}

void actualizaScrolls(py::object self) {
  const bool pred = flag(self, "predicion");
  // The bar counts the rows that fit, so it takes the list's own row height.
  global("velmoraSB")(py::arg("objectoself") = self, py::arg("nombrelista") = pred ? "listapred" : "lista",
                      py::arg("barra") = "barrapix",
                      py::arg("altoitem") = pred ? suggestionItemHeight() : historyItemHeight(),
                      py::arg("imagen") = true);
}

void iniscroll(py::object self) {
  if (flag(self, "iniciadoS")) return;
  call(self, "actualizaScrolls")();
  self.attr("iniciadoS") = true;
}

// ---- text line ---------------------------------------------------------------------------

void pontexto(py::object self, py::object quetexto) {
  const TextLine line = currentLine(self);
  std::string insert;
  if (quetexto.is_none()) {
    std::string caption;
    try {
      caption = py::str(item(self, "key_" + std::to_string(self.attr("posicion").cast<long>())).attr("getText")());
    } catch (const py::error_already_set&) {
      return;  // a function key, or a key that cannot be read
    }
    if (caption == kBlankCaption) return;
    insert = caption == kTabCaption ? std::string(kTabGlyph) : caption;
  } else {
    if (!py::isinstance<py::str>(quetexto)) throw py::type_error("the text to insert must be str");
    insert = quetexto.cast<std::string>();
  }
  insert = startText(insert);  // no cursor marker in the text; tabs as the line holds them
  if (insert.empty()) return;
  const CharSets sets = setsOf(self);
  if (auto r = refused(insert, sets)) {
    py::object box = global("MessageBox");
    const std::string msg = refusalMessage(*r, sets, [](std::string_view s) { return translate(s); });
    py::object dlg = self.attr("session").attr("open")(box, msg, box.attr("TYPE_ERROR"));
    dlg.attr("setTitle")(tr("Character not allowed"));
    return;
  }
  if (e2::text::len(line.text) <= 3 && e2::text::len(insert) == 1) {
    call(self, "activapredicion")(line.text + insert);
  } else {
    call(self, "desactivapredicion")();
  }
  writeLine(self, inserted(line, insert));
}

void muevecursor(py::object self, py::object pos) {
  const TextLine line = currentLine(self);
  writeLine(self, moved(line, pos.is_none() ? std::nullopt : std::optional<long>(pos.cast<long>())));
}

void espacio(py::object self) {
  if (flag(self, "eninfo")) {
    call(self, "muestrainfo")();
    return;
  }
  call(self, "pontexto")(" ");
}

// ---- ending, clearing, deleting, expanded view -------------------------------------------

// The expanded-view test of the keys that end, clear or delete: an open view only closes.
bool closedView(const py::object& self) {
  if (!flag(self, "eninfo")) return false;
  call(self, "muestrainfo")();
  return true;
}

void ending(const py::object& self, bool giveText) {
  const std::string text = currentLine(self).text;
  if (flag(self, "guardarvalor")) {
    try {
      global("savefilerecent")(item(self, "lista").attr("list"), text);
    } catch (const py::error_already_set& e) {
      e2::log::error("keyboard: the recent texts are not saved: {}", e.what());
    }
  }
  const std::string result = resultText(text);
  // A letter still waiting on the digit keys is not part of the result. The timers stay (a
  // caller object may keep the keyboard open); they go when the screen closes.
  for (const char* timer : {"timerBlink", "timerWindow"}) {
    py::object t = self.attr(timer);
    if (!t.is_none()) t.attr("stop")();
  }
  py::object obj = self.attr("obj");
  if (!obj.is_none()) {
    obj.attr("VirtualKeyBoardCallback")(result);
    return;
  }
  if (giveText) {
    self.attr("close")(result);
  } else {
    self.attr("close")(py::none());
  }
}

void keygreen(py::object self) {
  if (closedView(self)) return;
  ending(self, true);
}

void exitKey(py::object self, py::object forzar) {
  if (closedView(self)) return;
  if (flag(self, "historico") && !py::bool_(forzar)) {
    call(self, "activalista")();
    return;
  }
  ending(self, false);
}

void ask(const py::object& self, const char* callback, const py::str& question) {
  self.attr("session").attr("openWithCallback")(self.attr(callback), global("MessageBox"), question);
}

void keyenter(py::object self) {
  if (closedView(self)) return;
  ask(self, "cbent", py::str(translate("Return value and Close") + "?"));
}

void keyyellow(py::object self) {
  if (closedView(self)) return;
  ask(self, "cbyel", tr("Really clear the text?"));
}

void cbyel(py::object self, py::object resp) {
  if (!py::bool_(resp)) return;
  call(self, "desactivapredicion")();
  item(self, "key_texto").attr("setText")(self.attr("carsep1"));
  self.attr("cursor") = 0;
}

void deleteOne(const py::object& self, bool right) {
  if (closedView(self)) return;
  const TextLine line = currentLine(self);
  const TextLine after = right ? deletedRight(line) : deletedLeft(line);
  writeLine(self, after);
  const auto rest = e2::text::len(after.text);
  if (rest > 0 && rest < 5) {
    call(self, "activapredicion")(after.text);
  } else {
    call(self, "desactivapredicion")();
  }
}

void muestrainfo(py::object self) {
  const bool open = flag(self, "eninfo");
  if (!open) {
    call(self, "ocultaletras")();
    py::object view = item(self, "text_info");
    view.attr("setText")(currentLine(self).text);
    view.attr("show")();
    call(self, "ponayuda")(py::arg("text") = tr("Press [OK] or [INFO] to go back"));
  } else {
    item(self, "text_info").attr("hide")();
    call(self, "ponayuda")();
  }
  self.attr("eninfo") = !open;
}

py::object keyboardClass() {
  py::dict names;
  names["Screen"] = global("Screen");
  names["_init"] = py::cpp_function(&init);
  // The default title is translated once, as the module loads.
  names["_titulo"] = tr("Type the text");
  return e2::python::definePython(
      kModuleName,
      "class keyquill(Screen):\n"
      "    def __init__(self, session, titulo=_titulo, texto='', caracteres=None, guardarvalor=True, ok=False,\n"
      "                 obj=None):\n"
      "        _init(self, session, titulo, texto, caracteres, guardarvalor, ok, obj)\n",
      names)["keyquill"];
}

}  // namespace

void defineKeyboard(py::module_& m) {
  py::object cls = keyboardClass();
  method(cls, "inicio", &inicio);
  method(cls, "ponletras", &ponletras, py::arg("numero") = 0);
  method(cls, "devayuda", &devayuda, py::arg("num") = py::none(), py::arg("texto") = py::none());
  method(cls, "ponayuda", &ponayuda, py::arg("numero") = py::none(), py::arg("text") = py::none());
  method(cls, "actualizaScrolls", &actualizaScrolls);
  method(cls, "iniscroll", &iniscroll);
  method(cls, "devactual", [](py::object self) { return py::str(currentLine(self).text); });
  method(cls, "pontexto", &pontexto, py::arg("quetexto") = py::none());
  method(cls, "muevecursor", &muevecursor, py::arg("pos") = py::none());
  method(cls, "muevecursorl", [](py::object self) { call(self, "muevecursor")(-1); });
  method(cls, "muevecursorr", [](py::object self) { call(self, "muevecursor")(1); });
  method(cls, "muevecursort", [](py::object self) { call(self, "muevecursor")(0); });
  method(cls, "espacio", &espacio);
  method(cls, "Exit", &exitKey, py::arg("forzar") = false);
  method(cls, "keygreen", &keygreen);
  method(cls, "keyenter", &keyenter);
  method(cls, "cbent", [](py::object self, py::object resp) {
    if (py::bool_(resp)) call(self, "keygreen")();
  }, py::arg("resp"));
  method(cls, "keyyellow", &keyyellow);
  method(cls, "cbyel", &cbyel, py::arg("resp"));
  method(cls, "keyred", [](py::object self) { deleteOne(self, true); });
  method(cls, "keyred2", [](py::object self) { deleteOne(self, false); });
  method(cls, "muestrainfo", &muestrainfo);
  m.attr("keyquill") = cls;
  addKeyboardMethods(m, cls);
}

}  // namespace kelvo::keyquill
