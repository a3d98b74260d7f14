/*
** Conversion between data types.
**
** A conversion that cannot be made leaves the destination's missing value;
** nothing here returns an error. Rounding to an integer is always to
** nearest with ties to even (the current IEEE rounding direction, which the
** program never changes), and a value that does not fit 32 bits rounds to
** the missing long. The numeric cells are plain arithmetic because analyses
** and formulas convert once per cell; only text cells parse or format.
*/
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "finger_values.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "layer_hooks.h"
#include "value_list.h"
#include "value_text.h"

namespace {

// Converts one tagged value to the type already set in another, and moves plain doubles in and out
// of such values. TransValue is the centre: it deals with missing sources first, copies equal
// types through SameType, opens one-item lists and one-point ranges, and otherwise picks a helper
// by destination type. The helpers answer false when they cannot convert, and TransValue alone
// then stores the missing value. ConvertType and ExtendedToInternal are the direct routes between
// a value and a double. The destination's type, and for levels its owner, must be set before a
// call.
constexpr double kShortLimit = 32767;
constexpr double kLongLimit = 2147483647;
constexpr double kTwoTo31 = 2147483648.0;
constexpr double kTwoTo32 = 4294967296.0;
constexpr SInt16 kMaxLevel = 255;
constexpr SInt16 kTextWidth = 1000;
constexpr SInt16 kParsedOK = 0;
constexpr SInt16 kNotParsed = 2;

/*
** Integer ranges are checked on the rounded value, so that 32767.4 becomes
** the short 32767 while 32767.6, which rounds to 32768, is out of range.
*/
bool RoundedWithin(double x, double limit, SInt32* out) {
  // Ties go to the even neighbour, so 32766.5 gives 32766 while 32767.5 gives 32768 and fails a
  // limit of 32767.
  double r = std::nearbyint(x);
  // The comparison is negated so that NaN, for which both tests are false, is refused too. The
  // output is left untouched on failure.
  if (!(r >= -limit && r <= limit)) return false;
  *out = SInt32(r);
  return true;
}

/* The date split: values above the signed range are taken modulo 2^32. */
bool DateFromDouble(double x, double split, UInt32* date) {
  // Written so that NaN fails. The upper end is included, and 2^32 itself wraps to date 0.
  if (!(x >= 0 && x <= kTwoTo32)) return false;
  // RoundTiesEven covers only the signed range, so larger values are shifted down by 2^32 first.
  // 3000000000 becomes -1294967296, whose bits read as unsigned are 3000000000 again.
  SInt32 r = x <= split ? RoundTiesEven(x) : RoundTiesEven(x - kTwoTo32);
  *date = UInt32(r);
  return true;
}

/* The level check of an 'enum' destination. */
void StoreLevel(Finger* destination, SInt32 candidate) {
  // With an owner, a level may not exceed its row count; without one, only the byte's range limits
  // it.
  SInt32 limit = destination->owner == 0 ? kMaxLevel : nbhooks::VariableRowCount(destination->owner);
  SInt16 level = SInt16(candidate);
  // A level out of range becomes 0 and is not reported as a failure: with 3 rows, candidate 5
  // stores 0 and ToEnum still answers true.
  destination->value[kLevelByte] = (level >= 0 && level <= limit && level <= kMaxLevel) ? UInt8(level) : 0;
}

/* An element value of a numeric type as a double. */
double ElementAsDouble(UInt32 type, const UInt8* at) {
  // Reads the stored number as it is, without testing for a missing value. Its cases match the
  // types FingerTypeIsNumeric accepts; a numeric type added there but not here would read as 0.
  switch (type) {
    case kShortType:
      return ReadAt<SInt16>(at);
    case kLongType:
      return ReadAt<SInt32>(at);
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return ReadAt<double>(at);
    case kSingleType:
      return ReadAt<float>(at);
    case kEnumType:
      return at[0];
    case kDateType:
      return ReadAt<UInt32>(at);
    default:
      return 0;
  }
}

/* A single-item list or a one-point range, as the numeric rows accept them. */
bool FromListOrRange(const Finger* source, Finger* destination, bool* handled) {
  *handled = true;
  // The result counts only when handled is true; for other sources the caller goes on to the
  // helper for the destination type.
  if (source->type == kClusterType) {
    ValueList list = ListOf(source);
    if (list.count != 1) return false;
    Finger item;
    ClearFinger(&item);
    ValueListGetItem(&list, 1, &item);
    // An item that did not come back with the list's element type is refused, since its value
    // bytes could not be trusted to match.
    if (item.type != list.elementType) return false;
    // The item goes through the whole conversion again. Success is reported even if that ended in
    // a missing value, because the inner call has already stored it.
    TransValue(&item, destination);
    return true;
  }
  if (source->type == kRangeType) {
    RangeValue range = RangeOf(source);
    // Only a range with two equal numeric bounds stands for a single number, so reading the lower
    // bound below is enough.
    if (range.kind != kRangeBothBounds || !FingerTypeIsNumeric(range.elementType) || !RangeBoundsEqual(&range)) return false;
    double x = ElementAsDouble(range.elementType, range.bounds);
    switch (destination->type) {
      case kShortType: {
        SInt32 v;
        if (!RoundedWithin(x, kShortLimit, &v)) return false;
        SetValueOf(destination, SInt16(v));
        return true;
      }
      case kLongType:
        SetValueOf(destination, RoundTiesEven(x));
        return true;
      case kEnumType:
        destination->value[kLevelByte] = UInt8(RoundTiesEven(x));
        return true;
      case kDateType: {
        /* Dates past 1972 lie above the signed range: keep their unsigned value. */
        UInt32 date = 0;
        if (!DateFromDouble(x, kLongLimit, &date)) return false;
        SetValueOf(destination, date);
        return true;
      }
      case kSingleType:
        SetValueOf(destination, float(x));
        return true;
      default:
        SetValueOf(destination, x);
        return true;
    }
  }
  *handled = false;
  return false;
}

// The source value is a pointer to a Pascal string. Most callers accept only status 0; with
// onlyTwoFails set, as for dates, any status but 2 counts as converted.
bool ParseInto(const Finger* source, Finger* destination, UInt32 type, ObjectID owner, bool onlyTwoFails) {
  Ptr s = ValueOf<Ptr>(source);
  SInt16 status = DoStatEdits(reinterpret_cast<StringPtr>(s), type, owner, destination);
  return onlyTwoFails ? status != kNotParsed : status == kParsedOK;
}

bool ToShort(const Finger* s, Finger* d) {
  double x;
  switch (s->type) {
    case kLongType: {
      SInt32 v = ValueOf<SInt32>(s);
      // The range is symmetric, so -32768 is refused here just as RoundedWithin refuses it for the
      // real types.
      if (v < -kShortLimit || v > kShortLimit) return false;
      SetValueOf(d, SInt16(v));
      return true;
    }
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType:
    {
      x = s->type == kSingleType ? double(ValueOf<float>(s)) : ValueOf<double>(s);
      SInt32 v;
      if (!RoundedWithin(x, kShortLimit, &v)) return false;
      SetValueOf(d, SInt16(v));
      return true;
    }
    case kEnumType:
      SetValueOf(d, SInt16(s->value[kLevelByte]));
      return true;
    case kDateType: {
      SInt32 v = ValueOf<SInt32>(s);
      if (v < INT16_MIN || v > INT16_MAX) return false;
      SetValueOf(d, SInt16(v));
      return true;
    }
    case kTextType:
    case kCompileMeType:
      return ParseInto(s, d, kShortType, 0, false);
    default:
      return false;
  }
}

bool ToLong(const Finger* s, Finger* d) {
  switch (s->type) {
    case kShortType:
      SetValueOf(d, SInt32(ValueOf<SInt16>(s)));
      return true;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: {
      SInt32 v;
      if (!RoundedWithin(ValueOf<double>(s), kLongLimit, &v)) return false;
      SetValueOf(d, v);
      return true;
    }
    case kSingleType: {
      float f = ValueOf<float>(s);
      // The bound is 2^31 because a float cannot hold 2147483647. Either end passes this test, but
      // RoundTiesEven or the value itself then yields INT32_MIN, the missing long.
      if (!(f >= -kTwoTo31 && f <= kTwoTo31)) return false;
      SetValueOf(d, RoundTiesEven(f));
      return true;
    }
    case kEnumType:
      SetValueOf(d, SInt32(s->value[kLevelByte]));
      return true;
    case kDateType: {
      UInt32 v = ValueOf<UInt32>(s);
      // A date from 2^31 up would turn negative as a signed long.
      if (v >= 0x80000000u) return false;
      SetValueOf(d, SInt32(v));
      return true;
    }
    case kTextType:
    case kCompileMeType:
      return ParseInto(s, d, kLongType, 0, false);
    default:
      return false;
  }
}

bool ToDouble(const Finger* s, Finger* d) {
  switch (s->type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType:
    case kEnumType:
    case kDateType: {
      double x = 0;
      ConvertType(s, &x);
      SetValueOf(d, x);
      return true;
    }
    case kTextType:
    case kCompileMeType:
      // Extended, currency and double destinations all come here, so the parser is given the
      // destination's own type.
      return ParseInto(s, d, d->type, 0, false);
    default:
      return false;
  }
}

bool ToSingle(const Finger* s, Finger* d) {
  switch (s->type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kDateType:
    case kEnumType: {
      double x = 0;
      ConvertType(s, &x);
      // A float holds 24 significant bits, so large longs and dates are rounded: 16777217 becomes
      // 16777216.
      SetValueOf(d, float(x));
      return true;
    }
    case kTextType:
    case kCompileMeType:
      return ParseInto(s, d, kSingleType, 0, false);
    default:
      return false;
  }
}

bool ToEnum(const Finger* s, Finger* d) {
  switch (s->type) {
    case kShortType:
      StoreLevel(d, ValueOf<SInt16>(s));
      return true;
    case kLongType:
    case kDateType:
      StoreLevel(d, SInt16(UInt16(ValueOf<UInt32>(s) & 0xFFFF)));
      return true;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType: {
      double x = s->type == kSingleType ? double(ValueOf<float>(s)) : ValueOf<double>(s);
      // A number outside the 32-bit range, or NaN, rounds to INT32_MIN, whose low 16 bits are 0,
      // so it ends as level 0.
      StoreLevel(d, SInt16(UInt16(UInt32(RoundTiesEven(x)) & 0xFFFF)));
      return true;
    }
    case kTextType:
    case kCompileMeType:
      // The owner is passed along here, unlike in the other text conversions, because a level
      // belongs to a particular owner.
      return ParseInto(s, d, kEnumType, d->owner, false);
    default:
      return false;
  }
}

bool ToDate(const Finger* s, Finger* d) {
  UInt32 date = 0;
  switch (s->type) {
    case kShortType:
    case kLongType: {
      SInt32 v = s->type == kShortType ? ValueOf<SInt16>(s) : ValueOf<SInt32>(s);
      if (v < 0) return false;
      SetValueOf(d, UInt32(v));
      return true;
    }
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      if (!DateFromDouble(ValueOf<double>(s), kLongLimit, &date)) return false;
      SetValueOf(d, date);
      return true;
    case kSingleType:
      // The split is 2^31 for floats. Exactly 2^31 overflows RoundTiesEven to INT32_MIN, but those
      // bits are 0x80000000, which is the right unsigned date.
      if (!DateFromDouble(ValueOf<float>(s), kTwoTo31, &date)) return false;
      SetValueOf(d, date);
      return true;
    case kEnumType: {
      Str255 text;
      Finger level = *s;
      // A level becomes a date through its formatted text, not its number. MString takes a pointer
      // it may write through, hence the copy of the const source.
      MString(text, &level, s->digits, kTextWidth);
      return DoStatEdits(text, kDateType, 0, d) != kNotParsed;
    }
    case kTextType:
    case kCompileMeType:
      return ParseInto(s, d, kDateType, 0, true);
    default:
      return false;
  }
}

bool ToText(const Finger* s, Finger* d) {
  Str255 text;
  Finger copy = *s;
  MString(text, &copy, s->digits, kTextWidth);
  Ptr p = NewPtrFromPString(text);
  SetValueOf(d, p);
  // The text was newly allocated for the destination, which must therefore own it. If the
  // allocation failed, the flag stays clear and the conversion fails.
  d->owns = p != nullptr;
  return p != nullptr;
}

bool ToList(const Finger* s, Finger* d) {
  // Texts and lists are not wrapped in a list; they convert to the missing value.
  if (IsTextType(s->type) || s->type == kClusterType) return false;
  SInt16 width = ListElementWidth(s->type);
  if (width <= 0) return false;
  ValueList list = {1, s->type, NiceNewHandleClear(width)};
  if (list.elements == nullptr) return false;
  ValueListSetItem(&list, 1, s, kFalse);
  // From here the destination holds the new handle.
  SetListOf(d, list);
  return true;
}

bool ToRange(const Finger* s, Finger* d) {
  if (!FingerTypeIsNumeric(s->type)) return false;
  SInt16 width = GetLength(s->type);
  // Both bounds lie one after the other in the range's bytes, the upper one at offset width; a
  // short uses bytes 0-1 and 2-3.
  if (width <= 0 || width > 8) return false;
  RangeValue range = {1, 1, kRangeBothBounds, s->type, {}};
  // A level sits at kLevelByte in a value but fills one byte per bound in a range, so it is placed
  // by hand.
  if (s->type == kEnumType) {
    range.bounds[0] = range.bounds[1] = s->value[kLevelByte];
  } else {
    std::memcpy(range.bounds, s->value, size_t(width));
    std::memcpy(range.bounds + width, s->value, size_t(width));
  }
  SetRangeOf(d, range);
  return true;
}

bool SameType(const Finger* s, Finger* d) {
  std::memcpy(d->value, s->value, kMaxValueWidth);
  if (d->type == kEnumType) {
    // The copied level is checked again because the destination may have another owner with fewer
    // rows.
    StoreLevel(d, s->value[kLevelByte]);
  } else if (IsTextType(d->type)) {
    // The destination only borrows the source's string, so the source must keep it alive for as
    // long as the destination is used.
    d->owns = 0;
  } else if (d->type == kClusterType) {
    ValueList list = ListOf(s);
    if (list.elements != nullptr) {
      Handle copy = nullptr;
      // Without a copy of the handle, both values would refer to the same list storage.
      if (NiceHandToHand(list.elements, &copy) != noErr) return false;
      list.elements = copy;
      // Copying the handle copies only its bytes, so text elements would still point at the
      // source's strings.
      DuplicateListStrings(&list);
      SetListOf(d, list);
    }
  }
  return true;
}

}  // namespace

