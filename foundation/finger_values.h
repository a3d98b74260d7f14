/*
** Reading and writing the value area of a Finger by type. The area sits at
** an odd multiple of two inside a 2-byte-packed record, so every access goes
** through memcpy rather than a typed pointer.
*/
#ifndef NB_FOUNDATION_FINGER_VALUES_H
#define NB_FOUNDATION_FINGER_VALUES_H

#include <cstring>

#include "finger.h"

template <class T>
inline T ReadAt(const UInt8* area, size_t at = 0) {
  T v;
  std::memcpy(&v, area + at, sizeof v);
  return v;
}

template <class T>
inline void WriteAt(UInt8* area, T v, size_t at = 0) {
  std::memcpy(area + at, &v, sizeof v);
}

template <class T>
inline T ValueOf(const Finger* f, size_t at = 0) {
  return ReadAt<T>(f->value, at);
}

template <class T>
inline void SetValueOf(Finger* f, T v, size_t at = 0) {
  WriteAt<T>(f->value, v, at);
}

/* An 'enum' level lies in the second byte; the first carries no meaning. */
constexpr size_t kLevelByte = 1;

inline ValueList ListOf(const Finger* f) { return ValueOf<ValueList>(f); }
inline void SetListOf(Finger* f, const ValueList& list) { SetValueOf(f, list); }
inline RangeValue RangeOf(const Finger* f) { return ValueOf<RangeValue>(f); }
inline void SetRangeOf(Finger* f, const RangeValue& range) { SetValueOf(f, range); }

inline bool IsTextType(UInt32 type) { return type == kTextType || type == kCompileMeType; }

/*
** Bytes one item of a list takes: the type's width, except that a text item
** is a native pointer. Types without item access take none.
*/
inline SInt16 ListElementWidth(UInt32 type) {
  switch (type) {
    case kNoneType:
    case kClusterType:
    case kAnyType:
    case kObjectType:
    case kNullType:
      return 0;
    case kTextType:
    case kCompileMeType:
      return SInt16(sizeof(Ptr));
    default:
      return GetLength(type);
  }
}

/* Rounding to an integer the way every conversion does: to nearest, ties to even. */
SInt32 RoundTiesEven(double x);

/* Copies the strings of a text list into fresh blocks, so that two lists never share them. */
bool DuplicateListStrings(ValueList* list);

#endif
