/*
** The drawing palette: the one floating tool window of the view windows
** (`TDrawPalette`, class 17). Its upper part is a grid of twelve cells (nine
** drawing tools, bring to front, send to back, the resize-from-centre
** toggle); its lower part shows the style of the front view's selection in
** six rows and three colour swatches, each popping up its menu of values.
** The same picture is the palette menu (`DrawPaletteMenuProc`), which can
** be torn off into the window.
**
** The record is one non-relocatable block made when the class is
** initialised; nothing of it is stored in documents.
*/
#ifndef NB_INCLUDE_DRAW_PALETTE_H
#define NB_INCLUDE_DRAW_PALETTE_H

#include "om.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "view_set.h"

/* Cells 0-11, then the areas 12 (arrange button) to 21 (colour frame). */
enum : SInt16 {
  kPaletteCells = 12,
  kPaletteArrange = 12,
  kPaletteFillPattern = 13,
  kPalettePenPattern = 14,
  kPaletteLineWidth = 15,
  kPaletteArrowheads = 16,
  kPaletteSymbol = 17,
  kPaletteSymbolSize = 18,
  kPalettePenColour = 19,
  kPaletteFillColour = 20,
  kPaletteColourFrame = 21,
  kPaletteParts = 22,
  kPaletteTornOff = 23,   /* the menu item of a tear-off */
  kPaletteNoPart = -1,
};

/* The tools, cells 0 to 8, are the view record's (kToolArrow ...,
   view_record.h). */

/* Window coordinates (top, left, bottom, right). */
struct DrawPaletteLayout {
  Rect content;
  Rect parts[kPaletteParts];   /* cells 0-11 and areas 12-21 */
};

struct DrawPaletteRecord {
  WindowRecord window;      /* the palette window; the record's address is the window */
  DrawPaletteLayout layout;
  UInt32 spare;             /* 0 when the window is made */
  Point tearOffPoint;
  SInt16 lastMenuItem;      /* part + 1; 23 torn off; 0 none */
  UInt8 closedByUser;
};

constexpr SInt16 kPaletteWidth = 78;
constexpr SInt16 kPaletteMenuID = 34;
constexpr SInt16 kPaletteMenuDefinition = 135;
/* Show or hide the palette for the object now in front (+20 object). */
constexpr SInt32 kPaletteFollowFront = 1725;

/* The field bit of ItemStyleAttributes each style area shows (0 for the
   arrange button). */
UInt16 DrawPaletteFieldBit(SInt16 area);

extern "C" {

/* The palette record (its window), nil when the class has none. */
DrawPaletteRecord* GetDrawPaletteWindow(void);
/* The layout for `icons` small icons in the tools' 'SICN'. */
void DrawPaletteComputeLayout(SInt16 icons, DrawPaletteLayout* layout);
/* The cell (0-11) or area (12-21) under a point in window coordinates;
   kPaletteNoPart between cells and outside. */
SInt16 DrawPalettePartAt(const DrawPaletteLayout* layout, Point point);
void DrawPaletteRedrawTools(ViewRecord* view);
void DrawPaletteSelectTool(ViewRecord* view, SInt16 tool);
void DrawPaletteMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
SInt16 DrawPaletteLastMenuItem(void);

}  // extern "C"

#endif
