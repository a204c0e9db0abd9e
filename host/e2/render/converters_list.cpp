// List converters and the list source: StringList, TemplatedMultiContent, Components.Sources.List.
#include <algorithm>

#include "e2/base/log.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/text/str.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

py::object masterOf(const Element& e) {
  py::list down = downstreamList(e);
  return down.empty() ? py::object(py::none()) : py::object(down[0]);
}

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

python::Ref StringList::content() {
  if (!content_) {
    guarded("StringList content", [&] {
      content_ = makeContent();
      if (auto* c = listContentOf(content_)) c->setList(sourceList(source()));
      contentUpdated(false);
    });
  }
  return content_;
}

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

python::Ref StringList::current() {
  ListContent* c = listContentOf(content());
  if (!c) return {};
  return c->owner() ? c->owner()->current() : c->item(0);
}

void StringList::selectionChanged(int index) {
  py::object fn = read::attr(source(), "selectionChanged");
  if (!fn.is_none()) python::callLogged("selectionChanged", [&] { fn(index); });
}

void StringList::entryChanged(int) {
  if (auto* c = listContentOf(content_)) c->invalidate();
}

// ---- TemplatedMultiContent --------------------------------------------------------------------

namespace {

// The template dict of a skin's text, with "template" and "itemHeight" of its default; nothing
// (the reason logged once) when the text is no such dict.
python::Ref evaluateTemplate(const std::string& arguments) {
  const std::string text = text::strip(arguments);
  auto fault = [&](const std::string& why) {
    log::once(log::Level::Error, "TemplatedMultiContent\n" + arguments,
              "skin: TemplatedMultiContent template {} left out: {}", log::quote(text), why);
    return python::Ref();
  };
  if (text.size() > kTemplateMax) return fault("longer than " + std::to_string(kTemplateMax) + " bytes");
  // A template names entries, fonts and flags; it never needs a double underscore, which is
  // the way out of a namespace without builtins.
  if (text.find("__") != std::string::npos) return fault("it holds \"__\"");
  try {
    py::dict names;
    names["__builtins__"] = py::dict();
    py::module_ multi = py::module_::import("Components.MultiContent");
    for (const char* name : {"MultiContentEntryText", "MultiContentEntryPixmap", "MultiContentEntryPixmapAlphaTest",
                             "MultiContentEntryPixmapAlphaBlend", "MultiContentEntryProgress",
                             "MultiContentTemplateColor"}) {
      if (py::hasattr(multi, name)) names[name] = multi.attr(name);
    }
    py::module_ enigma = py::module_::import("enigma");
    for (auto item : py::dict(enigma.attr("__dict__"))) {
      const std::string name = py::str(item.first);
      if (name.starts_with("RT_") || name.starts_with("BT_") || name == "gFont") names[item.first] = item.second;
    }
    py::object value = py::eval(text, names);
    if (!PyDict_Check(value.ptr())) return fault("it is no dict");
    py::dict t = py::reinterpret_borrow<py::dict>(value);
    if (!t.contains("fonts") || !t.contains("itemHeight")) return fault("it has no \"fonts\" or no \"itemHeight\"");
    if (!t.contains("template")) {
      py::object templates = t.contains("templates") ? py::object(t["templates"]) : py::object(py::none());
      if (!PyDict_Check(templates.ptr()) || !py::dict(templates).contains("default")) {
        return fault("it has neither \"template\" nor a \"default\" of \"templates\"");
      }
      py::object def = py::dict(templates)["default"];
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
  if (applied_ && style == activeStyle_) return;
  applied_ = true;
  activeStyle_ = style;
  if (!template_) {
    content->setTemplate(python::ref(py::list()));
    return;
  }
  py::dict t = py::reinterpret_borrow<py::dict>(python::object(template_));
  py::object entries = t["template"];
  py::object height = t["itemHeight"];
  py::object selection = t.contains("selectionEnabled") ? py::object(t["selectionEnabled"]) : py::object(py::none());
  py::object scrollbar = t.contains("scrollbarMode") ? py::object(t["scrollbarMode"]) : py::object(py::none());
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
  list_ = list ? std::move(list) : python::Ref::steal(PyList_New(0));
  notify(CHANGED_ALL);
}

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
    if (d.ptr() != m.ptr()) python::callLogged("List selection", [&] { d.attr("index") = index; });
  }
  py::list callbacks(python::object(onSelectionChanged));
  for (auto fn : callbacks) python::callLogged("List onSelectionChanged", [&] { fn(); });
}

void ListSource::selectNext() {
  const int i = index().value_or(0);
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

void ListSource::pageUp() { setIndex(std::max(0, index().value_or(0) - 10)); }

void ListSource::pageDown() { setIndex(std::max(0, std::min(count() - 1, index().value_or(0) + 10))); }

void ListSource::top() { setIndex(0); }

void ListSource::bottom() { setIndex(std::max(0, count() - 1)); }

void ListSource::setStyle(std::string style) {
  if (style == style_) return;
  style_ = std::move(style);
  python::object(self()).attr("changed")(py::make_tuple(static_cast<int>(CHANGED_SPECIFIC), style_));
}

}  // namespace e2::render
