// List converters and the list source: StringList, TemplatedMultiContent, Components.Sources.List.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/base/log.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// The first element downstream is the master, the one whose "index" and "current" stand for the
// selection, both for StringList and for ListSource. With nothing downstream the result is None,
// which read::attr takes as an empty answer, so only the callers that set an attribute on it have
// to test for None first.
py::object masterOf(const Element& e) {
  py::list down = downstreamList(e);
  return down.empty() ? py::object(py::none()) : py::object(down[0]);
}

// Gives a borrowed pointer into the Python object, so it may be used only while the Ref it came
// from is held. An empty Ref or an object of another type gives null, and the callers test for
// that before using it.
ListContent* listContentOf(const python::Ref& content) {
  if (!content) return nullptr;
  py::handle c(content.get());
  return py::isinstance<ListContent>(c) ? c.cast<ListContent*>() : nullptr;
}

// The source's list, or an empty one.
python::Ref sourceList(const python::Ref& source) {
  py::object list = read::attr(source, "list");
  return python::ref(list.is_none() ? py::object(py::list()) : list);
}

// A template text as long as no skin needs (the longest real ones are a few kilobytes).
constexpr std::size_t kTemplateMax = 64 * 1024;

}  // namespace

// ---- StringList -------------------------------------------------------------------------------

StringList::StringList(std::string arguments) : Converter(std::move(arguments)) {}

python::Ref StringList::makeContent() {
  return python::ref(py::module_::import("enigma").attr("eListboxPythonStringContent")());
}

void StringList::contentUpdated(bool) {}

// The content is built on first use, not in the constructor. That lets the virtual makeContent()
// and contentUpdated() reach TemplatedMultiContent, whose template_ is not yet set while its
// StringList base is being constructed.
python::Ref StringList::content() {
  if (!content_) {
    guarded("StringList content", [&] {
      // content_ has to be set before the two calls below, because
      // TemplatedMultiContent::contentUpdated() finds the content through this member and not
      // through an argument.
      content_ = makeContent();
      if (auto* c = listContentOf(content_)) c->setList(sourceList(source()));
      contentUpdated(false);
    });
  }
  return content_;
}

// A change before the first use only builds the content, which reads the source's list itself.
// Later changes hand the list over again, except for a notice about "style" alone, where the
// entries are the same and only contentUpdated() has work to do. The elements downstream are told
// last, once the content is up to date.
void StringList::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  const bool styleOnly = c.kind == CHANGED_SPECIFIC && c.detail == "style";
  if (!content_) {
    content();
  } else {
    guarded("StringList change", [&] {
      if (!styleOnly) {
        if (auto* lc = listContentOf(content_)) lc->setList(sourceList(source()));
      }
      contentUpdated(styleOnly);
    });
  }
  Converter::changed(what);
}

// Empty when there is no master, or when its "index" is missing or no number.
std::optional<int> StringList::index() const {
  std::optional<int> out;
  guarded("StringList index", [&] {
    if (auto i = read::integer(read::attr(masterOf(*this), "index"))) out = static_cast<int>(*i);
  });
  return out;
}

void StringList::setIndex(int index) {
  guarded("StringList index", [&] {
    py::object master = masterOf(*this);
    if (!master.is_none()) master.attr("index") = index;
  });
}

// May build the content, since it goes through content(). With an owner the owner's current entry
// is the answer; without one the first item stands in for it.
python::Ref StringList::current() {
  ListContent* c = listContentOf(content());
  if (!c) return {};
  return c->owner() ? c->owner()->current() : c->item(0);
}

// Hands the selection up to the source, if it has such a method. A ListSource then passes it on to
// its other downstream elements and its callbacks.
void StringList::selectionChanged(int index) {
  py::object fn = read::attr(source(), "selectionChanged");
  if (!fn.is_none()) python::callLogged("selectionChanged", [&] { fn(index); });
}

