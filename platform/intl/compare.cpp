/*
** String comparisons. The international order builds sort units for both
** texts (see roman.h) and compares them in two passes, primary weights over
** the whole text first, then accents, then case, so that a difference in
** the base letters anywhere outranks an accent or case difference earlier
** in the text ("resume" < "résumé" < "Resumes").
*/
#include "platform/intl/compare.h"

#include <cstring>
#include <vector>

#include "platform/intl/roman.h"

namespace {

using nbintl::RomanChar;
using nbintl::RomanInfo;
using nbintl::SortUnit;

struct Text {
  const uint8_t* bytes;
  int length;
};

Text MakeText(const void* p, short length) {
  if (p == nullptr || length < 0) return {nullptr, 0};
  return {static_cast<const uint8_t*>(p), length};
}

Text PascalText(ConstStr255Param s) {
  if (s == nullptr) return {nullptr, 0};
  return {s + 1, s[0]};
}

std::vector<SortUnit> SortUnits(Text t) {
  std::vector<SortUnit> units;
  units.reserve(size_t(t.length) + 4);
  for (int i = 0; i < t.length; ++i) {
    const RomanChar& c = RomanInfo(t.bytes[i]);
    for (int k = 0; k < c.unitCount; ++k) units.push_back(c.units[k]);
  }
  return units;
}

short Sign(int v) { return short(v < 0 ? -1 : (v > 0 ? 1 : 0)); }

short InternationalOrder(Text a, Text b) {
  const std::vector<SortUnit> ua = SortUnits(a);
  const std::vector<SortUnit> ub = SortUnits(b);
  const size_t common = ua.size() < ub.size() ? ua.size() : ub.size();
  for (size_t i = 0; i < common; ++i) {
    if (ua[i].primary != ub[i].primary) return Sign(int(ua[i].primary) - int(ub[i].primary));
  }
  if (ua.size() != ub.size()) return ua.size() < ub.size() ? -1 : 1;
  for (size_t i = 0; i < common; ++i) {
    if (ua[i].accent != ub[i].accent) return Sign(int(ua[i].accent) - int(ub[i].accent));
  }
  for (size_t i = 0; i < common; ++i) {
    if (ua[i].lowerCase != ub[i].lowerCase) return Sign(int(ua[i].lowerCase) - int(ub[i].lowerCase));
  }
  return 0;
}

bool Identical(Text a, Text b) {
  return a.length == b.length && (a.length == 0 || memcmp(a.bytes, b.bytes, size_t(a.length)) == 0);
}

uint8_t Fold(uint8_t byte, bool caseSensitive, bool diacSensitive) {
  if (!diacSensitive) byte = RomanInfo(byte).unaccented;
  if (!caseSensitive) byte = RomanInfo(byte).upper;
  return byte;
}

short FoldedOrder(Text a, Text b, bool caseSensitive, bool diacSensitive) {
  const int common = a.length < b.length ? a.length : b.length;
  for (int i = 0; i < common; ++i) {
    const uint8_t ca = Fold(a.bytes[i], caseSensitive, diacSensitive);
    const uint8_t cb = Fold(b.bytes[i], caseSensitive, diacSensitive);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return Sign(a.length - b.length);
}

}  // namespace

extern "C" {

short IUMagString(const void* aPtr, const void* bPtr, short aLen, short bLen) {
  return InternationalOrder(MakeText(aPtr, aLen), MakeText(bPtr, bLen));
}

short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr) {
  return InternationalOrder(PascalText(aStr), PascalText(bStr));
}

short IUMagIDString(const void* aPtr, const void* bPtr, short aLen, short bLen) {
  return Identical(MakeText(aPtr, aLen), MakeText(bPtr, bLen)) ? 0 : 1;
}

short IUEqualString(ConstStr255Param aStr, ConstStr255Param bStr) {
  return Identical(PascalText(aStr), PascalText(bStr)) ? 0 : 1;
}

short RelString(ConstStr255Param aStr, ConstStr255Param bStr, Boolean caseSensitive,
                Boolean diacSensitive) {
  return FoldedOrder(PascalText(aStr), PascalText(bStr), caseSensitive != 0, diacSensitive != 0);
}

Boolean EqualString(ConstStr255Param aStr, ConstStr255Param bStr, Boolean caseSensitive,
                    Boolean diacSensitive) {
  const Text a = PascalText(aStr);
  const Text b = PascalText(bStr);
  return a.length == b.length && FoldedOrder(a, b, caseSensitive != 0, diacSensitive != 0) == 0;
}

short IntlMagIDStringIgnoringCase(const void* aPtr, const void* bPtr, short aLen, short bLen) {
  const Text a = MakeText(aPtr, aLen);
  const Text b = MakeText(bPtr, bLen);
  return (a.length == b.length && FoldedOrder(a, b, false, true) == 0) ? 0 : 1;
}

}  // extern "C"
