// Key names and codes. The table takes its values from the kernel's own header, so the codes are
// exactly those the input layer delivers; it lists the header's KEY_* and BTN_* names.
#include "e2/gui/keys.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace e2 {
namespace {

// One row of the key tables: a name and the code it stands for. The name is a view of a string
// literal, which lives as long as the program, so the views that keyName and keyNames hand out
// stay valid and callers need not copy them.
struct KeyEntry {
  std::string_view name;
  int code;
  // Only the name lookup uses aliases: keyCode("BTN_A") finds one, but keyName never answers with
  // it, because kByCode is built without them.
  bool alias;  // an older name the header defines through another one
};

// #name gives the text of the argument as written, while the second use of name is expanded to the
// header's number: K(KEY_ESC) becomes {"KEY_ESC", 1, false}. A name the installed header lacks is
// therefore a compile error, not a missing row.
#define K(name) KeyEntry{#name, name, false}
// Written out rather than through K, since an argument passed on to another macro is expanded
// first and the row's name would then be the text of a number.
#define A(name) KeyEntry{#name, name, true}
// In the header's order.
constexpr KeyEntry kKeys[] = {
    K(KEY_RESERVED), K(KEY_ESC), K(KEY_1), K(KEY_2), K(KEY_3), K(KEY_4), K(KEY_5), K(KEY_6),
    K(KEY_7), K(KEY_8), K(KEY_9), K(KEY_0), K(KEY_MINUS), K(KEY_EQUAL), K(KEY_BACKSPACE), K(KEY_TAB),
    K(KEY_Q), K(KEY_W), K(KEY_E), K(KEY_R), K(KEY_T), K(KEY_Y), K(KEY_U), K(KEY_I), K(KEY_O),
    K(KEY_P), K(KEY_LEFTBRACE), K(KEY_RIGHTBRACE), K(KEY_ENTER), K(KEY_LEFTCTRL), K(KEY_A), K(KEY_S),
    K(KEY_D), K(KEY_F), K(KEY_G), K(KEY_H), K(KEY_J), K(KEY_K), K(KEY_L), K(KEY_SEMICOLON),
    K(KEY_APOSTROPHE), K(KEY_GRAVE), K(KEY_LEFTSHIFT), K(KEY_BACKSLASH), K(KEY_Z), K(KEY_X),
    K(KEY_C), K(KEY_V), K(KEY_B), K(KEY_N), K(KEY_M), K(KEY_COMMA), K(KEY_DOT), K(KEY_SLASH),
    K(KEY_RIGHTSHIFT), K(KEY_KPASTERISK), K(KEY_LEFTALT), K(KEY_SPACE), K(KEY_CAPSLOCK), K(KEY_F1),
    K(KEY_F2), K(KEY_F3), K(KEY_F4), K(KEY_F5), K(KEY_F6), K(KEY_F7), K(KEY_F8), K(KEY_F9),
    K(KEY_F10), K(KEY_NUMLOCK), K(KEY_SCROLLLOCK), K(KEY_KP7), K(KEY_KP8), K(KEY_KP9),
    K(KEY_KPMINUS), K(KEY_KP4), K(KEY_KP5), K(KEY_KP6), K(KEY_KPPLUS), K(KEY_KP1), K(KEY_KP2),
    K(KEY_KP3), K(KEY_KP0), K(KEY_KPDOT), K(KEY_ZENKAKUHANKAKU), K(KEY_102ND), K(KEY_F11),
    K(KEY_F12), K(KEY_RO), K(KEY_KATAKANA), K(KEY_HIRAGANA), K(KEY_HENKAN), K(KEY_KATAKANAHIRAGANA),
    K(KEY_MUHENKAN), K(KEY_KPJPCOMMA), K(KEY_KPENTER), K(KEY_RIGHTCTRL), K(KEY_KPSLASH),
    K(KEY_SYSRQ), K(KEY_RIGHTALT), K(KEY_LINEFEED), K(KEY_HOME), K(KEY_UP), K(KEY_PAGEUP),
    K(KEY_LEFT), K(KEY_RIGHT), K(KEY_END), K(KEY_DOWN), K(KEY_PAGEDOWN), K(KEY_INSERT),
    K(KEY_DELETE), K(KEY_MACRO), K(KEY_MUTE), K(KEY_VOLUMEDOWN), K(KEY_VOLUMEUP), K(KEY_POWER),
    K(KEY_KPEQUAL), K(KEY_KPPLUSMINUS), K(KEY_PAUSE), K(KEY_SCALE), K(KEY_KPCOMMA), K(KEY_HANGEUL),
    A(KEY_HANGUEL), K(KEY_HANJA), K(KEY_YEN), K(KEY_LEFTMETA), K(KEY_RIGHTMETA), K(KEY_COMPOSE),
    K(KEY_STOP), K(KEY_AGAIN), K(KEY_PROPS), K(KEY_UNDO), K(KEY_FRONT), K(KEY_COPY), K(KEY_OPEN),
    K(KEY_PASTE), K(KEY_FIND), K(KEY_CUT), K(KEY_HELP), K(KEY_MENU), K(KEY_CALC), K(KEY_SETUP),
    K(KEY_SLEEP), K(KEY_WAKEUP), K(KEY_FILE), K(KEY_SENDFILE), K(KEY_DELETEFILE), K(KEY_XFER),
    K(KEY_PROG1), K(KEY_PROG2), K(KEY_WWW), K(KEY_MSDOS), K(KEY_COFFEE), A(KEY_SCREENLOCK),
    K(KEY_ROTATE_DISPLAY), A(KEY_DIRECTION), K(KEY_CYCLEWINDOWS), K(KEY_MAIL), K(KEY_BOOKMARKS),
    K(KEY_COMPUTER), K(KEY_BACK), K(KEY_FORWARD), K(KEY_CLOSECD), K(KEY_EJECTCD),
    K(KEY_EJECTCLOSECD), K(KEY_NEXTSONG), K(KEY_PLAYPAUSE), K(KEY_PREVIOUSSONG), K(KEY_STOPCD),
    K(KEY_RECORD), K(KEY_REWIND), K(KEY_PHONE), K(KEY_ISO), K(KEY_CONFIG), K(KEY_HOMEPAGE),
    K(KEY_REFRESH), K(KEY_EXIT), K(KEY_MOVE), K(KEY_EDIT), K(KEY_SCROLLUP), K(KEY_SCROLLDOWN),
    K(KEY_KPLEFTPAREN), K(KEY_KPRIGHTPAREN), K(KEY_NEW), K(KEY_REDO), K(KEY_F13), K(KEY_F14),
    K(KEY_F15), K(KEY_F16), K(KEY_F17), K(KEY_F18), K(KEY_F19), K(KEY_F20), K(KEY_F21), K(KEY_F22),
    K(KEY_F23), K(KEY_F24), K(KEY_PLAYCD), K(KEY_PAUSECD), K(KEY_PROG3), K(KEY_PROG4),
    K(KEY_ALL_APPLICATIONS), A(KEY_DASHBOARD), K(KEY_SUSPEND), K(KEY_CLOSE), K(KEY_PLAY),
    K(KEY_FASTFORWARD), K(KEY_BASSBOOST), K(KEY_PRINT), K(KEY_HP), K(KEY_CAMERA), K(KEY_SOUND),
    K(KEY_QUESTION), K(KEY_EMAIL), K(KEY_CHAT), K(KEY_SEARCH), K(KEY_CONNECT), K(KEY_FINANCE),
    K(KEY_SPORT), K(KEY_SHOP), K(KEY_ALTERASE), K(KEY_CANCEL), K(KEY_BRIGHTNESSDOWN),
    K(KEY_BRIGHTNESSUP), K(KEY_MEDIA), K(KEY_SWITCHVIDEOMODE), K(KEY_KBDILLUMTOGGLE),
    K(KEY_KBDILLUMDOWN), K(KEY_KBDILLUMUP), K(KEY_SEND), K(KEY_REPLY), K(KEY_FORWARDMAIL),
    K(KEY_SAVE), K(KEY_DOCUMENTS), K(KEY_BATTERY), K(KEY_BLUETOOTH), K(KEY_WLAN), K(KEY_UWB),
    K(KEY_UNKNOWN), K(KEY_VIDEO_NEXT), K(KEY_VIDEO_PREV), K(KEY_BRIGHTNESS_CYCLE),
    K(KEY_BRIGHTNESS_AUTO), A(KEY_BRIGHTNESS_ZERO), K(KEY_DISPLAY_OFF), K(KEY_WWAN), A(KEY_WIMAX),
    K(KEY_RFKILL), K(KEY_MICMUTE), K(BTN_MISC), K(BTN_0), K(BTN_1), K(BTN_2), K(BTN_3), K(BTN_4),
    K(BTN_5), K(BTN_6), K(BTN_7), K(BTN_8), K(BTN_9), K(BTN_MOUSE), K(BTN_LEFT), K(BTN_RIGHT),
    K(BTN_MIDDLE), K(BTN_SIDE), K(BTN_EXTRA), K(BTN_FORWARD), K(BTN_BACK), K(BTN_TASK),
    K(BTN_JOYSTICK), K(BTN_TRIGGER), K(BTN_THUMB), K(BTN_THUMB2), K(BTN_TOP), K(BTN_TOP2),
    K(BTN_PINKIE), K(BTN_BASE), K(BTN_BASE2), K(BTN_BASE3), K(BTN_BASE4), K(BTN_BASE5), K(BTN_BASE6),
    K(BTN_DEAD), K(BTN_GAMEPAD), K(BTN_SOUTH), A(BTN_A), K(BTN_EAST), A(BTN_B), K(BTN_C),
    K(BTN_NORTH), A(BTN_X), K(BTN_WEST), A(BTN_Y), K(BTN_Z), K(BTN_TL), K(BTN_TR), K(BTN_TL2),
    K(BTN_TR2), K(BTN_SELECT), K(BTN_START), K(BTN_MODE), K(BTN_THUMBL), K(BTN_THUMBR), K(BTN_DIGI),
    K(BTN_TOOL_PEN), K(BTN_TOOL_RUBBER), K(BTN_TOOL_BRUSH), K(BTN_TOOL_PENCIL), K(BTN_TOOL_AIRBRUSH),
    K(BTN_TOOL_FINGER), K(BTN_TOOL_MOUSE), K(BTN_TOOL_LENS), K(BTN_TOOL_QUINTTAP), K(BTN_STYLUS3),
    K(BTN_TOUCH), K(BTN_STYLUS), K(BTN_STYLUS2), K(BTN_TOOL_DOUBLETAP), K(BTN_TOOL_TRIPLETAP),
    K(BTN_TOOL_QUADTAP), K(BTN_WHEEL), K(BTN_GEAR_DOWN), K(BTN_GEAR_UP), K(KEY_OK), K(KEY_SELECT),
    K(KEY_GOTO), K(KEY_CLEAR), K(KEY_POWER2), K(KEY_OPTION), K(KEY_INFO), K(KEY_TIME), K(KEY_VENDOR),
    K(KEY_ARCHIVE), K(KEY_PROGRAM), K(KEY_CHANNEL), K(KEY_FAVORITES), K(KEY_EPG), K(KEY_PVR),
    K(KEY_MHP), K(KEY_LANGUAGE), K(KEY_TITLE), K(KEY_SUBTITLE), K(KEY_ANGLE), K(KEY_FULL_SCREEN),
    A(KEY_ZOOM), K(KEY_MODE), K(KEY_KEYBOARD), K(KEY_ASPECT_RATIO), A(KEY_SCREEN), K(KEY_PC),
    K(KEY_TV), K(KEY_TV2), K(KEY_VCR), K(KEY_VCR2), K(KEY_SAT), K(KEY_SAT2), K(KEY_CD), K(KEY_TAPE),
    K(KEY_RADIO), K(KEY_TUNER), K(KEY_PLAYER), K(KEY_TEXT), K(KEY_DVD), K(KEY_AUX), K(KEY_MP3),
    K(KEY_AUDIO), K(KEY_VIDEO), K(KEY_DIRECTORY), K(KEY_LIST), K(KEY_MEMO), K(KEY_CALENDAR),
    K(KEY_RED), K(KEY_GREEN), K(KEY_YELLOW), K(KEY_BLUE), K(KEY_CHANNELUP), K(KEY_CHANNELDOWN),
    K(KEY_FIRST), K(KEY_LAST), K(KEY_AB), K(KEY_NEXT), K(KEY_RESTART), K(KEY_SLOW), K(KEY_SHUFFLE),
    K(KEY_BREAK), K(KEY_PREVIOUS), K(KEY_DIGITS), K(KEY_TEEN), K(KEY_TWEN), K(KEY_VIDEOPHONE),
    K(KEY_GAMES), K(KEY_ZOOMIN), K(KEY_ZOOMOUT), K(KEY_ZOOMRESET), K(KEY_WORDPROCESSOR),
    K(KEY_EDITOR), K(KEY_SPREADSHEET), K(KEY_GRAPHICSEDITOR), K(KEY_PRESENTATION), K(KEY_DATABASE),
    K(KEY_NEWS), K(KEY_VOICEMAIL), K(KEY_ADDRESSBOOK), K(KEY_MESSENGER), K(KEY_DISPLAYTOGGLE),
    A(KEY_BRIGHTNESS_TOGGLE), K(KEY_SPELLCHECK), K(KEY_LOGOFF), K(KEY_DOLLAR), K(KEY_EURO),
    K(KEY_FRAMEBACK), K(KEY_FRAMEFORWARD), K(KEY_CONTEXT_MENU), K(KEY_MEDIA_REPEAT),
    K(KEY_10CHANNELSUP), K(KEY_10CHANNELSDOWN), K(KEY_IMAGES), K(KEY_NOTIFICATION_CENTER),
    K(KEY_PICKUP_PHONE), K(KEY_HANGUP_PHONE), K(KEY_LINK_PHONE), K(KEY_DEL_EOL), K(KEY_DEL_EOS),
    K(KEY_INS_LINE), K(KEY_DEL_LINE), K(KEY_FN), K(KEY_FN_ESC), K(KEY_FN_F1), K(KEY_FN_F2),
    K(KEY_FN_F3), K(KEY_FN_F4), K(KEY_FN_F5), K(KEY_FN_F6), K(KEY_FN_F7), K(KEY_FN_F8), K(KEY_FN_F9),
    K(KEY_FN_F10), K(KEY_FN_F11), K(KEY_FN_F12), K(KEY_FN_1), K(KEY_FN_2), K(KEY_FN_D), K(KEY_FN_E),
    K(KEY_FN_F), K(KEY_FN_S), K(KEY_FN_B), K(KEY_FN_RIGHT_SHIFT), K(KEY_BRL_DOT1), K(KEY_BRL_DOT2),
    K(KEY_BRL_DOT3), K(KEY_BRL_DOT4), K(KEY_BRL_DOT5), K(KEY_BRL_DOT6), K(KEY_BRL_DOT7),
    K(KEY_BRL_DOT8), K(KEY_BRL_DOT9), K(KEY_BRL_DOT10), K(KEY_NUMERIC_0), K(KEY_NUMERIC_1),
    K(KEY_NUMERIC_2), K(KEY_NUMERIC_3), K(KEY_NUMERIC_4), K(KEY_NUMERIC_5), K(KEY_NUMERIC_6),
    K(KEY_NUMERIC_7), K(KEY_NUMERIC_8), K(KEY_NUMERIC_9), K(KEY_NUMERIC_STAR), K(KEY_NUMERIC_POUND),
    K(KEY_NUMERIC_A), K(KEY_NUMERIC_B), K(KEY_NUMERIC_C), K(KEY_NUMERIC_D), K(KEY_CAMERA_FOCUS),
    K(KEY_WPS_BUTTON), K(KEY_TOUCHPAD_TOGGLE), K(KEY_TOUCHPAD_ON), K(KEY_TOUCHPAD_OFF),
    K(KEY_CAMERA_ZOOMIN), K(KEY_CAMERA_ZOOMOUT), K(KEY_CAMERA_UP), K(KEY_CAMERA_DOWN),
    K(KEY_CAMERA_LEFT), K(KEY_CAMERA_RIGHT), K(KEY_ATTENDANT_ON), K(KEY_ATTENDANT_OFF),
    K(KEY_ATTENDANT_TOGGLE), K(KEY_LIGHTS_TOGGLE), K(BTN_DPAD_UP), K(BTN_DPAD_DOWN),
    K(BTN_DPAD_LEFT), K(BTN_DPAD_RIGHT), K(KEY_ALS_TOGGLE), K(KEY_ROTATE_LOCK_TOGGLE),
    K(KEY_REFRESH_RATE_TOGGLE), K(KEY_BUTTONCONFIG), K(KEY_TASKMANAGER), K(KEY_JOURNAL),
    K(KEY_CONTROLPANEL), K(KEY_APPSELECT), K(KEY_SCREENSAVER), K(KEY_VOICECOMMAND), K(KEY_ASSISTANT),
    K(KEY_KBD_LAYOUT_NEXT), K(KEY_EMOJI_PICKER), K(KEY_DICTATE), K(KEY_BRIGHTNESS_MIN),
    K(KEY_BRIGHTNESS_MAX), K(KEY_KBDINPUTASSIST_PREV), K(KEY_KBDINPUTASSIST_NEXT),
    K(KEY_KBDINPUTASSIST_PREVGROUP), K(KEY_KBDINPUTASSIST_NEXTGROUP), K(KEY_KBDINPUTASSIST_ACCEPT),
    K(KEY_KBDINPUTASSIST_CANCEL), K(KEY_RIGHT_UP), K(KEY_RIGHT_DOWN), K(KEY_LEFT_UP),
    K(KEY_LEFT_DOWN), K(KEY_ROOT_MENU), K(KEY_MEDIA_TOP_MENU), K(KEY_NUMERIC_11), K(KEY_NUMERIC_12),
    K(KEY_AUDIO_DESC), K(KEY_3D_MODE), K(KEY_NEXT_FAVORITE), K(KEY_STOP_RECORD), K(KEY_PAUSE_RECORD),
    K(KEY_VOD), K(KEY_UNMUTE), K(KEY_FASTREVERSE), K(KEY_SLOWREVERSE), K(KEY_DATA),
    K(KEY_ONSCREEN_KEYBOARD), K(KEY_PRIVACY_SCREEN_TOGGLE), K(KEY_SELECTIVE_SCREENSHOT),
    K(KEY_NEXT_ELEMENT), K(KEY_PREVIOUS_ELEMENT), K(KEY_AUTOPILOT_ENGAGE_TOGGLE),
    K(KEY_MARK_WAYPOINT), K(KEY_SOS), K(KEY_NAV_CHART), K(KEY_FISHING_CHART),
    K(KEY_SINGLE_RANGE_RADAR), K(KEY_DUAL_RANGE_RADAR), K(KEY_RADAR_OVERLAY),
    K(KEY_TRADITIONAL_SONAR), K(KEY_CLEARVU_SONAR), K(KEY_SIDEVU_SONAR), K(KEY_NAV_INFO),
    K(KEY_BRIGHTNESS_MENU), K(KEY_MACRO1), K(KEY_MACRO2), K(KEY_MACRO3), K(KEY_MACRO4),
    K(KEY_MACRO5), K(KEY_MACRO6), K(KEY_MACRO7), K(KEY_MACRO8), K(KEY_MACRO9), K(KEY_MACRO10),
    K(KEY_MACRO11), K(KEY_MACRO12), K(KEY_MACRO13), K(KEY_MACRO14), K(KEY_MACRO15), K(KEY_MACRO16),
    K(KEY_MACRO17), K(KEY_MACRO18), K(KEY_MACRO19), K(KEY_MACRO20), K(KEY_MACRO21), K(KEY_MACRO22),
    K(KEY_MACRO23), K(KEY_MACRO24), K(KEY_MACRO25), K(KEY_MACRO26), K(KEY_MACRO27), K(KEY_MACRO28),
    K(KEY_MACRO29), K(KEY_MACRO30), K(KEY_MACRO_RECORD_START), K(KEY_MACRO_RECORD_STOP),
    K(KEY_MACRO_PRESET_CYCLE), K(KEY_MACRO_PRESET1), K(KEY_MACRO_PRESET2), K(KEY_MACRO_PRESET3),
    K(KEY_KBD_LCD_MENU1), K(KEY_KBD_LCD_MENU2), K(KEY_KBD_LCD_MENU3), K(KEY_KBD_LCD_MENU4),
    K(KEY_KBD_LCD_MENU5), K(BTN_TRIGGER_HAPPY), K(BTN_TRIGGER_HAPPY1), K(BTN_TRIGGER_HAPPY2),
    K(BTN_TRIGGER_HAPPY3), K(BTN_TRIGGER_HAPPY4), K(BTN_TRIGGER_HAPPY5), K(BTN_TRIGGER_HAPPY6),
    K(BTN_TRIGGER_HAPPY7), K(BTN_TRIGGER_HAPPY8), K(BTN_TRIGGER_HAPPY9), K(BTN_TRIGGER_HAPPY10),
    K(BTN_TRIGGER_HAPPY11), K(BTN_TRIGGER_HAPPY12), K(BTN_TRIGGER_HAPPY13), K(BTN_TRIGGER_HAPPY14),
    K(BTN_TRIGGER_HAPPY15), K(BTN_TRIGGER_HAPPY16), K(BTN_TRIGGER_HAPPY17), K(BTN_TRIGGER_HAPPY18),
    K(BTN_TRIGGER_HAPPY19), K(BTN_TRIGGER_HAPPY20), K(BTN_TRIGGER_HAPPY21), K(BTN_TRIGGER_HAPPY22),
    K(BTN_TRIGGER_HAPPY23), K(BTN_TRIGGER_HAPPY24), K(BTN_TRIGGER_HAPPY25), K(BTN_TRIGGER_HAPPY26),
    K(BTN_TRIGGER_HAPPY27), K(BTN_TRIGGER_HAPPY28), K(BTN_TRIGGER_HAPPY29), K(BTN_TRIGGER_HAPPY30),
    K(BTN_TRIGGER_HAPPY31), K(BTN_TRIGGER_HAPPY32), K(BTN_TRIGGER_HAPPY33), K(BTN_TRIGGER_HAPPY34),
    K(BTN_TRIGGER_HAPPY35), K(BTN_TRIGGER_HAPPY36), K(BTN_TRIGGER_HAPPY37), K(BTN_TRIGGER_HAPPY38),
    K(BTN_TRIGGER_HAPPY39), K(BTN_TRIGGER_HAPPY40),
};
#undef K
#undef A

// The tables are made by the compiler: a key map names hundreds of keys at every start, and a
// lookup is a binary search in read-only data, with nothing built or allocated first.
// The receivers' own keys follow the header's.
constexpr KeyEntry kReceiverKeys[] = {{"KEY_ASCII", kKeyAscii, false}, {"KEY_VMODE", kKeyVmode, false}};
constexpr std::size_t kEntries = std::size(kKeys) + std::size(kReceiverKeys);

// Joins the two tables into one array. A row's index here is its rank among equals: stableSorted
// breaks ties by it, so the order of the rows in the source decides which of two equal names or
// codes wins.
constexpr std::array<KeyEntry, kEntries> allEntries() {
  std::array<KeyEntry, kEntries> all{};
  // The inner copy runs first and returns the position after the last header row, which is where
  // the outer one puts the receivers' rows.
  std::copy(std::begin(kReceiverKeys), std::end(kReceiverKeys), std::copy(std::begin(kKeys), std::end(kKeys), all.begin()));
  return all;
}

// The entries ordered by `less`, those it takes as equal in the header's order (std::sort is
// not stable, and std::stable_sort cannot run at compile time).
template <std::size_t N, typename Less>
constexpr std::array<KeyEntry, N> stableSorted(const std::array<KeyEntry, N>& entries, Less less) {
  // Indices are sorted, not the rows themselves, because a row that has been moved no longer tells
  // where it started, and the tie-break needs that.
  std::array<std::size_t, N> order{};
  for (std::size_t i = 0; i < N; ++i) order[i] = i;
  // Rows that less takes as equal are ordered by index, so no two different indices compare equal
  // and std::sort has only one possible result. Say BTN_MISC is at index 5 and BTN_0 at 6, both
  // with code 256: neither is less by code, so 5 comes before 6 and BTN_0 ends up last.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (less(entries[a], entries[b])) return true;
    return !less(entries[b], entries[a]) && a < b;
  });
  std::array<KeyEntry, N> sorted{};
  for (std::size_t i = 0; i < N; ++i) sorted[i] = entries[order[i]];
  return sorted;
}

