/*
** Fitting texts to pixel widths with an ellipsis, and drawing a string
** justified in a rectangle (dimmed when needed). Widths and drawing use the
** current port and its font.
*/
#ifndef NB_INCLUDE_TEXT_FITTING_H
#define NB_INCLUDE_TEXT_FITTING_H

#include "platform/types.h"

/* Justifications as the platform numbers them. */
enum : SInt16 {
  kJustLeft = 0,
  kJustCenter = 1,
  kJustRight = -1,
};

extern "C" {

SInt16 SqueezeText(const void* text, UInt32 length, SInt16 width, SInt16* outWidth);
SInt16 SqueezeString(StringPtr s, SInt16 width);
SInt16 OnScreenJustification(SInt16 justification);
void DrawJustifiedString(ConstStr255Param s, const Rect* r, SInt16 justification);
void DrawFittedText(ConstStr255Param s, const Rect* r, SInt16 justification);
void DrawFittedTextDimmed(ConstStr255Param s, const Rect* r, SInt16 justification);

/* The ellipsis the fitting routines append (at most 3 bytes), set at start-up. */
void SetEllipsisText(ConstStr255Param ellipsis);
}

#endif
