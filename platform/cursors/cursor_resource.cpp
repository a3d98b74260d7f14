/*
** Reads a cursor record through the Resource Manager, checking its size.
*/
#include "platform/cursors/cursor_resource.h"

#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbcursor {

static_assert(sizeof(Cursor) == kCursorRecordSize, "a cursor record is 68 bytes");

bool LoadCursorRecord(SInt16 id, void* out) {
  CursHandle h = GetCursor(id);
  if (h == nullptr || *h == nullptr) return false;
  std::memcpy(out, *h, kCursorRecordSize);
  return true;
}

}  // namespace nbcursor
