/*
** The rules that choose how a plot's levels and axes look: the axis kind
** of a variable and of two plots sharing an axis, and the next marker,
** fill pattern and colour not yet used by the levels of a split variable,
** taken in order from the graph class's sixteen series. When all sixteen
** are used the choice starts over at the first, so the seventeenth level
** looks like the first.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data_types.h"
#include "graph/plot_draw_internal.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

constexpr int kUsedColorCapacity = 16;
constexpr int kPatternBits = 48;
constexpr UInt32 kUnusableKind = 6;   /* lo above this fails to combine, but for nominal */

SInt16 ColorCount(const UsedColorList* list) {
  return std::clamp<SInt16>(list->count, 0, kUsedColorCapacity);
}

}  // namespace

namespace nbplot {

bool PatternUsed(const UInt8 used[6], SInt16 pattern) {
  const int n = std::abs(int(pattern));
  if (n >= kPatternBits) return true;
  return (used[n / 8] & (0x80 >> (n % 8))) != 0;
}

void MarkPatternUsed(UInt8 used[6], SInt16 pattern) {
  const int n = std::abs(int(pattern));
  if (n < kPatternBits) used[n / 8] = UInt8(used[n / 8] | (0x80 >> (n % 8)));
}

}  // namespace nbplot

extern "C" {

UInt32 AxisKindForTypeAndAppearance(UInt32 dataType, UInt32 appearance) {
  if (appearance == kAppearanceNominal) return kAxisKindNominal;
  if (appearance != kAppearanceContinuous) return kAxisKindNone;
  switch (dataType) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kSingleType:
    case kDoubleType: return kAxisKindReal;
    case kEnumType:
    case kTextType: return kAxisKindNominal;
    case kCurrencyType: return kAxisKindCurrency;
    case kDateType: return kAxisKindDate;
    default: return kAxisKindNone;
  }
}

UInt32 AxisKindForVariable(ObjectID variable) {
  UInt32 dataType = kNoneType, appearance = kAppearanceNone;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  GetVariableAttributeFields(variable, &dataType, &flavor, &appearance, &digits, &category);
  return AxisKindForTypeAndAppearance(dataType, appearance);
}

UInt32 CombineAxisKinds(UInt32 a, UInt32 b) {
  const SInt32 sa = SInt32(a), sb = SInt32(b);
  const SInt32 lo = std::min(sa, sb), hi = std::max(sa, sb);
  if (sa == sb) return sa == SInt32(kAxisKindNominal) ? kAxisKindReal : a;
  if (lo < 0) return kAxisKindNone;
  if (lo <= 1) return UInt32(hi);
  if (lo > SInt32(kUnusableKind)) return kAxisKindNone;
  if (hi > SInt32(kUnusableKind) && hi != SInt32(kAxisKindNominal)) return kAxisKindNone;
  return kAxisKindReal;
}

UInt32 NextFreeSymbolKind(UInt32* used, const UInt32 series[kSeriesCount]) {
  for (int i = 0; i < kSeriesCount; ++i) {
    if ((*used & (1u << (series[i] & 31))) != 0) continue;
    if (series[i] == 0) break;
    return series[i];
  }
  *used = 0;
  return series[0];
}

SInt16 NextFreeFillPattern(UInt8 used[6], const SInt16 series[kSeriesCount]) {
  for (int i = 0; i < kSeriesCount; ++i) {
    if (nbplot::PatternUsed(used, series[i])) continue;
    if (series[i] == 0) break;
    return series[i];
  }
  std::memset(used, 0, 6);
  return series[0];
}

Boolean ColorListContains(const UsedColorList* list, const RGBColor* color) {
  const SInt16 count = ColorCount(list);
  for (SInt16 i = 0; i < count; ++i)
    if (nbplot::SameColor(list->colors[i], *color)) return true;
  return false;
}

void ColorListAdd(UsedColorList* list, const RGBColor* color) {
  if (ColorListContains(list, color)) return;
  SInt16 count = ColorCount(list);
  if (count == kUsedColorCapacity) count = 0;
  list->colors[count] = *color;
  list->count = SInt16(count + 1);
}

void NextFreeColor(RGBColor* color, UsedColorList* list, const RGBColor series[kSeriesCount]) {
  for (int i = 0; i < kSeriesCount; ++i) {
    if (ColorListContains(list, &series[i])) continue;
    *color = series[i];
    return;
  }
  list->count = 0;
  *color = series[0];
}

OSErr SetLevelStyleListCount(Handle list, SInt16 n) {
  if (list == nullptr || n < 0) return paramErr;
  const Size have = GetHandleSize(list);
  LevelStyleListHeader header{0, 0};
  if (*list != nullptr && have >= Size(sizeof header)) std::memcpy(&header, *list, sizeof header);
  /* A stored count the handle cannot hold counts as no entries. */
  const Size storedBytes = Size(sizeof header) + Size(sizeof(LevelStyleEntry)) * std::max<SInt16>(header.storedCount, 0);
  const bool damaged = header.storedCount < 0 || storedBytes > have;
  if (damaged) header = LevelStyleListHeader{0, 0};
  if (header.storedCount >= n) return noErr;
  const Size need = Size(sizeof header) + Size(sizeof(LevelStyleEntry)) * n;
  const Size keep = damaged ? 0 : std::min(have, need);
  SetHandleSize(list, need);
  if (MemError() != noErr || GetHandleSize(list) != need) return memFullErr;
  std::memset(*list + keep, 0, size_t(need - keep));
  header.storedCount = n;
  header.usedCount = std::clamp<SInt16>(header.usedCount, 0, n);
  std::memcpy(*list, &header, sizeof header);
  return noErr;
}

}  // extern "C"