// The index is not used: the whole content is invalidated. It reads content_ directly, so a
// content that was never asked for is not built just to be redrawn.
void StringList::entryChanged(int) {
  if (auto* c = listContentOf(content_)) c->invalidate();
}

// ---- TemplatedMultiContent --------------------------------------------------------------------

namespace {

// The syntax a template may use: literals (numbers, texts, None, True, False), the template
// names and calls of them with such arguments, tuples, lists and dicts of such values, the
// operators + - | & ^ between them and a leading sign. Nothing else reaches the interpreter: no
// attribute, subscript, comprehension, lambda or assignment, through which a text could walk out
// of its namespace, and no * ** % << whose result could be far larger than the text.
class TemplateSyntax {
 public:
  // `text`: the template's text the tree was parsed from, where the refusals name their places.
  TemplateSyntax(py::dict names, std::string_view text) : names_(std::move(names)), text_(text) {
    const py::module_ ast = py::module_::import("_ast");
    // The order must be that of the enum Node, because refusalOf() uses the position of a type in
    // nodes_ as its enum value. A name added in one place only would shift the cases after it.
    for (const char* name : {"Expression", "Constant", "Name", "Call", "Tuple", "List", "Dict", "BinOp", "UnaryOp"}) {
      nodes_.push_back(ast.attr(name));
    }
    for (const char* name : {"Add", "Sub", "BitOr", "BitAnd", "BitXor"}) binary_.push_back(ast.attr(name));
    for (const char* name : {"USub", "UAdd"}) unary_.push_back(ast.attr(name));
  }

  // Why the tree of an expression holds more than a template may; nothing when it holds no more.
  std::optional<std::string> refusal(const py::object& tree) const {
    // Without recursion (a long chain of `|` is as deep as it is long), in the order of the text.
    std::vector<py::object> pending{tree};
    std::vector<py::object> under;
    while (!pending.empty()) {
      const py::object node = std::move(pending.back());
      pending.pop_back();
      under.clear();
      if (auto why = refusalOf(node, under)) return why;
      // `pending` is a stack, so the nodes go on in reverse. For f(a, b) `under` holds f, a, b;
      // they are pushed as b, a, f, and f is popped first. The refusal reported is thus the first
      // one met in the text.
      pending.insert(pending.end(), under.rbegin(), under.rend());  // the first of them checked first
    }
    return std::nullopt;
  }

 private:
  enum Node { Expression, Constant, Name, Call, Tuple, List, Dict, BinOp, UnaryOp };

  // Compares for the very same type, not with isinstance, so a subclass of a listed node type does
  // not count as that type.
  static bool isOneOf(const py::handle& h, const std::vector<py::object>& types) {
    for (const auto& t : types) {
      if (py::type::handle_of(h).is(t)) return true;
    }
    return false;
  }

  // A node's place in the text (its line, and its column in bytes of that line), named as the
  // host names every place in a text.
  std::string where(const py::handle& node) const {
    // Some nodes, such as the Expression at the root, carry no place; the message then simply
    // leaves it out.
    if (!py::hasattr(node, "lineno")) return {};
    const auto line = node.attr("lineno").cast<std::size_t>();
    const auto column = node.attr("col_offset").cast<std::size_t>();
    return " at " + text::linePosition(text_, text::lineOffset(text_, line) + column);
  }

  std::string refused(const std::string& what, const py::handle& node) const {
    return what + where(node) + " is no part of a template";
  }

