/*
** The drawing layer's services, as a hook record the drawing items install
** while the library loads (draw/toolbox_start.cpp), so that the data layer
** (a font's code page) and the shell (the run and exit) link without the
** drawing layer above them.
*/
#ifndef NB_INCLUDE_DRAWING_HOOKS_H
#define NB_INCLUDE_DRAWING_HOOKS_H

#include "platform/types.h"

/* The drawing layer, for the shell's run and exit: the Toolbox start-up,
   which runs the program and returns when it ends (automation tells a
   start made for OLE automation), and the freeing of the GDI objects the
   drawing bridge keeps. */
struct DrawingHooks {
  void (*runToolbox)(Boolean automation);
  void (*releaseGdiCaches)(void);
  /* The Windows code page of a font, for the data sets' text. */
  OSErr (*codePageOfFont)(SInt16 font, SInt16 size, SInt16* codePage);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallDrawingHooks(const DrawingHooks* hooks);
}

namespace nbhooks {

/* Without the drawing layer nothing runs the program (false: the caller
   starts the Toolbox itself) and there are no GDI objects to free. */
bool RunToolbox(bool automation);
void ReleaseDrawingCaches();
/* Without the drawing layer no font has a code page (0, noErr). */
OSErr CodePageOfFont(SInt16 font, SInt16 size, SInt16* codePage);

}  // namespace nbhooks

#endif
