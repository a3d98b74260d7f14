/*
** Value lists ({...}), interval literals ([a:b], [a:b), (a:b], (a:b)), the
** one-sided comparisons (>=a, >a, <=a, <a) that build open-ended ranges,
** and the membership test x ElementOf S that criteria and recodes use.
**
** A list takes the largest type code among its elements and converts the
** others to it. The list owns every text it holds: a text that conversion
** made is handed over to the list, a text it borrowed is copied, so the
** list stays valid after its arguments are gone and disposing it frees
** exactly what it holds.
**
** A bound that is missing makes the whole range missing: a range with a NaN
** bound would otherwise pass every comparison of the interval test and hold
** every value. Enumeration bounds are levels (1 to 255) and are read as
** such, never as signed bytes.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"
#include "value_list.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kClusterOrdinal = 144,
  kElementOfOrdinal = 168,
  kRangeBracketBracketOrdinal = 243,
  kRangeBracketParenOrdinal = 244,
  kRangeParenBracketOrdinal = 245,
  kRangeParenParenOrdinal = 246,
  kUnaryGreaterEqualOrdinal = 274,
  kUnaryGreaterThanOrdinal = 275,
  kUnaryLessEqualOrdinal = 276,
  kUnaryLessThanOrdinal = 277,
};

/* The level of an enumeration lies in the second byte of its value. */
constexpr size_t kLevelByte = 1;

bool IsText(UInt32 type) { return type == kTextType || type == kCompileMeType; }

bool IsIntervalBoundType(UInt32 type) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kEnumType:
    case kCurrencyType:
    case kDateType:
      return true;
    default:
      return false;
  }
}

bool IsComparisonBoundType(UInt32 type) {
  return IsIntervalBoundType(type) || type == kSingleType || type == kDoubleType || type == kLongDateType;
}

/* Bytes one bound of a range takes: the type's own width ('enum' 1, 'shor'
   2, 'long', 'date' and 'sing' 4, the others 8); 0 for types a range
   cannot hold. */
SInt16 BoundWidth(UInt32 type) { return IsComparisonBoundType(type) ? GetLength(type) : 0; }

/* Bytes one element of a list takes; 0 for the types a list keeps no elements of. */
SInt16 ElementWidth(UInt32 type) {
  switch (type) {
    case kTextType:
      return SInt16(sizeof(Ptr));
    case kRangeType:
      return SInt16(sizeof(RangeValue));
    default:
      return BoundWidth(type);
  }
}

/* ---- value lists ---- */

UInt32 LargestType(const Finger* a, SInt16 count) {
  UInt32 largest = kNoneType;
  for (SInt16 i = 0; i < count; ++i) {
    const UInt32 type = a[i].type; /* a copy: the record is packed */
    largest = std::max(largest, type);
  }
  return largest;
}

/* Stores `f` (converted to the element type) at `at`, taking over a text
   the conversion made. */
void StoreElement(const Finger* f, UInt32 type, UInt8* at, SInt16 width) {
  Finger v;
  ClearFinger(&v);
  v.type = type;
  v.owner = f->owner;
  TransValue(f, &v);
  if (IsText(type)) {
    Ptr s = nullptr;
    std::memcpy(&s, v.value, sizeof s);
    if (s != nullptr && v.owns == 0) s = NewPtrFromPString(reinterpret_cast<StringPtr>(s));
    std::memcpy(at, &s, sizeof s);
  } else if (type == kEnumType) {
    at[0] = v.value[kLevelByte];
  } else {
    std::memcpy(at, v.value, size_t(width));
  }
}

