/*
** What the elementary and distribution functions share: reading an
** argument as a whole number.
*/
#ifndef NB_PLUGINS_USERFUNC_ELEMENTARY_COMMON_H
#define NB_PLUGINS_USERFUNC_ELEMENTARY_COMMON_H

#include <cstring>

#include "plugins/userfunc/userfunc.h"

namespace nbuserfunc {

/* The argument as a whole number ('long'), rounded the way every conversion
   rounds (to nearest, ties to even); a missing argument, or one beyond the
   32-bit range, is the most negative whole number. */
inline SInt32 WholeOf(const Finger* f) {
  Finger whole;
  ClearFinger(&whole);
  whole.type = kLongType;
  TransValue(f, &whole);
  SInt32 n = 0;
  std::memcpy(&n, whole.value, sizeof n);
  return n;
}

}  // namespace nbuserfunc

#endif
