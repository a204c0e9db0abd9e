// The keyboard screen's methods for its panes (history and suggestions), the key grid (arrow
// keys, OK, the page switches), the multi-tap digit keys and typed characters, and the options
// menu (clipboard, text size, hot-keys help). They are Python functions set on the class, so
// they bind the screen like any method; each calls into C++ here. The screen's other methods
// (text line, result keys, help line) are reached through the screen object, and the module's
// names through global() at call time.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <pybind11/eval.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/bindings.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keygrid.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/text/unicode.hpp"

namespace kelvo::keyquill {

namespace {

py::object item(const py::object& self, const char* name) { return self[py::str(name)]; }
py::object item(const py::object& self, const std::string& name) { return self[py::str(name)]; }
// Uses Python truth, so a field holding None, 0 or an empty string counts as false.
bool flag(const py::object& self, const char* field) { return py::bool_(self.attr(field)); }
void set(const py::object& self, const char* field, py::object value) { self.attr(field) = std::move(value); }
int number(const py::object& self, const char* field) { return self.attr(field).cast<int>(); }
void show(const py::object& self, const char* name) { item(self, name).attr("show")(); }
void hide(const py::object& self, const char* name) { item(self, name).attr("hide")(); }
// Built on first use and kept for the life of the program, so handing out a reference is fine. The
// text is translated anew on each call.
const Translate& tr() {
  static const Translate fn = [](std::string_view text) { return translate(text); };
  return fn;
}

// Most keys only close the expanded text view while it is open.
bool closedInfoView(const py::object& self) {
  // A true result tells the caller to stop, since the key press was spent on closing the view. The
  // keyblue and menu functions ignore it and carry on.
  if (!flag(self, "eninfo")) return false;
  self.attr("muestrainfo")();
  return true;
}

// The multi-tap timers are released when the keyboard ends (object mode keeps the screen).
void stopTimer(const py::object& self, const char* field) {
  // A released timer is None, and skipping it lets a late key or callback pass without an
  // exception.
  py::object timer = self.attr(field);
  if (!timer.is_none()) timer.attr("stop")();
}
void startTimer(const py::object& self, const char* field, int ms) {
  py::object timer = self.attr(field);
  // The second argument makes the timer fire once, so each wait has to be started again.
  if (!timer.is_none()) timer.attr("start")(ms, true);
}

void unmark(const py::object& self) {
  try {
    // A missing or None lastmarked raises inside the try, as does a name with no widget. Clearing
    // the mark is then skipped and the caller goes on.
    item(self, self.attr("lastmarked").cast<std::string>()).attr("setMarkedPos")(-1);
  } catch (const std::exception&) {
    // before the first digit key nothing is marked
  }
}

// Both lists are resized together because either may be the one in use, depending on predicion.
void resizeLists(const py::object& self, Size size) {
  py::object sz = global("eSize")(size.w, size.h);
  for (const char* name : {"lista", "listapred"}) item(self, name).attr("instance").attr("resize")(sz);
}

// --- the panes ---

void activalista(const py::object& self) {
  if (closedInfoView(self)) return;
  self.attr("ocultaletras")();
  bool historico = !flag(self, "historico");
  // With no history rows and no suggestions there is nothing to select, so the pane does not take
  // the focus and the else branch below restores the grid.
  if (py::len(item(self, "lista").attr("list")) == 0 && !flag(self, "predicion")) historico = false;
  set(self, "historico", py::bool_(historico));
  if (historico) {
    const bool hd = py::bool_(global("esHD")());
    resizeLists(self, enlargedListSize(number(self, "ancholista"), number(self, "altolista"), hd));
    hide(self, "tapa_texto");
    hide(self, "tapa_texto2");
    set(self, "entexto", py::bool_(false));
    hide(self, "seleccion");
    show(self, "cajalista");
    hide(self, "in_green");
  } else {
    // The stored width and height are the normal size, which the enlarged size is also worked out
    // from, so repeated opening and closing does not add up.
    resizeLists(self, {number(self, "ancholista"), number(self, "altolista")});
    hide(self, "cajalista");
    show(self, "seleccion");
    show(self, "in_green");
  }
  self.attr("actualizaScrolls")();
}

// dire is None for a plain toggle, 0 for up, and otherwise counts as down. These are not the kUp
// and kDown codes that mueveimg takes, so they are translated below. The direction has an effect
// only when leaving the text line.
void activatexto(const py::object& self, const py::object& dire) {
  if (closedInfoView(self)) return;
  const bool entexto = !flag(self, "entexto");
  set(self, "entexto", py::bool_(entexto));
  if (entexto) {
    hide(self, "seleccion");
    show(self, "tapa_texto");
    show(self, "tapa_texto2");
    self.attr("ponayuda")(0);
    return;
  }
  if (!dire.is_none()) {
    const int p = number(self, "posicion");
    const bool up = dire.equal(py::int_(0));
    // At position 5, up enters the text line, and a second up comes here and moves the highlight
    // on. Down from the text line at position 5 leaves the highlight on that key.
    if (up && p <= 10) self.attr("mueveimg")(static_cast<int>(kUp));
    if (!up && p > kLastCharacterKey) self.attr("mueveimg")(static_cast<int>(kDown));
  }
  self.attr("ponayuda")(self.attr("posicion"));
  show(self, "seleccion");
  hide(self, "tapa_texto");
  hide(self, "tapa_texto2");
}

void borra(const py::object& self) {
  if (closedInfoView(self)) return;
  if (flag(self, "predicion")) {
    self.attr("desactivapredicion")();
    return;
  }
  py::object lista = item(self, "lista");
  py::object rows = lista.attr("list");
  // Checked before the selection is read, since an empty list has no current row to index.
  if (py::len(rows) == 0) return;
  py::object actual = lista.attr("l").attr("getCurrentSelection")()[py::int_(0)];
  py::list kept;
  for (auto row : rows) {
    // Rows are compared by their first element with Python equality, so duplicates of the selected
    // text are dropped too. The whole rows are kept, not just their texts, and passed on to
    // savefilerecent.
    if (!py::object(row[py::int_(0)]).equal(actual)) kept.append(row);
  }
  global("savefilerecent")(kept);
  lista.attr("buildList")();
}

void limpia(const py::object& self) {
  if (closedInfoView(self)) return;
  if (flag(self, "predicion")) {
    self.attr("desactivapredicion")();
    return;
  }
  if (py::len(item(self, "lista").attr("list")) == 0) return;
  // The box answers through cblimpia, looked up on the screen, so nothing is deleted in this call.
  self.attr("session").attr("openWithCallback")(self.attr("cblimpia"), global("MessageBox"),
                                                translate("Really clear the history list?"));
}

void cblimpia(const py::object& self, const py::object& respuesta) {
  if (!py::bool_(respuesta)) return;
  std::error_code ec;
  // With an error code the call does not throw for file errors, and a file that is already gone is
  // no error. The list is rebuilt whether or not the removal worked.
  std::filesystem::remove(e2::boxPath(kRecentFile), ec);
  if (ec) e2::log::warning("keyboard: history not cleared: {}", ec.message());
  item(self, "lista").attr("buildList")();
}

void activapredicion(const py::object& self, const py::object& letra) {
  py::object pred = item(self, "listapred");
  pred.attr("buildList")(letra, item(self, "lista").attr("list"));
  // The flag is set before the scrollbars are updated and only if the build gave rows. An empty
  // result takes the closing path, which also clears a flag left over from earlier letters.
  if (py::len(pred.attr("list")) > 0) {
    set(self, "predicion", py::bool_(true));
    pred.attr("show")();
    self.attr("actualizaScrolls")();
  } else {
    self.attr("desactivapredicion")();
  }
}

void desactivapredicion(const py::object& self) {
  if (flag(self, "predicion")) hide(self, "listapred");
  set(self, "predicion", py::bool_(false));
  self.attr("actualizaScrolls")();
}

// --- the key grid ---

void mueveimg(const py::object& self, const py::object& direccion) {
  if (closedInfoView(self)) return;
  self.attr("ocultaletras")();
  int d = 0;
  // A value that is not an integer, or one too large for an int, counts as direction 0. The
  // position still goes through moveKey, and the image and help line are refreshed.
  if (py::isinstance<py::int_>(direccion)) {
    try {
      d = direccion.cast<int>();
    } catch (const py::cast_error&) {
      d = 0;
    }
  }
  const int p = moveKey(number(self, "posicion"), d);
  set(self, "posicion", py::int_(p));
  const Point at = highlightAt(p, py::bool_(global("esHD")()));
  item(self, "seleccion").attr("instance").attr("move")(global("ePoint")(at.x, at.y));
  self.attr("ponayuda")(p);
}

void arrow(const py::object& self, int d) {
  if (closedInfoView(self)) return;
  if (flag(self, "historico")) {
    // Indexed by the direction code, so 1 pages up and 4 goes down one row. The empty name at
    // index 0 is a filler; the key methods pass 1 to 4.
    static const char* const listMoves[] = {"", "pageUp", "pageDown", "up", "down"};
    item(self, flag(self, "predicion") ? "listapred" : "lista").attr(listMoves[d])();
    return;
  }
  const int p = number(self, "posicion");
  const bool entexto = flag(self, "entexto");
  // Comes before the text line cases, so for positions above 50 up and down go to the history pane
  // even while the text line has the focus.
  if ((d == kUp || d == kDown) && p > 50) {
    self.attr("activalista")();
  } else if (d == kLeft && entexto) {
    self.attr("muevecursorl")();
  } else if (d == kRight && entexto) {
    self.attr("muevecursorr")();
  } else if (d == kUp && (p <= 10 || entexto)) {
    // activatexto expects 0 for up and 1 for down here, not the value of d.
    self.attr("activatexto")(0);
  } else if (d == kDown && (p > kLastCharacterKey || entexto)) {
    self.attr("activatexto")(1);
  } else {
    self.attr("mueveimg")(d);
  }
}

// A row picked in the history pane; a failure (no current row) ends the pick quietly.
void pickRow(const py::object& self) {
  try {
    if (flag(self, "predicion")) {
      // The selected text is fetched before cbyel runs, and sel holds its own reference, so it
      // stays valid if the list is rebuilt meanwhile. An exception in a later step skips the rest,
      // leaving the pane as it was at that point.
      py::object sel = item(self, "listapred").attr("l").attr("getCurrentSelection")()[py::int_(0)];
      self.attr("cbyel")(true);
      self.attr("pontexto")(sel);
      self.attr("desactivapredicion")();
      self.attr("activalista")();
    } else {
      py::object sel = item(self, "lista").attr("l").attr("getCurrentSelection")()[py::int_(0)];
      self.attr("pontexto")(sel);
      self.attr("activalista")();
    }
  } catch (const std::exception& e) {
    e2::log::info("keyboard: nothing picked: {}", e.what());
  }
}

// What OK does depends on the first state that holds: text line, expanded view, digit letters in
// view, history pane, then the highlighted key. While the digit letters are in view, OK types the
// waiting letter and does not reach the grid.
void save(const py::object& self) {
  if (flag(self, "entexto")) {
    self.attr("activatexto")();
  } else if (flag(self, "eninfo")) {
    self.attr("muestrainfo")();
  } else if (!flag(self, "oculto")) {
    self.attr("esperaletra")();
  } else if (flag(self, "historico")) {
    pickRow(self);
  } else {
    const int p = number(self, "posicion");
    if (p <= kLastCharacterKey) {
      self.attr("pontexto")();
    } else if (auto key = functionKey(p)) {
      // The key carries a method name and perhaps one argument. The method is looked up on the
      // screen at call time, so one replaced in Python is used. A position without a function does
      // nothing.
      if (key->argument) {
        self.attr(key->method)(*key->argument);
      } else {
        self.attr(key->method)();
      }
    }
  }
}

void switchPage(const py::object& self, int page, const char* caption) {
  item(self, "key_play").attr("setText")(caption);
  self.attr("ponletras")(page);
}

void mayus(const py::object& self) {
  if (closedInfoView(self)) return;
  self.attr("ocultaletras")();
  // Both upper pages lead back to page 0, so from page 2 this key does not go to page 1.
  if (number(self, "nletras") > 0) {
    switchPage(self, 0, "ABC");
  } else {
    switchPage(self, 1, "abc");
  }
}

void keyblue(const py::object& self) {
  closedInfoView(self);  // and the page switches all the same
  self.attr("ocultaletras")();
  if (number(self, "nletras") == 2) {
    switchPage(self, 0, "ABC");
  } else {
    switchPage(self, 2, "abc");
  }
}

// --- multi-tap digits and typed characters ---

void ponletra(const py::object& self, int cual) {
  if (closedInfoView(self)) return;
  // Both timers are stopped before anything changes, so neither can hide the letters or type one
  // while this tap is handled.
  stopTimer(self, "timerWindow");
  self.attr("ocultaletras")(false);
  stopTimer(self, "timerBlink");
  unmark(self);
  if (cual == 0) {
    // Types a letter still waiting from another digit, so that it lands before the "0".
    self.attr("esperaletra")();
    set(self, "numero", py::int_(0));
    self.attr("pontexto")("0");
    stopTimer(self, "timerWindow");
    startTimer(self, "timerWindow", kWindowWait);
    set(self, "letraespera", py::none());
    return;
  }
  // A different digit ends the wait on the previous one. After ocultaletras has hidden the letters
  // numero is 0, so the next tap of 1 to 9 also takes this path, with nothing waiting to be typed.
  if (!py::object(self.attr("numero")).equal(py::int_(cual))) {
    self.attr("esperaletra")();
    stopTimer(self, "timerWindow");
    set(self, "letraespera", py::none());
  }
  // None means no letter is waiting, while 0 means start at the first character, which is also the
  // state after a letter was typed.
  if (self.attr("letraespera").is_none()) set(self, "letraespera", py::int_(0));
  const std::string name = "key_teclado" + std::to_string(cual);
  py::object label = item(self, name);
  const std::string caption = label.attr("getText")().cast<std::string>();
  int waiting = number(self, "letraespera");
  if (waiting < 0 || static_cast<std::size_t>(waiting) >= e2::text::len(caption)) waiting = 0;
  label.attr("setMarkedPos")(waiting);
  set(self, "letraespera", py::int_(waiting + 1));
  set(self, "lastmarked", py::str(name));
  set(self, "numero", py::int_(cual));
  startTimer(self, "timerBlink", kLetterWait);
}

// Types the character before letraespera: with the value 3, the one at index 2. The range check
// leaves the letter empty for 0 or for a value past the caption. With None the text is left alone
// and only the window timer is started again.
void esperaletra(const py::object& self) {
  stopTimer(self, "timerBlink");
  if (!self.attr("letraespera").is_none()) {
    const int n = number(self, "letraespera");
    std::string letter;
    try {
      const std::string caption = item(self, self.attr("lastmarked").cast<std::string>()).attr("getText")().cast<std::string>();
      if (n >= 1 && static_cast<std::size_t>(n) <= e2::text::len(caption)) letter = e2::text::at(caption, n - 1);
    } catch (const py::error_already_set&) {
      letter.clear();  // no caption marked: nothing to type
    }
    self.attr("pontexto")(letter);
    set(self, "letraespera", py::int_(0));
    unmark(self);
  }
  startTimer(self, "timerWindow", kWindowWait);
}

// Shows or hides the digit letters and does nothing but stop the timers if they are already in the
// wanted state. Hiding drops a waiting letter untyped and resets numero, so the next tap starts
// afresh.
void ocultaletras(const py::object& self, bool ocultar) {
  stopTimer(self, "timerWindow");
  stopTimer(self, "timerBlink");
  const bool oculto = flag(self, "oculto");
  if (ocultar && !oculto) {
    show(self, "in_green");
    hide(self, "imagenfondo2");
    for (int d = 1; d <= 9; ++d) item(self, "key_teclado" + std::to_string(d)).attr("hide")();
    // With the text line in focus the highlight has to stay hidden, since activatexto shows it
    // again on leaving.
    if (!flag(self, "entexto")) show(self, "seleccion");
    set(self, "oculto", py::bool_(true));
    set(self, "numero", py::int_(0));
    set(self, "letraespera", py::none());
  } else if (!ocultar && oculto) {
    hide(self, "in_green");
    show(self, "imagenfondo2");
    for (int d = 1; d <= 9; ++d) item(self, "key_teclado" + std::to_string(d)).attr("show")();
    hide(self, "seleccion");
    set(self, "oculto", py::bool_(false));
  }
}

void gotAsciiCode(const py::object& self) {
  if (closedInfoView(self)) return;
  Typed typed;
  try {
    typed = typedCharacter(global("getPrevAsciiCode")().cast<long long>());
  } catch (const std::exception&) {
    typed = Typed{};  // a code that fits no integer is no character
  }
  // a character that cannot be typed is dropped, never replaced by another
  try {
    switch (typed.kind) {
      case Typed::Digit:
        self.attr("ponletra")(typed.digit);
        return;
      case Typed::Character:
        // Called without a direction, so the text line gets the focus and the highlight does not
        // move.
        if (!flag(self, "entexto")) self.attr("activatexto")();
        self.attr("pontexto")(typed.character);
        return;
      case Typed::Refused:
        e2::log::info("keyboard: typed code that is no text dropped");
        return;
    }
  } catch (const std::exception& e) {
    e2::log::warning("keyboard: typed character dropped: {}", e.what());
  }
}

// --- options menu, clipboard, text size, help ---

std::string devactual(const py::object& self) { return self.attr("devactual")().cast<std::string>(); }

void menu(const py::object& self) {
  closedInfoView(self);  // the menu opens over the text line
  // Text and clipboard are read before the menu is built, because optionsMenu works from both.
  // They describe the moment of opening; cbmenu reads them again when copying or pasting.
  const std::string text = devactual(self);
  const std::string clip = py::str(self.attr("devclip")()).cast<std::string>();
  const OptionsMenu m = optionsMenu(tr(), text, clip);
  py::list entries, keys;
  for (const auto& [shown, value] : m.entries) entries.append(py::make_tuple(shown, value));
  for (const auto& k : m.keys) keys.append(k);
  self.attr("session").attr("openWithCallback")(self.attr("cbmenu"), global("ChoiceBox"), py::arg("keys") = keys,
                                                py::arg("title") = optionsTitle(tr()), py::arg("list") = entries);
}

void cbmenu(const py::object& self, const py::object& result) {
  // Closing the menu without a choice gives a false result. A choice is the pair built in menu,
  // shown text first and value second; a value that is no string or matches no branch is ignored.
  if (!py::bool_(result)) return;
  const py::object value = result[py::int_(1)];
  if (!py::isinstance<py::str>(value)) return;
  const std::string v = value.cast<std::string>();
  if (v == "exit") {
    self.attr("Exit")(true);
  } else if (v == "save") {
    self.attr("keygreen")();
  } else if (v == "clear") {
    self.attr("keyyellow")();
  } else if (v == "chr") {
    self.attr("keyblue")();
  } else if (v == "info") {
    self.attr("muestrainfo")();
  } else if (v == "ch1") {
    // The menu changes the size by 2 a step, while aufuente and difuente change it by 1.
    self.attr("cambiafuente")(2);
    self.attr("ponayuda")(60);
  } else if (v == "ch2") {
    self.attr("cambiafuente")(-2);
    self.attr("ponayuda")(61);
  } else if (v == "his") {
    self.attr("activalista")();
  } else if (v == "help") {
    self.attr("about")();
  } else if (v == "copy") {
    self.attr("devclip")(devactual(self));
  } else if (v == "paste") {
    py::object clip = self.attr("devclip")();
    // An empty clipboard inserts nothing. A failure while inserting is logged and does not reach
    // the menu's callback.
    if (py::len(clip) > 0) {
      try {
        self.attr("pontexto")(clip);
      } catch (const std::exception& e) {
        e2::log::info("keyboard: paste not inserted: {}", e.what());
      }
    }
  } else if (v == "reco") {
    self.attr("session").attr("openWithCallback")(
        self.attr("cbreco"), global("MessageBox"),
        translate("Recovery the initial text?") + "\n" + translate("All changes will be lost!"));
  }
}

// Reads and writes through one method: None returns the clipboard as a string, a string is written
// and None comes back. An empty string is still a write. Other types raise TypeError with the
// type's name, before the clipboard is touched.
py::object devclip(const py::object& texto) {
  if (texto.is_none()) return py::str(readClipboard());
  if (!py::isinstance<py::str>(texto)) {
    throw py::type_error("texto must be str or None, not " +
                         py::str(py::type::of(texto).attr("__name__")).cast<std::string>());
  }
  writeClipboard(texto.cast<std::string>());
  return py::none();
}

void cbreco(const py::object& self, const py::object& resp) {
  if (!py::bool_(resp)) return;
  py::object texto = self.attr("texto");
  // The line shows the initial text followed by carsep1, but the cursor counts the text alone. For
  // the text "abc" the cursor becomes 3, just before carsep1.
  item(self, "key_texto").attr("setText")(texto + self.attr("carsep1"));
  set(self, "cursor", py::int_(py::len(texto)));
}

void cambiafuente(const py::object& self, int cuanto) {
  // The old value is kept as the Python object so the handler below can put it back unchanged.
  // valorfuente then goes on matching the font in use when setFont fails, for instance because the
  // widget has no instance.
  const py::object before = self.attr("valorfuente");
  const int size = stepFontSize(before.cast<int>(), cuanto);
  set(self, "valorfuente", py::int_(size));
  try {
    item(self, "key_texto").attr("instance").attr("setFont")(global("gFont")("Console", size));
  } catch (const std::exception&) {
    set(self, "valorfuente", before);  // the line keeps its size
  }
}

void about(const py::object& self) {
  py::object box = self.attr("session").attr("open")(global("MessageBox"), hotkeysHelp(tr()),
                                                     global("MessageBox").attr("TYPE_INFO"));
  // Works on the box that open returned, so the title can only be set once the box exists.
  box.attr("setTitle")(hotkeysTitle(tr()));
}

// Python wrappers that hand the screen to the C++ side through _impl. Default arguments live here,
// as the C++ functions take every argument. The key methods accept numero and ignore it, and go
// through self.ponletra, so a replaced ponletra is used. The numbers passed to arrow must match
// the Direction codes and the listMoves table.
constexpr const char* kMethods = R"PY(
def activalista(self):
    _impl.activalista(self)

def activatexto(self, dire=None):
    _impl.activatexto(self, dire)

def borra(self):
    _impl.borra(self)

def limpia(self):
    _impl.limpia(self)

def cblimpia(self, respuesta):
    _impl.cblimpia(self, respuesta)

def activapredicion(self, letra):
    _impl.activapredicion(self, letra)

def desactivapredicion(self):
    _impl.desactivapredicion(self)

def mueveimg(self, direccion):
    _impl.mueveimg(self, direccion)

def keyleft(self):
    _impl.arrow(self, 1)

def keyright(self):
    _impl.arrow(self, 2)

def keyup(self):
    _impl.arrow(self, 3)

def keydown(self):
    _impl.arrow(self, 4)

def save(self):
    _impl.save(self)

def mayus(self):
    _impl.mayus(self)

def keyblue(self):
    _impl.keyblue(self)

def key1(self, numero=None):
    self.ponletra(1)

def key2(self, numero=None):
    self.ponletra(2)

def key3(self, numero=None):
    self.ponletra(3)

def key4(self, numero=None):
    self.ponletra(4)

def key5(self, numero=None):
    self.ponletra(5)

def key6(self, numero=None):
    self.ponletra(6)

def key7(self, numero=None):
    self.ponletra(7)

def key8(self, numero=None):
    self.ponletra(8)

def key9(self, numero=None):
    self.ponletra(9)

def key0(self, numero=None):
    self.ponletra(0)

def ponletra(self, cual):
    _impl.ponletra(self, cual)

def esperaletra(self):
    _impl.esperaletra(self)

def ocultaletras(self, ocultar=True):
    _impl.ocultaletras(self, ocultar)

def gotAsciiCode(self):
    _impl.gotAsciiCode(self)

def menu(self):
    _impl.menu(self)

def cbmenu(self, result):
    _impl.cbmenu(self, result)

def devclip(self, texto=None):
    return _impl.devclip(texto)

def cbreco(self, resp):
    _impl.cbreco(self, resp)

def cambiafuente(self, cuanto):
    _impl.cambiafuente(self, cuanto)

def aufuente(self):
    self.cambiafuente(1)

def difuente(self):
    self.cambiafuente(-1)

def about(self):
    _impl.about(self)
)PY";

// Must match the functions defined in kMethods. A function left out here is not set on the class,
// and a name without a function raises KeyError when addKeyboardMethods looks it up.
constexpr const char* kNames[] = {
    "activalista", "activatexto", "borra",    "limpia",   "cblimpia", "activapredicion", "desactivapredicion",
    "mueveimg",    "keyleft",     "keyright", "keyup",    "keydown",  "save",            "mayus",
    "keyblue",     "key1",        "key2",     "key3",     "key4",     "key5",            "key6",
    "key7",        "key8",        "key9",     "key0",     "ponletra", "esperaletra",     "ocultaletras",
    "gotAsciiCode", "menu",       "cbmenu",   "devclip",  "cbreco",   "cambiafuente",    "aufuente",
    "difuente",    "about",
};

// The C++ side of the methods, as one namespace object.
py::object implementation() {
  py::module_ types = py::module_::import("types");
  py::object impl = types.attr("SimpleNamespace")();
  // Stores each function under the name that the Python text uses after _impl, so both spellings
  // have to change together.
  auto def = [&impl](const char* name, py::cpp_function fn) { impl.attr(name) = std::move(fn); };
  def("activalista", py::cpp_function([](py::object s) { activalista(s); }));
  def("activatexto", py::cpp_function([](py::object s, py::object dire) { activatexto(s, dire); }));
  def("borra", py::cpp_function([](py::object s) { borra(s); }));
  def("limpia", py::cpp_function([](py::object s) { limpia(s); }));
  def("cblimpia", py::cpp_function([](py::object s, py::object r) { cblimpia(s, r); }));
  def("activapredicion", py::cpp_function([](py::object s, py::object letra) { activapredicion(s, letra); }));
  def("desactivapredicion", py::cpp_function([](py::object s) { desactivapredicion(s); }));
  def("mueveimg", py::cpp_function([](py::object s, py::object d) { mueveimg(s, d); }));
  // One function serves the four arrow keys. Declaring d as int makes the binding refuse an
  // argument that does not convert to an integer, before arrow indexes its table with it.
  def("arrow", py::cpp_function([](py::object s, int d) { arrow(s, d); }));
  def("save", py::cpp_function([](py::object s) { save(s); }));
  def("mayus", py::cpp_function([](py::object s) { mayus(s); }));
  def("keyblue", py::cpp_function([](py::object s) { keyblue(s); }));
  def("ponletra", py::cpp_function([](py::object s, int cual) { ponletra(s, cual); }));
  def("esperaletra", py::cpp_function([](py::object s) { esperaletra(s); }));
  // Takes an object and converts it by Python truth, so callers may pass 0, 1 or None as well as a
  // bool.
  def("ocultaletras", py::cpp_function([](py::object s, py::object o) { ocultaletras(s, py::bool_(o)); }));
  def("gotAsciiCode", py::cpp_function([](py::object s) { gotAsciiCode(s); }));
  def("menu", py::cpp_function([](py::object s) { menu(s); }));
  def("cbmenu", py::cpp_function([](py::object s, py::object r) { cbmenu(s, r); }));
  // The wrapper passes no screen here, since the clipboard does not depend on one, and it is the
  // one wrapper that returns a value.
  def("devclip", py::cpp_function([](py::object t) { return devclip(t); }));
  def("cbreco", py::cpp_function([](py::object s, py::object r) { cbreco(s, r); }));
  def("cambiafuente", py::cpp_function([](py::object s, int c) { cambiafuente(s, c); }));
  def("about", py::cpp_function([](py::object s) { about(s); }));
  return impl;
}

}  // namespace

void addKeyboardMethods(py::module_& /*m*/, py::object cls) {
  py::dict names;
  // The wrappers look up _impl as a global name when they run, so it has to be handed in with the
  // names they are defined with.
  names["_impl"] = implementation();
  py::dict ns = e2::python::definePython(kModuleName, kMethods, names);
  // Setting the functions on the class replaces attributes of the same name on it, and screens
  // that already exist pick them up too.
  for (const char* name : kNames) cls.attr(name) = ns[name];
}

}  // namespace kelvo::keyquill