// Returns INT32_MIN for NaN and for results outside 32 bits; callers storing a long rely on that
// being its missing value. 2.5 gives 2 and 3.5 gives 4.
SInt32 RoundTiesEven(double x) {
  double r = std::nearbyint(x);
  if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) return INT32_MIN;
  return SInt32(r);
}

extern "C" {

Boolean FingerTypeIsNumeric(UInt32 type) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kEnumType:
    case kCurrencyType:
    case kDateType:
    case kSingleType:
    case kDoubleType:
      return true;
    default:
      return false;
  }
}

// Missing values are not singled out here, so a caller that cares must test for them first.
void ConvertType(const Finger* f, double* x) {
  switch (f->type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType:
    case kDateType:
      *x = ElementAsDouble(f->type, f->value);
      break;
    case kEnumType:
      *x = f->value[kLevelByte];
      break;
    case kRangeType: {
      // The lower bound stands for the whole range, even when the bounds differ; FromListOrRange
      // is stricter.
      RangeValue range = RangeOf(f);
      *x = range.kind == kRangeBothBounds && FingerTypeIsNumeric(range.elementType)
               ? ElementAsDouble(range.elementType, range.bounds)
               : 0;
      break;
    }
    // These types leave the output untouched, so the caller must give it a value beforehand. Lists
    // and other remaining types set it to 0.
    case kTextType:
    case kCompileMeType:
    case kAnyType:
    case kObjectType:
      break;
    default:
      *x = 0;
      break;
  }
}

