/*
** The character type table: entry c is CharType of the one-byte text c in
** the current port's font, kept with the script it was filled for. It is
** filled again whenever the font's script differs from the recorded one, so
** a port switched to a font of another script is answered from a fresh
** table.
*/
#include "char_classes.h"

#include "platform/intl/compare.h"
#include "platform/intl/script.h"

namespace {

constexpr int kBytes = 256;
constexpr UInt16 kTypeAndClass = smcClassMask | smcTypeMask;
constexpr UInt8 kCaseDistance = 32;

struct Table {
  bool filled = false;
  short script = 0;
  UInt16 entries[kBytes] = {};
};

Table& TheTable() {
  static Table table;
  return table;
}

UInt16 Entry(UInt8 c) {
  Table& t = TheTable();
  if (!t.filled) InitCharTypeTable();
  return t.entries[c];
}

}  // namespace

extern "C" {

void InitCharTypeTable(void) {
  Table& t = TheTable();
  const short script = FontScript();
  if (t.filled && script == t.script) return;
  t.script = script;
  for (int c = 0; c < kBytes; ++c) {
    char byte = char(c);
    t.entries[c] = UInt16(CharType(&byte, 0));
  }
  t.filled = true;
}

Boolean CharIsRomanLetter(UInt8 c) { return (Entry(c) & kTypeAndClass) == smCharAscii; }

Boolean CharIsLowerCase(UInt8 c) { return (Entry(c) & smcUpperCase) == 0; }

Boolean CharIsDigitClass(UInt8 c) { return (Entry(c) & smcClassMask) == smPunctNumber; }

Boolean CharIsBlank(UInt8 c) { return c != 0 && (Entry(c) & smcClassMask) == smPunctBlank; }

Boolean CharIsEuroLetter(UInt8 c) { return (Entry(c) & smcTypeMask) == smCharEuro; }

Boolean CharsEqualIgnoringCase(UInt8 a, UInt8 b) {
  if (a == b) return true;
  const bool letterA = CharIsRomanLetter(a) || CharIsEuroLetter(a);
  const bool letterB = CharIsRomanLetter(b) || CharIsEuroLetter(b);
  if (!letterA || !letterB) return false;
  if (GetScriptManagerVariable(smEnabled) == 1 && CharIsRomanLetter(a) && CharIsRomanLetter(b)) {
    const bool lowerA = CharIsLowerCase(a);
    if (lowerA == CharIsLowerCase(b)) return false;
    const UInt8 upper = lowerA ? b : a;
    const UInt8 lower = lowerA ? a : b;
    return UInt8(upper + kCaseDistance) == lower;
  }
  return IntlMagIDStringIgnoringCase(&a, &b, 1, 1) == 0;
}

}  // extern "C"
