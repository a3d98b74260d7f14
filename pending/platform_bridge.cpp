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

namespace {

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

Handle GetIntlResource(short) { return nullptr; }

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
