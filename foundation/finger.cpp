/*
** Typed values: ownership, missing values, ordering, extreme values, and
** the exchange of values with variables.
**
** Ordering puts every missing value after every other value of its type;
** values of different types compare equal. The comparison works in place on
** the two records and allocates nothing, since sorting and drawing a column
** compare once per cell; only lists and ranges build temporary Fingers, on
** the stack.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "finger_values.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "platform/intl/compare.h"
#include "layer_hooks.h"
#include "value_list.h"

namespace {

constexpr UInt32 kNeutralListElementType = kShortType;
constexpr UInt8 kMaxLevel = 255;
constexpr double kLargestDoub = 1.7e308;
constexpr UInt32 kLargestSingleBits = 0x7F7FC99E;
constexpr UInt32 kSmallestSingleBits = 0xFF7FC99E;
constexpr UInt32 kSmallestDate = 1;
constexpr UInt32 kLargestDate = 0xFFFFFFFF;
constexpr size_t kLowHalf = 4;

template <class T>
SInt16 Order(T a, T b) {
  return SInt16((a > b) - (a < b));
}

Ptr TextPointer(const Finger* f) { return ValueOf<Ptr>(f); }

/* One end of a range as a Finger of the range's element type. */
void RangeEnd(const RangeValue& range, bool high, Finger* f) {
  ClearFinger(f);
  f->type = range.elementType;
  SInt16 width = GetLength(range.elementType);
  if (width <= 0 || width > SInt16(sizeof range.bounds) / 2) {
    ReturnMissing(f);
    return;
  }
  size_t at = high ? size_t(width) : 0;
  if (range.elementType == kEnumType) {
    f->value[kLevelByte] = range.bounds[at];
  } else {
    std::memcpy(f->value, range.bounds + at, size_t(width));
  }
}

SInt16 CompareLists(const Finger* a, const Finger* b) {
  ValueList la = ListOf(a), lb = ListOf(b);
  SInt16 wa = GetLength(la.elementType), wb = GetLength(lb.elementType);
  for (SInt16 i = 1;; ++i) {
    if (i > la.count) return la.count == lb.count ? 0 : -1;
    if (i > lb.count) return 1;
    Finger ia, ib;
    ClearFinger(&ia);
    ClearFinger(&ib);
    ValueListGetItem(&la, i, &ia);
    ValueListGetItem(&lb, i, &ib);
    SInt16 r;
    if (wa == wb) {
      r = CompareFingers(&ia, &ib);
    } else {
      /* A number widened into a text owns the text it was given: free it before the next item. */
      Finger wide;
      ClearFinger(&wide);
      wide.type = wa < wb ? lb.elementType : la.elementType;
      TransValue(wa < wb ? &ia : &ib, &wide);
      r = wa < wb ? CompareFingers(&wide, &ib) : CompareFingers(&ia, &wide);
      DisposeFinger(&wide);
    }
    if (r != 0) return r;
  }
}

SInt16 CompareRanges(const Finger* a, const Finger* b) {
  RangeValue ra = RangeOf(a), rb = RangeOf(b);
  bool upperA = ra.kind == kRangeUpperOnly, upperB = rb.kind == kRangeUpperOnly;
  if (upperA != upperB) return upperA ? -1 : 1;
  UInt32 common = GetLength(ra.elementType) > GetLength(rb.elementType) ? ra.elementType : rb.elementType;
  Finger endA, endB, ca, cb;
  RangeEnd(ra, upperA, &endA);
  RangeEnd(rb, upperB, &endB);
  ClearFinger(&ca);
  ClearFinger(&cb);
  ca.type = common;
  cb.type = common;
  TransValue(&endA, &ca);
  TransValue(&endB, &cb);
  SInt16 r = CompareFingers(&ca, &cb);
  DisposeFinger(&ca);
  DisposeFinger(&cb);
  return r;
}

/* A level bound by the owner's number of levels, or 255 without an owner. */
SInt32 LevelLimit(ObjectID owner) { return owner == 0 ? kMaxLevel : nbhooks::VariableRowCount(owner); }

void SetLevel(Finger* f, SInt32 level) { f->value[kLevelByte] = UInt8(std::clamp<SInt32>(level, 0, kMaxLevel)); }

}  // namespace

