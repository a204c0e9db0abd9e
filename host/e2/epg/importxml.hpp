#pragma once
// How the EPG cache reads the XML files of the import tools (guides, channel maps): from a text
// in memory or from a file in parts, never whole, mended where guides are known to be broken in
// ways a reader can pass over (see xmltv.hpp), and read as ElementTree reads them (what expat,
// its parser, takes and hands on), its elements handed to a handler as they are read. The text,
// made UTF-8, is read by the plain reading (xmlplainstream.hpp) as far as it vouches for it, and
// by expat from there on, given what stands before: each byte is read once. A text refused for
// sure by its end (a download cut short) is read for its refusal alone.
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "e2/base/xmlreader.hpp"

namespace e2::xmlplain {
class StreamReader;
}

namespace e2 {

class ImportReader;

// The bytes of a text in parts, from its start, as often as they are asked for.
class ImportSource {
 public:
  // A text in memory (it must outlive the source), handed on whole, or in parts of at most
  // `partBytes` bytes as a file's parts come.
  static ImportSource text(std::string_view text, std::size_t partBytes = 0);
  // A file (real path), read again at each reading under readFile's rules, at most `maxBytes`.
  static ImportSource file(std::filesystem::path path, std::size_t maxBytes);

  // Hands the text to `part` from its start (false from it stops the reading); false with `why`
  // when the file cannot be read (logged as readFile logs it).
  bool read(const std::function<bool(std::string_view)>& part, std::string& why) const;
  // Whether the text is refused for sure, by its first bytes and its last: written in bytes of
  // ASCII, it ends, but for blanks and what the mending leaves out, with anything but a ">" (a
  // download cut short). False when that cannot be told (a file that cannot be read among them).
  bool refusedAtItsEnd() const;

 private:
  std::string_view text_;
  std::size_t partBytes_ = 0;
  std::optional<std::filesystem::path> file_;
  std::size_t maxBytes_ = 0;
};

// How a text is read: made UTF-8, by the plain reading (xmlplainstream.hpp) as far as it vouches
// for it and by expat from there; or by expat alone, what the plain reading is checked against.
enum class ImportReading { PlainFirst, ExpatOnly };

// What reads an import file's elements. What its work throws (a stop asked for, no memory) ends
// the reading and is thrown on by readImportXml; after that it is handed nothing more.
class ImportHandler : public XmlReader::Handler {
 public:
  void startElement(const char* name, const char** attributes) final;
  void endElement(const char* name) final;
  void characters(const char* data, std::size_t length) final;

 protected:
  virtual void onStart(const char* name, const char** attributes) = 0;
  virtual void onEnd(const char* name) = 0;
  virtual void onText(const char* data, std::size_t length) = 0;

  // The value of an attribute in expat's array, or nothing. Defined here, as localName, so that
  // a handler's reading of each element has them inline.
  static const char* attribute(const char** attributes, const char* name) {
    for (; *attributes; attributes += 2) {
      if (std::strcmp(*attributes, name) == 0) return attributes[1];
    }
    return nullptr;
  }
  // An element's name without its namespace ("tv" of "{uri}tv" as expat names it "uri}tv").
  static const char* localName(const char* name) {
    const char* separator = std::strrchr(name, '}');
    return separator ? separator + 1 : name;
  }

 private:
  friend class ImportReader;
  void failed();
  XmlReader* reader_ = nullptr;
  xmlplain::StreamReader* plain_ = nullptr;
  std::exception_ptr failure_;
};

// Reads a text with `handler`: nothing when it was read well, else ElementTree's refusal of it
// (of the text as mended); with `unreadable`, the file could not be read and the answer is why.
std::optional<std::string> readImportXml(const ImportSource& source, ImportHandler& handler, bool& unreadable,
                                         ImportReading reading = ImportReading::PlainFirst);

}  // namespace e2
