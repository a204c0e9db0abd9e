/*
 * Turns Python list items into the cell rows a list box draws, and runs the widgets that show
 * them. A content holds the Python list and builds a row per item; a view owns the selected index
 * and, while it has a list box, pushes rows and selection into it. Changes flow from content to
 * owner: new items lead to listChanged(), which refreshes and then reports the selection, while
 * changed fonts, heights or builders only refresh. Content and view point at each other without
 * ownership, so the link must be cut before either goes. The paged text label at the end works
 * apart, on its own text and page number.
 */
#include "e2/gui/lists.hpp"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <variant>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/config/elements.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// Only real tuples and lists count. A Python string is a sequence too, but here it has to stay a
// single value, or it would be taken apart into characters.
bool isSequence(const py::handle& h) { return PyTuple_Check(h.ptr()) || PyList_Check(h.ptr()); }

// Any object is shown by its str(), except None, which gives an empty text instead of the word
// "None".
std::string textOf(const py::handle& h) {
  if (h.is_none()) return {};
  return py::str(h).cast<std::string>();
}

std::optional<gRGB> colorOf(const py::handle& h) {
  if (h.is_none()) return std::nullopt;
  // The mask conversion wraps instead of raising, so negative or large numbers are accepted and
  // their low 32 bits are the colour: -1 becomes 0xffffffff.
  if (PyLong_Check(h.ptr())) return gRGB{static_cast<std::uint32_t>(PyLong_AsUnsignedLongMask(h.ptr()))};
  if (py::isinstance<gRGB>(h)) return h.cast<gRGB>();
  return std::nullopt;
}

// The picture of an entry: a path or a loaded pixmap; "" for none.
std::string pictureOf(const py::handle& h) {
  if (h.is_none()) return {};
  // Only a path given as a string is mapped to the box root; a loaded pixmap gives its stored path
  // as it is.
  if (PyUnicode_Check(h.ptr())) return realPicturePath(h.cast<std::string>());
  if (py::isinstance<PixmapFile>(h)) return h.cast<const PixmapFile&>().path;
  return {};
}

// The element of a template row's data that an entry names by number; None when there is no
// such element (told once: the skin's template and the list do not match).
py::object dataElement(const py::handle& data, long index) {
  const Py_ssize_t n = PySequence_Size(data.ptr());
  // The pending Python error has to be cleared before going on. The size of -1 then fails the
  // range check below, so the caller gets None.
  if (n < 0) PyErr_Clear();
  if (index < 0 || index >= n) {
    log::once(log::Level::Warning, fmt::format("a list template names element {} of a row of {} elements", index, n));
    return py::none();
  }
  // PySequence_GetItem returns a new reference, which is why it is taken over with steal and not
  // borrowed.
  return py::reinterpret_steal<py::object>(PySequence_GetItem(data.ptr(), index));
}

// In Python bool is a subclass of int, so without the second test True would pass as the number 1.
bool isNumber(const py::handle& h) { return PyLong_Check(h.ptr()) && !PyBool_Check(h.ptr()); }

using Entry = MultiListContent;

