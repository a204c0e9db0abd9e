#pragma once
// Key maps: which key, on which key event, raises which action in which action context.
//
// Key-map files are the framework's XML:
//
//   <keymap>
//     <map context="OkCancelActions">
//       <key id="KEY_OK" mapto="ok" flags="m" />
//     </map>
//     <map context="NumberActions">
//       <key id="KEY_1" mapto="1" />
//       <device name="keyboard"> <key id="KEY_KP1" mapto="1" /> </device>
//     </map>
//     <device name="front remote control (native)">
//       <map context="...">...</map>
//     </device>
//   </keymap>
//
// `id` is a key name (keys.hpp), a code ("0x160" or "352"), or one character (an ASCII key),
// written as itself ("a") or as its code escaped ("\x1b" for ESC); a single digit is the
// character, so "1" is the typed "1", not code 1. `flags` holds the letters of the events the
// binding fires on (m, b, r, l; "m" when absent). A <device> may wrap whole maps or, inside a
// map, some of its keys: the bindings keep the device's name, but lookups treat every device
// alike. Other elements (<translate> of key codes between devices) are not used.
//
// The table keeps every binding of every file read. Files are kept in the order they were
// first read, bindings in the order a file gives them, and lookups answer in that order. When
// several files bind a key in the same context, all bindings are kept: the dispatcher tries
// them in order, so the earliest one whose action the screen handles wins.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/gui/keys.hpp"

namespace e2 {

// A key as a key map names it: an input code, or one typed character (its code point).
struct KeyId {
  enum class Kind { Code, Char };
  Kind kind = Kind::Code;
  int value = 0;

  static KeyId code(int c) { return {Kind::Code, c}; }
  static KeyId character(char32_t c) { return {Kind::Char, static_cast<int>(c)}; }
  bool operator==(const KeyId&) const = default;
};

// The key an `id` attribute names; nothing for an unknown name or a code outside 0..KEY_MAX.
std::optional<KeyId> parseKeyId(std::string_view id);
// For log lines: the key's name, its number when it has none, or the character in quotes.
std::string keyIdText(KeyId key);

struct KeyBinding {
  KeyId key;
  KeyFlags flags = keyFlagBit(KeyFlag::Make);
  std::string context;
  std::string action;
  std::string device;  // the <device> the map was in; empty outside one
  std::string file;    // the file it came from, as the table names it (see KeymapTable::read)

  bool firesOn(KeyFlag flag) const { return (flags & keyFlagBit(flag)) != 0; }
};

struct KeyAction {
  std::string context;
  std::string action;
  bool operator==(const KeyAction&) const = default;
};

// What reading one file gave.
struct KeymapLoad {
  bool ok = false;           // read and parsed; false leaves the table as it was
  std::string error;         // why not: the file and the parser's message
  std::size_t bindings = 0;  // bindings the file now has in the table
  std::size_t skipped = 0;   // key entries left out (each logged)
};

class KeymapTable {
 public:
  // Reads a key-map file (a real path) and adds its bindings. A file is named by its absolute,
  // normalised path (symbolic links resolved), so reading it again replaces the bindings it had,
  // in its place among the files, rather than adding them twice. An unreadable or malformed
  // file is logged as an error and changes nothing; a key entry with an unknown key, bad flags
  // or no action is logged and left out while the rest loads.
  KeymapLoad read(const std::filesystem::path& file);
  // Drops exactly the bindings read from that file; false when it had none (never read).
  bool remove(const std::filesystem::path& file);
  void clear();

  // Every (context, action) the key raises on this event, in table order. Empty when nothing
  // is bound: the caller then passes the key on as it is.
  std::vector<KeyAction> lookup(KeyId key, KeyFlag flag) const;
  std::vector<KeyAction> lookup(int code, KeyFlag flag) const { return lookup(KeyId::code(code), flag); }
  // True when any binding names the key, on any event.
  bool mapped(KeyId key) const;
  // The contexts that bind the key on this event, each once, in table order.
  std::vector<std::string> contextsFor(KeyId key, KeyFlag flag) const;
  // Bindings of one context (e.g. to show the keys of an action in help), or all of them.
  std::vector<KeyBinding> bindings(std::string_view context) const;
  std::vector<KeyBinding> bindings() const;
  // The files read, in table order.
  std::vector<std::string> files() const;

 private:
  struct File {
    std::string path;
    std::vector<KeyBinding> bindings;
  };
  template <typename Fn>
  void each(Fn&& fn) const {
    for (const auto& f : files_) {
      for (const auto& b : f.bindings) fn(b);
    }
  }
  std::vector<File> files_;
};

// The host's table, which the action maps dispatch through.
KeymapTable& keymaps();
// keymapparser's readKeymap/removeKeymap on the host's table.
KeymapLoad readKeymap(const std::filesystem::path& file);
bool removeKeymap(const std::filesystem::path& file);

// ASCII input mode of the remote-control input (eRCInput's keyboard mode kmAscii). In it, a
// typed character reaches the action maps as key KeyId::character(c) and as KEY_ASCII (the
// dispatcher tries the first, then the second), with the character's code point stored first
// so that an action (gotAsciiCode) can read it back with getPrevAsciiCode().
void setAsciiMode(bool on);
bool asciiMode();
void setPrevAsciiCode(int codePoint);
int getPrevAsciiCode();

}  // namespace e2
