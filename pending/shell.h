/*
** Stand-ins for the parts of the shell not built yet: centring on the main
** frame and the watch cursor the start routine copies.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

extern "C" {

/* The system's watch cursor as the start routine copied it. */
extern Cursor WatchCursor;

/* Centres a Toolbox rectangle over the main frame's client area (an empty
   one is left alone). */
void CenterRectOnFrame(Rect* rect);
}

#endif
