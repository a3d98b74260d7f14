/*
** Range values ('rnge'): an interval or a one-sided comparison over values
** of an element type. The low bound lies at the start of the 16-byte bounds
** area and the high bound right behind it, each in the element type's width.
*/
#include "finger_values.h"
#include "value_list.h"

namespace {

/* The table entry: no formats of its own, default element type 'exte'. */
constexpr UInt8 kRangeDefaultFlavor = 3;

}  // namespace

extern "C" {

Boolean RangeBoundsEqual(const RangeValue* range) {
  if (range->kind != kRangeBothBounds) return kFalse;
  const UInt8* b = range->bounds;
  switch (range->elementType) {
    case kShortType:
      return ReadAt<SInt16>(b) == ReadAt<SInt16>(b, 2);
    case kLongType:
    case kDateType:
      return ReadAt<UInt32>(b) == ReadAt<UInt32>(b, 4);
    case kEnumType:
      return b[0] == b[1];
    case kSingleType:
      return ReadAt<float>(b) == ReadAt<float>(b, 4);
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return ReadAt<double>(b) == ReadAt<double>(b, 8);
    case kLongDateType:
      return std::memcmp(b, b + 8, 8) == 0;
    default:
      return kFalse;
  }
}

SInt32 RangeTypeHandler(SInt32 op, void* p, StringPtr) {
  switch (op) {
    case kTypeHandlerDescribe: {
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = 0;
      entry->defaultFlavor = kRangeDefaultFlavor;
      entry->width = kMaxValueWidth;
      entry->name = 'rnge';
      return kTypeHandlerDone;
    }
    case kTypeHandlerFlavorName:
    case kTypeHandlerDispose:
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}

}  // extern "C"