SInt32 BuildList(const Finger* a, SInt16 count, Finger* r) {
  const UInt32 type = LargestType(a, count);
  const SInt16 width = ElementWidth(type);
  ValueList list = {count, type, nullptr};
  if (count > 0 && width > 0) {
    list.elements = NewHandleClear(Size(count) * width);
    if (list.elements == nullptr) {
      ReturnMissing(r);
      return kComputeFailed;
    }
    UInt8* base = reinterpret_cast<UInt8*>(*list.elements);
    for (SInt16 i = 0; i < count; ++i) StoreElement(&a[i], type, base + size_t(i) * size_t(width), width);
  }
  for (SInt16 i = 0; i < count; ++i) {
    if (a[i].owner != 0) r->owner = a[i].owner;
  }
  r->type = kClusterType;
  std::memcpy(r->value, &list, sizeof list);
  return kComputed;
}

SInt32 CheckList(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  if (LargestType(a, count) == kClusterType) return RefuseArgument(r, 0);
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&a[i])) return kCheckRowByRow;
  }
  return compute(a, count, r) == kComputed ? kCheckConstant : kCheckFailed10;
}

/* ---- ranges ---- */

void SetMissingRange(Finger* r) {
  r->type = kRangeType;
  std::memset(r->value, 0, sizeof(RangeValue));
}

void SetRange(Finger* r, const RangeValue& range) {
  r->type = kRangeType;
  std::memcpy(r->value, &range, sizeof range);
}

/* Copies the bound `f` (of the range's element type) into a slot. */
void CopyBound(const Finger* f, UInt8* slot) {
  if (f->type == kEnumType) {
    slot[0] = f->value[kLevelByte];
  } else {
    std::memcpy(slot, f->value, size_t(BoundWidth(f->type)));
  }
}

template <UInt8 kLowIncluded, UInt8 kHighIncluded>
SInt32 BuildInterval(const Finger* a, SInt16, Finger* r) {
  if (!IsIntervalBoundType(a[0].type) || !IsIntervalBoundType(a[1].type)) {
    SetMissingRange(r);
    return kComputeFailed;
  }
  const UInt32 first = a[0].type, second = a[1].type;
  const UInt32 type = std::max(first, second);
  Finger bounds[2];
  for (int i = 0; i < 2; ++i) {
    ClearFinger(&bounds[i]);
    bounds[i].type = type;
    bounds[i].owner = a[i].owner;
    TransValue(&a[i], &bounds[i]);
  }
  if (IsMissing(&bounds[0]) || IsMissing(&bounds[1])) {
    SetMissingRange(r);
    return kComputed;
  }
  RangeValue range = {kLowIncluded, kHighIncluded, kRangeBothBounds, type, {}};
  CopyBound(&bounds[0], range.bounds);
  CopyBound(&bounds[1], range.bounds + BoundWidth(type));
  SetRange(r, range);
  return kComputed;
}

/* The bounds of an interval literal are constants of a numeric, currency,
   date or enumeration type; the literal always folds. */
SInt32 CheckInterval(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  for (SInt16 i = 0; i < count; ++i) {
    if (!IsIntervalBoundType(a[i].type)) return RefuseArgument(r, SInt16(i + 1));
  }
  return compute(a, count, r) == kComputed ? kCheckConstant : kCheckFailed10;
}

/* A one-sided range: the bound in the lower slot (kind 2, no upper limit)
   or in the upper slot (kind 0, no lower limit). */
template <UInt8 kLowIncluded, UInt8 kHighIncluded, UInt32 kKind>
SInt32 BuildComparison(const Finger* a, SInt16, Finger* r) {
  const UInt32 type = a[0].type;
  if (!IsComparisonBoundType(type)) {
    SetMissingRange(r);
    return kComputeFailed;
  }
  if (IsMissing(&a[0])) {
    SetMissingRange(r);
    return kComputed;
  }
  RangeValue range = {kLowIncluded, kHighIncluded, kKind, type, {}};
  CopyBound(&a[0], kKind == kRangeLowerOnly ? range.bounds : range.bounds + BoundWidth(type));
  SetRange(r, range);
  return kComputed;
}

