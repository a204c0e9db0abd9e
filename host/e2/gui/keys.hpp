#pragma once
// Remote-control keys: the Linux input key codes a receiver's remote (or an attached keyboard)
// sends, their names as key-map files and kelvobox write them ("KEY_OK"), and the key events.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2 {

// Pseudo key code of "a character was typed" while the input is in ASCII mode. Linux leaves
// 510 (0x1fe) unassigned, so it cannot clash with a real key. Key maps name it KEY_ASCII; the
// character itself is read with getPrevAsciiCode() (keymap.hpp).
inline constexpr int kKeyAscii = 510;
// The video-mode key of receivers' remotes (key maps name it KEY_VMODE), which Linux has no name
// for: 511 (0x1ff), which Linux leaves unassigned as well.
inline constexpr int kKeyVmode = 511;
// The largest code a key may have (Linux KEY_MAX).
inline constexpr int kKeyCodeMax = 0x2ff;

// The code of a key name: every KEY_* and BTN_* name of <linux/input-event-codes.h> (older
// aliases such as KEY_ZOOM or KEY_SCREEN included), KEY_ASCII and KEY_VMODE. Names are
// case-sensitive.
std::optional<int> keyCode(std::string_view name);

// The name of a code, empty when it has none. Where Linux has several names for one code the
// current one is given (KEY_FULL_SCREEN for KEY_ZOOM, BTN_0 for BTN_MISC), so keyCode(keyName(c))
// is always c, while keyName(keyCode(n)) is n for the current names only.
std::string_view keyName(int code);

// Every name keyCode() knows, in code order (aliases after their current name).
std::vector<std::string_view> keyNames();

// The events of one key. A key press gives Make; held down it gives Repeat every repeat
// interval and Long once when held long enough; letting go gives Break.
enum class KeyFlag { Make = 0, Break = 1, Repeat = 2, Long = 3 };

// A set of key events as a bit mask: bit 1 << KeyFlag.
using KeyFlags = unsigned;
constexpr KeyFlags keyFlagBit(KeyFlag flag) { return 1u << static_cast<unsigned>(flag); }

// Key-map files give the events of a binding as letters, any combination: m (make), b (break),
// r (repeat), l (long), e.g. "mr". An empty text means make. A text with any other character
// gives nothing.
std::optional<KeyFlags> parseKeyFlags(std::string_view letters);
// The letters of a set, in the order m, b, r, l.
std::string keyFlagsText(KeyFlags flags);

}  // namespace e2
