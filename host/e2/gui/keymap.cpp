/*
 * Turns XML key-map files into bindings and answers which actions a key raises on an event.
 * KeymapTable::read names a file by its normalised path, loads it, has a Parser collect its
 * bindings and only then stores them as one entry of files_, so the order of that list is the
 * order in which lookups answer. The free functions at the end work on one shared table and one
 * shared input state, both made on first use.
 */
#include "e2/gui/keymap.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

#include "e2/base/log.hpp"
#include "e2/base/xmlfile.hpp"
#include "e2/text/unicode.hpp"

namespace e2 {
namespace {

// A key map's table is named by its file's absolute path, written plainly ("a/./b" and "a/c/../b"
// are "a/b"); links are not resolved, which would cost a look at every folder of the path.
std::string tableName(const std::filesystem::path& file) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(file, ec);
  return (ec ? file : absolute).lexically_normal().string();
}

// The whole text has to be the number: "12x" stops at the x and gives nothing, as does a value too
// big for int. from_chars takes a minus sign but no 0x prefix, so callers strip the prefix and
// check the range themselves.
std::optional<int> parseNumber(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Parses one file into bindings; skipped entries are counted and logged (a reason that repeats,
// once, with the count at the end).
class Parser {
 public:
  // repeats_ takes its prefix from file_, not from the parameter, which has been moved from by
  // then; this needs file_ declared before repeats_.
  Parser(std::string file, KeymapLoad& load)
      : file_(std::move(file)), load_(load), repeats_(log::Level::Warning, "keymap " + log::quotePath(file_)) {}

  std::vector<KeyBinding> parse(const pugi::xml_node& root) {
    for (auto node : root.children()) {
      std::string_view tag = node.name();
      if (tag == "map") {
        map(node, "");
      } else if (tag == "device") {
        for (auto inner : node.children("map")) map(inner, node.attribute("name").value());
      }
    }
    // A member is not moved on return unless asked to; this leaves out_ spent, so one Parser
    // serves one parse.
    return std::move(out_);
  }

 private:
  // Context and reason together form the key for repeats, so the same reason in another context is
  // a message of its own.
  void skip(std::string_view context, std::string_view why) {
    ++load_.skipped;
    repeats_.log(fmt::format("{}\n{}", context, why), "keymap {}: context {}: {}, skipped", log::quotePath(file_),
                 log::quote(context), why);
  }

  // A <device> may wrap whole maps or, inside a map, some of its keys.
  void map(const pugi::xml_node& node, std::string_view device) {
    std::string_view context = node.attribute("context").value();
    if (context.empty()) {
      // Keys inside an inner device element count too: two direct keys and a device with three add
      // 5 to skipped.
      std::size_t keys = 0;
      for (auto child : node.children()) {
        if (std::string_view(child.name()) == "key") ++keys;
        if (std::string_view(child.name()) == "device") keys += static_cast<std::size_t>(
            std::distance(child.children("key").begin(), child.children("key").end()));
      }
      load_.skipped += keys;
      repeats_.log("", "keymap {}: a map without a context, its {} keys skipped", log::quotePath(file_), keys);
      return;
    }
    for (auto child : node.children()) {
      std::string_view tag = child.name();
      if (tag == "key") {
        key(child, context, device);
      } else if (tag == "device") {
        // The inner device's name replaces an outer one.
        for (auto inner : child.children("key")) key(inner, context, child.attribute("name").value());
      }
    }
  }

  void key(const pugi::xml_node& node, std::string_view context, std::string_view device) {
    std::string_view id = node.attribute("id").value();
    auto parsed = parseKeyId(id);
    if (!parsed) return skip(context, fmt::format("unknown key {}", log::quote(id)));
    std::string_view action = node.attribute("mapto").value();
    if (action.empty()) return skip(context, fmt::format("key {} without an action", log::quote(id)));
    // A missing attribute reads as empty text, which parseKeyFlags takes as make alone.
    auto flagsAttr = node.attribute("flags");
    auto flags = parseKeyFlags(flagsAttr.value());
    if (!flags) {
      return skip(context, fmt::format("key {}: bad flags {}", log::quote(id), log::quote(flagsAttr.value())));
    }
    // The views point into the XML document, which ends with read(), so the binding takes copies.
    out_.push_back({*parsed, *flags, std::string(context), std::string(action), std::string(device), file_});
  }

  std::string file_;
  KeymapLoad& load_;
  log::Repeats repeats_;
  std::vector<KeyBinding> out_;
};

struct InputState {
  bool ascii = false;
  int prevAscii = 0;
};

InputState& input() {
  static InputState state;
  return state;
}

}  // namespace

// The order of the tests decides what an id means: a known name first, then a single character,
// then an escape, then a number. So "KEY_1" is code 2, "1" is the typed character, "10" is code 10
// and "0x160" is code 352.
std::optional<KeyId> parseKeyId(std::string_view id) {
  if (id.empty()) return std::nullopt;
  if (auto code = keyCode(id)) return KeyId::code(*code);
  auto first = text::decodeAt(id, 0);
  if (first.valid && first.len == id.size()) return KeyId::character(first.cp);
  if (id.size() > 2 && id[0] == '\\' && id[1] == 'x') {
    auto cp = parseNumber(id.substr(2), 16);
    // Surrogates, D800 to DFFF, are not characters of their own, and a minus sign would pass
    // parseNumber.
    if (cp && *cp >= 0 && *cp <= 0x10FFFF && (*cp < 0xD800 || *cp > 0xDFFF)) return KeyId::character(*cp);
    return std::nullopt;
  }
  std::optional<int> number;
  if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X')) {
    number = parseNumber(id.substr(2), 16);
  } else {
    number = parseNumber(id, 10);
  }
  if (number && *number >= 0 && *number <= kKeyCodeMax) return KeyId::code(*number);
  return std::nullopt;
}

std::string keyIdText(KeyId key) {
  if (key.kind == KeyId::Kind::Char) {
    std::string out = "'";
    text::appendUtf8(out, static_cast<char32_t>(key.value));
    return out + "'";
  }
  if (auto name = keyName(key.value); !name.empty()) return std::string(name);
  return std::to_string(key.value);
}

KeymapLoad KeymapTable::read(const std::filesystem::path& file) {
  KeymapLoad load;
  const std::string name = tableName(file);
  pugi::xml_document doc;
  if (auto xml = loadXmlFile(doc, file, pugi::parse_default | pugi::parse_ws_pcdata); !xml) {
    load.error = fmt::format("{}: {}", log::quotePath(file), xml.error);
  } else if (std::string_view(doc.document_element().name()) != "keymap") {
    load.error = fmt::format("{}: not a key map (no <keymap> element)", log::quotePath(file));
  }
  // Both failures leave before files_ is touched, so bindings from an earlier read of the file
  // stay.
  if (!load.error.empty()) {
    log::error("keymap {}", load.error);
    return load;
  }

  auto bindings = Parser(name, load).parse(doc.document_element());
  load.ok = true;
  // Counted before the vector is moved into the table.
  load.bindings = bindings.size();
  auto it = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.path == name; });
  if (it != files_.end()) {
    it->bindings = std::move(bindings);
  } else {
    files_.push_back({name, std::move(bindings)});
  }
  log::debug("keymap {}: {} bindings, {} skipped", log::quotePath(name), load.bindings, load.skipped);
  return load;
}