// By name; a name the header defines twice keeps its first definition.
constexpr auto kByName =
    stableSorted(allEntries(), [](const KeyEntry& a, const KeyEntry& b) { return a.name < b.name; });

// Counts the rows that are not aliases. It is a function of its own because plainOnly needs the
// number in its return type, before its body can run.
constexpr std::size_t plainEntries() {
  std::size_t n = 0;
  for (const auto& k : allEntries()) n += !k.alias;
  return n;
}

// Keeps the plain rows in their order, which kByCode relies on to find a code's own name. The test
// must stay the same as in plainEntries: one that lets more rows through writes past the array,
// which the compiler rejects in a constant, and one that lets fewer through leaves blank rows with
// code 0 at the end, which would sort after KEY_RESERVED and become the name of code 0.
constexpr std::array<KeyEntry, plainEntries()> plainOnly() {
  std::array<KeyEntry, plainEntries()> plain{};
  std::size_t n = 0;
  for (const auto& k : allEntries()) {
    if (!k.alias) plain[n++] = k;
  }
  return plain;
}

// The plain names by code, in the header's order within one code: a later plain definition of
// the same code is the specific name of a range start (BTN_MISC, then BTN_0), so the last one is
// the code's name; an alias never is.
constexpr auto kByCode =
    stableSorted(plainOnly(), [](const KeyEntry& a, const KeyEntry& b) { return a.code < b.code; });

}  // namespace

