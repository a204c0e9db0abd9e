#pragma once
// List components and the contents that turn a Python list into the rows of an eListbox.
//
// A list component (MenuList, ConfigList) keeps its list and its selection itself, so both are
// right before the skin made the instance; postWidgetCreate pushes them in. The content object
// (`l` on the Python side) owns the Python list and builds the rows: one cell per text of a
// string list, one cell per entry tuple of a multi-content list.
//
// The selection moves as the framework moves it: up from the first row goes to the last (and
// down from the last to the first) only with wrap-around, which the constructor or the skin's
// enableWrapAround switches on; a page is as many rows as fit in the instance (its height over
// the item height, at least one row, one row while there is no instance) and page moves stop at
// the first and the last row. The component's onSelectionChanged callables run after every
// move that changed the index, and after every setList.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/listrow.hpp"
#include "e2/gui/widget.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class ListView;

// A picture loaded by Tools.LoadPixmap: the real path of its file.
struct PixmapFile {
  std::string path;
};

// The real path of a picture a plug-in names: a box path ("/usr/share/...") is mapped under the
// box root; a path already under it (from resolveFilename) is kept.
std::string realPicturePath(const std::string& path);

// The content of a list: the Python list and how a row is made of one of its items.
class ListContent {
 public:
  ListContent() = default;
  ListContent(const ListContent&) = delete;
  ListContent& operator=(const ListContent&) = delete;
  virtual ~ListContent();

  // The Python list shown (None before any setList); a tuple or other sequence is kept as given.
  const python::Ref& list() const { return list_; }
  void setList(python::Ref list);
  int size() const;
  // The item at index, or an empty reference outside the list.
  python::Ref item(int index) const;

  // Builds the row of an item for a list of the given width, row height and fonts. A failure
  // of Python code (a build function) is logged with its traceback and gives an empty row.
  virtual eListbox::Row buildRow(const python::Ref& item, eSize cell, const eListbox* box) const = 0;

  // The item height this content asks for (0: none; the skin's or the widget's then).
  int itemHeight() const { return itemHeight_; }
  void setItemHeight(int h);
  // Fonts the content's entries name by index; a font it was not given comes from the widget.
  void setFont(int index, gFont font);
  gFont fontFor(int index, const eListbox* box) const;
  // Set by setSelectionEnable; none when never called.
  int selectionEnable() const { return selectionEnable_; }
  void setSelectionEnable(bool e);

  // The view showing this content (the content tells it when it changed): a list component,
  // or the Listbox renderer of a skin.
  ListView* owner() const { return owner_; }
  void setOwner(ListView* owner) { owner_ = owner; }
  // Tells the owner to build its rows again.
  void invalidate();

 private:
  python::Ref list_;
  int itemHeight_ = 0;
  int selectionEnable_ = -1;
  std::vector<std::pair<int, gFont>> fonts_;
  ListView* owner_ = nullptr;
};

// Rows of texts: an item is a text, or a tuple whose first element is the text shown.
class StringListContent : public ListContent {
 public:
  eListbox::Row buildRow(const python::Ref& item, eSize cell, const eListbox* box) const override;
};

// Rows of entry tuples: an item is a tuple (data, entry, entry, ...), or, with a build
// function, whatever the function takes (an item that is a tuple is passed as its elements).
// The build function returns a list whose first element is the item's data and whose other
// elements are the entries, as an item's own tuple has them.
// With a template (setTemplate: a list of entry tuples, as a skin's TemplatedMultiContent gives
// it) the item is the data and the template's entries make every row: an entry's text, picture
// or colour that is a number names that element of the item (a text `text=1` is the item's
// element 1; a picture `png=4` its element 4; a colour MultiContentTemplateColor(n) its element
// n; a progress `percent=-3` its element 3).
class MultiListContent : public ListContent {
 public:
  enum EntryType { TYPE_TEXT = 0, TYPE_PROGRESS = 1, TYPE_PIXMAP = 2, TYPE_PIXMAP_ALPHATEST = 3, TYPE_PIXMAP_ALPHABLEND = 4 };
  // The fields of an entry tuple by position. Every entry begins (type, x, y, w, h); the entry
  // functions make them whole, and a tuple may end early.
  struct EntryPlace {
    static constexpr int kType = 0, kX = 1, kY = 2, kWidth = 3, kHeight = 4;
  };
  struct TextEntry : EntryPlace {
    static constexpr int kFont = 5, kFlags = 6, kText = 7, kColor = 8, kColorSelected = 9, kBackground = 10,
                         kBackgroundSelected = 11, kBorderWidth = 12, kBorderColor = 13, kFields = 14;
  };
  struct PictureEntry : EntryPlace {
    static constexpr int kPicture = 5, kBackground = 6, kBackgroundSelected = 7, kFlags = 8, kFields = 9;
  };
  struct ProgressEntry : EntryPlace {
    static constexpr int kPercent = 5, kBorderWidth = 6, kColor = 7, kColorSelected = 8, kBackground = 9,
                         kBackgroundSelected = 10, kFields = 11;
  };
  void setBuildFunc(python::Ref fn);
  const python::Ref& buildFunc() const { return buildFunc_; }
  // Rows a C++ list makes itself, shown without Python in between: asked first for every item
  // (not with a template); an item it has no row for goes through the build function. Whatever
  // it throws leaves the row empty, logged, as a failing build function does.
  using TypedRows = std::function<std::optional<MultiContentRow>(const python::Ref& item)>;
  void setTypedRows(TypedRows rows);
  // The template (a sequence of entry tuples; empty or None: none).
  void setTemplate(python::Ref entries);
  const python::Ref& templateEntries() const { return template_; }
  eListbox::Row buildRow(const python::Ref& item, eSize cell, const eListbox* box) const override;