void ExtendedToInternal(Finger* f, double x) {
  switch (f->type) {
    case kShortType: {
      SInt32 v;
      if (RoundedWithin(x, kShortLimit, &v)) {
        SetValueOf(f, SInt16(v));
      } else {
        ReturnMissing(f);
      }
      break;
    }
    case kLongType:
      SetValueOf(f, RoundTiesEven(x));
      break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      SetValueOf(f, x);
      break;
    case kSingleType:
      SetValueOf(f, float(x));
      break;
    case kEnumType:
      f->value[kLevelByte] = UInt8(UInt32(RoundTiesEven(x)) & 0xFF);
      break;
    case kDateType: {
      UInt32 date = 0;
      // Values below 1 become missing here, whereas ToDate accepts 0 as a date.
      if (x >= 1 && DateFromDouble(x, kLongLimit, &date)) {
        SetValueOf(f, date);
      } else {
        ReturnMissing(f);
      }
      break;
    }
    case kLongDateType:
      SetValueOf(f, UInt32(0));
      SetValueOf(f, UInt32(RoundTiesEven(x)), 4);
      break;
    case kTextType:
    case kCompileMeType:
      // The number is not formatted; a text value simply gets a null pointer.
      SetValueOf(f, Ptr(nullptr));
      break;
    case kClusterType: {
      // The handle need not be cleared, as its only element is filled at once below.
      ValueList list = {1, kExtendedType, NiceNewHandle(sizeof(double))};
      if (list.elements == nullptr) {
        ReturnMissing(f);
        break;
      }
      std::memcpy(*list.elements, &x, sizeof x);
      SetListOf(f, list);
      break;
    }
    case kRangeType: {
      RangeValue range = {1, 1, kRangeBothBounds, kExtendedType, {}};
      std::memcpy(range.bounds, &x, sizeof x);
      std::memcpy(range.bounds + sizeof x, &x, sizeof x);
      SetRangeOf(f, range);
      break;
    }
    case kNullType:
      ReturnMissing(f);
      break;
    default:
      break;
  }
}

