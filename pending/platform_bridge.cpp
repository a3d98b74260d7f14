/*
** Minimal bodies of the bridged platform calls: no international resources,
** and comparisons in plain byte order with case folded for the ordering
** calls. Enough for the foundations and their tests; the real international
** utilities replace them.
*/
#include "pending/platform_bridge.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/memory/memory.h"

namespace {

/*
** United States records in the layouts of the international resources, so
** that what reads them (separators, date order, names) has something real to
** read until the resource files provide them.
*/
constexpr Size kItl0Size = 32;
constexpr Size kItl1Size = 332;
constexpr Size kItl1MonthsOffset = 112;
constexpr Size kItl1NameSlot = 16;

Handle gItl0 = nullptr;
Handle gItl1 = nullptr;
std::string gParamText0;
ScrapStuff gScrap = {0, nullptr, 0, 0, nullptr};
int gExits = 0;

void PutName(unsigned char* at, const char* name) {
  at[0] = (unsigned char)std::strlen(name);
  std::memcpy(at + 1, name, at[0]);
}

Handle MakeItl0() {
  Handle h = NewHandleClear(kItl0Size);
  if (h == nullptr) return nullptr;
  auto* r = reinterpret_cast<unsigned char*>(*h);
  r[0] = '.';
  r[1] = ',';
  r[2] = ';';
  r[3] = '$';
  r[7] = 0;     /* month-day-year */
  r[8] = 0;     /* no leading zeros, two-digit year */
  r[9] = '/';
  r[10] = 255;  /* 12-hour cycle */
  r[11] = 0x60; /* minutes and seconds with leading zero */
  std::memcpy(r + 12, "AM", 2);
  std::memcpy(r + 16, "PM", 2);
  r[20] = ':';
  r[30] = 0;    /* region code: United States */
  r[31] = 1;
  return h;
}

Handle MakeItl1() {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  Handle h = NewHandleClear(kItl1Size);
  if (h == nullptr) return nullptr;
  auto* r = reinterpret_cast<unsigned char*>(*h);
  for (int i = 0; i < 7; ++i) PutName(r + i * kItl1NameSlot, kDays[i]);
  for (int i = 0; i < 12; ++i) PutName(r + kItl1MonthsOffset + i * kItl1NameSlot, kMonths[i]);
  r[305] = 255; /* month-day-year */
  r[307] = 3;   /* abbreviation length */
  std::memcpy(r + 312, ", ", 2);
  std::memcpy(r + 316, " ", 1);
  std::memcpy(r + 320, ", ", 2);
  return h;
}

int FoldedCompare(const unsigned char* a, int aLen, const unsigned char* b, int bLen, bool fold) {
  int shorter = std::min(aLen, bLen);
  for (int i = 0; i < shorter; ++i) {
    int ca = fold ? std::tolower(a[i]) : a[i];
    int cb = fold ? std::tolower(b[i]) : b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (aLen == bLen) return 0;
  return aLen < bLen ? -1 : 1;
}

int Compare(const unsigned char* a, int aLen, const unsigned char* b, int bLen) {
  int primary = FoldedCompare(a, aLen, b, bLen, true);
  return primary != 0 ? primary : FoldedCompare(a, aLen, b, bLen, false);
}

}  // namespace

extern "C" {

Handle GetIntlResource(short theID) {
  if (theID == 0) {
    if (gItl0 == nullptr) gItl0 = MakeItl0();
    return gItl0;
  }
  if (theID == 1) {
    if (gItl1 == nullptr) gItl1 = MakeItl1();
    return gItl1;
  }
  return nullptr;
}

Handle GetResource(ResType, short) { return nullptr; }

ScrapStuff* InfoScrap(void) { return &gScrap; }
OSErr UnloadScrap(void) { return noErr; }
void ExitToShell(void) { ++gExits; }

void ParamText(ConstStr255Param param0, ConstStr255Param, ConstStr255Param, ConstStr255Param) {
  gParamText0.assign(reinterpret_cast<const char*>(param0 + 1), param0[0]);
}

void GetIndString(StringPtr theString, short, short) { theString[0] = 0; }

short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr) {
  return short(Compare(aStr + 1, aStr[0], bStr + 1, bStr[0]));
}

short IUMagString(const void* aPtr, const void* bPtr, short aLen, short bLen) {
  return short(Compare(static_cast<const unsigned char*>(aPtr), std::max<short>(aLen, 0),
                       static_cast<const unsigned char*>(bPtr), std::max<short>(bLen, 0)));
}

short IUMagIDString(const void* aPtr, const void* bPtr, short aLen, short bLen) {
  if (aLen != bLen) return 1;
  return aLen <= 0 || std::memcmp(aPtr, bPtr, size_t(aLen)) == 0 ? 0 : 1;
}

Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive, Boolean) {
  return FoldedCompare(str1 + 1, str1[0], str2 + 1, str2[0], !caseSensitive) == 0;
}
}

std::string PendingParamTextZero() { return gParamText0; }
int PendingExitCount() { return gExits; }
