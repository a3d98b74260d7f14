/*
** The drawing helpers and custom controls the whole program draws with
** (the colours they set are foundation/rgb_colors.h's): the saved state
** of a port, the program's colour tables and palette, the
** Windows-style 3D look in the system's colours, custom push buttons,
** pop-up boxes and the placement of pop-up menus, the colour palette and
** pen-size menu definitions, and small icons. Every routine draws into the
** current port and restores the port's pen, clip and colours it changed.
*/
#ifndef NB_INCLUDE_DRAW_HELPERS_H
#define NB_INCLUDE_DRAW_HELPERS_H

#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/qd_records.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"
#include "rgb_colors.h"

/* A port's drawing state; the clip copy belongs to the record until
   RestorePortState. */
struct PortState {
  GrafPtr port;
  SInt16 txFont, txSize, txFace, txMode;
  PenState pen;
  Point origin;
  RgnHandle clip;
  RGBColor fore, back;
};

/* Button styles of the custom buttons. */
enum : SInt32 {
  kButtonRect = 0,
  kButtonRounded = 1,
  kButtonRoundedShadow = 2,
  kButtonRectShadow = 3,
  kButtonInvisible = 4,
  kButton3D = 5,
};

enum : SInt16 {
  kColorPaletteMDEF = 129,
  kPenSizeMDEF = 131,
  kPopUpArrowSICN = 151,
  kPopUpArrowIndex = 5,
};

/* A button of the formula windows, as PtInEnabledItemRect reads it. */
struct EnabledItemRecord {
  Rect rect;
  Boolean enabled;
};

extern "C" {

/* Screens and ports. */
SInt16 GetScrollBarWidth(void);
void GetPortOriginCorner(Point* corner);
void SavePortState(PortState* state);
void RestorePortState(PortState* state);
void ResetPortToAppFont(void);

/* Colour tables and palette. */
CTabHandle GetAppColorTable(void);
CTabHandle GetLibraryColorTable(SInt16 id);
void GetPaletteRGB(RGBColor* rgb, SInt16 entry);
SInt16 FindNearestPaletteIndex(const RGBColor* rgb);

/* Inversion, regions, rectangles. */
void ColorInvertRect(const Rect* rect);
void ColorInvertRgn(RgnHandle rgn);
void ColorInvertRoundRect(const Rect* rect, SInt16 w, SInt16 h);
void ClipToRectInCurrentClip(const Rect* rect);
void DisposeRgnAndClear(RgnHandle* rgn);
void CopyWindowUpdateRgn(WindowPtr window, RgnHandle rgn);
void NoOpDrawHook(void);

/* 3D frames. */
void DrawBevel(const Rect* rect, const RGBColor* topLeft, const RGBColor* bottomRight);
void DrawSunkenFrameAround(Point p1, Point p2);
void DrawEtchedFrame(const Rect* rect);
void DrawRaisedBevel(const Rect* rect);
void DrawRaisedBox(const Rect* rect);
void DrawSunkenBevel(const Rect* rect);
void DrawPressedBox(const Rect* rect);
void DrawRaisedTextButton(ConstStr255Param text, const Rect* rect);
void DrawPressedTextButton(ConstStr255Param text, const Rect* rect);
void DrawSizeBox3D(const Rect* rect, Boolean active);

/* Custom buttons. */
void DrawCustomButtonFrame(ConstStr255Param label, const Rect* rect, SInt32 style);
void DrawCustomButtonPressed(ConstStr255Param label, const Rect* rect, SInt32 style);
Boolean TrackCustomButtonStyled(ConstStr255Param label, const Rect* rect, SInt32 style, Point pt);
Boolean TrackCustomButton(const Rect* rect);
void DrawSmallIconButton(SInt16 iconID, const Rect* rect);
Boolean PtInEnabledItemRect(Point pt, const EnabledItemRecord* item);

/* Pop-up boxes and menus. */
void FrameShadowRect(const Rect* rect);
void DrawPopUpBox(StringPtr text, const Rect* rect);
SInt32 PopUpMenuAtRect(MenuHandle menu, SInt16 item, Point pt, const Rect* rect);
SInt32 DoMDef(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item, SInt16 mdefID);
void ColorPaletteMenuProc(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item);
void PenSizeMenuProc(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item);
/* Registers the two above as 'MDEF' 129 and 131, which the colour and
   line menus name. */
void RegisterCustomMenuDefinitions(void);

/* Icons. */
void PlotNSICN(SInt16 sicnID, SInt16 index, const Rect* rect, Boolean frame, SInt16 mode);
void DrawSmallIcon(SInt16 familyID, const Rect* rect);
/* A variable's appearance icon (small icon `icon` of 'SICN' 153) centred in
   the rectangle, copied; unless plain, in mid grey on a colour screen. The
   foreground colour is left as it was. */
void DrawAppearanceIcon(const Rect* rect, SInt16 icon, Boolean plain);

/* Small utilities. */
void SetSmallLabelTextStyle(SInt16 mode, const RGBColor* fore, const RGBColor* back);
void DimRect(const Rect* rect);
void EraseAndInvalRect(const Rect* rect);
void GetRectResource(SInt16 id, Rect* rect);
void LocalRectToGlobal(GrafPtr port, Rect* rect);
void UseAltMissingText(void);
void UseStdMissingText(void);
}

#endif
