/*
** Two menu definition procedures the menu bar registers: a colour palette,
** a grid of 20-pixel swatches from the program's colour table, and the
** pen-size menu of five line widths. Their item numbers are what the
** callers store: a palette item is the palette index plus one.
**
** The palette reads its table through the count the table states, bounded
** by the bytes the resource holds.
*/
#include <algorithm>

#include "draw_helpers.h"
#include "om_preferences.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "dialogs/custom_internal.h"

namespace {

constexpr SInt16 kColorPaletteDefinition = 129, kPenSizeDefinition = 131;

constexpr SInt16 kCell = 20;
constexpr SInt32 kSixteenColors = 16;
// Tables of up to 32 entries get 4 columns, larger ones 8.
constexpr SInt32 kWideGridEntries = 33;

/* The item marked since the palette last popped up; 0 when none. */
SInt16 gMarkedCell = 0;

// A null table means there is no palette to show; the other fields are then not to be used, since
// columns may be 0 and is a divisor elsewhere.
struct Grid {
  CTabHandle table;
  SInt32 entries, columns, rows;
};

// Worked out afresh for each menu message, so the grid follows the current colour count. Below 16
// colours, or without a usable table, it returns a null table and the caller falls back to another
// definition.
Grid PaletteGrid() {
  Grid g{nullptr, 0, 0, 0};
  const SInt32 colors = GetColorCount();
  if (colors < kSixteenColors) return g;
  Handle h = GetResource(kAppColorTableType, colors == kSixteenColors ? 2 : kFirstAppColorTable);
  if (h == nullptr || *h == nullptr) return g;
  g.table = reinterpret_cast<CTabHandle>(h);
  g.entries = StoredColorTableEntries(*h, size_t(GetHandleSize(h)));
  if (g.entries <= 0) {
    g.table = nullptr;
    return g;
  }
  g.columns = g.entries < kWideGridEntries ? 4 : 8;
  // Only full rows count: 35 entries give 8 columns and 4 rows, so the last 3 entries are neither
  // drawn nor selectable.
  g.rows = g.entries / g.columns;
  return g;
}

// The index counts from 0, and the added 1 skips the menu's border. With 8 columns, index 9 falls
// in column 1 of row 1, so its cell starts 21 pixels right of and below the menu's corner.
Rect CellRect(const Rect& menu, SInt32 index, SInt32 columns) {
  const SInt16 left = SInt16(menu.left + 1 + (index % columns) * kCell);
  const SInt16 top = SInt16(menu.top + 1 + (index / columns) * kCell);
  return Rect{top, left, SInt16(top + kCell), SInt16(left + kCell)};
}

// Drawn in XOR, so a second call with the same item removes the mark. The 2-pixel frame covers the
// pixel outside the cell and the cell's own black edge, leaving the swatch untouched. Pen and
// colours are left changed; ChoosePalette restores them.
void ToggleMark(const Rect& menu, SInt16 item, SInt32 columns) {
  Rect r = CellRect(menu, item - 1, columns);
  InsetRect(&r, -1, -1);
  const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  PenSize(2, 2);
  PenMode(patXor);
  FrameRect(&r);
}

void SetSize(MenuHandle menu, SInt16 width, SInt16 height) {
  (**menu).menuWidth = width;
  (**menu).menuHeight = height;
}

void DrawPalette(const Grid& g, const Rect& menu) {
  RGBColor saved[2];
  SaveColors(saved);
  RgnHandle clip = NewRgn();
  if (clip != nullptr) GetClip(clip);
  ClipToRectInCurrentClip(&menu);
  const RGBColor black = {0, 0, 0};
  RGBForeColor(&black);
  // The black ground shows through as the grid lines, because each swatch is painted one pixel
  // smaller on every side.
  PaintRect(&menu);
  for (SInt32 i = 0; i < g.rows * g.columns && i < g.entries; ++i) {
    Rect cell = CellRect(menu, i, g.columns);
    InsetRect(&cell, 1, 1);
    RGBForeColor(&(**g.table).ctTable[i].rgb);
    PaintRect(&cell);
  }
  if (clip != nullptr) {
    SetClip(clip);
    DisposeRgn(clip);
  }
  RestoreColors(saved);
}

void ChoosePalette(const Grid& g, const Rect& menu, Point hit, SInt16* item) {
  PenState pen;
  GetPenState(&pen);
  RGBColor saved[2];
  SaveColors(saved);
  SInt16 chosen = 0;
  const SInt16 h = SInt16(hit.h - menu.left - 1), v = SInt16(hit.v - menu.top - 1);
  if (h >= 0 && v >= 0 && h < g.columns * kCell && v < g.rows * kCell) {
    // Items count from 1. With 8 columns, h = 45 and v = 25 give row 1, column 2 and so item 1 * 8
    // + 2 + 1 = 11. A point outside the grid gives 0.
    chosen = SInt16((v / kCell) * g.columns + h / kCell + 1);
  }
  // Marks are toggled only on a change; redrawing for an unmoved mouse would erase the mark.
  if (chosen != gMarkedCell) {
    if (gMarkedCell != 0) ToggleMark(menu, gMarkedCell, g.columns);
    if (chosen != 0) ToggleMark(menu, chosen, g.columns);
    gMarkedCell = chosen;
  }
  *item = chosen;
  SetPenState(&pen);
  RestoreColors(saved);
}

// The height is the 5 items times 18 pixels; change these together.
constexpr SInt16 kPenItems = 5, kPenItemHeight = 18, kPenMenuWidth = 50, kPenMenuHeight = 90;
constexpr SInt16 kPenLineLength = 38;
// Width 0 stands for a dashed line one pixel thick.
constexpr SInt16 kPenWidths[kPenItems] = {0, 1, 2, 4, 6};

Rect PenItemRect(const Rect& menu, SInt16 item) {
  const SInt16 top = SInt16(menu.top + (item - 1) * kPenItemHeight);
  return Rect{top, menu.left, SInt16(top + kPenItemHeight), menu.right};
}

/* The item being shown inverted while the pen-size menu is open. */
SInt16 gPenHilited = 0;

}  // namespace

