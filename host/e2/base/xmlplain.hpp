#pragma once
// The shortcut of parseXml (xmlfile.hpp): whether a text is "plain", one that expat would take
// and whose tree pugixml builds, straight from the text, as expat's reading builds it.
//
// A plain text is UTF-8 (without a declaration, or declaring version 1.0 and UTF-8; a Python
// str may declare any encoding, which is not read), with no DTD; its names are ASCII and
// without a colon, and no attribute is xmlns; its references are the five predefined entities
// and character references to characters XML has. Everything else in it (comments, processing
// instructions, CDATA sections, line ends, characters beyond ASCII) is as XML allows it to be,
// checked as expat checks it. A text that is not plain, or that expat would refuse, is not
// looked at further: expat reads it. The scan is conservative: what it cannot vouch for it
// leaves to expat, which is never wrong, only slower.
//
// The scan works on a copy of the text that pugixml then reads in place: it moves each comment
// and processing instruction within the document element before the character data that comes
// before it, so that the character data on either side of one is one text to pugixml too, as it
// is to ElementTree. Only character data moves: every tag stays where it is in the text.
#include <cstddef>
#include <utility>
#include <vector>

#include "e2/base/xmlreader.hpp"
#include "e2/base/xmlscan.hpp"

namespace e2::xmlplain {

struct Scan {
  // The text is plain: expat takes it, within the bounds given.
  bool plain = false;
  // pugixml still keeps apart what ElementTree holds as one text (a CDATA section, which pugixml
  // keeps as a node of its own), or keeps a text the tree leaves out (a blank one written with
  // character references): its texts must be joined after it has read them with blank texts kept.
  bool join = false;
  // What the text holds that its reader must turn into what it stands for: a reference, a
  // carriage return, a tab or line end in an attribute value. A reader need not look for what
  // the text does not hold.
  bool references = false;
  bool carriageReturns = false;
  bool valueBreaks = false;
};

// Where the document element's name is in a plain text, and where each of its child elements is:
// the offsets of its "<" and past its end, in the order they come.
struct Outline {
  std::pair<std::size_t, std::size_t> root;  // offset, length
  std::vector<std::pair<std::size_t, std::size_t>> children;
};

// What must follow a text the scan reads: a NUL, then bytes it may read past it (of any value).
using xmlscan::kPadding;

// Scans the `size` bytes at `text`, followed by kPadding bytes, the first of them 0;
// `keepBlank` when blank texts are kept in the tree. Elements nested deeper than `maxDepth`, or
// more than `maxNodes` elements and attributes, make a text not plain. A plain text is left with
// its comments and instructions moved, another one as it may be. With `outline`, the outline of
// a plain text is set there (tags do not move, so its offsets are those of the text as given).
Scan scan(char* text, std::size_t size, XmlFrom from, bool keepBlank, std::size_t maxDepth, std::size_t maxNodes,
          Outline* outline = nullptr);

}  // namespace e2::xmlplain
