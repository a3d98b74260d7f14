/*
** The bridge between QuickDraw ports and GDI device contexts: the device
** context a port draws into (its own, or a metafile DC swapped in), the
** port-to-device transform, the port's text attributes bound to the DC as
** a Windows font, Windows fonts for Macintosh fonts, and the special brush
** with which QuickDraw fills paint instead of their pattern.
**
** Device coordinates of a port's own DC are the port's local coordinates,
** and a metafile DC records them as they are, so the port-to-device
** transform is the identity on every DC the program draws into; XformXY
** and GetXformPenSize still go through it so that a scaling device needs
** only XformUpdate.
*/
#ifndef NB_PLATFORM_GDI_QD_BRIDGE_H
#define NB_PLATFORM_GDI_QD_BRIDGE_H

#include "platform/gdi/gdi.h"

namespace win32 {

/* Metafile kinds of ASI_SwaphDC. */
enum : int { kSwapNone = 0, kSwapWmf = 1, kSwapEmf = 2 };
/* Character sets the program looks at. */
enum : BYTE { ANSI_CHARSET = 0, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128 };

/* The DC of the current port: the one swapped in, else the port's own
   (made on first use). Null without a current port. */
HDC ASI_GetCurrentDC();
/* From now on the current port's drawing goes to `dc` (kind 1 or 2: a
   metafile DC), or back to its own DC (null, or kind 0). Answers the DC
   in use before. */
HDC ASI_SwaphDC(HDC dc, int kind);
/* The metafile kind swapped into the current port (0 when none). */
int GdiSwappedKind();
/* Whoever closes a port whose DC was asked for lets the bridge free it. */
void GdiReleasePort(GrafPtr port);

/* Port (local QuickDraw) coordinates to device coordinates, in place. */
void XformXY(LONG* x, LONG* y);
void XformUpdate();
/* The current port's pen size in device units. */
void GetXformPenSize(LONG* width, LONG* height);

/* The Windows colour of a QuickDraw colour (each component's high byte). */
COLORREF WPALRGB(const RGBColor* color);

/* Kind 1: selects the current port's font, size and face into its DC as a
   Windows font (recorded when the DC records). Answers FALSE without a
   current port or when the font cannot be made. */
BOOL SetTextAttributes(int kind);
/* The font so bound for the current port and, when `font` is given, its
   record. Null when none is bound. */
HFONT ASI_GetBindTextAttributesHFONT(LOGFONTA* font);

/* SelectObject, which on a recording DC also records the selection. */
HGDIOBJ MetaSelectObject(HDC dc, HGDIOBJ obj);

/* The Windows font record for a Macintosh font number, face and size:
   height -size (the em), weight 700 for bold, italic and underline from
   the face, the font's name, and its character set (Shift-JIS for the
   Japanese font numbers 16384-16895, the symbol set for "Symbol"). */
OSErr MacFont2LogFont(int16_t fontNum, int16_t face, int16_t size, LOGFONTA* font);
BOOL LoadEnumLogFont(int16_t fontNum, int16_t face, int16_t size, LOGFONTA* font);

/* use 1: QuickDraw's paint and fill operations on ports paint with this
   brush in place of their pattern until turned off (use 0); create 1 makes
   the GDI brush at once. */
void SetUseSpecialBrush(const LOGBRUSH* brush, int use, int create);
BOOL DidCreateSpecialBrush();
/* 1: deletes the brush SetUseSpecialBrush made. */
void ClearCurBrush(int which);

}  // namespace win32

#endif