  // Checks one node, giving the nodes under it in `pending` in the order of the text.
  std::optional<std::string> refusalOf(const py::handle& node, std::vector<py::object>& pending) const {
    // A type not in nodes_ ends the search with kind equal to nodes_.size(), which no case
    // matches, so it lands in the default and is refused by its type name. Attributes, subscripts,
    // lambdas, comprehensions and starred arguments all go that way, so a kind of node is refused
    // unless it is listed.
    const py::handle type = py::type::handle_of(node);
    std::size_t kind = 0;
    while (kind < nodes_.size() && !type.is(nodes_[kind])) ++kind;
    auto under = [&](const char* field) {
      for (const auto child : node.attr(field)) pending.push_back(py::reinterpret_borrow<py::object>(child));
    };
    switch (kind) {
      case Expression:
        pending.push_back(node.attr("body"));
        return std::nullopt;
      case Constant: {
        const py::object value = node.attr("value");
        const PyObject* v = value.ptr();
        // The exact checks leave out subclasses, and bool is one of int, hence its own test.
        // Bytes, complex numbers and the Ellipsis are constants to the parser too, and are refused
        // here.
        const bool literal = v == Py_None || PyBool_Check(v) || PyLong_CheckExact(v) || PyFloat_CheckExact(v) ||
                             PyUnicode_CheckExact(v);
        if (literal) return std::nullopt;
        return refused("the constant " + python::text(py::repr(value)), node);
      }
      case Name: {
        const py::object id = node.attr("id");
        // "__builtins__" is a key of the namespace only for the interpreter's sake, so it has to
        // be ruled out by name.
        if (names_.contains(id) && !id.equal(py::str("__builtins__"))) return std::nullopt;
        return "'" + python::text(id) + "'" + where(node) + " is no template name";
      }
      case Call: {
        const py::object function = node.attr("func");
        // Only a plain name can be called, not the result of another call. The name is still
        // pushed, so that it is looked up in names_ like any other.
        if (!py::type::handle_of(function).is(nodes_[Name])) return refused("a call of anything but a name", node);
        pending.push_back(function);
        under("args");
        for (const auto keyword : node.attr("keywords")) {
          if (keyword.attr("arg").is_none()) return refused("an unpacking of keywords (**)", keyword);
          pending.push_back(keyword.attr("value"));
        }
        return std::nullopt;
      }
      case Tuple:
      case List:
        under("elts");
        return std::nullopt;
      case Dict: {
        const py::list keys = node.attr("keys"), values = node.attr("values");
        for (std::size_t i = 0; i < keys.size(); ++i) {
          // The parser marks ** inside a dict display by a None in place of the key.
          if (keys[i].is_none()) return refused("an unpacking of a dict (**)", node);
          pending.emplace_back(keys[i]);
          pending.emplace_back(values[i]);
        }
        return std::nullopt;
      }
      case BinOp:
        if (!isOneOf(node.attr("op"), binary_)) {
          return refused("the operator " + python::text(py::type::handle_of(node.attr("op")).attr("__name__")), node);
        }
        pending.push_back(node.attr("left"));
        pending.push_back(node.attr("right"));
        return std::nullopt;
      case UnaryOp:
        if (!isOneOf(node.attr("op"), unary_)) {
          return refused("the operator " + python::text(py::type::handle_of(node.attr("op")).attr("__name__")), node);
        }
        pending.push_back(node.attr("operand"));
        return std::nullopt;
      default:
        return refused(python::text(type.attr("__name__")), node);
    }
  }

