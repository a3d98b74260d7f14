/*
** The drawing layer's services (include/data/drawing_hooks.h). The record is
** constant-initialised, so an installation made while the library's other
** globals are still being built always lands.
*/
#include "drawing_hooks.h"

#include "om.h"

namespace {

constinit DrawingHooks gDrawing = {};

}  // namespace

extern "C" void InstallDrawingHooks(const DrawingHooks* hooks) { gDrawing = hooks == nullptr ? DrawingHooks{} : *hooks; }

namespace nbhooks {

bool RunToolbox(bool automation) {
  if (gDrawing.runToolbox == nullptr) return false;
  gDrawing.runToolbox(automation);
  return true;
}

void ReleaseDrawingCaches() {
  if (gDrawing.releaseGdiCaches != nullptr) gDrawing.releaseGdiCaches();
}

OSErr CodePageOfFont(SInt16 font, SInt16 size, SInt16* codePage) {
  if (gDrawing.codePageOfFont != nullptr) return gDrawing.codePageOfFont(font, size, codePage);
  *codePage = 0;
  return noErr;
}

}  // namespace nbhooks
