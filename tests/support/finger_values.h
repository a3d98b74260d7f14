/*
** Reading and making typed values byte for byte, for tests that check what
** a Finger holds rather than what the program shows of it, and the blank and
** missing Fingers that tests start from.
*/
#ifndef NB_TESTS_SUPPORT_FINGER_VALUES_H
#define NB_TESTS_SUPPORT_FINGER_VALUES_H

#include <cstddef>
#include <cstring>

#include "finger.h"

namespace nbtest {

/* The value bytes at `at` as a T. */
template <class T>
T Read(const Finger& f, size_t at = 0) {
  T v;
  std::memcpy(&v, f.value + at, sizeof v);
  return v;
}

/* A cleared Finger of `type` holding v's bytes. */
template <class T>
Finger Make(UInt32 type, T v) {
  Finger f;
  ClearFinger(&f);
  f.type = type;
  std::memcpy(f.value, &v, sizeof v);
  return f;
}

/* A Finger of `type` and `flavor` whose other bytes are all zero. */
inline Finger Typed(UInt32 type, SInt16 flavor = 0) {
  Finger f;
  std::memset(&f, 0, sizeof f);
  f.type = type;
  f.flavor = flavor;
  return f;
}

/* The missing value of `type`, for a variable `owner` (0 for none). */
inline Finger MissingOf(UInt32 type, ObjectID owner = 0) {
  Finger f = Typed(type);
  f.owner = owner;
  ReturnMissing(&f);
  return f;
}

}  // namespace nbtest

#endif