void TransValue(const Finger* source, Finger* destination) {
  // This comes first so that the codes marking missing values never reach the arithmetic as
  // ordinary numbers.
  if (IsMissing(source)) {
    ReturnMissing(destination);
    return;
  }
  bool converted = false;
  if (source->type == destination->type) {
    converted = SameType(source, destination);
  } else {
    switch (destination->type) {
      case kShortType:
      case kLongType:
      case kExtendedType:
      case kCurrencyType:
      case kDoubleType:
      case kSingleType:
      case kEnumType:
      case kDateType: {
        // The digits are reset before the conversion is tried, so they are 0 even if it fails.
        if (destination->type == kExtendedType || destination->type == kCurrencyType) destination->digits = 0;
        bool handled = false;
        converted = FromListOrRange(source, destination, &handled);
        // This leaves the outer switch, keeping the answer for a list or range and skipping the
        // scalar helpers.
        if (handled) break;
        switch (destination->type) {
          case kShortType:
            converted = ToShort(source, destination);
            break;
          case kLongType:
            converted = ToLong(source, destination);
            break;
          case kSingleType:
            converted = ToSingle(source, destination);
            break;
          case kEnumType:
            converted = ToEnum(source, destination);
            break;
          case kDateType:
            converted = ToDate(source, destination);
            break;
          default:
            converted = ToDouble(source, destination);
            break;
        }
        break;
      }
      case kTextType:
      case kCompileMeType:
        converted = ToText(source, destination);
        break;
      case kClusterType:
        converted = ToList(source, destination);
        break;
      case kRangeType:
        converted = ToRange(source, destination);
        break;
      default:
        converted = false;
        break;
    }
  }
  // A helper may have failed after writing part of the destination; this puts it in a defined
  // state.
  if (!converted) ReturnMissing(destination);
}