SInt32 CheckComparison(const Finger* a, SInt16 count, Finger* r, ComputeProc compute) {
  if (IsColumnOrExpression(&a[0])) return kCheckRowByRow;
  return compute(a, count, r) == kComputed ? kCheckConstant : RefuseArgument(r, 1);
}

/* ---- membership ---- */

/* A bound as a number; false for element types without numeric bounds. */
bool BoundAsNumber(UInt32 type, const UInt8* at, double* x) {
  switch (type) {
    case kShortType: {
      SInt16 v;
      std::memcpy(&v, at, sizeof v);
      *x = v;
      return true;
    }
    case kLongType: {
      SInt32 v;
      std::memcpy(&v, at, sizeof v);
      *x = v;
      return true;
    }
    case kEnumType:
      *x = at[0];
      return true;
    case kDateType: {
      UInt32 v;
      std::memcpy(&v, at, sizeof v);
      *x = v;
      return true;
    }
    case kSingleType: {
      float v;
      std::memcpy(&v, at, sizeof v);
      *x = v;
      return true;
    }
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      std::memcpy(x, at, sizeof *x);
      return true;
    default:
      return false;
  }
}

/* The range's bounds as numbers, an absent bound as an infinity. */
bool RangeLimits(const RangeValue& range, double* low, double* high) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const SInt16 width = BoundWidth(range.elementType);
  if (width == 0 || range.elementType == kLongDateType) return false;
  *low = -kInfinity;
  *high = kInfinity;
  switch (range.kind) {
    case kRangeUpperOnly:
      if (!BoundAsNumber(range.elementType, range.bounds + width, high)) return false;
      break;
    case kRangeBothBounds:
      if (!BoundAsNumber(range.elementType, range.bounds, low)) return false;
      if (!BoundAsNumber(range.elementType, range.bounds + width, high)) return false;
      break;
    case kRangeLowerOnly:
      if (!BoundAsNumber(range.elementType, range.bounds, low)) return false;
      break;
    default:
      return false;
  }
  return !std::isnan(*low) && !std::isnan(*high);
}

/* Whether the range x (a single value as a closed range) lies in r. */
bool WithinInterval(const Finger* x, const Finger* r) {
  if (x->type != kRangeType || r->type != kRangeType) return false;
  if (IsMissing(x)) return IsMissing(r);
  if (IsMissing(r)) return false;
  RangeValue xr, rr;
  std::memcpy(&xr, x->value, sizeof xr);
  std::memcpy(&rr, r->value, sizeof rr);
  double xLow, xHigh, rLow, rHigh;
  if (!RangeLimits(xr, &xLow, &xHigh) || !RangeLimits(rr, &rLow, &rHigh)) return false;
  if (rLow > xHigh || rHigh < xLow) return false;
  if (rLow == xHigh) return rr.lowIncluded != 0;
  if (rHigh == xLow) return rr.highIncluded != 0;
  return true;
}

/* A temporary of type `type` holding `f`; Release frees what it made. */
Finger Converted(const Finger* f, UInt32 type) {
  Finger c;
  ClearFinger(&c);
  c.type = type;
  c.owner = f->owner;
  TransValue(f, &c);
  return c;
}

void Release(Finger* f) {
  if (FingerOwnsData(f)) DisposeFinger(f);
}

bool Matches(const Finger* x, const Finger* element) {
  if (element->type == kRangeType) return WithinInterval(x, element);
  return CompareFingers(x, element) == 0;
}

bool IsListElementType(UInt32 type) {
  return IsComparisonBoundType(type) || type == kTextType || type == kRangeType;
}

