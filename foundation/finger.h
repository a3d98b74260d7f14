/*
** Finger: the one record in which a single value of any data type travels
** through the system, with its type, display format (flavor), number of
** decimals to show and the object that gives it meaning. The executable and
** the plug-ins exchange Fingers by address, so the layout (2-byte packing,
** 26-byte value area) is shared. Values are held inline except a 'TEXT' or
** 'sstr' string, which the Finger owns when `owns` is 1, and a 'clus' list,
** whose element handle it always owns. Pointers and handles in the value
** area have the native width; the stored form is written field by field.
*/
#ifndef NB_INCLUDE_FINGER_H
#define NB_INCLUDE_FINGER_H

#include "data_types.h"

#pragma pack(push, 2)

/* The value of a 'clus' Finger; a negative count is the missing list. */
struct ValueList {
  SInt16 count;
  UInt32 elementType;
  Handle elements;
};

/* Kinds of a range value. */
enum : UInt32 {
  kRangeUpperOnly = 0,
  kRangeBothBounds = 1,
  kRangeLowerOnly = 2,
};

/* The value of a 'rnge' Finger: the low bound, then the high bound right behind it. */
struct RangeValue {
  UInt8 lowIncluded;
  UInt8 highIncluded;
  UInt32 kind;
  UInt32 elementType;
  UInt8 bounds[16];
};

struct Finger {
  SInt16 digits;
  ObjectID owner;
  SInt16 flavor;
  UInt8 owns;
  UInt32 type;
  UInt8 value[kMaxValueWidth];
};

#pragma pack(pop)

static_assert(sizeof(Finger) == 40, "Fingers are exchanged by address as 40-byte records");
static_assert(sizeof(RangeValue) == kMaxValueWidth, "a range fills the value area");

extern "C" {

void ClearFinger(Finger* f);
void PointFingerAtString(Finger* f, StringPtr s);
void CopyFinger(const Finger* source, Finger* destination);
Boolean FingerOwnsData(const Finger* f);
void DisposeFinger(Finger* f);
Boolean IsMissing(const Finger* f);
void ReturnMissing(Finger* f);
Boolean IsInfinite(const Finger* f);
Boolean IsInfiniteSingle(float x);
Boolean IsInfiniteDouble(double x);
Boolean IsZero(const Finger* f);
Boolean IsOne(const Finger* f);
SInt16 CompareFingers(const Finger* a, const Finger* b);
void ReturnSmallestFingerOfType(Finger* f);
void ReturnLargestFingerOfType(Finger* f);
void FingerMimic(Finger* f, ObjectID variable);
/* `indices` holds the row and then `extraCount` further indices. */
OSErr GetValue(Finger* f, ObjectID variable, UInt32 row, SInt16 extraCount, const UInt32* extraIndices);
OSErr SetValue(Finger* f, ObjectID variable, UInt32 row);

/* Whether values of the type convert to a number (ConvertType). */
Boolean FingerTypeIsNumeric(UInt32 type);
/* Conversions between types; a conversion that cannot be made leaves the missing value. */
void ConvertType(const Finger* f, double* x);
void ExtendedToInternal(Finger* f, double x);
void TransValue(const Finger* source, Finger* destination);
Boolean TypeChangeMayLoseData(UInt32 fromType, UInt32 toType);
}

#endif