// A whole number that fits an int; nothing for None, another kind or one too large.
std::optional<int> numberOf(const py::handle& h) {
  if (!isNumber(h)) return std::nullopt;
  int overflow = 0;
  // This call reports a number too large for a long through `overflow` and raises nothing, so no
  // Python error is left pending. Where long is wider than int, a value such as 2**40 gets past it
  // and is turned away by the INT_MAX test.
  const long v = PyLong_AsLongAndOverflow(h.ptr(), &overflow);
  if (overflow != 0 || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// The typed cell of an entry tuple (as the MultiContentEntry* functions make them, or shorter;
// `e` is a tuple or a list): nothing for an entry of no known type or without its place. A field
// of the wrong kind throws a cast error.
std::optional<RowCell> cellOf(const py::handle& e) {
  // The fields are read in place; a list is copied first, as reading a field may run Python code.
  const py::object entry = PyList_Check(e.ptr()) ? py::reinterpret_steal<py::object>(PyList_AsTuple(e.ptr()))
                                                 : py::reinterpret_borrow<py::object>(e);
  if (!entry) throw py::error_already_set();
  const auto n = static_cast<int>(PyTuple_GET_SIZE(entry.ptr()));
  // Six is the type, the four numbers of the place and one field more, the length of the shortest
  // picture entry.
  if (n < 6) return std::nullopt;
  // These are borrowed pointers into the tuple; `entry` holds the reference that keeps them valid
  // until the cell is complete.
  PyObject** items = &PyTuple_GET_ITEM(entry.ptr(), 0);
  // A field past the end reads as None. That lets one set of reads serve short and full entries: a
  // missing colour is unset, missing flags are 0.
  auto field = [&](int i) { return py::handle(i < n ? items[i] : Py_None); };
  // None or text in the place makes the cast throw, so the whole entry is dropped by the caller's
  // handler instead of being drawn at a made-up position.
  const eRect rect{{field(Entry::EntryPlace::kX).cast<int>(), field(Entry::EntryPlace::kY).cast<int>()},
                   {field(Entry::EntryPlace::kWidth).cast<int>(), field(Entry::EntryPlace::kHeight).cast<int>()}};
  switch (field(Entry::EntryPlace::kType).cast<int>()) {
    case Entry::TYPE_TEXT: {
      using F = Entry::TextEntry;
      TextCell c;
      c.rect = rect;
      py::handle font = field(F::kFont);
      // Anything that is no int means font 0. An int too large for the cast throws, unlike the
      // flags below, which fall back to 0.
      c.font = PyLong_Check(font.ptr()) ? font.cast<int>() : 0;
      c.flags = numberOf(field(F::kFlags)).value_or(0);
      c.text = textOf(field(F::kText));
      c.color = colorOf(field(F::kColor));
      c.colorSelected = colorOf(field(F::kColorSelected));
      c.background = colorOf(field(F::kBackground));
      c.backgroundSelected = colorOf(field(F::kBackgroundSelected));
      c.borderWidth = numberOf(field(F::kBorderWidth));
      c.borderColor = colorOf(field(F::kBorderColor));
      // Remembers whether trailing fields were left out, so the cell keeps the form its tuple had.
      c.form = n < F::kFields ? EntryForm::Short : EntryForm::Full;
      return c;
    }
    case Entry::TYPE_PIXMAP:
    case Entry::TYPE_PIXMAP_ALPHATEST:
    case Entry::TYPE_PIXMAP_ALPHABLEND: {
      using F = Entry::PictureEntry;
      PictureCell c;
      c.rect = rect;
      const int type = field(F::kType).cast<int>();
      c.blend = type == Entry::TYPE_PIXMAP           ? PictureCell::Blend::Opaque
                : type == Entry::TYPE_PIXMAP_ALPHATEST ? PictureCell::Blend::AlphaTest
                                                       : PictureCell::Blend::AlphaBlend;
      c.picture = pictureOf(field(F::kPicture));
      c.background = colorOf(field(F::kBackground));
      c.backgroundSelected = colorOf(field(F::kBackgroundSelected));
      c.flags = numberOf(field(F::kFlags)).value_or(0);
      c.form = n < F::kFields ? EntryForm::Short : EntryForm::Full;
      return c;
    }
    case Entry::TYPE_PROGRESS: {
      using F = Entry::ProgressEntry;
      ProgressCell c;
      c.rect = rect;
      c.percent = numberOf(field(F::kPercent));
      c.borderWidth = numberOf(field(F::kBorderWidth));
      c.color = colorOf(field(F::kColor));
      c.colorSelected = colorOf(field(F::kColorSelected));
      c.background = colorOf(field(F::kBackground));
      c.backgroundSelected = colorOf(field(F::kBackgroundSelected));
      c.form = n < F::kFields ? EntryForm::Short : EntryForm::Full;
      return c;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Maps a box path to the real file and can be applied again to a path already under the root. With
// the root "/box", "/box/usr/a.png" is returned unchanged, while "/boxes/a.png" goes to boxPath():
// it starts with the same letters, but the next character is no slash.
std::string realPicturePath(const std::string& path) {
  const std::string& root = boxRoot().native();
  // With no separate root, box paths and real paths are the same.
  if (root == "/" || root.empty()) return path;
  // A path already under the root is kept.
  if (path.starts_with(root) && (root.back() == '/' || (path.size() > root.size() && path[root.size()] == '/'))) {
    return path;
  }
  return boxPath(path).string();
}

// ---- Typed rows -------------------------------------------------------------------------

namespace {

// Takes the cell apart: the text is moved out, so the caller must not use the cell afterwards.
// Only the place, font, text, colour and picture are carried over; flags, borders, backgrounds and
// selected colours stay behind.
eListbox::Cell movedListboxCell(RowCell&& cell, const ListContent& content, const eListbox* box) {
  eListbox::Cell out;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        out.rect = c.rect;
        if constexpr (std::is_same_v<C, TextCell>) {
          // The cell holds only a font number. It is resolved here, for the box being drawn, with
          // the content's own fonts going before the box's.
          out.font = content.fontFor(c.font, box);
          out.text = std::move(c.text);
          out.color = c.color;
        } else if constexpr (std::is_same_v<C, PictureCell>) {
          if (!c.picture.empty()) out.pixmap = realPicturePath(c.picture);
        }
        // A bar: its place only.
      },
      cell);
  return out;
}

}  // namespace

// Works on a copy, because movedListboxCell() empties the text of the cell it is given.
eListbox::Cell listboxCell(const RowCell& cell, const ListContent& content, const eListbox* box) {
  return movedListboxCell(RowCell(cell), content, box);
}

eListbox::Row listboxRow(const MultiContentRow& row, const ListContent& content, const eListbox* box) {
  eListbox::Row out;
  out.reserve(row.size());
  for (const auto& cell : row) out.push_back(listboxCell(cell, content, box));
  return out;
}

// ---- Contents ---------------------------------------------------------------------------

ListContent::~ListContent() = default;

void ListContent::setList(python::Ref list) {
  list_ = std::move(list);
  // New items call for listChanged() and not just refresh(), since the selected index may now
  // stand for another item and the selection hooks have to run.
  if (owner_) owner_->listChanged();
}

// A missing list, None and an object without a length all count as empty, so callers need no check
// of their own. The Python error of a failed length is cleared here.
int ListContent::size() const {
  if (!list_ || python::object(list_).is_none()) return 0;
  const Py_ssize_t n = PyObject_Length(list_.get());
  if (n < 0) {
    PyErr_Clear();
    return 0;
  }
  return static_cast<int>(n);
}

python::Ref ListContent::item(int index) const {
  // An index out of range gives an empty reference, not an exception. ListView::current() relies
  // on this for an empty list, where the index is 0.
  if (index < 0 || index >= size()) return {};
  return python::ref(python::object(list_)[py::int_(index)]);
}

void ListContent::setItemHeight(int h) {
  itemHeight_ = h;
  if (owner_) owner_->refresh();
}

// Font numbers need not be consecutive: they are kept as pairs, and setting a number again
// replaces its font. A build function may call this during a refresh, which makes the view start
// its rows again.
void ListContent::setFont(int index, gFont font) {
  auto it = std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f.first == index; });
  if (it != fonts_.end()) {
    it->second = std::move(font);
  } else {
    fonts_.emplace_back(index, std::move(font));
  }
  invalidate();
}

// Looks for the number among the content's fonts first, then asks the box, and gives a default
// font when there is no box either.
gFont ListContent::fontFor(int index, const eListbox* box) const {
  for (const auto& [i, f] : fonts_) {
    if (i == index) return f;
  }
  return box ? box->font(index) : gFont{};
}

void ListContent::setSelectionEnable(bool e) {
  selectionEnable_ = e ? 1 : 0;
  if (owner_) owner_->selectionEnabled(e);
}

void ListContent::invalidate() {
  if (owner_) owner_->refresh();
}

// A row of one text cell over the whole row.
static eListbox::Row textRow(std::string text, eSize cell, gFont font) {
  eListbox::Cell c;
  c.rect = {{0, 0}, cell};
  c.text = std::move(text);
  c.font = std::move(font);
  return {std::move(c)};
}

eListbox::Row StringListContent::buildRow(const python::Ref& item, eSize cell, const eListbox* box) const {
  py::object it = python::object(item);
  std::string text;
  // Only a tuple is unpacked, its first element being the text; an empty tuple gives an empty row.
  // A list is shown as the str() of the whole list.
  if (PyTuple_Check(it.ptr())) {
    if (py::len(it) > 0) text = textOf(it[py::int_(0)]);
  } else {
    text = textOf(it);
  }
  return textRow(std::move(text), cell, fontFor(0, box));
}

void MultiListContent::setBuildFunc(python::Ref fn) {
  // None is stored as an empty reference, so that buildRow() can tell by a plain test whether
  // there is a function to call.
  buildFunc_ = python::object(fn).is_none() ? python::Ref() : std::move(fn);
  invalidate();
}

void MultiListContent::setTypedRows(TypedRows rows) {
  typedRows_ = std::move(rows);
  invalidate();
}

// Reads each template entry into a cell of fixed values plus the numbers of the data elements to
// fill in. A number as text or picture names an element; any other value is used literally in
// every row. For the row ("a", "b"), a text entry whose text field is 1 shows "b".
void MultiListContent::setTemplate(python::Ref entries) {
  template_ = !entries || python::object(entries).is_none() ? python::Ref() : std::move(entries);
  // The old cells go even when the new template is None or unusable, so no row is built from a
  // template that was replaced.
  templateCells_.clear();
  if (template_) {
    // Read once here, so that a row costs only the lookups of its data.
    py::object all = python::object(template_);
    if (!isSequence(all)) {
      log::once(log::Level::Error, "a list template is no sequence of entries");
    } else {
      for (auto e : all) {
        if (!isSequence(e) || py::len(e) < 6) continue;
        auto seq = py::reinterpret_borrow<py::sequence>(e);
        try {
          TemplateCell t;
          auto number = [&](int i, int& index) {
            // Returns whether an element was named. A negative number does not count as one, and
            // the caller then reads the field as a literal value.
            if (seq.size() > static_cast<std::size_t>(i) && isNumber(seq[i])) index = seq[i].cast<int>();
            return index >= 0;
          };
          using Place = EntryPlace;
          t.cell.rect = {{seq[Place::kX].cast<int>(), seq[Place::kY].cast<int>()},
                         {seq[Place::kWidth].cast<int>(), seq[Place::kHeight].cast<int>()}};
          const int type = seq[Place::kType].cast<int>();
          if (type == TYPE_TEXT) {
            t.text = true;
            t.font = isNumber(seq[TextEntry::kFont]) ? seq[TextEntry::kFont].cast<int>() : 0;
            if (!number(TextEntry::kText, t.textIndex) && seq.size() > std::size_t{TextEntry::kText}) {
              t.cell.text = textOf(seq[TextEntry::kText]);
            }
            if (seq.size() > std::size_t{TextEntry::kColor}) {
              py::object color = seq[TextEntry::kColor];
              // A colour whose top byte is 0xff names a data element by its low 24 bits:
              // 0xff000003 takes the colour from element 3. Other numbers, such as 0x00ff0000, are
              // the colour itself.
              const bool named = isNumber(color) && (PyLong_AsUnsignedLongMask(color.ptr()) & 0xff000000UL) == 0xff000000UL;
              if (named) {
                t.colorIndex = static_cast<int>(PyLong_AsUnsignedLongMask(color.ptr()) & 0xffffffUL);
              } else {
                t.cell.color = colorOf(color);
              }
            }
          } else if (type == TYPE_PIXMAP || type == TYPE_PIXMAP_ALPHATEST || type == TYPE_PIXMAP_ALPHABLEND) {
            if (!number(PictureEntry::kPicture, t.pixmapIndex)) t.cell.pixmap = pictureOf(seq[PictureEntry::kPicture]);
          } else if (type != TYPE_PROGRESS) {
            continue;
          }
          // Reached only when every field could be read. A cast error part way leaves out this
          // entry alone, and the entries after it are still read.
          templateCells_.push_back(std::move(t));
        } catch (const py::cast_error& ex) {
          log::once(log::Level::Error, fmt::format("list template entry {} cannot be shown: {}",
                                                   log::quote(textOf(py::repr(e))),
                                                   log::quote(ex.what(), log::kQuoteMessageMax)));
        }
      }
    }
  }
  invalidate();
}

eListbox::Row MultiListContent::templateRow(const python::Ref& item, const eListbox* box) const {
  py::object entries = python::object(item);
  // The item is the data; a single value stands for a row of one element.
  py::object data = isSequence(entries) ? entries : py::object(py::make_tuple(entries));
  eListbox::Row row;
  row.reserve(templateCells_.size());
  for (const auto& t : templateCells_) {
    // Starts from the template's cell, so the place and literal values are already there and only
    // the numbered fields are replaced.
    eListbox::Cell cell = t.cell;
    // Fonts are looked up for each row, not when the template is read, because they may be set
    // later and depend on the box.
    if (t.text) cell.font = fontFor(t.font, box);
    // An element the row does not have comes back as None, which makes the text empty; the colour
    // and picture below end up unset in the same way.
    if (t.textIndex >= 0) cell.text = textOf(dataElement(data, t.textIndex));
    if (t.colorIndex >= 0) cell.color = colorOf(dataElement(data, t.colorIndex));
    if (t.pixmapIndex >= 0) cell.pixmap = pictureOf(dataElement(data, t.pixmapIndex));
    row.push_back(std::move(cell));
  }
  return row;
}

// Tries the typed rows first, then passes the item through the build function if there is one, and
// reads the result either with the template or as a list of entry tuples. Errors are logged and
// not passed on, so one bad item cannot stop the rest of the list from being built.
eListbox::Row MultiListContent::buildRow(const python::Ref& item, eSize, const eListbox* box) const {
  eListbox::Row row;
  try {
    // A template rules out typed rows. When the typed builder returns nothing for an item, the
    // Python way below takes over for that item.
    if (typedRows_ && !template_) {
      if (auto typed = typedRows_(item)) {
        row.reserve(typed->size());
        for (auto& cell : *typed) row.push_back(movedListboxCell(std::move(cell), *this, box));
        return row;
      }
    }
    py::object entries = python::object(item);
    if (buildFunc_) {
      py::object fn = python::object(buildFunc_);
      // A tuple is spread over the function's arguments: the item ("a", 1) calls fn("a", 1).
      // Anything else, a list included, is passed as one argument.
      entries = PyTuple_Check(entries.ptr()) ? fn(*entries) : fn(entries);
    }
    // The template is applied to what the build function returned, or to the item itself when
    // there is no such function.
    if (template_) return templateRow(python::ref(entries), box);
    if (!isSequence(entries)) return row;
    auto seq = py::reinterpret_borrow<py::sequence>(entries);
    // Starts at 1, as element 0 is the row's data and not something to draw.
    for (std::size_t i = 1; i < seq.size(); ++i) {
      py::object e = seq[i];
      if (!isSequence(e)) continue;
      try {
        if (auto cell = cellOf(e)) row.push_back(movedListboxCell(std::move(*cell), *this, box));
      } catch (const py::cast_error& ex) {
        // Rows are built at every draw: a bad entry is told once.
        log::once(log::Level::Error, fmt::format("list entry {} cannot be shown: {}", log::quote(textOf(py::repr(e))),
                                                 log::quote(ex.what(), log::kQuoteMessageMax)));
      }
    }
  } catch (py::error_already_set& e) {
    log::error("list build function failed: {}", python::describe(e));
    // Cells collected before the failure are dropped, so the row is shown empty and not half
    // built.
    row.clear();
  } catch (const std::exception& e) {
    log::error("list row failed: {}", log::quote(e.what(), log::kQuoteMessageMax));
    row.clear();
  }
  return row;
}

// Shows an entry as its label and value: a label "Volume" whose element gives "50" becomes
// "Volume: 50". Without an element, or with None in its place, the label stands alone.
eListbox::Row ConfigListContent::buildRow(const python::Ref& item, eSize cell, const eListbox* box) const {
  py::object it = python::object(item);
  std::string text;
  if (isSequence(it)) {
    auto seq = py::reinterpret_borrow<py::sequence>(it);
    if (seq.size() > 0) text = textOf(seq[0]);
    if (seq.size() > 1 && !seq[1].is_none()) {
      py::object element = seq[1];
      try {
        // A ConfigElement is asked directly; any other object only needs a getText method.
        if (py::isinstance<ConfigElement>(element)) {
          text += ": " + element.cast<ConfigElement&>().getText();
        } else if (py::hasattr(element, "getText")) {
          text += ": " + textOf(element.attr("getText")());
        }
      } catch (py::error_already_set& e) {
        // The value is fetched before anything is appended, so after an error `text` still holds
        // the bare label and the row is shown with it.
        log::error("config entry {} cannot show its value: {}", log::quote(text), python::describe(e));
      }
    }
  } else {
    text = textOf(it);
  }
  return textRow(std::move(text), cell, fontFor(0, box));
}

// ---- ListView ----------------------------------------------------------------------------

// The list keys of one list box: a widget's own keys, left to others while its instance is
// hidden (a list the skin did not place keeps its selection, and moves, all the same).
class ListView::ListKeys : public ActionMap {
 public:
  explicit ListKeys(ListView& view) : ActionMap({"ListboxActions"}, 0), view_(view) {
    widgetKeys_ = true;
    for (const auto& [name, move] : {std::pair{"moveUp", Move::Up}, {"moveDown", Move::Down}, {"moveTop", Move::Top},
                                     {"moveEnd", Move::End}, {"pageUp", Move::PageUp}, {"pageDown", Move::PageDown}}) {
      // `move` is copied into the function, because the loop variable is gone by the time a key
      // arrives. The function reaches the view through this object, so the view has to outlive its
      // keys.
      setAction(name, [this, move = move] { view_.moveSelection(move); });
    }
  }
  bool action(const std::string& context, const std::string& name) override {
    const eListbox* box = view_.listbox();
    return (!box || box->isVisible()) && ActionMap::action(context, name);
  }

 private:
  ListView& view_;
};

ListView::~ListView() {
  // The content may have been attached to another view since. Clearing the owner without this test
  // would cut that view off from its content.
  if (content_ && content_->owner() == this) content_->setOwner(nullptr);
}

void ListView::beginListKeys() {
  // Made at the first use and kept, so later calls begin and end the same action map.
  if (!listKeys_) listKeys_ = std::make_shared<ListKeys>(*this);
  listKeys_->execBegin();
}

void ListView::endListKeys() {
  if (listKeys_) listKeys_->execEnd();
}

void ListView::attachContent(ListContent* content) {
  if (content_ == content) return;
  // As in the destructor, the old content is released only if this view is still its owner.
  if (content_ && content_->owner() == this) content_->setOwner(nullptr);
  content_ = content;
  if (content_) content_->setOwner(this);
}

python::Ref ListView::current() const { return content_ ? content_->item(index_) : python::Ref(); }

// Settles the state of view and new box. Wrap-around is on if either had it on, and selection is
// off if either had it off; the result is read back so both agree. The rows are filled last, when
// the item height is known.
void ListView::setUpListbox(eListbox& list) {
  if (wrap_) list.setWrapAround(true);
  wrap_ = list.wrapAround();
  if (content_ && content_->itemHeight() > 0 && !skinItemHeight()) list.setItemHeight(content_->itemHeight());
  if (!selectionEnabled_) list.setSelectionEnabled(false);
  selectionEnabled_ = list.selectionEnabled();
  refresh();
}

// Rebuilds all rows and puts the selection back within range. Without a box only the index is
// corrected.
void ListView::refresh() {
  if (refreshing_) {
    // Called from within a row's build. Starting a nested rebuild here would recurse, so the
    // request is only noted for the running loop.
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  // Clears the flag on every way out, exceptions included; were it left set, each later refresh
  // would return at once.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  // A row's build may change the content (a build function that sets the fonts at its first
  // row): the rows then start again, at most a few times, so a build function that changes the
  // content at every row cannot keep the list building for ever.
  for (int pass = 0; pass < 4; ++pass) {
    refreshAgain_ = false;
    const int n = count();
    // An empty list is handled apart because std::clamp needs its upper limit not below the lower
    // one, and n - 1 would be -1.
    index_ = n == 0 ? 0 : std::clamp(index_, 0, n - 1);
    auto* list = listbox();
    if (!list) return;
    if (content_ && content_->itemHeight() > 0 && !skinItemHeight()) list->setItemHeight(content_->itemHeight());
    const eSize cell{list->size().w, list->itemHeight()};
    std::vector<eListbox::Row> rows;
    rows.reserve(static_cast<std::size_t>(n));
    // Passes 0 to 2 stop at the first change and start again. Pass 3 ignores changes and builds
    // every row, so the box does get its rows.
    const bool last = pass == 3;
    for (int i = 0; i < n && (last || !refreshAgain_); ++i) rows.push_back(content_->buildRow(content_->item(i), cell, list));
    if (refreshAgain_ && !last) continue;
    list->setRows(std::move(rows));
    list->moveSelectionTo(index_);
    return;
  }
}

void ListView::listChanged() {
  // Comes before the hooks, so that they see an index already fitted to the new list.
  refresh();
  selectionChanged();
}

void ListView::moveToIndex(int index) {
  const int n = count();
  const int target = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  // The hooks run only when the index really changes. Moving down on the last row without
  // wrap-around clamps to the same index and tells nobody.
  if (target == index_) return;
  index_ = target;
  if (auto* list = listbox()) list->moveSelectionTo(index_);
  selectionChanged();
}

int ListView::pageRows() const {
  const auto* list = listbox();
  if (!list) return 1;
  // A box 300 high with items of 30 gives 10 rows. The inner limit avoids a division by zero, the
  // outer one keeps a page move going when a single item is taller than the box.
  return std::max(1, list->size().h / std::max(1, list->itemHeight()));
}

// An existing box decides; the stored value serves until there is one.
bool ListView::wrapAround() const { return listbox() ? listbox()->wrapAround() : wrap_; }

void ListView::setWrapAround(bool on) {
  wrap_ = on;
  if (auto* list = listbox()) list->setWrapAround(on);
}

void ListView::selectionEnabled(bool on) {
  selectionEnabled_ = on;
  if (auto* list = listbox()) list->setSelectionEnabled(on);
}

void ListView::moveSelection(Move move) {
  const int n = count();
  if (n == 0) return;
  const int last = n - 1;
  int i = index_;
  switch (move) {
    case Move::Up:
      // Only single steps wrap round. Page moves stop at the ends: with 25 items and 10 rows, page
      // down from 20 gives min(24, 30) = 24.
      i = i > 0 ? i - 1 : wrapAround() ? last : 0;
      break;
    case Move::Down:
      i = i < last ? i + 1 : wrapAround() ? 0 : last;
      break;
    case Move::Top:
      i = 0;
      break;
    case Move::End:
      i = last;
      break;
    case Move::PageUp:
      i = std::max(0, i - pageRows());
      break;
    case Move::PageDown:
      i = std::min(last, i + pageRows());
      break;
  }
  moveToIndex(i);
}

// ---- MenuList ---------------------------------------------------------------------------

MenuList::MenuList(python::Ref content, bool enableWrapAround)
    : ListView(enableWrapAround),
      onSelectionChanged(python::Ref::steal(PyList_New(0))),
      contentObject_(std::move(content)),
      content_(python::object(contentObject_).cast<ListContent*>()) {
  // The base keeps just a plain pointer; contentObject_ holds the Python reference that keeps the
  // content alive for as long as this list is attached.
  attachContent(content_);
}

// The content object is a member and goes before the ListView base: let go of it first.
MenuList::~MenuList() { attachContent(nullptr); }

void MenuList::setList(python::Ref list) { content_->setList(std::move(list)); }

std::unique_ptr<eWidget> MenuList::makeWidget() const {
  return std::make_unique<ListboxInstance>(const_cast<MenuList&>(*this));
}

// Tells ListView to leave the item height alone: a height given by the skin goes before the
// content's.
bool MenuList::skinItemHeight() const {
  return std::any_of(skinAttributes.begin(), skinAttributes.end(), [](const auto& a) { return a.first == "itemHeight"; });
}

void MenuList::postWidgetCreate(eWidget& w) { setUpListbox(static_cast<eListbox&>(w)); }

void MenuList::selectionChanged() {
  if (!onSelectionChanged) return;
  py::list hooks(python::object(onSelectionChanged));
  for (auto fn : hooks) python::callLogged("selection changed hook", [&] { fn(); });
}

// ---- ConfigList -------------------------------------------------------------------------

ConfigList::ConfigList(python::Ref content, python::Ref session_) : MenuList(std::move(content), false), session(std::move(session_)) {}


// Passes a key to the element of the selected entry and returns whether it was taken. With no
// entry, an entry shorter than two elements or None as the element, the key is refused.
bool ConfigList::handleKey(int key) {
  python::Ref cur = current();
  if (!cur) return false;
  py::object entry = python::object(cur);
  if (!isSequence(entry) || py::len(entry) < 2) return false;
  py::object element = entry[py::int_(1)];
  if (element.is_none()) return false;
  bool taken = false;
  if (py::isinstance<ConfigElement>(element)) {
    std::optional<ConfigKey> k;
    switch (key) {
      case KEY_LEFT: k = ConfigKey::Left; break;
      case KEY_RIGHT: k = ConfigKey::Right; break;
      case KEY_HOME: k = ConfigKey::Home; break;
      case KEY_END: k = ConfigKey::End; break;
      case KEY_TOGGLEOW: k = ConfigKey::Toggle; break;
      case KEY_OK: k = ConfigKey::Ok; break;
      default: break;
    }
    if (k) {
      taken = element.cast<ConfigElement&>().handleKey(*k);
    } else if (key >= KEY_0 && key <= KEY_9) {
      // Relies on the ten digit codes being consecutive and ascending: KEY_0 + 3 gives the digit
      // 3.
      taken = element.cast<ConfigElement&>().handleDigit(key - KEY_0);
    }
  } else if (py::hasattr(element, "handleKey")) {
    element.attr("handleKey")(key);
    // A Python element gets the key code unchanged and counts as having taken it, whatever its
    // method returns.
    taken = true;
  }
  // The value is part of the row's text, so the rows have to be built again for a change to show.
  refresh();
  return taken;
}

// ---- ScrollLabel ------------------------------------------------------------------------

namespace {
// Splits at newlines into views of `text`, which must outlive them. There is at least one line,
// empty for an empty text, and a closing newline adds an empty one: "a\nb\n" gives "a", "b" and
// "".
std::vector<std::string_view> linesOf(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (true) {
    auto nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}
}  // namespace

// 0 means that there is no label yet and is a case of its own for the callers; with a label the
// result is at least 1, so they can divide by it.
int ScrollLabel::linesPerPage() const {
  const auto* label = as<eLabel>();
  if (!label) return 0;
  return std::max(1, label->size().h / std::max(1, skin::fontLineHeight(label->font())));
}

int ScrollLabel::pageCount() const {
  const int per = linesPerPage();
  if (per == 0) return 1;
  const int lines = static_cast<int>(linesOf(text_).size());
  // Rounds up, so a part page counts: 25 lines at 10 a page give (25 + 9) / 10 = 3 pages.
  return std::max(1, (lines + per - 1) / per);
}

std::string ScrollLabel::visibleText() const {
  const int per = linesPerPage();
  if (per == 0) return text_;
  const auto lines = linesOf(text_);
  std::string out;
  const auto first = static_cast<std::size_t>(page_ * per);
  for (std::size_t i = first; i < lines.size() && i < first + static_cast<std::size_t>(per); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

void ScrollLabel::update() {
  // The one place that keeps the page in range. The paging methods may therefore step past either
  // end and leave the correction to this call, which they must make.
  page_ = std::clamp(page_, 0, pageCount() - 1);
  if (auto* label = as<eLabel>()) label->setText(visibleText());
}

void ScrollLabel::setText(std::string text) {
  text_ = std::move(text);
  page_ = 0;
  update();
}

void ScrollLabel::appendText(const std::string& text) {
  text_ += text;
  // The page stays where it is, so a reader is not thrown back to the start when text is added;
  // setText() does go back to page 0.
  update();
}

void ScrollLabel::pageUp() {
  --page_;
  update();
}

void ScrollLabel::pageDown() {
  ++page_;
  update();
}

void ScrollLabel::homePage() {
  page_ = 0;
  update();
}

void ScrollLabel::lastPage() {
  page_ = pageCount() - 1;
  update();
}

// The page size depends on the label's height and font, so text set before the label existed is
// cut into pages only now.
void ScrollLabel::postWidgetCreate(eWidget&) { update(); }

}  // namespace e2