  py::dict names_;
  std::string_view text_;
  std::vector<py::object> nodes_;  // in the order of Node
  std::vector<py::object> binary_;
  std::vector<py::object> unary_;
};

// The names a template may use: the MultiContent entries, gFont and the RT_ and BT_ flags.
py::dict templateNames() {
  py::dict names;
  // When the globals lack this key the interpreter supplies the real builtins by itself. The empty
  // dict keeps them out of the namespace the template runs in.
  names["__builtins__"] = py::dict();
  py::module_ multi = py::module_::import("Components.MultiContent");
  for (const char* name : {"MultiContentEntryText", "MultiContentEntryPixmap", "MultiContentEntryPixmapAlphaTest",
                           "MultiContentEntryPixmapAlphaBlend", "MultiContentEntryProgress",
                           "MultiContentTemplateColor"}) {
    // A name the module does not have is left out, so a template using it is refused as "no
    // template name" before anything runs.
    if (py::hasattr(multi, name)) names[name] = multi.attr(name);
  }
  py::module_ enigma = py::module_::import("enigma");
  for (auto item : py::dict(enigma.attr("__dict__"))) {
    const std::string name = py::str(item.first);
    if (name.starts_with("RT_") || name.starts_with("BT_") || name == "gFont") names[item.first] = item.second;
  }
  return names;
}

// The template dict of a skin's text, with "template" and "itemHeight" of its default; nothing
// (the reason logged once) when the text is no such dict. The text is parsed, its tree checked
// against the template syntax, and only that checked tree is compiled and run.
python::Ref evaluateTemplate(const std::string& arguments) {
  // The places in refusals are counted in this stripped text, which is what the parser sees, not
  // in `arguments`.
  const std::string text = text::strip(arguments);
  // Each rejection returns an empty Ref, which the converter keeps as "no template". The full
  // arguments are part of the log key, so the same text used by many skin elements is reported
  // once.
  auto fault = [&](const std::string& why) {
    log::once(log::Level::Error, "TemplatedMultiContent\n" + arguments,
              "skin: TemplatedMultiContent template {} left out: {}", log::quote(text), why);
    return python::Ref();
  };
  if (text.size() > kTemplateMax) return fault("longer than " + std::to_string(kTemplateMax) + " bytes");
  // The parser takes a C string and would stop at the NUL, checking and running only the part
  // before it.
  if (text.find('\0') != std::string::npos) return fault("it holds a NUL character");
  try {
    const py::dict names = templateNames();
    PyCompilerFlags flags{PyCF_ONLY_AST, PY_MINOR_VERSION};
    // Yields the tree without compiling it. A syntax error comes back as null with the Python
    // error set, and is thrown so that the catch below turns it into a fault.
    const py::object tree = py::reinterpret_steal<py::object>(
        Py_CompileStringExFlags(text.c_str(), "<template>", Py_eval_input, &flags, -1));
    if (!tree) throw py::error_already_set();
    if (auto why = TemplateSyntax(names, text).refusal(tree)) return fault(*why);
    const py::object code = py::module_::import("builtins").attr("compile")(tree, "<template>", "eval");
    const py::object value = py::reinterpret_steal<py::object>(PyEval_EvalCode(code.ptr(), names.ptr(), names.ptr()));
    if (!value) throw py::error_already_set();
    if (!PyDict_Check(value.ptr())) return fault("it is no dict");
    py::dict t = py::reinterpret_borrow<py::dict>(value);
    if (!t.contains("fonts") || !t.contains("itemHeight")) return fault("it has no \"fonts\" or no \"itemHeight\"");
    if (!t.contains("template")) {
      py::object templates = t.contains("templates") ? py::object(t["templates"]) : py::object(py::none());
      if (!PyDict_Check(templates.ptr()) || !py::dict(templates).contains("default")) {
        return fault("it has neither \"template\" nor a \"default\" of \"templates\"");
      }
      py::object def = py::dict(templates)["default"];
      // An entry of "templates" is (height, entries) with optional further fields, so the two are
      // swapped into place below. With "default": (50, [...]), "template" becomes the list and
      // "itemHeight" becomes 50, replacing the value given at the top level.
      if ((!PyTuple_Check(def.ptr()) && !PyList_Check(def.ptr())) || py::len(def) < 2) {
        return fault("its default template is no (height, entries)");
      }
      t["template"] = def[py::int_(1)];
      t["itemHeight"] = def[py::int_(0)];
    }
    return python::ref(t);
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_KeyboardInterrupt)) throw;
    return fault(python::describe(e));
  }
}

}  // namespace

TemplatedMultiContent::TemplatedMultiContent(const std::string& arguments)
    : StringList(arguments), template_(evaluateTemplate(arguments)) {}

