// An XMLTV guide imported with a small channel map into a cache of its own; the services' events
// must come out in begin order, never two in conflict, with distinct ids, and every lookup and
// search must hold. The guide's text is also read as it comes in parts (cut where the input says):
// whether expat takes it, and what it hands on from a text it takes, must not depend on where
// the parts end, nor on whether the plain reading or expat read it.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "e2/epg/epgcache.hpp"
#include "e2/base/xmlplainstream.hpp"
#include "e2/base/xmlreader.hpp"
#include "e2/epg/importxml.hpp"
#include "e2/epg/xmltv.hpp"
#include "fuzz.hpp"
#include "xmlevents.hpp"

namespace {

using Events = kelvo::test::XmlEventText;

// The same of what an import's reading hands on.
class Recorder : public e2::ImportHandler {
 public:
  Events events;

 protected:
  void onStart(const char* name, const char** attributes) override { events.startElement(name, attributes); }
  void onEnd(const char* name) override { events.endElement(name); }
  void onText(const char* data, std::size_t length) override { events.characters(data, length); }
};

// The text's bytes as they are, read in parts by the plain reading (awaiting `awaitBytes`, so
// that it reads constructs cut anywhere again) and where it gives up by expat from there, as
// resume() says, against expat told to read UTF-8 from the start in the same parts: the same
// refusal, and of a text expat takes the same events.
void plainAgainstExpat(std::string_view text, std::size_t partBytes, std::size_t awaitBytes) {
  std::string expat;
  const auto refusal = kelvo::test::readExpatInParts(text, partBytes, expat);
  const auto plain = kelvo::test::readPlainThenExpat(text, partBytes, awaitBytes);
  using Status = e2::xmlplain::StreamReader::Status;
  if (plain.status != Status::Done && plain.status != Status::NotPlain) std::abort();
  if (plain.refusal != refusal || (!refusal && plain.out != expat)) std::abort();
}

std::pair<std::string, std::optional<std::string>> readInParts(
    std::string_view text, std::size_t partBytes, e2::ImportReading reading = e2::ImportReading::PlainFirst) {
  Recorder recorder;
  bool unreadable = false;
  auto refusal = e2::readImportXml(e2::ImportSource::text(text, partBytes), recorder, unreadable, reading);
  if (unreadable) std::abort();
  return {recorder.events.out, refusal};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  static const e2::ChannelMap map = [] {
    e2::ChannelMap m;
    m.parse(
        "<channels><channel id=\"a\">1:0:19:1:1:1:C00000:0:0:0:</channel>"
        "<channel id=\"b\">1:0:19:2:1:1:C00000:0:0:0:</channel>"
        "<channel id=\"b\">4097:0:1:0:0:0:0:0:0:0:http%3a//x/b:</channel></channels>",
        "map");
    return m;
  }();
  const auto text = kelvo::fuzz::text(data, size);
  if (size > 0) {
    // What a refused text handed on before its fault is dropped with it, and expat's words for
    // some faults (junk after the document element) depend on where its parts end, as they do
    // for ElementTree reading a file in blocks: that it is refused is what counts.
    const std::size_t partBytes = 1 + data[size / 2] % 23;
    const auto whole = readInParts(text, 0), parts = readInParts(text, partBytes);
    if (whole.second.has_value() != parts.second.has_value() || (!whole.second && whole.first != parts.first)) {
      std::abort();
    }
    plainAgainstExpat(text, partBytes, 1 + data[0] % 31);
    // The plain reading, where it vouches for the text, hands on what expat hands on, and expat
    // reads on from where it gives up: the same refusal, and of a text taken the same events.
    const auto same = [](const auto& a, const auto& b) { return a.second == b.second && (a.second || a.first == b.first); };
    if (!same(readInParts(text, 0, e2::ImportReading::ExpatOnly), whole) ||
        !same(readInParts(text, partBytes, e2::ImportReading::ExpatOnly), parts)) {
      std::abort();
    }
  }
  e2::EpgCache cache;
  cache.importXmltvText(text, map, "fuzz");
  for (const char* id : {"a", "b"}) {
    for (const auto& ref : *map.find(id)) {
      const auto events = cache.schedule(ref);
      kelvo::fuzz::parsed(!events.empty());
      std::set<int> ids;
      for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.duration < 0 || e.id <= 0 || e.id > 0xFFFF || !ids.insert(e.id).second) std::abort();
        if (i > 0 && events[i - 1].duration > 0 && e.duration > 0 && events[i - 1].end() > e.begin) std::abort();
        if (i > 0 && events[i - 1].begin > e.begin) std::abort();
        if (!cache.lookupById(ref, e.id)) std::abort();
      }
      if (!events.empty()) {
        cache.lookup(ref, events.front().begin + 1, 0);
        cache.lookup(ref, events.back().begin, -1);
        cache.lookup(ref, events.front().begin, 1);
        cache.similar(ref, events.front().id);
      }
    }
  }
  cache.search(e2::EpgCache::PARTIAL_TITLE_SEARCH, "a", e2::EpgCache::NO_CASE_CHECK);
  cache.search(e2::EpgCache::EXAKT_TITLE_SEARCH, "A", e2::EpgCache::NO_CASE_CHECK);
  cache.search(e2::EpgCache::START_TITLE_SEARCH, "T", e2::EpgCache::CASE_CHECK, 3);
  return 0;
}
