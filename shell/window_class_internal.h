/*
** The window class's geometry routines for the rest of the shell: the
** divider drag's arithmetic, fitting a rectangle to the screen, the
** stagger position and the grow box.
*/
#ifndef NB_SHELL_WINDOW_CLASS_INTERNAL_H
#define NB_SHELL_WINDOW_CLASS_INTERNAL_H

#include "window_class.h"

/* Where a divider lands: -1 when dragged below half the minimum (the
   divider goes away), the minimum when below it. */
SInt16 DividerPosition(SInt16 current, SInt16 offset, SInt16 minimum);
/* The drag itself, from the mouse position; a double click answers the
   alternate position (-1 when it is the current one). */
SInt16 DividerDragResult(const WinDividerDragMessage& m, Point mouse, bool doubleClick);
void ConstrainRectToScreen(Rect* rect);
Boolean RectLeftPastMargin(const Rect* rect);

#endif
