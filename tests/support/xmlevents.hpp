#pragma once
// What an XML reader hands on, written back as a text: <name a="v">text</name>, for tests and fuzz
// targets that compare two readings, or a reading with what it should give; and the plain
// reading with expat reading on from where it gives up, as the import reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "e2/base/xmlplainstream.hpp"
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

// What a handler hands on but for its first `skip` element events (those of the elements open
// that a reading which goes on from the plain reading is given again).
class XmlEventsAfter : public e2::XmlReader::Handler {
 public:
  XmlEventsAfter(e2::XmlReader::Handler& handler, std::uint64_t skip) : handler_(handler), skip_(skip) {}
  void startElement(const char* name, const char** attributes) override {
    if (skip_ == 0) handler_.startElement(name, attributes);
    else --skip_;
  }
  void endElement(const char* name) override {
    if (skip_ == 0) handler_.endElement(name);
    else --skip_;
  }
  void characters(const char* data, std::size_t length) override { handler_.characters(data, length); }

 private:
  e2::XmlReader::Handler& handler_;
  std::uint64_t skip_;
};

// expat told to read UTF-8, reading a text in parts of `partBytes`: what it hands on, its refusal.
inline std::optional<std::string> readExpatInParts(std::string_view text, std::size_t partBytes, std::string& out) {
  XmlEventText events;
  e2::XmlReader expat(events, e2::XmlFrom::Bytes, "UTF-8");
  std::optional<std::string> refusal;
  for (std::size_t at = 0; !refusal; at += partBytes) {
    const bool last = at + partBytes >= text.size();
    refusal = expat.read(text.substr(std::min(at, text.size()), partBytes), last);
    if (last) break;
  }
  out = std::move(events.out);
  return refusal;
}

// The plain reading of a text in parts of `partBytes` (awaiting `awaitBytes`) and, where it gives
// up, expat told to read UTF-8 from there on, as resume() says: what they hand on, the plain
// reading's answer, expat's refusal.
struct PlainThenExpat {
  std::string out;
  e2::xmlplain::StreamReader::Status status = e2::xmlplain::StreamReader::Status::Reading;
  std::optional<std::string> refusal;
};

inline PlainThenExpat readPlainThenExpat(std::string_view text, std::size_t partBytes, std::size_t awaitBytes) {
  using Status = e2::xmlplain::StreamReader::Status;
  PlainThenExpat r;
  XmlEventText events;
  e2::xmlplain::StreamReader plain(events, awaitBytes);
  std::size_t at = 0;
  for (;; at += partBytes) {
    const bool last = at + partBytes >= text.size();
    r.status = plain.read(text.substr(std::min(at, text.size()), partBytes), last);
    if (last || r.status != Status::Reading) break;
  }
  if (r.status == Status::NotPlain) {
    const auto resume = plain.resume();
    XmlEventsAfter after(events, resume.prefixEvents);
    e2::XmlReader expat(after, e2::XmlFrom::Bytes, "UTF-8");
    expat.placeFrom(resume.prefixEnd, resume.restAt);
    r.refusal = expat.read(resume.prefix, false);
    for (const auto part : resume.rest) {
      if (!r.refusal) r.refusal = expat.read(part, false);
    }
    for (at += partBytes; !r.refusal && at < text.size(); at += partBytes) r.refusal = expat.read(text.substr(at, partBytes), false);
    if (!r.refusal) r.refusal = expat.read({}, true);
  }
  r.out = std::move(events.out);
  return r;
}

}  // namespace kelvo::test
