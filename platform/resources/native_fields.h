/*
** Fields of the standard records the Resource Manager hands out already in
** the processor's order ('CNTL', 'ALRT', 'DITL' ...): read as native
** numbers from any byte offset, since the records are packed.
*/
#ifndef NB_PLATFORM_RESOURCES_NATIVE_FIELDS_H
#define NB_PLATFORM_RESOURCES_NATIVE_FIELDS_H

#include <cstring>

#include "platform/types.h"

namespace nbres {

inline SInt16 NativeI16(const void* p) {
  SInt16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline SInt32 NativeI32(const void* p) {
  SInt32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace nbres

#endif
