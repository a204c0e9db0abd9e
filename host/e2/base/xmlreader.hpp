#pragma once
// One reading of an XML text by expat, the parser ElementTree reads with, set up as ElementTree
// sets it up: namespaces ("{uri}local" names), a declared encoding expat does not know itself read
// through text::singleByteTable, references to undefined entities refused, what declared entities
// expand to bounded. What it takes and refuses is what ElementTree takes and refuses, with the same
// message and place; a handler sees the elements and their text as they are read, so a text is
// read once whether a tree is built of it or its elements are taken as they come.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2 {

// What an XML text is: the bytes of a file, in the encoding its declaration names, or a Python
// str handed over as UTF-8, which ElementTree reads as UTF-8 whatever its declaration says.
enum class XmlFrom { Bytes, PythonStr };

class XmlReader {
 public:
  // What a reading hands on. Names and texts are UTF-8 whatever the text's encoding, entities
  // expanded, line ends and attribute values normalised as XML says.
  class Handler {
   public:
    virtual ~Handler() = default;
    // An element begins: its name and its attributes, expat's array of name, value pairs ended by
    // a null name. A name in a namespace comes as expat gives it, "uri}local" (ElementTree's
    // "{uri}local"); xmlns attributes are not among them.
    virtual void startElement(const char* name, const char** attributes) = 0;
    virtual void endElement(const char* name) = 0;
    // Character data in the current element (CDATA sections included), in pieces: one run of text
    // may come in several calls.
    virtual void characters(const char* data, std::size_t length) = 0;
  };

  // A handler that keeps nothing: for a reading of what a text is, not of what it holds.
  class Unheard final : public Handler {
   public:
    void startElement(const char*, const char**) override {}
    void endElement(const char*) override {}
    void characters(const char*, std::size_t) override {}
  };

  // With `encoding`, the text is read in that encoding whatever it declares (expat's override).
  explicit XmlReader(Handler& handler, XmlFrom from = XmlFrom::Bytes, const char* encoding = nullptr);
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;
  ~XmlReader();

  // Reads the next part of the text (parts may be cut anywhere, even inside a character), `last`
  // for the final one (an empty text is one empty last part). Returns ElementTree's refusal of the
  // text ("junk after document element: line 3, column 0", "unknown encoding: NAME") once the text
  // is refused, or why a handler stopped the reading (see refuse); nothing while it reads well.
  std::optional<std::string> read(std::string_view part, bool last);
  // Reads a whole text.
  std::optional<std::string> readAll(std::string_view text);

  // Called from a handler: the reading stops, and read() returns `why` as it stands; `pastBound`
  // when it stops for what the text would cost (a bound of the box's), not for a fault of it.
  void refuse(std::string why, bool pastBound = false);
  // Whether the refusal is one past a bound: a handler's so marked, or what declared entities
  // expand to past the box's bound (tighter than ElementTree's).
  bool refusedPastBound() const;
  // Where the reading is: "line L, column C", counted in the text as read (characters, from 0),
  // as ElementTree counts; in a handler, the place of the event handled (an element's "<").
  std::string place() const;
  unsigned long line() const;
  unsigned long column() const;
  // The byte offset in the text as read of the event handled.
  long long byteIndex() const;

  // A place in a text: its line (from 1) and column (from 0), in characters.
  struct Place {
    unsigned long line = 1, column = 0;
    bool operator==(const Place&) const = default;
  };
  // What is read from `read` on stands at `text` in the text whose places are asked for (a
  // reading that goes on from a place of another text it was given what stands before): places
  // from there on, refusals' among them, are counted in that text. Not for byteIndex().
  void placeFrom(Place read, Place text);

  // What expat's reader of UTF-8 takes a character beyond ASCII for in a name: one that may begin
  // it, one that may stand in it after its first, or neither (asked of expat once a character).
  enum class NameChar : unsigned char { None = 1, Inner, Start };
  static NameChar nameChar(char32_t c);

  // What stands before a text's document element (the text from its start, UTF-8 whatever it
  // declares), a document type declaration with an internal subset among it, as expat reads it:
  // nothing when it refuses it, or the internal subset does not end in it; else what the subset
  // declares that changes how the rest is read.
  struct Prolog {
    bool entities = false;  // an entity, general or parameter, is declared
    // Elements an attribute list gives a default or a type other than CDATA (their attributes,
    // as expat hands them on, are not as written).
    std::vector<std::string> defaultedElements;
  };
  static std::optional<Prolog> readProlog(std::string_view prolog);

  // The XML declaration that begins a text, read by expat from the text's bytes as they are (in
  // the encoding its first bytes tell, a byte-order mark first where it has one): the encoding it
  // names, and ElementTree's refusal of the text there (a declaration XML does not take, an
  // encoding Python's codecs do not read or expat does not take, one that its first bytes belie).
  // `declaration` holds it whole, to its "?>", and nothing after it.
  struct Declaration {
    std::optional<std::string> encoding;
    std::optional<std::string> refusal;
  };
  static Declaration readDeclaration(std::string_view declaration);

 private:
  struct Parser;
  Parser* parser_;
};

}  // namespace e2
