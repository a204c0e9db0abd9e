// Lists as Python sees them: the list contents and text flags of `enigma`, the entry tuples of
// Components.MultiContent (made by one writer, also for the typed rows: rowTuple), Tools.LoadPixmap, Components.MenuList, Components.ScrollLabel,
// Components.ConfigList (with the ConfigListScreen mix-in, config_list_screen.py) and the config
// key codes of Components.config.
#include <array>
#include <filesystem>
#include <type_traits>
#include <variant>

#include "e2/gui/bindings.hpp"
#include "e2/gui/frozen.hpp"  // generated: this area's .py files, compiled
#include "e2/gui/lists.hpp"
#include "e2/gui/picload.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::python {
namespace {


// Where a list component shows no item: None.
py::object currentOf(const MenuList& list) { return python::object(list.current()); }

// The methods are bound once, on the base class eListboxPythonContent, and the derived content
// classes inherit them in Python. A content that has no owner yet still answers: the selection is
// then item 0 and index 0. invalidateEntry ignores its index and has every row built again, so it
// costs as much as invalidate.
template <typename Content, typename Cls>
void contentMethods(Cls& cls) {
  cls.def("setList", [](Content& c, py::object list) { c.setList(python::ref(list)); })
      .def("getList", [](Content& c) { return python::object(c.list()); })
      .def("setFont", &Content::setFont)
      .def("setItemHeight", &Content::setItemHeight)
      .def("setSelectionEnable", [](Content& c, int e) { c.setSelectionEnable(e != 0); })
      .def("invalidate", &Content::invalidate)
      .def("invalidateEntry", [](Content& c, int) { c.invalidate(); })
      .def("getCurrentSelection",
           [](Content& c) { return c.owner() ? python::object(c.owner()->current()) : python::object(c.item(0)); })
      .def("getCurrentSelectionIndex", [](Content& c) { return c.owner() ? c.owner()->index() : 0; })
      .def("size", &Content::size);
}

// ePicLoad.PictureData: get() is the list of callables; connect(fn) adds one and answers a
// connection whose disconnect() (or collection) takes it out again.
struct PictureDataView {
  // The view shares ownership, so the loader stays alive while Python holds only the signal object
  // taken from loader.PictureData.
  std::shared_ptr<ePicLoad> loader;
};
// The connection holds the loader weakly, so a connection kept in Python does not keep the loader
// alive. It holds the callable strongly, because disconnect finds the entry by object identity and
// needs the very object that was appended.
struct PictureDataConnection {
  std::weak_ptr<ePicLoad> loader;
  py::object fn;
  void disconnect() {
    // When the loader is already gone its list went with it, and there is nothing to take out.
    if (auto l = loader.lock()) {
      // py::list around an object that already is a list refers to that same list and makes no
      // copy, so the pop below changes the loader's own list.
      py::list fns(python::object(l->pictureData));
      for (std::size_t i = 0; i < fns.size(); ++i) {
        // Identity, not equality: two callables that compare equal stay separate. If the same
        // object was connected twice, each connection's disconnect takes out one entry, the first
        // found.
        if (py::object(fns[i]).is(fn)) {
          fns.attr("pop")(i);
          // The pop shifts the later entries down, so the loop must not go on with its old
          // indices.
          break;
        }
      }
    }
    // Dropping the weak reference makes a second disconnect do nothing. Without it, the second
    // call could take out an entry that another connection made for the same callable.
    loader.reset();
  }
};

// Binds the loader together with its signal and connection types. startDecode and getThumbnail
// make the same call on the loader: both accept x and y for the callers' sake and ignore them, and
// only the file name and the async flag are passed on.
void bindPictureLoader(py::module_& m) {
  py::class_<PictureDataView>(m, "_PictureDataSignal")
      .def("get", [](PictureDataView& v) { return python::object(v.loader->pictureData); })
      .def("connect", [](PictureDataView& v, py::object fn) {
        // Appends to the loader's own list, since py::list takes an existing list by reference.
        // The connection made next gets the same callable object, which is what disconnect later
        // compares with.
        py::list(python::object(v.loader->pictureData)).append(fn);
        return std::make_shared<PictureDataConnection>(PictureDataConnection{v.loader, fn});
      });
  // The shared_ptr holder has to match what connect returns, a shared_ptr made by make_shared.
  py::class_<PictureDataConnection, std::shared_ptr<PictureDataConnection>>(m, "_PictureDataConnection")
      .def("disconnect", &PictureDataConnection::disconnect);
  py::class_<ePicLoad, std::shared_ptr<ePicLoad>>(m, "ePicLoad")
      .def(py::init([] { return std::make_shared<ePicLoad>(); }))
      .def("setPara",
           [](ePicLoad& l, py::object para) {
             // Any sequence will do, a tuple as well as a list. Only width and height are
             // required; each later element that is absent leaves the default of
             // ePicLoad::Parameters. A sequence of three, for example, sets the width, the height
             // and aspectX and nothing else.
             auto seq = py::reinterpret_borrow<py::sequence>(para);
             if (seq.size() < 2) throw py::value_error("setPara takes (width, height, aspect x, aspect y, cache, resize, background)");
             ePicLoad::Parameters p;
             p.width = seq[0].cast<int>();
             p.height = seq[1].cast<int>();
             if (seq.size() > 2) p.aspectX = seq[2].cast<double>();
             if (seq.size() > 3) p.aspectY = seq[3].cast<double>();
             // These last three fields are converted as Python would do it, not strictly cast:
             // cache goes by truth value, so 0 and 1 work like False and True; resize goes through
             // int(), and background through str().
             if (seq.size() > 4) p.cache = py::bool_(seq[4]);
             if (seq.size() > 5) p.resize = py::int_(seq[5]).cast<int>();
             if (seq.size() > 6) p.background = py::str(seq[6]).cast<std::string>();
             l.setPara(std::move(p));
           },
           py::arg("para"))
      .def("startDecode",
           [](ePicLoad& l, const std::string& file, int, int, bool async) { return l.startDecode(file, async); },
           py::arg("filename"), py::arg("x") = 0, py::arg("y") = 0, py::arg("async") = true)
      .def("getThumbnail",
           [](ePicLoad& l, const std::string& file, int, int, bool async) { return l.startDecode(file, async); },
           py::arg("filename"), py::arg("x") = 0, py::arg("y") = 0, py::arg("async") = true)
      .def("getData", [](ePicLoad& l) -> py::object {
        // An empty result becomes None, so Python code can test for a missing picture before using
        // it.
        auto data = l.getData();
        return data ? py::cast(data) : py::object(py::none());
      })
      .def_property_readonly("PictureData", [](std::shared_ptr<ePicLoad> l) { return PictureDataView{std::move(l)}; });
}

// Fills the enigma module with the flags, the content classes and the picture types. The order
// matters: pybind11 must know ListContent before a class that names it as its base is bound.
void bindEnigma(py::module_& m) {
  m.attr("RT_HALIGN_LEFT") = RT_HALIGN_LEFT;
  m.attr("RT_HALIGN_RIGHT") = RT_HALIGN_RIGHT;
  m.attr("RT_HALIGN_CENTER") = RT_HALIGN_CENTER;
  m.attr("RT_HALIGN_BLOCK") = RT_HALIGN_BLOCK;
  m.attr("RT_VALIGN_TOP") = RT_VALIGN_TOP;
  m.attr("RT_VALIGN_CENTER") = RT_VALIGN_CENTER;
  m.attr("RT_VALIGN_BOTTOM") = RT_VALIGN_BOTTOM;
  m.attr("RT_WRAP") = RT_WRAP;
  m.attr("BT_SCALE") = BT_SCALE;
  m.attr("BT_KEEP_ASPECT_RATIO") = BT_KEEP_ASPECT_RATIO;

  py::class_<ListContent> base(m, "eListboxPythonContent");
  // Only the base gets these methods. A string, multi or config content reaches them by
  // inheritance, and they call the ListContent members on it.
  contentMethods<ListContent>(base);
  // dynamic_attr gives the content objects a __dict__, so Python code may set attributes of its
  // own on them.
  py::class_<StringListContent, ListContent>(m, "eListboxPythonStringContent", py::dynamic_attr()).def(py::init<>());
  auto multi = py::class_<MultiListContent, ListContent>(m, "eListboxPythonMultiContent", py::dynamic_attr());
  multi.def(py::init<>())
      .def("setBuildFunc", [](MultiListContent& c, py::object fn) { c.setBuildFunc(python::ref(fn)); })
      .def("setTemplate", [](MultiListContent& c, py::object entries) { c.setTemplate(python::ref(entries)); });
  // The enumerators are cast to int because EntryType itself is not bound to Python. The same
  // numbers stand in field 0 of every entry tuple.
  multi.attr("TYPE_TEXT") = static_cast<int>(MultiListContent::TYPE_TEXT);
  multi.attr("TYPE_PROGRESS") = static_cast<int>(MultiListContent::TYPE_PROGRESS);
  multi.attr("TYPE_PIXMAP") = static_cast<int>(MultiListContent::TYPE_PIXMAP);
  multi.attr("TYPE_PIXMAP_ALPHATEST") = static_cast<int>(MultiListContent::TYPE_PIXMAP_ALPHATEST);
  multi.attr("TYPE_PIXMAP_ALPHABLEND") = static_cast<int>(MultiListContent::TYPE_PIXMAP_ALPHABLEND);
  py::class_<ConfigListContent, ListContent>(m, "eListboxPythonConfigContent", py::dynamic_attr()).def(py::init<>());

  // Held by shared_ptr, as LoadPixmap and the typed rows make them. Python sees the path only as a
  // read-only property.
  py::class_<PixmapFile, std::shared_ptr<PixmapFile>>(m, "gPixmapPtr")
      .def_property_readonly("path", [](const PixmapFile& p) { return p.path; })
      .def("__repr__", [](const PixmapFile& p) { return "<gPixmapPtr " + p.path + ">"; });
  bindPictureLoader(m);
  m.def("loadPNG", [](const std::string& path) -> py::object {
    auto picture = e2::loadPNG(path);
    return picture ? py::cast(picture) : py::object(py::none());
  }, py::arg("path"));
}

// ---- The entry tuples: one writer for the entry functions and the typed rows ----------------

using Entry = MultiListContent;

// The tuple of an entry's fields; a short one without its trailing unset fields (None, and the
// field `zeroUnset` when it is 0), though never shorter than `kept`.
template <std::size_t N>
py::tuple entryTuple(std::array<py::object, N>& fields, EntryForm form, std::size_t kept, std::size_t zeroUnset = N) {
  // n is the length of the tuple to make. For a short text entry whose last set field is its
  // colour (index 8), n goes from 14 down to 9: fields 13 to 9 are None and fall away, and field 8
  // stops the loop.
  std::size_t n = N;
  if (form == EntryForm::Short) {
    // Only the tail is trimmed. An unset field with a set one after it stays in the tuple as None,
    // because readers find the fields by position.
    auto unset = [&](std::size_t i) {
      const py::object& f = fields[i];
      // With the default zeroUnset of N no index matches, so a 0 then counts as a value and is
      // kept. PyLong_Check comes first because PyLong_AsLong would raise a Python error on an
      // object that is no number.
      return f.is_none() || (i == zeroUnset && PyLong_Check(f.ptr()) && PyLong_AsLong(f.ptr()) == 0);
    };
    while (n > kept && unset(n - 1)) --n;
  }
  // A new tuple has empty slots, and each must be filled before Python code sees it.
  // PyTuple_SET_ITEM takes over the reference that release() gives up, so the fields are left
  // empty afterwards and the array can't be used a second time.
  py::tuple out(n);
  for (std::size_t i = 0; i < n; ++i) PyTuple_SET_ITEM(out.ptr(), i, fields[i].release().ptr());
  return out;
}

// The writer of text entries for both MultiContentEntryText and the typed text cells. The form
// defaults to Full, so a call from Python always gives all 14 fields.
py::tuple textEntry(py::object x, py::object y, py::object w, py::object h, py::object font, py::object flags,
                    py::object text, py::object color, py::object colorSel, py::object back, py::object backSel,
                    py::object borderWidth, py::object borderColor, EntryForm form = EntryForm::Full) {
  // The initializers must stand in the order of the TextEntry constants. Should kFields grow
  // without a new initializer here, the compiler would accept it, and the missing field would be a
  // null object in the tuple.
  std::array<py::object, Entry::TextEntry::kFields> f{
      py::int_(int(Entry::TYPE_TEXT)), std::move(x), std::move(y), std::move(w), std::move(h), std::move(font),
      std::move(flags), std::move(text), std::move(color), std::move(colorSel), std::move(back), std::move(backSel),
      std::move(borderWidth), std::move(borderColor)};
  // Keeps at least 8 fields, type to text, even when the text is None. A border width of 0 is not
  // trimmed, because no zeroUnset is given.
  return entryTuple(f, form, Entry::TextEntry::kText + 1);
}

// Shared by the three picture types, which differ only in the number in field 0. The order here is
// PictureEntry's: the flags come last, after the two backgrounds, and not before the content as in
// a text entry.
py::tuple pictureEntry(int type, py::object x, py::object y, py::object w, py::object h, py::object png,
                       py::object back, py::object backSel, py::object flags, EntryForm form = EntryForm::Full) {
  std::array<py::object, Entry::PictureEntry::kFields> f{py::int_(type),   std::move(x),    std::move(y),
                                                           std::move(w),    std::move(h),    std::move(png),
                                                           std::move(back), std::move(backSel), std::move(flags)};
  // Flags of 0 count as unset, so a short picture without backgrounds ends after its picture, with
  // 6 fields. With flags other than 0 all 9 fields stay, the backgrounds as None, so that the
  // flags keep their index 8.
  return entryTuple(f, form, Entry::PictureEntry::kPicture + 1, Entry::PictureEntry::kFlags);
}

py::tuple progressEntry(py::object x, py::object y, py::object w, py::object h, py::object percent,
                        py::object borderWidth, py::object fore, py::object foreSel, py::object back,
                        py::object backSel, EntryForm form = EntryForm::Full) {
  // In ProgressEntry the border width comes straight after the percent and before the colours,
  // while a text entry has it after its colours. The initializers must follow that order.
  std::array<py::object, Entry::ProgressEntry::kFields> f{
      py::int_(int(Entry::TYPE_PROGRESS)), std::move(x),    std::move(y),       std::move(w),
      std::move(h),                        std::move(percent), std::move(borderWidth), std::move(fore),
      std::move(foreSel),                  std::move(back), std::move(backSel)};
  // At least 6 fields stay, so a progress entry without a percent still carries None in its place.
  return entryTuple(f, form, Entry::ProgressEntry::kPercent + 1);
}

// (x, y) of a pos= or size= argument.
std::pair<py::object, py::object> pairOf(py::handle h) {
  // Accepts a tuple or a list alike. The two elements are handed on as the Python objects they
  // are; their types are not checked here.
  auto seq = py::reinterpret_borrow<py::sequence>(h);
  // The length is tested before the elements are read, so a wrong pos= or size= is reported as a
  // ValueError when the entry is made and not later, when the row is built.
  if (seq.size() != 2) throw py::value_error("a position or size is a pair (x, y)");
  return {seq[0], seq[1]};
}

void bindMultiContent(py::module_& m) {
  py::module_::import("enigma");
  m.def(
      "MultiContentEntryText",
      [](py::object pos, py::object size, py::object font, py::object flags, py::object text, py::object color,
         py::object colorSel, py::object back, py::object backSel, py::object borderWidth, py::object borderColor) {
        auto [x, y] = pairOf(pos);
        auto [w, h] = pairOf(size);
        return textEntry(x, y, w, h, font, flags, text, color, colorSel, back, backSel, borderWidth, borderColor);
      },
      py::arg("pos") = py::make_tuple(0, 0), py::arg("size") = py::make_tuple(0, 0), py::arg("font") = 0,
      py::arg("flags") = 0, py::arg("text") = "", py::arg("color") = py::none(), py::arg("color_sel") = py::none(),
      py::arg("backcolor") = py::none(), py::arg("backcolor_sel") = py::none(), py::arg("border_width") = py::none(),
      py::arg("border_color") = py::none());
  // A colour of a list template that names an element of the row's data.
  m.def("MultiContentTemplateColor", [](unsigned int n) { return 0xff000000U | (n & 0xffffffU); }, py::arg("n"));
  // Binds one picture function for each call. The type is captured by value because the inner
  // function lives on after this binder has returned; m is captured by reference and used only
  // while binding.
  auto picture = [&m](const char* name, int type) {
    m.def(
        name,
        [type](py::object pos, py::object size, py::object png, py::object back, py::object backSel, py::object flags) {
          auto [x, y] = pairOf(pos);
          auto [w, h] = pairOf(size);
          return pictureEntry(type, x, y, w, h, png, back, backSel, flags);
        },
        py::arg("pos") = py::make_tuple(0, 0), py::arg("size") = py::make_tuple(0, 0), py::arg("png") = py::none(),
        py::arg("backcolor") = py::none(), py::arg("backcolor_sel") = py::none(), py::arg("flags") = 0);
  };
  picture("MultiContentEntryPixmap", Entry::TYPE_PIXMAP);
  picture("MultiContentEntryPixmapAlphaTest", Entry::TYPE_PIXMAP_ALPHATEST);
  picture("MultiContentEntryPixmapAlphaBlend", Entry::TYPE_PIXMAP_ALPHABLEND);
  // The keyword names here are in camel case (borderWidth, foreColor), unlike color_sel or
  // border_width of the text function. They are part of what Python callers write and must stay as
  // they are.
  m.def(
      "MultiContentEntryProgress",
      [](py::object pos, py::object size, py::object percent, py::object borderWidth, py::object fore,
         py::object foreSel, py::object back, py::object backSel) {
        auto [x, y] = pairOf(pos);
        auto [w, h] = pairOf(size);
        return progressEntry(x, y, w, h, percent, borderWidth, fore, foreSel, back, backSel);
      },
      py::arg("pos") = py::make_tuple(0, 0), py::arg("size") = py::make_tuple(0, 0), py::arg("percent") = py::none(),
      py::arg("borderWidth") = py::none(), py::arg("foreColor") = py::none(),
      py::arg("foreColorSelected") = py::none(), py::arg("backColor") = py::none(),
      py::arg("backColorSelected") = py::none());
}

void bindLoadPixmap(py::module_& m) {
  // gPixmapPtr is bound in enigma. pybind11 can cast a PixmapFile to Python only once that type is
  // registered.
  py::module_::import("enigma");
  m.def(
      "LoadPixmap",
      [](const std::string& path, py::object /*desktop*/, py::object /*cached*/) -> py::object {
        // The file is looked for under its real path, and that path is what the picture carries.
        // The desktop and cached arguments are accepted and ignored.
        std::string real = realPicturePath(path);
        std::error_code ec;
        // Passing ec selects the overload that doesn't throw, so a missing file, a directory or an
        // unreadable path gives None and no exception.
        if (path.empty() || !std::filesystem::is_regular_file(real, ec)) return py::none();
        return py::cast(std::make_shared<PixmapFile>(PixmapFile{real}));
      },
      py::arg("path"), py::arg("desktop") = py::none(), py::arg("cached") = false);
}

// The content object a list component is given: a content class (made here) or an instance.
py::object contentFrom(py::object content, const char* fallback) {
  // None stands for the default: the class named by fallback is looked up in enigma and
  // instantiated, which gives each list a content of its own.
  if (content.is_none()) return py::module_::import("enigma").attr(fallback)();
  // A class is called without arguments, so it needs a constructor that takes none. Anything that
  // is not a class is taken as a finished content object and used as it is.
  if (PyType_Check(content.ptr())) return content();
  return content;
}

void bindMenuList(py::module_& m) {
  // These imports come before the class bindings below because pybind11 refuses a class whose base
  // type is not registered yet.
  py::module_::import("enigma");
  py::module_::import("Components.GUIComponent");
  using Move = MenuList::Move;
  // Every move and index query on the instance goes to the owning ListView, which keeps the real
  // index. Moving the instance from Python therefore has the same effect as moving the component,
  // including its onSelectionChanged callables.
  auto box = py::class_<ListboxInstance, eListbox>(m, "eListboxInstance");
  box.def("moveSelectionTo", [](ListboxInstance& b, int i) { b.owner().moveToIndex(i); })
      .def("getCurrentIndex", [](ListboxInstance& b) { return b.owner().index(); })
      .def("moveSelection",
           [](ListboxInstance& b, int how) {
             // The position in this table is the number Python passes, so it must keep the order
             // of the moveUp to pageDown attributes below: 4, for example, is pageUp and gives
             // Move::PageUp.
             static constexpr Move moves[] = {Move::Up, Move::Down, Move::Top, Move::End, Move::PageUp, Move::PageDown};
             // Numbers outside the table are ignored without an error. That includes 6, justCheck,
             // which leaves the selection where it is.
             if (how >= 0 && how < 6) b.owner().moveSelection(moves[how]);
           })
      .def("setItemHeight",
           [](ListboxInstance& b, int h) {
             // The height is set first, because the refresh builds the rows for the height in
             // force.
             b.setItemHeight(h);
             b.owner().refresh();
           })
      .def("setWrapAround", [](ListboxInstance& b, bool on) { b.owner().setWrapAround(on); })
      .def("setSelectionEnable", [](ListboxInstance& b, int on) { b.owner().selectionEnabled(on != 0); })
      .def("getItemHeight", &ListboxInstance::itemHeight);
  box.attr("moveUp") = 0;
  box.attr("moveDown") = 1;
  box.attr("moveTop") = 2;
  box.attr("moveEnd") = 3;
  box.attr("pageUp") = 4;
  box.attr("pageDown") = 5;
  // One past the end of the moves table on purpose of the bound check above: passed to
  // moveSelection it moves nothing.
  box.attr("justCheck") = 6;

  // Only GUIComponent is named as a base; ListView is not bound to Python. The shared_ptr holder
  // matches the make_shared in the constructor, and dynamic_attr lets Python code add attributes
  // to the component.
  py::class_<MenuList, GUIComponent, std::shared_ptr<MenuList>>(m, "MenuList", py::dynamic_attr())
      .def(py::init([](py::object list, py::object wrap, py::object content) {
             // The content comes first, since the component needs it from its construction on. An
             // enableWrapAround of None counts as off.
             auto l = std::make_shared<MenuList>(python::ref(contentFrom(content, "eListboxPythonStringContent")),
                                                 !wrap.is_none() && wrap.cast<bool>());
             // The list is handed to the content here, after construction, and goes the same way
             // as a later setList from Python.
             l->setList(python::ref(list));
             return l;
           }),
           py::arg("list") = py::list(), py::arg("enableWrapAround") = false, py::arg("content") = py::none())
      .def_property_readonly("l", [](MenuList& l) { return python::object(l.contentObject()); })
      .def_property(
          "list", [](MenuList& l) { return python::object(l.list()); }, [](MenuList& l, py::object v) { l.setList(python::ref(v)); })
      .def("setList", [](MenuList& l, py::object v) { l.setList(python::ref(v)); })
      .def("getList", [](MenuList& l) { return python::object(l.list()); })
      // ListView's members (a second base) through lambdas, never as member pointers.
      .def("count", [](MenuList& l) { return l.count(); })
      .def("getCurrent", &currentOf)
      .def("getSelectionIndex", [](MenuList& l) { return l.index(); })
      .def("getSelectedIndex", [](MenuList& l) { return l.index(); })
      .def("getCurrentIndex", [](MenuList& l) { return l.index(); })
      .def("moveToIndex", [](MenuList& l, int i) { l.moveToIndex(i); })
      .def("moveToEntry",
           [](MenuList& l, py::object entry) {
             // Searches from the top and stops at the first match: in a list a, b, b the entry b
             // selects index 1. Without a match the selection stays. The count is read on every
             // pass because the comparison can run Python code that changes the list.
             for (int i = 0; i < l.count(); ++i) {
               // Compares with Python's ==, so a tuple equal to the item is enough; it need not be
               // the same object.
               if (python::object(l.content().item(i)).equal(entry)) {
                 l.moveToIndex(i);
                 return;
               }
             }
           })
      .def("up", [](MenuList& l) { l.moveSelection(Move::Up); })
      .def("down", [](MenuList& l) { l.moveSelection(Move::Down); })
      .def("pageUp", [](MenuList& l) { l.moveSelection(Move::PageUp); })
      .def("pageDown", [](MenuList& l) { l.moveSelection(Move::PageDown); })
      .def("moveTop", [](MenuList& l) { l.moveSelection(Move::Top); })
      .def("moveToFirst", [](MenuList& l) { l.moveSelection(Move::Top); })
      .def("moveBottom", [](MenuList& l) { l.moveSelection(Move::End); })
      .def("moveEnd", [](MenuList& l) { l.moveSelection(Move::End); })
      .def("moveToLast", [](MenuList& l) { l.moveSelection(Move::End); })
      .def("selectionEnabled", [](MenuList& l, bool on) { l.selectionEnabled(on); })
      .def("execBegin", [](MenuList& l) { l.execBegin(); })
      .def("execEnd", [](MenuList& l) { l.execEnd(); })
      .def_property(
          "enableWrapAround", [](MenuList& l) { return l.wrapAround(); }, [](MenuList& l, bool on) { l.setWrapAround(on); })
      .def_property(
          "onSelectionChanged", [](MenuList& l) { return python::object(l.onSelectionChanged); },
          [](MenuList& l, py::object v) { l.onSelectionChanged = python::ref(v); });
}

void bindScrollLabel(py::module_& m) {
  py::module_::import("Components.GUIComponent");
  // These methods are ScrollLabel's own, so plain member pointers work here. Pages count from 0:
  // with getPageCount at 3, the last page is 2.
  py::class_<ScrollLabel, GUIComponent, std::shared_ptr<ScrollLabel>>(m, "ScrollLabel", py::dynamic_attr())
      .def(py::init<std::string>(), py::arg("text") = "")
      .def("setText", &ScrollLabel::setText)
      .def("getText", &ScrollLabel::getText)
      .def("appendText", &ScrollLabel::appendText)
      .def("pageUp", &ScrollLabel::pageUp)
      .def("pageDown", &ScrollLabel::pageDown)
      .def("homePage", &ScrollLabel::homePage)
      .def("lastPage", &ScrollLabel::lastPage)
      .def("isAtLastPage", &ScrollLabel::isAtLastPage)
      .def("getPage", &ScrollLabel::page)
      .def("getPageCount", &ScrollLabel::pageCount)
      .def("getVisibleText", &ScrollLabel::visibleText);
}

void bindConfigList(py::module_& m) {
  // Binds MenuList, the base of ConfigList, before the class below names it. ConfigList then
  // inherits its methods in Python.
  py::module_::import("Components.MenuList");
  py::class_<ConfigList, MenuList, std::shared_ptr<ConfigList>>(m, "ConfigList", py::dynamic_attr())
      .def(py::init([](py::object list, py::object session) {
             // Passing None always selects the fallback, so unlike MenuList a ConfigList has no
             // content argument and gets a new config content each time.
             auto l = std::make_shared<ConfigList>(python::ref(contentFrom(py::none(), "eListboxPythonConfigContent")), python::ref(session));
             l->setList(python::ref(list));
             return l;
           }),
           py::arg("list") = py::list(), py::arg("session") = py::none())
      .def("handleKey", &ConfigList::handleKey)
      .def("setCurrentIndex", [](ConfigList& l, int i) { l.moveToIndex(i); })
      .def("invalidateCurrent", [](ConfigList& l) { l.refresh(); })
      .def("invalidate", [](ConfigList& l, py::object) { l.refresh(); }, py::arg("entry") = py::none())
      .def("isChanged",
           [](ConfigList& l) {
             // Stops at the first changed element. Rows without an element, which are tuples of
             // one field or have None in field 1, are passed over, since they have nothing to ask.
             // An element must offer isChanged().
             for (auto item : python::object(l.list())) {
               if (py::len(item) > 1 && !item[py::int_(1)].is_none() && item[py::int_(1)].attr("isChanged")().cast<bool>())
                 return true;
             }
             return false;
           })
      .def_property_readonly("session", [](ConfigList& l) { return python::object(l.session); });
  // Runs the embedded Python source in this module's own namespace, after the class above was
  // added to it. The names it defines stand beside ConfigList, and it can refer to ConfigList
  // directly.
  runEmbedded(frozen::kConfigListScreen, m.attr("__dict__"));  // ConfigListScreen
}

// The codes are the same numbers that ConfigList::handleKey takes. They are cast to int because
// the Key enum is not bound to Python.
void addConfigKeys(py::module_& m) {
  m.attr("KEY_LEFT") = int(ConfigList::KEY_LEFT);
  m.attr("KEY_RIGHT") = int(ConfigList::KEY_RIGHT);
  m.attr("KEY_OK") = int(ConfigList::KEY_OK);
  m.attr("KEY_DELETE") = int(ConfigList::KEY_DELETE);
  m.attr("KEY_BACKSPACE") = int(ConfigList::KEY_BACKSPACE);
  m.attr("KEY_HOME") = int(ConfigList::KEY_HOME);
  m.attr("KEY_END") = int(ConfigList::KEY_END);
  m.attr("KEY_TOGGLEOW") = int(ConfigList::KEY_TOGGLEOW);
  m.attr("KEY_ASCII") = int(ConfigList::KEY_ASCII);
  m.attr("KEY_TIMEOUT") = int(ConfigList::KEY_TIMEOUT);
  // range leaves out its end, so this is range(12, 22): it covers KEY_0 (12) to KEY_9 (21). The
  // digit of a key is its code less KEY_0; code 19, for example, is the digit 7.
  m.attr("KEY_NUMBERS") = py::module_::import("builtins").attr("range")(int(ConfigList::KEY_0), int(ConfigList::KEY_0) + 10);
  m.attr("KEY_0") = int(ConfigList::KEY_0);
  m.attr("KEY_9") = int(ConfigList::KEY_9);
}

// The typed cells' values as entry fields.
py::object colourField(const std::optional<gRGB>& c) { return c ? py::object(py::int_(c->argb)) : py::object(py::none()); }
// A value of 0 that is set becomes the number 0 and only a missing one becomes None, so the short
// form can tell the two apart.
py::object numberField(const std::optional<int>& v) { return v ? py::object(py::int_(*v)) : py::object(py::none()); }

// Gives the object for a cell's picture. A `pictures` function, when given, is asked for every
// file, also for an empty name, and its answer is used as it is. Without one, no check is made
// that the file exists, unlike in LoadPixmap.
py::object pictureField(const std::string& file, const PictureObjects& pictures) {
  if (pictures) return python::object(pictures(file));
  if (file.empty()) return py::none();
  // rowTuple can be called from C++ before any Python code imported enigma, and the cast below
  // fails while gPixmapPtr is not registered.
  importModule("enigma");  // the picture's Python type
  return py::cast(std::make_shared<PixmapFile>(PixmapFile{realPicturePath(file)}));
}

// AlphaBlend leaves the switch for the return at the end, so the function returns a type on every
// path. With no default case, a compiler that checks switches can point out a Blend value added
// later.
int pictureType(PictureCell::Blend blend) {
  switch (blend) {
    case PictureCell::Blend::Opaque: return Entry::TYPE_PIXMAP;
    case PictureCell::Blend::AlphaTest: return Entry::TYPE_PIXMAP_ALPHATEST;
    case PictureCell::Blend::AlphaBlend: break;
  }
  return Entry::TYPE_PIXMAP_ALPHABLEND;
}

// Turns one typed cell into its entry tuple through the same three writers the Python entry
// functions use, so both kinds of row have one layout. The cell's own form decides whether unset
// trailing fields are dropped.
py::tuple cellTuple(const RowCell& cell, const PictureObjects& pictures) {
  return std::visit(
      [&](const auto& c) -> py::tuple {
        using C = std::decay_t<decltype(c)>;
        // Every cell type must have a rect, since it is read before the types are told apart.
        const eRect& r = c.rect;
        py::int_ x(r.pos.x), y(r.pos.y), w(r.size.w), h(r.size.h);
        // It has to be if constexpr: the lambda is instantiated for each cell type, and a plain if
        // would also compile the branches whose fields that type lacks.
        if constexpr (std::is_same_v<C, TextCell>) {
          // py::str reads the text as UTF-8 and raises a Python error when it is not valid UTF-8.
          return textEntry(x, y, w, h, py::int_(c.font), py::int_(c.flags), py::str(c.text), colourField(c.color),
                           colourField(c.colorSelected), colourField(c.background),
                           colourField(c.backgroundSelected), numberField(c.borderWidth),
                           colourField(c.borderColor), c.form);
        } else if constexpr (std::is_same_v<C, PictureCell>) {
          return pictureEntry(pictureType(c.blend), x, y, w, h, pictureField(c.picture, pictures),
                              colourField(c.background), colourField(c.backgroundSelected), py::int_(c.flags),
                              c.form);
        } else {
          // The last branch takes every type that is neither text nor picture. A new kind of cell
          // needs its own branch above, or it would be written as a progress entry if its fields
          // happened to fit.
          return progressEntry(x, y, w, h, numberField(c.percent), numberField(c.borderWidth), colourField(c.color),
                               colourField(c.colorSelected), colourField(c.background),
                               colourField(c.backgroundSelected), c.form);
        }
      },
      cell);
}

}  // namespace

