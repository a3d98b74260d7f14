/*
** The drawing layer's direct GDI calls: circles with pens that stay inside
** the shape, fills with solid colours and hatch brushes in place of
** QuickDraw patterns, text rotated by quarter turns with a cached font, the
** font dialog, and the code page of a Macintosh font. The circle pen and
** brush and the rotated font are cached program-wide and deleted at exit.
*/
#ifndef NB_INCLUDE_VIEW_ITEMS_GDI_H
#define NB_INCLUDE_VIEW_ITEMS_GDI_H

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"

/* Circle modes. */
enum : SInt16 { kCircleOutline = 0, kCircleFilled = 1, kCircleRightHalfFilled = 2 };

/* The record RotatePointAboutCentre works on; angle -1 once sine and
   cosine are computed, so following points reuse them. */
struct RotationRecord {
  double sine;
  double cosine;
  double dx;
  double dy;
  double angle;   /* tenths of a degree */
  Point centre;
  Point point;
  Point result;
};

/* The font dialog's style record. */
struct FontStyleRecord {
  SInt16 font;
  UInt8 face;
  SInt16 size;
};

extern "C" {

/* The logical brush for a fill pattern code; false when it fills nothing. */
Boolean GdiBrushForPattern(const RGBColor* color, SInt16 code, win32::LOGBRUSH* brush);

void GdiFrameOvalOrPie(const Rect* r, const RGBColor* color, SInt16 mode, SInt16 penWidth);
OSErr GdiFillRectWithPattern(const RGBColor* color, SInt16 code, const Rect* r);
OSErr GdiFillRoundRectWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
OSErr GdiPaintOvalWithPattern(const RGBColor* color, SInt16 code, const Rect* r);
OSErr GdiFillOvalWithPattern(const RGBColor* color, SInt16 code, const Rect* r);
OSErr GdiPaintArcWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 start, SInt16 arc);
OSErr GdiFillRgnWithPattern(const RGBColor* color, SInt16 code, RgnHandle rgn);
OSErr GdiFillPolyWithPattern(const RGBColor* color, SInt16 code, PolyHandle poly);
OSErr GdiFillArcWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 start, SInt16 arc);

OSErr BeginBoundTextOutput(void);
OSErr SelectRotatedTextFont(win32::HDC dc, const char* text, SInt32 length, SInt32 escapement, GrafPtr port);
win32::BOOL TextOutMacChars(win32::HDC dc, int x, int y, const char* text, SInt32 length);
void RotatePointAboutCentre(RotationRecord* rotation);
OSErr DeleteCachedGdiObjects(void);
void DeleteRotatedTextFont(void);
/* Starts the Toolbox managers in the order the program relies on and runs
   the program; returns when it has ended. */
void InitToolbox(void);

Boolean ChooseFontDialog(FontStyleRecord* style, StringPtr name, win32::HDC dc, UInt32 flags);
/* The font dialog on the port's device context, starting from and
   answering into `style` (`flags` as ChooseFontDialog takes them), with
   the windows behind it painted while it is up; true when a font was
   chosen. */
Boolean ChooseFontWithDialog(FontStyleRecord* style, GrafPtr port, UInt32 flags);
/* Baseline alignment on the device context, the current position moving
   with each output when `updatePosition` is set; answers the alignment it
   replaced. */
win32::UINT SetTextAlignment(win32::HDC dc, UInt8 updatePosition);
uintptr_t ChooseFontHook(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

/* What the caches hold now (for checks of their reuse). */
void GdiCachedObjects(win32::HPEN* pen, win32::HBRUSH* brush, win32::HFONT* rotatedFont);

/* The Windows code page of a data set's font. */
OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage);
}  // extern "C"

#endif