 private:
  // A template entry, read once: its constant fields, and the data elements the others name.
  struct TemplateCell {
    eListbox::Cell cell;  // place, and the constant text, picture or colour
    bool text = false;    // a text cell (with a font)
    int font = 0;
    int textIndex = -1;
    int pixmapIndex = -1;
    int colorIndex = -1;
  };
  eListbox::Row templateRow(const python::Ref& data, const eListbox* box) const;

  python::Ref buildFunc_;
  TypedRows typedRows_;
  python::Ref template_;
  std::vector<TemplateCell> templateCells_;
};

// ---- Typed rows (listrow.hpp) as Python and an eListbox have them ----------------------------

// The loaded picture (a gPixmapPtr, or None) an entry tuple carries for a picture cell's file.
using PictureObjects = std::function<python::Ref(const std::string& file)>;

// The Python row of a typed row: the list [data, entry, ...] whose entries are the tuples the
// entry functions of Components.MultiContent make for the cells' values (colours as numbers), or
// their short form (EntryForm). A picture is what `pictures` gives for the cell's file; without
// it, a gPixmapPtr of the file's real path (None for "").
python::Ref rowTuple(const python::Ref& data, const MultiContentRow& row, const PictureObjects& pictures = {});

// The cells an eListbox shows for a typed row, as a multi-content list shows its tuples: texts in
// the content's fonts (the widget's where the content has none), pictures by their real paths.
eListbox::Row listboxRow(const MultiContentRow& row, const ListContent& content, const eListbox* box);
eListbox::Cell listboxCell(const RowCell& cell, const ListContent& content, const eListbox* box);

// The selection and rows of an eListbox over a list content: what a list component (MenuList)
// and a skin's Listbox renderer share. The view keeps the index itself, so it is right before
// the skin made the instance; the rows are built when there is one.
class ListView {
 public:
  enum class Move { Up, Down, Top, End, PageUp, PageDown };

  explicit ListView(bool enableWrapAround) : wrap_(enableWrapAround) {}
  virtual ~ListView();
  ListView(const ListView&) = delete;
  ListView& operator=(const ListView&) = delete;

  // The content shown; none (an empty list) until one is attached.
  ListContent* listContent() const { return content_; }
  int count() const { return content_ ? content_->size() : 0; }
  // The selected item, or an empty reference when the list is empty.
  python::Ref current() const;

  int index() const { return index_; }
  void moveToIndex(int index);
  void moveSelection(Move move);
  // Rows of one page (see the header comment).
  int pageRows() const;
  bool wrapAround() const;
  void setWrapAround(bool on);
  void selectionEnabled(bool on);
  bool isSelectionEnabled() const { return selectionEnabled_; }

  // Builds every row again (the content or the items changed).
  void refresh();
  // The content got a new list: rows again, the index kept within it, selectionChanged().
  void listChanged();

  // While its screen is in exec a list box takes the list keys itself, as the framework's does:
  // the actions of "ListboxActions" (moveUp, moveDown, moveTop, moveEnd, pageUp, pageDown) at
  // priority 0, after the screen's own maps of that priority, but not while its instance is
  // hidden.
  void beginListKeys();
  void endListKeys();