// The fonts are numbered from 0 in the order of "fonts", and those numbers are what template
// entries refer to. Reordering the list changes which font an entry gets.
python::Ref TemplatedMultiContent::makeContent() {
  py::object content = py::module_::import("enigma").attr("eListboxPythonMultiContent")();
  if (template_) {
    py::dict t = py::reinterpret_borrow<py::dict>(python::object(template_));
    int index = 0;
    for (auto font : py::object(t["fonts"])) content.attr("setFont")(index++, font);
  }
  return python::ref(content);
}

void TemplatedMultiContent::contentUpdated(bool) {
  auto* content = dynamic_cast<MultiListContent*>(listContentOf(content_));
  if (!content) return;
  std::optional<std::string> style;
  py::object s = read::attr(source(), "style");
  if (PyUnicode_Check(s.ptr())) style = s.cast<std::string>();
  // The template is applied again only when the style differs from the last one, so a mere change
  // of the list costs nothing here. applied_ is needed besides, because on the first call
  // activeStyle_ is empty and would equal the style of a source that has none.
  if (applied_ && style == activeStyle_) return;
  applied_ = true;
  activeStyle_ = style;
  if (!template_) {
    // Without a usable template the content still gets an empty one, and its item height is left
    // alone.
    content->setTemplate(python::ref(py::list()));
    return;
  }
  py::dict t = py::reinterpret_borrow<py::dict>(python::object(template_));
  py::object entries = t["template"];
  py::object height = t["itemHeight"];
  py::object selection = t.contains("selectionEnabled") ? py::object(t["selectionEnabled"]) : py::object(py::none());
  py::object scrollbar = t.contains("scrollbarMode") ? py::object(t["scrollbarMode"]) : py::object(py::none());
  // An unknown or malformed style keeps the default values read above. A matching one replaces
  // height and entries, and the two optional fields only if present: (40, [...], False) changes
  // the selection setting but keeps the template's own "scrollbarMode".
  if (style && t.contains("templates")) {
    py::object templates = t["templates"];
    if (PyDict_Check(templates.ptr()) && py::dict(templates).contains(*style)) {
      py::object chosen = py::dict(templates)[py::str(*style)];
      if ((PyTuple_Check(chosen.ptr()) || PyList_Check(chosen.ptr())) && py::len(chosen) >= 2) {
        height = chosen[py::int_(0)];
        entries = chosen[py::int_(1)];
        if (py::len(chosen) > 2) selection = chosen[py::int_(2)];
        if (py::len(chosen) > 3) scrollbar = chosen[py::int_(3)];
      }
    }
  }
  selectionEnabled_ = selection.is_none() ? std::nullopt : std::optional<bool>(py::bool_(selection).cast<bool>());
  scrollbarMode_ = PyUnicode_Check(scrollbar.ptr()) ? std::optional<std::string>(scrollbar.cast<std::string>()) : std::nullopt;
  content->setTemplate(python::ref(entries));
  if (auto h = read::integer(height)) content->setItemHeight(static_cast<int>(*h));
}

// ---- Components.Sources.List ------------------------------------------------------------------

ListSource::ListSource(python::Ref list, bool wrap, int height, python::Ref fontList)
    : onSelectionChanged(python::Ref::steal(PyList_New(0))),
      enableWrapAround(wrap),
      itemHeight(height),
      fonts(std::move(fontList)),
      list_(list ? std::move(list) : python::Ref::steal(PyList_New(0))) {}

void ListSource::setList(python::Ref list) {
  // An empty Ref is stored as a new empty list, so count() and modifyEntry() always have an object
  // to work on.
  list_ = list ? std::move(list) : python::Ref::steal(PyList_New(0));
  notify(CHANGED_ALL);
}

