/*
** Fitting texts to pixel widths with an ellipsis, drawing a string justified
** in a rectangle (dimmed when needed), putting values in for the placeholders
** of a message text, and a few small services of the user interface: the
** text of a menu item, the modifier-key tests, the standard answer for
** commands that are not available, the file dialogs' format pop-up and the
** test of the start-up cache status word. Widths and drawing use the current
** port and its font.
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
void ParamTextInPlace(StringPtr s, ConstStr255Param r1, ConstStr255Param r2, ConstStr255Param r3,
                      ConstStr255Param r4);
void GetMenuIDItemText(SInt16 menuID, SInt16 item, StringPtr destination);
Boolean IsCommandKeyDown(void);
Boolean IsOptionKeyDown(void);
SInt16 SorryGuy(void);
Boolean ClassCacheFailed(void);
void FillFormatPopupMenu(SInt32 count, Handle records, SInt16 choice);

/* The ellipsis the fitting routines append (at most 3 bytes), set at start-up. */
void SetEllipsisText(ConstStr255Param ellipsis);
}

#endif
