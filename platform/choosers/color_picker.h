/*
** The colour picker: our own movable modal window with the prompt, the
** colour it started from beside the one being made, a bar for each of red,
** green and blue (0..255 steps), and OK and Cancel. Driven by the Event
** Manager like any window, so tests post the clicks and keys. Texts come
** from 'STR#' 32101 of the open resource files.
*/
#ifndef NB_PLATFORM_CHOOSERS_COLOR_PICKER_H
#define NB_PLATFORM_CHOOSERS_COLOR_PICKER_H

#include "platform/quickdraw/qd_records.h"
#include "platform/types.h"

extern "C" {

/* Asks for a colour starting from *inColor, the window's top-left at
   `where` (global; {0, 0} centres it). True when confirmed, with the colour
   in *outColor (a component left alone keeps its exact value); Cancel,
   Escape and Command-period answer false and leave *outColor as it was. */
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);
}

#endif