// Replaces the list but keeps the selection. The index is read before setList(), since the notice
// may move it, and is then limited to the new length: index 7 with a new list of 5 entries becomes
// min(7, 4) = 4. While disableCallbacks is set, entryChanged() and selectionChanged() return at
// once; restoring the earlier value lets a caller that had already set it keep it.
void ListSource::updateList(python::Ref list) {
  const std::optional<int> old = index();
  const bool was = disableCallbacks;
  disableCallbacks = true;
  setList(std::move(list));
  if (old && count() > 0) setIndex(std::min(*old, count() - 1));
  disableCallbacks = was;
}

int ListSource::count() const {
  const Py_ssize_t n = PyObject_Length(list_.get());
  if (n < 0) {
    // A failed length leaves a Python error set, which must be cleared or it would surface in some
    // later, unrelated call.
    PyErr_Clear();
    return 0;
  }
  return static_cast<int>(n);
}

void ListSource::entryChanged(int index) {
  if (disableCallbacks) return;
  for (auto d : downstreamList(*this)) {
    if (py::hasattr(d, "entry_changed")) python::callLogged("entry_changed", [&] { d.attr("entry_changed")(index); });
  }
}

void ListSource::modifyEntry(int index, python::Ref data) {
  // Assigns through Python's own item access, so the list is changed in place, a negative index
  // counts from the end and one out of range raises before anything is announced.
  python::object(list_)[py::int_(index)] = python::object(data);
  entryChanged(index);
}

python::Ref ListSource::master() const {
  py::object m = masterOf(*this);
  return m.is_none() ? python::Ref() : python::ref(m);
}

std::optional<int> ListSource::index() const {
  py::object m = python::object(master());
  if (m.is_none()) return std::nullopt;
  auto i = read::integer(read::attr(m, "index"));
  return i ? std::optional<int>(static_cast<int>(*i)) : std::nullopt;
}

void ListSource::setIndex(int index) {
  py::object m = python::object(master());
  if (!m.is_none()) m.attr("index") = index;
}

python::Ref ListSource::current() const {
  py::object m = python::object(master());
  if (m.is_none()) return {};
  py::object c = read::attr(m, "current");
  return c.is_none() ? python::Ref() : python::ref(c);
}

void ListSource::selectionChanged(int index) {
  if (disableCallbacks) return;
  py::object m = python::object(master());
  for (auto d : downstreamList(*this)) {
    // The master is left out because it holds the selection already; only the others are brought
    // in line with it.
    if (d.ptr() != m.ptr()) python::callLogged("List selection", [&] { d.attr("index") = index; });
  }
  py::list callbacks(python::object(onSelectionChanged));
  for (auto fn : callbacks) python::callLogged("List onSelectionChanged", [&] { fn(); });
}

void ListSource::selectNext() {
  const int i = index().value_or(0);
  // With 5 entries and index 4, 5 >= 5 holds: the selection goes to 0 when wrapping is on and
  // stays put otherwise.
  if (i + 1 >= count()) {
    if (enableWrapAround) setIndex(0);
  } else {
    setIndex(i + 1);
  }
}

void ListSource::selectPrevious() {
  const int i = index().value_or(0);
  if (i - 1 < 0) {
    if (enableWrapAround) setIndex(count() - 1);
  } else {
    setIndex(i - 1);
  }
}

// A page is a fixed 10 entries, whatever the number of rows on screen.
void ListSource::pageUp() { setIndex(std::max(0, index().value_or(0) - 10)); }

// With 25 entries and index 18 this gives min(24, 28) = 24. For an empty list count() - 1 is -1,
// which the outer max turns into 0.
void ListSource::pageDown() { setIndex(std::max(0, std::min(count() - 1, index().value_or(0) + 10))); }

void ListSource::top() { setIndex(0); }

void ListSource::bottom() { setIndex(std::max(0, count() - 1)); }

void ListSource::setStyle(std::string style) {
  // Setting the same style again sends no notice, which spares the elements downstream the work.
  if (style == style_) return;
  style_ = std::move(style);
  python::object(self()).attr("changed")(py::make_tuple(static_cast<int>(CHANGED_SPECIFIC), style_));
}

}  // namespace e2::render
