/*
** The contents of a 'WIND' resource, read apart from the Window Manager's
** other files because the resource records and QuickDraw's records are
** declared separately.
*/
#ifndef NB_PLATFORM_WINDOWS_WINDOW_TEMPLATE_H
#define NB_PLATFORM_WINDOWS_WINDOW_TEMPLATE_H

#include "platform/types.h"

namespace nbwm {

struct WindowTemplate {
  Rect bounds;
  SInt16 procID;
  Boolean visible;
  Boolean goAwayFlag;
  SInt32 refCon;
  Str255 title;
};

/* False when the resource is missing or shorter than its fields say. */
bool LoadWindowTemplate(SInt16 windowID, WindowTemplate* out);

}  // namespace nbwm

#endif