extern "C" {

void ColorPaletteMenuProc(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item) {
  const Grid g = PaletteGrid();
  if (g.table == nullptr) {
    DoMDef(message, menu, rect, hitPt, item, 0);
    return;
  }
  // The table must not be purged while its colours are being read, and drawing allocates memory.
  // Each case has to leave by break so that the HPurge at the end is reached.
  HNoPurge(reinterpret_cast<Handle>(g.table));
  // The 2 extra pixels are the one-pixel border on each side that CellRect skips.
  const SInt16 width = SInt16(g.columns * kCell + 2), height = SInt16(g.rows * kCell + 2);
  switch (message) {
    case mDrawMsg: DrawPalette(g, *rect); break;
    case mChooseMsg: ChoosePalette(g, *rect, hitPt, item); break;
    case mSizeMsg: SetSize(menu, width, height); break;
    case mPopUpMsg: {
      if (*item < 0 || *item > g.entries) *item = 0;
      const SInt16 column = SInt16(*item % g.columns + 1), row = SInt16(*item / g.columns + 1);
      /* The point arrives exchanged: the top in h, the left in v. */
      const SInt16 left = SInt16(hitPt.v - column * kCell), top = SInt16(hitPt.h - row * kCell);
      SetRect(rect, left, top, SInt16(left + width), SInt16(top + height));
      SetSize(menu, width, height);
      // A newly opened menu carries no mark; a stale number would make the first choose message
      // draw a frame instead of removing one.
      gMarkedCell = 0;
      break;
    }
    default: break;
  }
  HPurge(reinterpret_cast<Handle>(g.table));
}

void PenSizeMenuProc(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item) {
  switch (message) {
    case mDrawMsg: {
      PenState saved;
      GetPenState(&saved);
      EraseRect(rect);
      Pattern dashed, solid;
      // The first byte is the Pascal length, 16 hex digits for the 8 bytes of a pattern. The
      // literal is split because the \x escape would otherwise swallow the hex digits after it.
      StuffHex(&dashed, reinterpret_cast<ConstStr255Param>("\x10" "F0F0F0F0F0F0F0F0"));
      StuffHex(&solid, reinterpret_cast<ConstStr255Param>("\x10" "FFFFFFFFFFFFFFFF"));
      for (SInt16 i = 1; i <= kPenItems; ++i) {
        const SInt16 w = kPenWidths[i - 1];
        const Rect r = PenItemRect(*rect, i);
        PenSize(1, w == 0 ? 1 : w);
        PenPat(w == 0 ? &dashed : &solid);
        // The pen hangs below its point, so half the width is taken off to centre the line: width
        // 6 starts at 6 and fills rows 6 to 11 of the 18.
        MoveTo(SInt16(r.left + 6), SInt16(r.top + 9 - w / 2));
        Line(kPenLineLength, 0);
      }
      SetPenState(&saved);
      break;
    }
    case mChooseMsg: {
      SInt16 chosen = 0;
      // A point 40 pixels below the top gives 40 / 18 + 1 = 3.
      if (PtInRect(hitPt, rect)) chosen = SInt16((hitPt.v - rect->top) / kPenItemHeight + 1);
      // Reached when the rectangle is taller than the five items.
      if (chosen > kPenItems) chosen = 0;
      if (chosen != gPenHilited) {
        if (gPenHilited != 0) {
          Rect old = PenItemRect(*rect, gPenHilited);
          InvertRect(&old);
        }
        if (chosen != 0) {
          Rect now = PenItemRect(*rect, chosen);
          InvertRect(&now);
        }
        gPenHilited = chosen;
      }
      *item = chosen;
      break;
    }
    case mSizeMsg: SetSize(menu, kPenMenuWidth, kPenMenuHeight); break;
    case mPopUpMsg:
      // The point is exchanged here too: v holds the left, h the top.
      SetRect(rect, hitPt.v, hitPt.h, SInt16(hitPt.v + kPenMenuWidth), SInt16(hitPt.h + kPenMenuHeight));
      *item = 0;
      gPenHilited = 0;
      break;
    default: break;
  }
}

void RegisterCustomMenuDefinitions(void) {
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kColorPaletteDefinition,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(ColorPaletteMenuProc)));
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kPenSizeDefinition,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(PenSizeMenuProc)));
}

}  // extern "C"