bool KeymapTable::remove(const std::filesystem::path& file) {
  const std::string name = tableName(file);
  return std::erase_if(files_, [&](const File& f) { return f.path == name; }) > 0;
}

void KeymapTable::clear() { files_.clear(); }

// Answers copies, so the list stays usable when an action it leads to reads or removes a key map.
std::vector<KeyAction> KeymapTable::lookup(KeyId key, KeyFlag flag) const {
  std::vector<KeyAction> out;
  each([&](const KeyBinding& b) {
    if (b.key == key && b.firesOn(flag)) out.push_back({b.context, b.action});
  });
  return out;
}

bool KeymapTable::mapped(KeyId key) const {
  bool found = false;
  // each() cannot stop early, so found has to stay true once a binding has matched.
  each([&](const KeyBinding& b) { found = found || b.key == key; });
  return found;
}

std::vector<std::string> KeymapTable::contextsFor(KeyId key, KeyFlag flag) const {
  std::vector<std::string> out;
  each([&](const KeyBinding& b) {
    if (b.key == key && b.firesOn(flag) && std::find(out.begin(), out.end(), b.context) == out.end()) {
      out.push_back(b.context);
    }
  });
  return out;
}

std::vector<KeyBinding> KeymapTable::bindings(std::string_view context) const {
  std::vector<KeyBinding> out;
  each([&](const KeyBinding& b) {
    if (b.context == context) out.push_back(b);
  });
  return out;
}

std::vector<KeyBinding> KeymapTable::bindings() const {
  std::vector<KeyBinding> out;
  each([&](const KeyBinding& b) { out.push_back(b); });
  return out;
}

std::vector<std::string> KeymapTable::files() const {
  std::vector<std::string> out;
  for (const auto& f : files_) out.push_back(f.path);
  return out;
}

KeymapTable& keymaps() {
  static KeymapTable table;
  return table;
}

KeymapLoad readKeymap(const std::filesystem::path& file) { return keymaps().read(file); }
bool removeKeymap(const std::filesystem::path& file) { return keymaps().remove(file); }

void setAsciiMode(bool on) { input().ascii = on; }
bool asciiMode() { return input().ascii; }
// The code stays until the next call; switching the mode does not clear it.
void setPrevAsciiCode(int codePoint) { input().prevAscii = codePoint; }
int getPrevAsciiCode() { return input().prevAscii; }

}  // namespace e2