 protected:
  // Shows `content` from now on (nullptr: none) and becomes its owner. A class that keeps the
  // content alive in a member attaches nullptr in its destructor, before the member goes.
  void attachContent(ListContent* content);
  // The instance the rows go to, none before the skin made it.
  virtual eListbox* listbox() const = 0;
  // True when the skin gave the item height (the content's own then does not count).
  virtual bool skinItemHeight() const = 0;
  // Called after every move that changed the index and after every new list.
  virtual void selectionChanged() = 0;
  // Pushes the view's state into a fresh instance (after the skin's attributes): wrap-around,
  // item height, selection, rows.
  void setUpListbox(eListbox& list);

 private:
  class ListKeys;
  std::shared_ptr<ListKeys> listKeys_;
  ListContent* content_ = nullptr;
  int index_ = 0;
  bool wrap_ = false;
  bool selectionEnabled_ = true;
  bool refreshing_ = false;    // refresh() runs: a nested call asks it to start again
  bool refreshAgain_ = false;
};

// The instance a list view makes: an eListbox that knows its view, so that moves made through
// the instance go through the view's selection.
class ListboxInstance : public eListbox {
 public:
  explicit ListboxInstance(ListView& owner) : owner_(&owner) {}
  ListView& owner() const { return *owner_; }

 private:
  ListView* owner_;
};

class MenuList : public GUIComponent, public ListView {
 public:
  // content is the Python content object (an eListboxPython*Content); it must hold a
  // ListContent.
  MenuList(python::Ref content, bool enableWrapAround);
  ~MenuList() override;

  // The Python content object and the content it holds.
  const python::Ref& contentObject() const { return contentObject_; }
  ListContent& content() const { return *content_; }

  // The list given to setList (also what the content shows).
  const python::Ref& list() const { return content_->list(); }
  void setList(python::Ref list);

  // Python callables run when the selection moved (a Python list).
  python::Ref onSelectionChanged;

  // The list keys while its screen is in exec (beginListKeys).
  void execBegin() { beginListKeys(); }
  void execEnd() { endListKeys(); }

 protected:
  std::unique_ptr<eWidget> makeWidget() const override;
  void postWidgetCreate(eWidget& w) override;
  eListbox* box() const { return as<eListbox>(); }
  eListbox* listbox() const override { return box(); }
  bool skinItemHeight() const override;
  void selectionChanged() override;

 private:
  python::Ref contentObject_;
  ListContent* content_;
};

// A configuration list: rows "text: value" of getConfigListEntry tuples (text, element, ...);
// keys go to the selected element.
class ConfigListContent : public ListContent {
 public:
  eListbox::Row buildRow(const python::Ref& item, eSize cell, const eListbox* box) const override;
};

class ConfigList : public MenuList {
 public:
  // The config key codes of Components.config (KEY_LEFT, ...).
  enum Key { KEY_LEFT = 0, KEY_RIGHT = 1, KEY_OK = 2, KEY_DELETE = 3, KEY_BACKSPACE = 4, KEY_HOME = 5, KEY_END = 6,
             KEY_TOGGLEOW = 7, KEY_ASCII = 8, KEY_TIMEOUT = 9, KEY_0 = 12, KEY_9 = 21 };
  // content holds a ConfigListContent.
  ConfigList(python::Ref content, python::Ref session);
  // Hands a key to the selected entry's element (a host element takes left, right, home, end,
  // toggle, ok and the digits; an element of Python's own is called with the key code) and shows
  // the new value. False when nothing took the key.
  bool handleKey(int key);
  python::Ref session;
};

// Scrolling text: the instance shows the lines of the current page. Lines are the text's own
// lines ('\n'); a page is as many lines as fit in the instance's height with its font (at least
// one); without an instance the whole text is one page.
class ScrollLabel : public GUIComponent {
 public:
  explicit ScrollLabel(std::string text = "") : text_(std::move(text)) {}
  const std::string& getText() const { return text_; }
  void setText(std::string text);
  void appendText(const std::string& text);
  int page() const { return page_; }
  int pageCount() const;
  void pageUp();
  void pageDown();
  void homePage();
  void lastPage();
  bool isAtLastPage() const { return page_ >= pageCount() - 1; }
  // The text the instance shows now.
  std::string visibleText() const;

 protected:
  std::unique_ptr<eWidget> makeWidget() const override { return std::make_unique<eLabel>(); }
  void postWidgetCreate(eWidget& w) override;

 private:
  int linesPerPage() const;
  void update();
  std::string text_;
  int page_ = 0;
};

}  // namespace e2