// A binary search in kByName, using the same comparison it was sorted by. The match is exact and
// case counts, so "key_ok" gives nothing. If a name has several rows, the search stops at the
// first, which stableSorted has made the earliest in the source.
std::optional<int> keyCode(std::string_view name) {
  auto it = std::lower_bound(kByName.begin(), kByName.end(), name,
                             [](const KeyEntry& k, std::string_view n) { return k.name < n; });
  // For an unknown name lower_bound gives just the next greater one, or the end of the table, so
  // the name itself has to be compared.
  if (it != kByName.end() && it->name == name) return it->code;
  return std::nullopt;
}

// Finds a code's own name from the end of its run of rows: upper_bound steps past all rows with
// the code, and the one before is the last plain definition. Code 256 has BTN_MISC and BTN_0, so
// the answer is BTN_0. A code without a name gives an empty view, which keyIdText takes as the
// sign to print the number.
std::string_view keyName(int code) {
  auto it = std::upper_bound(kByCode.begin(), kByCode.end(), code,
                             [](int c, const KeyEntry& k) { return c < k.code; });
  // Begin means that every row has a greater code, as with -1, and there is no row before it to
  // look at. Otherwise the row before may belong to a lower code: for 84, which has no row, it is
  // KEY_KPDOT with 83, and the comparison turns it down.
  if (it == kByCode.begin() || std::prev(it)->code != code) return {};
  return std::prev(it)->name;
}

