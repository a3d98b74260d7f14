/*
** Pairs of variables taken from two lists of lengths A and B, numbered from
** 1: one pair, matched pairs (the i-th of each list), or all products (the
** first list's variable outermost). Mode 3 means matched pairs unless a
** list holds a single variable; it is resolved the same way by all three
** routines, so a pair counted is a pair that maps.
**
** Pair numbers are 16-bit: when A B exceeds what they can hold, the lists
** give no pairs at all rather than numbers that wrap.
*/
#include <algorithm>

#include "analysis_support.h"

namespace {

constexpr SInt32 kMaxPairNumber = 32767;

SInt16 ResolveMode(SInt16 mode, SInt16 countA, SInt16 countB) {
  if (mode != kPairMatchedOrAll) return mode;
  return (countA == 1 || countB == 1) ? kPairAllProducts : kPairMatched;
}

SInt32 PairCount(SInt16 mode, SInt16 countA, SInt16 countB) {
  if (countA < 1 || countB < 1) return 0;
  switch (ResolveMode(mode, countA, countB)) {
    case kPairOne: return 1;
    case kPairMatched: return std::min(countA, countB);
    case kPairAllProducts: {
      const SInt32 products = SInt32(countA) * SInt32(countB);
      return products <= kMaxPairNumber ? products : 0;
    }
    default: return 0;
  }
}

}  // namespace

extern "C" SInt16 GetNumVarProducts(SInt16 mode, SInt16 countA, SInt16 countB) {
  return SInt16(PairCount(mode, countA, countB));
}

extern "C" SInt16 MapVarProductToIndex(SInt16 mode, SInt16 countA, SInt16 countB, SInt16 i, SInt16 j) {
  if (i < 1 || j < 1 || PairCount(mode, countA, countB) == 0) return 0;
  switch (ResolveMode(mode, countA, countB)) {
    case kPairOne: return (i == 1 && j == 1) ? 1 : 0;
    case kPairMatched: return (i == j && i <= std::min(countA, countB)) ? i : 0;
    case kPairAllProducts: return (i <= countA && j <= countB) ? SInt16((i - 1) * SInt32(countB) + j) : 0;
    default: return 0;
  }
}

extern "C" void MapIndexToVarProduct(SInt16 mode, SInt16 countA, SInt16 countB, SInt16 pair, SInt16* i,
                                     SInt16* j) {
  SInt16 first = 0, second = 0;
  if (pair >= 1 && pair <= PairCount(mode, countA, countB)) {
    switch (ResolveMode(mode, countA, countB)) {
      case kPairOne: first = second = 1; break;
      case kPairMatched: first = second = pair; break;
      case kPairAllProducts:
        first = SInt16((pair - 1) / countB + 1);
        second = SInt16(pair - (first - 1) * countB);
        break;
      default: break;
    }
  }
  if (i != nullptr) *i = first;
  if (j != nullptr) *j = second;
}