extern "C" {

void ClearFinger(Finger* f) {
  f->digits = 0;
  f->owner = 0;
  f->flavor = 0;
  f->owns = 0;
  f->type = kNoneType;
}

void PointFingerAtString(Finger* f, StringPtr s) {
  ClearFinger(f);
  f->type = kTextType;
  SetValueOf(f, reinterpret_cast<Ptr>(s));
}

void CopyFinger(const Finger* source, Finger* destination) {
  std::memcpy(destination, source, sizeof(Finger));
  if (source->type == kClusterType) {
    ValueList list = ListOf(source);
    if (list.elements == nullptr) return;
    Handle copy = nullptr;
    NiceHandToHand(list.elements, &copy);
    list.elements = copy;
    /* Text items belong to their list: the copy gets strings of its own. */
    if (copy != nullptr) DuplicateListStrings(&list);
    SetListOf(destination, list);
  } else if (IsTextType(source->type) && source->owns != 0 && TextPointer(source) != nullptr) {
    Ptr copy = NewPtrFromPString(reinterpret_cast<StringPtr>(TextPointer(source)));
    SetValueOf(destination, copy);
    destination->owns = copy != nullptr;
  }
}

Boolean FingerOwnsData(const Finger* f) {
  return (IsTextType(f->type) && f->owns != 0) || f->type == kClusterType;
}

void DisposeFinger(Finger* f) {
  if (IsTextType(f->type) && f->owns != 0) {
    Ptr s = TextPointer(f);
    if (s != nullptr) DisposePtr(s);
  } else if (f->type == kClusterType) {
    ValueList list = ListOf(f);
    for (SInt16 i = list.count; i >= 1; --i) ValueListDeleteItem(&list, i);
    Handle elements = list.elements;
    DisposeAndClear(&elements);
    list.elements = nullptr;
    SetListOf(f, list);
  }
  ReturnMissing(f);
}

Boolean IsMissing(const Finger* f) {
  switch (f->type) {
    case kNoneType:
    case kLongDateType:
      return kTrue;
    case kShortType:
      return IsMissingInt(ValueOf<SInt16>(f));
    case kLongType:
      return IsMissingLong(ValueOf<SInt32>(f));
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return IsMissingDouble(ValueOf<double>(f));
    case kSingleType:
      return IsMissingSingle(ValueOf<float>(f));
    case kEnumType:
      return f->value[kLevelByte] == 0;
    case kTextType:
    case kCompileMeType:
      return TextPointer(f) == nullptr;
    case kDateType:
    case kObjectType:
      return ValueOf<UInt32>(f) == 0;
    case kClusterType:
      return ListOf(f).count < 0;
    case kRangeType: {
      RangeValue range = RangeOf(f);
      return range.lowIncluded == 0 && range.kind == 0;
    }
    default:
      return kFalse;
  }
}

void ReturnMissing(Finger* f) {
  f->owns = 0;
  switch (f->type) {
    case kShortType:
      SetValueOf(f, ReturnMissingInt());
      break;
    case kLongType:
      SetValueOf(f, ReturnMissingLong());
      break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      SetValueOf(f, ReturnMissingDouble());
      break;
    case kSingleType:
      SetValueOf(f, ReturnMissingSingle());
      break;
    case kEnumType:
      f->value[kLevelByte] = 0;
      break;
    case kTextType:
    case kCompileMeType:
      SetValueOf(f, Ptr(nullptr));
      break;
    case kDateType:
    case kObjectType:
      SetValueOf(f, UInt32(0));
      break;
    case kClusterType:
      SetListOf(f, ValueList{-1, kNeutralListElementType, nullptr});
      break;
    case kRangeType: {
      RangeValue range = RangeOf(f);
      range.lowIncluded = 0;
      range.kind = 0;
      SetRangeOf(f, range);
      break;
    }
    case kLongDateType:
      std::memset(f->value, 0, 8);
      break;
    default:
      break;
  }
}

Boolean IsInfiniteSingle(float x) { return std::isinf(x); }
Boolean IsInfiniteDouble(double x) { return std::isinf(x); }

Boolean IsInfinite(const Finger* f) {
  switch (f->type) {
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return IsInfiniteDouble(ValueOf<double>(f));
    case kSingleType:
      return IsInfiniteSingle(ValueOf<float>(f));
    default:
      return kFalse;
  }
}

static Boolean EqualsConstant(const Finger* f, double x) {
  Finger probe;
  ClearFinger(&probe);
  probe.type = f->type;
  probe.owner = f->owner;
  ExtendedToInternal(&probe, x);
  Boolean equal = CompareFingers(f, &probe) == 0;
  DisposeFinger(&probe);
  return equal;
}

Boolean IsZero(const Finger* f) { return EqualsConstant(f, 0.0); }
Boolean IsOne(const Finger* f) { return EqualsConstant(f, 1.0); }

SInt16 CompareFingers(const Finger* a, const Finger* b) {
  if (a->type != b->type) return 0;
  bool missingA = IsMissing(a), missingB = IsMissing(b);
  if (missingA || missingB) {
    if (missingA && missingB) return 0;
    return missingA ? 1 : -1;
  }
  switch (a->type) {
    case kShortType:
      return Order(ValueOf<SInt16>(a), ValueOf<SInt16>(b));
    case kLongType:
      return Order(ValueOf<SInt32>(a), ValueOf<SInt32>(b));
    case kDateType:
      return Order(ValueOf<UInt32>(a), ValueOf<UInt32>(b));
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return Order(ValueOf<double>(a), ValueOf<double>(b));
    case kSingleType:
      return Order(ValueOf<float>(a), ValueOf<float>(b));
    case kEnumType:
      return Order(a->value[kLevelByte], b->value[kLevelByte]);
    case kTextType:
    case kCompileMeType: {
      short r = IUCompString(reinterpret_cast<StringPtr>(TextPointer(a)), reinterpret_cast<StringPtr>(TextPointer(b)));
      return SInt16((r > 0) - (r < 0));
    }
    case kClusterType:
      return CompareLists(a, b);
    case kRangeType:
      return CompareRanges(a, b);
    default:
      return 0;
  }
}

void ReturnSmallestFingerOfType(Finger* f) {
  switch (f->type) {
    case kShortType:
      SetValueOf(f, SInt16(-INT16_MAX));
      break;
    case kLongType:
      SetValueOf(f, SInt32(-INT32_MAX));
      break;
    case kExtendedType:
    case kCurrencyType:
      SetValueOf(f, -DBL_MAX);
      break;
    case kDoubleType:
      SetValueOf(f, -kLargestDoub);
      break;
    case kSingleType:
      SetValueOf(f, kSmallestSingleBits);
      break;
    case kEnumType:
      SetLevel(f, f->owner == 0 ? 1 : std::min<SInt32>(1, nbhooks::VariableRowCount(f->owner)));
      break;
    case kDateType:
      SetValueOf(f, kSmallestDate);
      break;
    case kLongDateType:
      SetValueOf(f, UInt32(0x80000000));
      SetValueOf(f, UInt32(0), kLowHalf);
      break;
    case kNullType:
      break;
    default:
      ReturnMissing(f);
      break;
  }
}

void ReturnLargestFingerOfType(Finger* f) {
  switch (f->type) {
    case kShortType:
      SetValueOf(f, SInt16(INT16_MAX));
      break;
    case kLongType:
      SetValueOf(f, SInt32(INT32_MAX));
      break;
    case kExtendedType:
    case kCurrencyType:
      SetValueOf(f, DBL_MAX);
      break;
    case kDoubleType:
      SetValueOf(f, kLargestDoub);
      break;
    case kSingleType:
      SetValueOf(f, kLargestSingleBits);
      break;
    case kEnumType:
      SetLevel(f, LevelLimit(f->owner));
      break;
    case kDateType:
      SetValueOf(f, kLargestDate);
      break;
    case kLongDateType:
      SetValueOf(f, UInt32(0x7FFFFFFF));
      SetValueOf(f, UInt32(0xFFFFFFFF), kLowHalf);
      break;
    case kNullType:
      break;
    default:
      ReturnMissing(f);
      break;
  }
}

void FingerMimic(Finger* f, ObjectID variable) {
  f->owns = 0;
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 displayFormat = 0;
  ObjectID category = 0;
  nbhooks::VariableAttributeFields(variable, &type, &flavor, &appearance, &displayFormat, &category);
  f->type = type;
  f->digits = SInt16(displayFormat);
  f->flavor = SInt16(SInt8(flavor));
  f->owner = category;
}

OSErr GetValue(Finger* f, ObjectID variable, UInt32 row, SInt16 extraCount, const UInt32* extraIndices) {
  constexpr SInt16 kMaxIndices = 8;
  UInt32 indices[kMaxIndices] = {row};
  SInt16 extra = std::clamp<SInt16>(extraCount, 0, kMaxIndices - 1);
  if (extraIndices != nullptr && extra > 0) std::memcpy(indices + 1, extraIndices, size_t(extra) * sizeof(UInt32));
  return nbhooks::GetVariableValue(variable, f, 1, indices);
}

OSErr SetValue(Finger* f, ObjectID variable, UInt32 row) {
  if (nbhooks::VariableRowCount(variable) < SInt32(row)) {
    OSErr err = nbhooks::SetVariableRowCount(variable, SInt32(row));
    if (err != noErr) return err;
  }
  const UInt32 indices[4] = {row, 0, 0, 0};
  return nbhooks::SetVariableValue(variable, f, 1, indices);
}

}  // extern "C"
