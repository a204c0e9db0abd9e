#pragma once
// A plain text (see xmlplain.hpp) read as it comes, in parts, its elements handed to a handler as
// an XmlReader told to read UTF-8 hands them on: names, the attributes in the order written with
// their values normalised, character data with its references read and its line ends made line
// feeds (in pieces of its own cutting). It is made for long texts of many small elements, guides
// above all, which it reads several times faster than expat.
//
// It reads the text as UTF-8 whatever its declaration names, and takes a document type
// declaration without an internal subset. At the first thing it cannot vouch for it gives up,
// having handed on the events of the text up to some place (handedOn()): an XmlReader reading the
// same text from its start hands on those same events first (its character data may come in
// other pieces), then the rest of the text, or refuses it as ElementTree does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "e2/base/xmlreader.hpp"

namespace e2::xmlplain {

class StreamReader {
 public:
  enum class Status {
    Reading,   // more of the text is awaited
    Done,      // the whole text was read and handed on
    NotPlain,  // given up: see handedOn()
    Stopped,   // a handler stopped the reading
  };

  // How much of the text is awaited before it is read on, at least: where a construct is cut
  // at the end of what came, it is read again once more has come (a small value makes every
  // part read as it comes, and so every construct cut somewhere).
  static constexpr std::size_t kAwaitBytes = std::size_t{64} << 10;

  explicit StreamReader(XmlReader::Handler& handler, std::size_t awaitBytes = kAwaitBytes);
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader();

  // Reads the next part of the text (parts may be cut anywhere), `last` for the final one. Once
  // it answers other than Reading, it answers the same and reads nothing more.
  Status read(std::string_view part, bool last);

  // What the reading came to so far.
  Status status() const;

  // What was handed on: how many starts and ends of elements, and how many bytes of character
  // data (as handed on).
  struct HandedOn {
    std::uint64_t elementEvents = 0;
    std::uint64_t characters = 0;
  };
  HandedOn handedOn() const;

  // Called from a handler: nothing more is handed on, and read() answers Stopped.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace e2::xmlplain