/* Whether changing a column's stored values between the types can lose information. */
Boolean TypeChangeMayLoseData(UInt32 fromType, UInt32 toType) {
  // The bound on the type keeps an unknown number from passing as lossless merely because both
  // sides are equal.
  if (fromType == toType && toType < kDataTypeCount) return kFalse;
  // Answers no loss only for the source types listed, so a type left out counts as risky.
  auto from = [fromType](std::initializer_list<UInt32> safe) {
    for (UInt32 t : safe) {
      if (t == fromType) return kFalse;
    }
    return kTrue;
  };
  switch (toType) {
    case kShortType:
      return from({kEnumType});
    case kLongType:
    case kDateType:
      return from({kShortType, kEnumType, kDateType});
    case kExtendedType:
    case kCurrencyType:
      return from({kShortType, kLongType, kExtendedType, kEnumType, kCurrencyType, kDateType, kSingleType, kDoubleType,
                   kNullType});
    // The real types are left out, so turning them into text counts as a possible loss.
    case kTextType:
      return from({kShortType, kLongType, kEnumType, kTextType, kDateType, kNullType, kLongDateType});
    case kClusterType:
    case kRangeType:
    case kAnyType:
    case kObjectType:
    // A short or a level fits a float exactly, but a long or a date may need more than its 24
    // bits. The types above share this list.
    case kSingleType:
      return from({kShortType, kEnumType});
    case kDoubleType:
      return from({kShortType, kLongType, kExtendedType, kEnumType, kCurrencyType, kDateType, kSingleType});
    case kNullType:
    case kLongDateType:
      return from({kShortType, kLongType, kEnumType, kDateType, kNullType, kLongDateType});
    default:
      return kTrue;
  }
}

}  // extern "C"