// Lists each name once, aliases included. The list is built anew on each call, and its sort looks
// up two codes for every comparison, so it costs far more than keyCode or keyName.
std::vector<std::string_view> keyNames() {
  std::vector<std::string_view> ordered;
  for (std::size_t i = 0; i < kByName.size(); ++i) {
    if (i == 0 || kByName[i].name != kByName[i - 1].name) ordered.push_back(kByName[i].name);
  }
  // By code; within one code the code's own name first, then the others by name.
  std::sort(ordered.begin(), ordered.end(), [](std::string_view a, std::string_view b) {
    // Each name came from kByName, which keyCode searches, so the optional is never empty here.
    const int ca = *keyCode(a), cb = *keyCode(b);
    if (ca != cb) return ca < cb;
    // At most one name of a code equals keyName's answer, so if the two flags differ the one that
    // is set goes first. For code 304 the header gives BTN_GAMEPAD, BTN_SOUTH and the alias BTN_A:
    // BTN_SOUTH is the code's own name, and the rest follow as BTN_A, BTN_GAMEPAD.
    const bool ma = keyName(ca) == a, mb = keyName(cb) == b;
    if (ma != mb) return ma;
    return a < b;
  });
  return ordered;
}

// Each letter adds one event, and the letters given are the whole set: "b" fires on break alone,
// since make is assumed only for an empty text. Order and repeats make no difference, so "bm" and
// "mbm" are the same flags.
std::optional<KeyFlags> parseKeyFlags(std::string_view letters) {
  if (letters.empty()) return keyFlagBit(KeyFlag::Make);
  KeyFlags flags = 0;
  for (char c : letters) {
    switch (c) {
      case 'm': flags |= keyFlagBit(KeyFlag::Make); break;
      case 'b': flags |= keyFlagBit(KeyFlag::Break); break;
      case 'r': flags |= keyFlagBit(KeyFlag::Repeat); break;
      case 'l': flags |= keyFlagBit(KeyFlag::Long); break;
      // One unknown letter, a capital or a space included, refuses the whole text; the key-map
      // parser then skips that key instead of binding it to fewer events than were written.
      default: return std::nullopt;
    }
  }
  return flags;
}

// Writes the letters in the fixed order m, b, r, l, so "lm" parsed and written again is "ml". Zero
// flags give an empty text, which parseKeyFlags would read back as make.
std::string keyFlagsText(KeyFlags flags) {
  std::string out;
  if (flags & keyFlagBit(KeyFlag::Make)) out += 'm';
  if (flags & keyFlagBit(KeyFlag::Break)) out += 'b';
  if (flags & keyFlagBit(KeyFlag::Repeat)) out += 'r';
  if (flags & keyFlagBit(KeyFlag::Long)) out += 'l';
  return out;
}

}  // namespace e2
