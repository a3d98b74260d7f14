/*
** Colours as RGB values with or without colour QuickDraw: the current
** port's colours set, read and saved, the eight classic colours an RGB
** value reduces to on a screen without colour QuickDraw, the colour count
** of a screen, and the system's colours of the Windows-style 3D look. The
** routines work on the current port.
*/
#ifndef NB_INCLUDE_RGB_COLORS_H
#define NB_INCLUDE_RGB_COLORS_H

#include "platform/quickdraw/qd_records.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

extern "C" {

extern RGBColor sysHighlightRGB, sysFaceRGB, sysShadowRGB, sysButtonTextRGB, sysWindowRGB,
    sysWindowTextRGB, sysGrayTextRGB;

/* Colours. */
void ReadSystem3DColors(void);
void SetForeRGB(const RGBColor* rgb);
void SetBackRGB(const RGBColor* rgb);
void GetForeRGB(RGBColor* rgb);
void GetBackRGB(RGBColor* rgb);
void SaveColors(RGBColor saved[2]);
void RestoreColors(const RGBColor saved[2]);
void ClearRGB(GrafPtr port, RGBColor* rgb);
Boolean IsForeColorBlack(void);
Boolean IsBackColorBlack(void);
Boolean IsBackColorWhite(void);
Boolean EqualRGB(const RGBColor* a, const RGBColor* b);
void InitClassicColorTable(void);
void DisposeClassicColorTable(void);

/* Screens: the colours the deepest screen under a local rectangle shows
   (the main screen's for nil), 2 without colour QuickDraw. */
SInt32 GetGDeviceColorCount(const Rect* localRect);
SInt32 GetColorCount(void);
}

/* The classic colour an RGB value reduces to without colour QuickDraw,
   and the RGB value a classic colour reads back as (full or zero
   channels); false when the colour is not one of the eight. */
SInt32 ClassicColorOf(const RGBColor* rgb);
bool RGBOfClassicColor(SInt32 classic, RGBColor* rgb);

#endif
