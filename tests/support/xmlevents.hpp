#pragma once
// What an XML reader hands on, written back as a text: <name a="v">text</name>, for tests and fuzz
// targets that compare two readings, or a reading with what it should give.
#include <cstddef>
#include <string>

#include "e2/base/xmlreader.hpp"

namespace kelvo::test {

class XmlEventText : public e2::XmlReader::Handler {
 public:
  std::string out;

  void startElement(const char* name, const char** attributes) override {
    out += '<';
    out += name;
    for (; *attributes; attributes += 2) ((((out += ' ') += attributes[0]) += "=\"") += attributes[1]) += '"';
    out += '>';
  }
  void endElement(const char* name) override { ((out += "</") += name) += '>'; }
  void characters(const char* data, std::size_t length) override { out.append(data, length); }
};

}  // namespace kelvo::test
