/*
** A 'CURS' resource copied out as raw record bytes, for the cursor calls
** that cannot see the Resource Manager's record declarations beside
** QuickDraw's.
*/
#ifndef NB_PLATFORM_CURSORS_CURSOR_RESOURCE_H
#define NB_PLATFORM_CURSORS_CURSOR_RESOURCE_H

#include <cstddef>

#include "platform/types.h"

namespace nbcursor {

constexpr size_t kCursorRecordSize = 68;

/* Copies the 68 bytes of 'CURS' id; false when it is missing or short. */
bool LoadCursorRecord(SInt16 id, void* out);

}  // namespace nbcursor

#endif
