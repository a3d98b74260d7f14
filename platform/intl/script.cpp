/*
** Script Manager answers for a system whose only script is Roman. The
** keyboard script is the one piece of state: KeyScript may only select a
** script that is installed, so it stays Roman.
*/
#include "platform/intl/script.h"

#include <cstring>

#include "platform/intl/intl_resources.h"
#include "platform/intl/roman.h"
#include "platform/memory/memory.h"

namespace {

constexpr long kEnabledScripts = 1;
constexpr short kLeftToRight = 0;

ScriptCode gKeyScript = smRoman;

/* The region code is the high byte of the installed 'itl0' version word
   (in processor order, as the Resource Manager loads it), so a test that
   installs another country's record sees that country. */
long RegionCode(void) {
  Handle h = GetIntlResource(kIntlNumberFormats);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kItl0Version + 2) return 0;
  UInt16 version;
  memcpy(&version, *h + kItl0Version, sizeof version);
  return version >> 8;
}

}  // namespace

extern "C" {

short CharByte(Ptr, short) { return 0; }

short CharType(Ptr textBuf, short textOffset) {
  if (textBuf == nullptr || textOffset < 0) return smCharPunct;
  return short(nbintl::RomanInfo(UInt8(textBuf[textOffset])).charType);
}

Boolean FillParseTable(CharByteTable table, ScriptCode) {
  if (table == nullptr) return false;
  memset(table, 0, sizeof(CharByteTable));
  return true;
}

Boolean ParseTable(CharByteTable table) { return FillParseTable(table, smCurrentScript); }

long GetScriptManagerVariable(short selector) {
  switch (selector) {
    case smEnabled: return kEnabledScripts;
    case smSysScript: return smRoman;
    case smKeyScript: return gKeyScript;
    case smKCHRCache: return 0; /* no keyboard layout resource */
    case smRegionCode: return RegionCode();
    default: return 0;
  }
}

short IntlScript(void) { return smRoman; }
short FontScript(void) { return smRoman; }
short FontToScript(short) { return smRoman; }
short GetSysDirection(void) { return kLeftToRight; }

void KeyScript(short code) {
  if (code == smRoman) gKeyScript = smRoman;
}

}  // extern "C"