SInt32 ElementOf(const Finger* a, SInt16, Finger* r) {
  const Finger* x = &a[0];
  const Finger* set = &a[1];
  SetTruth(r, kMissingInt);
  if (IsMissing(x) || IsMissing(set)) return kComputed;
  if (set->type != kClusterType) {
    Finger value = Converted(x, set->type);
    const bool match = Matches(&value, set);
    Release(&value);
    SetTruth(r, match ? 1 : 0);
    return kComputed;
  }
  ValueList list;
  std::memcpy(&list, set->value, sizeof list);
  UInt32 common = kExtendedType;
  if (IsText(list.elementType) || IsText(x->type)) {
    common = kTextType;
  } else if (list.elementType == kRangeType) {
    common = kRangeType;
  }
  Finger value = Converted(x, common);
  bool match = false;
  for (SInt16 i = 1; i <= list.count && !match; ++i) {
    if (!IsListElementType(list.elementType)) {
      Release(&value);
      return kComputeFailed;
    }
    Finger item;
    ClearFinger(&item);
    ValueListGetItem(&list, i, &item);
    Finger element = Converted(&item, common);
    match = Matches(&value, &element);
    Release(&element);
  }
  Release(&value);
  SetTruth(r, match ? 1 : 0);
  return kComputed;
}

constexpr FunctionRules kCluster{0, kNoArgumentLimit, kCheckRowByRow, BuildList, CheckList};
constexpr FunctionRules kBracketBracket{2, 2, kCheckRowByRow, BuildInterval<1, 1>, CheckInterval};
constexpr FunctionRules kBracketParen{2, 2, kCheckRowByRow, BuildInterval<1, 0>, CheckInterval};
constexpr FunctionRules kParenBracket{2, 2, kCheckRowByRow, BuildInterval<0, 1>, CheckInterval};
constexpr FunctionRules kParenParen{2, 2, kCheckRowByRow, BuildInterval<0, 0>, CheckInterval};
constexpr FunctionRules kUnaryGreaterEqual{1, 1, kCheckRowByRow, BuildComparison<1, 1, kRangeLowerOnly>,
                                      CheckComparison};
constexpr FunctionRules kUnaryGreaterThan{1, 1, kCheckRowByRow, BuildComparison<0, 1, kRangeLowerOnly>,
                                     CheckComparison};
constexpr FunctionRules kUnaryLessEqual{1, 1, kCheckRowByRow, BuildComparison<1, 1, kRangeUpperOnly>,
                                   CheckComparison};
constexpr FunctionRules kUnaryLessThan{1, 1, kCheckRowByRow, BuildComparison<1, 0, kRangeUpperOnly>, CheckComparison};
constexpr FunctionRules kElementOf{2, 2, kCheckRowByRow, ElementOf};

}  // namespace

SInt16 UserCluster(UserFunctionMessage* m) { return RunHandler(m, kClusterOrdinal, kCluster); }
SInt16 UserRangeBracketBracket(UserFunctionMessage* m) {
  return RunHandler(m, kRangeBracketBracketOrdinal, kBracketBracket);
}
SInt16 UserRangeBracketParen(UserFunctionMessage* m) {
  return RunHandler(m, kRangeBracketParenOrdinal, kBracketParen);
}
SInt16 UserRangeParenBracket(UserFunctionMessage* m) {
  return RunHandler(m, kRangeParenBracketOrdinal, kParenBracket);
}
SInt16 UserRangeParenParen(UserFunctionMessage* m) { return RunHandler(m, kRangeParenParenOrdinal, kParenParen); }
SInt16 UserUnaryGreaterEqual(UserFunctionMessage* m) {
  return RunHandler(m, kUnaryGreaterEqualOrdinal, kUnaryGreaterEqual);
}
SInt16 UserUnaryGreaterThan(UserFunctionMessage* m) {
  return RunHandler(m, kUnaryGreaterThanOrdinal, kUnaryGreaterThan);
}
SInt16 UserUnaryLessEqual(UserFunctionMessage* m) { return RunHandler(m, kUnaryLessEqualOrdinal, kUnaryLessEqual); }
SInt16 UserUnaryLessThan(UserFunctionMessage* m) { return RunHandler(m, kUnaryLessThanOrdinal, kUnaryLessThan); }
SInt16 UserElementOf(UserFunctionMessage* m) { return RunHandler(m, kElementOfOrdinal, kElementOf); }
