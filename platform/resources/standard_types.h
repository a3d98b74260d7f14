/*
** Byte order of the standard Toolbox resource types. Resource files store
** every number big-endian; in memory the program reads its records in the
** processor's order. The Resource Manager converts the types listed here as
** it loads them and converts a copy back as it writes them, walking each
** layout only as far as the bytes go: a record shorter than its layout says
** is converted up to its end and no further.
*/
#ifndef NB_PLATFORM_RESOURCES_STANDARD_TYPES_H
#define NB_PLATFORM_RESOURCES_STANDARD_TYPES_H

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace nbres {

/* True when the layer converts `type` itself. */
bool IsStandardSwappedType(ResType type);

/* Converts `size` bytes of a resource of `type` between the stored and the
   processor's order. `toNative` is true when the bytes come from a file
   (counts are read after they are converted) and false when they are about
   to be written (counts are read before). Does nothing on a big-endian
   host or for a type it does not know. */
void SwapStandardResource(ResType type, bool toNative, uint8_t* data, size_t size);

}  // namespace nbres

#endif
