#pragma once
// A plain text (see xmlplain.hpp) read as it comes, in parts, its elements handed to a handler as
// an XmlReader told to read UTF-8 hands them on: names (in a namespace "uri}local", as expat names
// them), the attributes in the order written with their values normalised (namespace
// declarations not among them), character data with its references read and its line ends made
// line feeds (in pieces of its own cutting). It is made for long texts of many small elements,
// guides above all, which it reads several times faster than expat.
//
// It reads the text as UTF-8 whatever its declaration names; names beyond ASCII as expat takes
// them; namespaces; a document type declaration, with an internal subset that declares no entity
// (what the subset says is read by expat). At the first thing it cannot vouch for it gives up,
// having handed on the events of the text up to some place: resume() tells an XmlReader what to
// read to go on from there as if it had read the text from its start, so that nothing is read
// twice but a few bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/xmlreader.hpp"

namespace e2::xmlplain {

class StreamReader {
 public:
  enum class Status {
    Reading,   // more of the text is awaited
    Done,      // the whole text was read and handed on
    NotPlain,  // given up: see resume()
    Stopped,   // a handler stopped the reading
  };

  // How much of the text is awaited before it is read on, at least: where a construct is cut
  // at the end of what came, it is read again once more has come (a small value makes every
  // part read as it comes, and so every construct cut somewhere).
  static constexpr std::size_t kAwaitBytes = std::size_t{64} << 10;

  // Which characters beyond ASCII a name takes: those expat's reader of UTF-8 takes, or (a text
  // made UTF-8 from ISO-8859-1 or UTF-16) those its readers of these take, U+00AA, U+00B5 and
  // U+00BA among them.
  enum class Names { Utf8, Latin1 };

  explicit StreamReader(XmlReader::Handler& handler, std::size_t awaitBytes = kAwaitBytes, Names names = Names::Utf8);
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader();

  // Reads the next part of the text (parts may be cut anywhere), `last` for the final one. Once
  // it answers other than Reading, it answers the same and reads nothing more.
  Status read(std::string_view part, bool last);

  // What the reading came to so far.
  Status status() const;

  // Where the reading gave up (NotPlain): an XmlReader told to read UTF-8 that reads `prefix`,
  // then `rest`, then the parts of the text that follow, its places taken from `prefixEnd` to
  // `restAt` (XmlReader::placeFrom), reads on as if it had read the text from its start. It first
  // hands on again `prefixEvents` element events, the elements open (what the plain reading
  // handed on already), then what follows what the plain reading handed on; it refuses the text
  // where and as expat refuses it, given the text in the parts it came in (expat's words for some
  // faults depend on where its parts end).
  struct Resume {
    std::string prefix;  // what stands before the document element, and its elements' start tags
    std::uint64_t prefixEvents = 0;
    XmlReader::Place prefixEnd;
    // The text that came and was not handed on, in the parts it came in (the first from where the
    // reading gave up); valid until the next read.
    std::vector<std::string_view> rest;
    XmlReader::Place restAt;
  };
  Resume resume() const;

  // Called from a handler: nothing more is handed on, and read() answers Stopped.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace e2::xmlplain