void registerListModules() {
  // The flag makes a second call do nothing, so several callers may ask for the modules without
  // registering a binder twice.
  static bool done = false;
  if (done) return;
  done = true;
  registerModule("enigma", bindEnigma);
  registerModule("Components.MultiContent", bindMultiContent);
  registerModule("Tools.LoadPixmap", bindLoadPixmap);
  registerModule("Components.MenuList", bindMenuList);
  registerModule("Components.ScrollLabel", bindScrollLabel);
  registerModule("Components.ConfigList", bindConfigList);
  registerModule("Components.config", addConfigKeys);
}

}  // namespace e2::python

namespace e2 {

namespace py = pybind11;

// Makes Python objects throughout, so the caller must hold the GIL.
python::Ref rowTuple(const python::Ref& data, const MultiContentRow& row, const PictureObjects& pictures) {
  // One slot more than there are cells: three cells give a list of four, with the data at index 0
  // and cell i at index i + 1. An empty row still gives a list with the data alone.
  py::list out(row.size() + 1);
  // PyList_SET_ITEM takes over a reference. The temporary object holds one of its own and releases
  // it into the list, so the caller's `data` stays valid.
  PyList_SET_ITEM(out.ptr(), 0, python::object(data).release().ptr());
  for (std::size_t i = 0; i < row.size(); ++i) {
    // If making a cell fails, the exception leaves with the later slots still empty. That does no
    // harm, because freeing a list skips its empty slots.
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i + 1), python::cellTuple(row[i], pictures).release().ptr());
  }
  return python::ref(out);
}

}  // namespace e2
