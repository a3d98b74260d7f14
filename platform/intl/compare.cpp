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

/* A text's sort units one after another, read from the table as they are
   asked for: a comparison is made for every pair a sort meets, and most
   end at the first units. */
class SortUnits {
 public:
  explicit SortUnits(Text t) : t_(t) {}

  bool Next(SortUnit* unit) {
    while (at_ < t_.length) {
      const RomanChar& c = RomanInfo(t_.bytes[at_]);
      if (part_ < c.unitCount) {
        *unit = c.units[part_++];
        return true;
      }
      ++at_;
      part_ = 0;
    }
    return false;
  }

 private:
  Text t_;
  int at_ = 0;
  int part_ = 0;
};

short Sign(int v) { return short(v < 0 ? -1 : (v > 0 ? 1 : 0)); }

bool Identical(Text a, Text b) {
  return a.length == b.length && (a.length == 0 || memcmp(a.bytes, b.bytes, size_t(a.length)) == 0);
}

/* Units of one weight compared in step over two texts with as many units. */
template <typename Weight>
short OrderBy(Text a, Text b, Weight weight) {
  SortUnits ua(a), ub(b);
  SortUnit x, y;
  while (ua.Next(&x) && ub.Next(&y)) {
    if (weight(x) != weight(y)) return Sign(int(weight(x)) - int(weight(y)));
  }
  return 0;
}

short InternationalOrder(Text a, Text b) {
  if (Identical(a, b)) return 0;
  /* Primary weights over the common units; a text whose units end first,
     with none different before, is the smaller. */
  {
    SortUnits ua(a), ub(b);
    SortUnit x, y;
    for (;;) {
      const bool more = ua.Next(&x);
      const bool moreB = ub.Next(&y);
      if (!more || !moreB) {
        if (more != moreB) return more ? 1 : -1;
        break;
      }
      if (x.primary != y.primary) return Sign(int(x.primary) - int(y.primary));
    }
  }
  const short accents = OrderBy(a, b, [](const SortUnit& u) { return u.accent; });
  if (accents != 0) return accents;
  return OrderBy(a, b, [](const SortUnit& u) { return u.lowerCase; });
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

namespace nbintl {

void AppendSortKey(const void* text, short length, std::vector<uint8_t>* key) {
  const Text t = MakeText(text, length);
  /* The primary weights, each plus one so that the end mark 0 sorts
     before every unit (a weight can be 0; none reaches 0xFFFF); then, for
     texts whose primaries all agree, the accents and the cases, as many as
     there are units on both sides. Weights and accents in two bytes, high
     first; cases in one. The key's length is known from the units, so its
     three parts are written in place in one pass (a sort makes a key for
     each of thousands of texts). */
  size_t units = 0;
  for (int i = 0; i < t.length; ++i) units += RomanInfo(t.bytes[i]).unitCount;
  const size_t start = key->size();
  key->resize(start + units * 5 + 2);
  uint8_t* primary = key->data() + start;
  uint8_t* accent = primary + units * 2 + 2;
  uint8_t* lowerCase = accent + units * 2;
  const auto put = [](uint8_t* at, unsigned weight) {
    at[0] = uint8_t(weight >> 8);
    at[1] = uint8_t(weight);
  };
  for (int i = 0; i < t.length; ++i) {
    const RomanChar& c = RomanInfo(t.bytes[i]);
    for (int part = 0; part < c.unitCount; ++part) {
      const SortUnit& u = c.units[part];
      put(primary, unsigned(u.primary) + 1);
      primary += 2;
      put(accent, u.accent);
      accent += 2;
      *lowerCase++ = u.lowerCase;
    }
  }
  put(primary, 0);
}

}  // namespace nbintl
