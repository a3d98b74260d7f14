/*
** Stand-in for what the list control asks of the shell's window layer and
** of the drawing helpers until they land: whether a window is in the
** window list, the scroll-bar width of the screen metrics, the sunken
** bevel around a list and the 3D size box. The bevel and the size box are
** drawn as plain black frames here.
*/
#ifndef NB_PENDING_SHELL_LISTS_H
#define NB_PENDING_SHELL_LISTS_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

extern "C" {

Boolean WLValidWindow(WindowPtr window);
SInt16 GetScrollBarWidth(void);
void DrawSunkenBevel(const Rect* rect);
void DrawSizeBox3D(const Rect* rect, Boolean active);
}

#endif
