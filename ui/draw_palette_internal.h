/*
** What the drawing palette's files share: the state one drawing shows.
*/
#ifndef NB_UI_DRAW_PALETTE_INTERNAL_H
#define NB_UI_DRAW_PALETTE_INTERNAL_H

#include "draw_palette.h"
#include "view_items.h"

namespace nbpalette {

struct PaletteLook {
  bool active;        /* a view is in front (and, for the menu, it is enabled) */
  bool highlighted;   /* the window is highlighted: the current tool shows pressed */
  SInt16 tool;
  bool toggleOn;
  ItemStyleAttributes style;
};

/* The palette's font and colours in the current port. */
void UsePaletteFont(bool active);
void DrawCell(const DrawPaletteLayout& layout, SInt16 cell, bool pressed, bool toggleOn);
void DrawStyle(const DrawPaletteLayout& layout, const ItemStyleAttributes* style, bool active);
/* The whole palette in the current port, layout at its own coordinates. */
void DrawPalette(const DrawPaletteLayout& layout, const PaletteLook& look);

}  // namespace nbpalette

#endif
