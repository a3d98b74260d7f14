/*
** Key translation through the one keyboard layout the layer knows, a US
** layout keyed by the classic key codes, so that the characters the program
** derives from key codes match what a windowed display reports for the same
** keys. There are no dead keys, so the translation state never changes, and
** the Option layer gives the same characters as the plain one.
*/
#include <array>

#include "platform/events/events.h"

namespace {

struct KeyChars {
  UInt8 plain;
  UInt8 shifted;
};

constexpr size_t kKeyCodes = 128;
constexpr UInt16 kKeyCodeBits = 0x007F;
constexpr UInt8 kControlCharMask = 0x1F;

/* Characters the Toolbox gives the non-printing keys. */
enum : UInt8 {
  kHomeChar = 0x01,
  kEnterChar = 0x03,
  kEndChar = 0x04,
  kHelpChar = 0x05,
  kBackspaceChar = 0x08,
  kTabChar = 0x09,
  kPageUpChar = 0x0B,
  kPageDownChar = 0x0C,
  kReturnChar = 0x0D,
  kFunctionKeyChar = 0x10,
  kEscapeChar = 0x1B,
  kLeftArrowChar = 0x1C,
  kRightArrowChar = 0x1D,
  kUpArrowChar = 0x1E,
  kDownArrowChar = 0x1F,
  kForwardDeleteChar = 0x7F,
};

constexpr std::array<KeyChars, kKeyCodes> BuildLayout() {
  std::array<KeyChars, kKeyCodes> t{};
  auto set = [&t](int code, char plain, char shifted) {
    t[size_t(code)] = KeyChars{UInt8(plain), UInt8(shifted)};
  };
  const char* letters = "asdfhgzxcv?bqweryt";
  for (int code = 0; code <= 17; ++code)
    if (letters[code] != '?') set(code, letters[code], char(letters[code] - 'a' + 'A'));
  set(18, '1', '!');  set(19, '2', '@');  set(20, '3', '#');  set(21, '4', '$');
  set(22, '6', '^');  set(23, '5', '%');  set(24, '=', '+');  set(25, '9', '(');
  set(26, '7', '&');  set(27, '-', '_');  set(28, '8', '*');  set(29, '0', ')');
  set(30, ']', '}');  set(31, 'o', 'O');  set(32, 'u', 'U');  set(33, '[', '{');
  set(34, 'i', 'I');  set(35, 'p', 'P');  set(37, 'l', 'L');  set(38, 'j', 'J');
  set(39, '\'', '"'); set(40, 'k', 'K');  set(41, ';', ':');  set(42, '\\', '|');
  set(43, ',', '<');  set(44, '/', '?');  set(45, 'n', 'N');  set(46, 'm', 'M');
  set(47, '.', '>');  set(49, ' ', ' ');  set(50, '`', '~');
  set(36, kReturnChar, kReturnChar);
  set(48, kTabChar, kTabChar);
  set(51, kBackspaceChar, kBackspaceChar);
  set(53, kEscapeChar, kEscapeChar);
  set(76, kEnterChar, kEnterChar);
  set(65, '.', '.');  set(67, '*', '*');  set(69, '+', '+');  set(75, '/', '/');
  set(78, '-', '-');  set(81, '=', '=');  set(71, kEscapeChar, kEscapeChar);
  const char* keypadDigits = "01234567?89";
  for (int i = 0; i < 11; ++i)
    if (keypadDigits[i] != '?') set(82 + i, keypadDigits[i], keypadDigits[i]);
  for (int code : {96, 97, 98, 99, 100, 101, 103, 105, 107, 109, 111, 113, 118, 120, 122})
    set(code, kFunctionKeyChar, kFunctionKeyChar);
  set(114, kHelpChar, kHelpChar);
  set(115, kHomeChar, kHomeChar);
  set(116, kPageUpChar, kPageUpChar);
  set(117, kForwardDeleteChar, kForwardDeleteChar);
  set(119, kEndChar, kEndChar);
  set(121, kPageDownChar, kPageDownChar);
  set(123, kLeftArrowChar, kLeftArrowChar);
  set(124, kRightArrowChar, kRightArrowChar);
  set(125, kDownArrowChar, kDownArrowChar);
  set(126, kUpArrowChar, kUpArrowChar);
  return t;
}

constexpr std::array<KeyChars, kKeyCodes> kUSLayout = BuildLayout();

}  // namespace

extern "C" {

Boolean IsCancelKeyEvent(const EventRecord* event) {
  if (event == nullptr || (event->what != keyDown && event->what != autoKey)) return kFalse;
  if ((event->modifiers & cmdKey) != 0) {
    UInt8 character = UInt8(event->message & charCodeMask);
    UInt8 high = UInt8((event->message >> 16) & 0xFF);
    return character == '.' || high == '.';
  }
  return UInt8((event->message & keyCodeMask) >> 8) == kKeyCodeEscape;
}

UInt32 KeyTranslate(const void* /*transData*/, UInt16 keycode, UInt32* state) {
  if (state) *state = 0;
  /* Bit 7 marks a key-up, which translates to the same character. */
  const KeyChars& k = kUSLayout[keycode & kKeyCodeBits];
  UInt8 mods = UInt8(keycode >> 8);
  bool isLetter = k.plain >= 'a' && k.plain <= 'z';
  bool shift = (mods & (shiftKey >> 8)) != 0 || (isLetter && (mods & (alphaLock >> 8)) != 0);
  UInt8 ch = shift ? k.shifted : k.plain;
  if ((mods & (controlKey >> 8)) && isLetter) ch = UInt8(ch & kControlCharMask);
  return ch;
}

}  // extern "C"
