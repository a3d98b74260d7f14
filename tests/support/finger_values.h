/*
** Reading and making typed values byte for byte, for tests that check what
** a Finger holds rather than what the program shows of it.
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

}  // namespace nbtest

#endif
