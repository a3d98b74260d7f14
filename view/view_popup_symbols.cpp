/*
** The plot-symbol grid ('MDEF' 128) and the symbol-size column ('MDEF' 134)
** of the palette and the view's style menus.
**
** The screen composes the open menu afresh whenever it is read, so a draw
** message may come many times while the menu is up, each time over a clean
** menu. Each procedure therefore remembers which cell it shows inverted,
** forgets it when it draws, and inverts against that record, never against
** the caller's idea of the old item: an inversion is always undone exactly.
*/
#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_set.h"

namespace {

/* Which item the menu takes as current, and which cell is inverted now. */
struct Highlight {
  // Item 0 stands for none. StartPopUp and the choose message set it, and the symbol grid reads it
  // to bring the highlight back after a redraw.
  SInt16 current = 0;
  // Must match the pixels on screen, since ShowItem clears a highlight by inverting this very cell
  // a second time.
  SInt16 shown = 0;
};

// Bit 0 of the flags enables the menu as a whole; the higher bits belong to single items and are
// not looked at here.
bool MenuEnabled(MenuHandle menu) { return ((**menu).enableFlags & 1) != 0; }

/* A disabled menu: every other pixel cleared. */
void GrayMenu(const Rect& r) {
  PenState saved;
  GetPenState(&saved);
  Pattern gray;
  // StuffHex takes a Pascal string: the length byte 16, then 16 hex digits for the pattern's 8
  // bytes. The literal is split because the \x escape would otherwise take the following A's as
  // more of its own digits.
  StuffHex(&gray, reinterpret_cast<ConstStr255Param>("\x10" "AA55AA55AA55AA55"));
  PenPat(&gray);
  // Clears only the pixels where the pattern has a bit and leaves the rest, so the drawn cells
  // still show through.
  PenMode(patBic);
  PaintRect(&r);
  SetPenState(&saved);
}

/* Moves the inverted cell to `item` (0: none). */
template <typename CellOf>
void ShowItem(Highlight& h, SInt16 item, CellOf cellOf) {
  // Inverting the same cell again would remove its highlight, so repeated choose messages over one
  // cell must do nothing.
  if (item == h.shown) return;
  if (h.shown != 0) {
    Rect old = cellOf(h.shown);
    InvertRect(&old);
  }
  if (item != 0) {
    Rect now = cellOf(item);
    InvertRect(&now);
  }
  h.shown = item;
}

/* ---- The symbol grid ---- */

constexpr SInt16 kSymbolCell = 19;
constexpr SInt16 kSymbolColumns = 4;
// The grid is square: the column count serves as the row count too, here and in the hit test.
constexpr SInt16 kSymbolItems = kSymbolColumns * kSymbolColumns;
constexpr SInt16 kSymbolMenuSide = kSymbolCell * kSymbolColumns;
constexpr SInt16 kSymbolInset = 4;

Highlight gSymbols;

// Items count from 1 along each row. Item 7 gives column 2 and row 1, so its cell starts 38 pixels
// right and 19 down. Item 0 has no cell and must be kept out by the caller.
Rect SymbolCell(const Rect& menu, SInt16 item) {
  const SInt16 c = SInt16((item - 1) % kSymbolColumns), r = SInt16((item - 1) / kSymbolColumns);
  const SInt16 left = SInt16(menu.left + c * kSymbolCell), top = SInt16(menu.top + r * kSymbolCell);
  return Rect{top, left, SInt16(top + kSymbolCell), SInt16(left + kSymbolCell)};
}

/* The highlight covers the cell's neighbouring pixel on every side. */
Rect SymbolHighlight(const Rect& menu, SInt16 item) {
  Rect r = SymbolCell(menu, item);
  // The highlight is 21 pixels wide on a pitch of 19, so neighbouring highlights overlap by two
  // pixels. That does no harm, because ShowItem undoes the old one with the same rectangle that
  // made it.
  InsetRect(&r, -1, -1);
  return r;
}

SInt16 SymbolItemAt(const Rect& menu, Point p) {
  if (!PtInRect(p, &menu)) return 0;
  // Only a rectangle larger than the grid needs the limit; the surplus then counts for the last
  // column or row. A point 40 right and 20 down gives column 2, row 1: item 7.
  const SInt16 c = std::min<SInt16>(SInt16((p.h - menu.left) / kSymbolCell), kSymbolColumns - 1);
  const SInt16 r = std::min<SInt16>(SInt16((p.v - menu.top) / kSymbolCell), kSymbolColumns - 1);
  return SInt16(r * kSymbolColumns + c + 1);
}

// Needs at least one corner. Between OpenPoly and ClosePoly the lines are recorded, not drawn; the
// outline is closed back to the first corner.
void DrawPolygon(std::initializer_list<Point> corners, bool filled) {
  PolyHandle poly = OpenPoly();
  const Point first = *corners.begin();
  MoveTo(first.h, first.v);
  for (const Point& p : corners) LineTo(p.h, p.v);
  LineTo(first.h, first.v);
  ClosePoly();
  if (poly == nullptr) return;
  if (filled) PaintPoly(poly);
  // A filled shape is framed as well, because the pen hangs below and right of the path and would
  // otherwise make the outlined twin slightly larger.
  FramePoly(poly);
  KillPoly(poly);
}

// Points are given as v, then h. In the grid's 11-pixel box h2 is 5 and f is 10, so the apex
// stands exactly midway over the base.
void DrawTriangleUp(const Rect& b, SInt16 h2, SInt16 f, bool filled) {
  DrawPolygon({Point{b.top, SInt16(b.left + h2)}, Point{SInt16(b.bottom - 1), b.left},
               Point{SInt16(b.bottom - 1), SInt16(b.left + f)}},
              filled);
}

void DrawTriangleDown(const Rect& b, SInt16 h2, SInt16 f, bool filled) {
  DrawPolygon({Point{b.top, b.left}, Point{b.top, SInt16(b.left + f)}, Point{SInt16(b.bottom - 1), SInt16(b.left + h2)}},
              filled);
}

void DrawDiamond(const Rect& b, SInt16 h2, SInt16 f, bool filled) {
  DrawPolygon({Point{b.top, SInt16(b.left + h2)}, Point{SInt16(b.top + h2), b.left},
               Point{SInt16(b.top + f), SInt16(b.left + h2)}, Point{SInt16(b.top + h2), SInt16(b.left + f)}},
              filled);
}

void DrawSymbol(SInt16 item, const Rect& b) {
  SInt16 w = SInt16(b.right - b.left);
  const SInt16 h2 = SInt16(w / 2), f = SInt16(2 * h2);
  const SInt16 t = SInt16(w / 3);
  // Some cases change the pen size, so each symbol starts from a normal pen and leaves one behind.
  PenNormal();
  switch (item) {
    case 1: FrameOval(&b); break;
    case 2: FrameRect(&b); break;
    case 3: DrawTriangleUp(b, h2, f, false); break;
    case 4: DrawDiamond(b, h2, f, false); break;
    case 5: {
      // Keeps w - t even so that the bars can be centred: 13 with t = 4 would leave 9, but 12
      // leaves 8 and an offset of 4.
      if (w % 3 == 1) --w;
      const SInt16 offset = SInt16((w - t) / 2);
      PenSize(t, t);
      MoveTo(SInt16(b.left + offset), b.top);
      // The pen is t pixels thick and hangs down and right, so the stroke stops t short: with w =
      // 11 and t = 3 it moves 8 and covers 11.
      Line(0, SInt16(w - t));
      MoveTo(b.left, SInt16(b.top + offset));
      Line(SInt16(w - t), 0);
      break;
    }
    case 6:
      PenSize(t, t);
      MoveTo(b.left, b.top);
      LineTo(SInt16(b.right - t), SInt16(b.bottom - t));
      MoveTo(b.left, SInt16(b.bottom - t));
      LineTo(SInt16(b.right - t), b.top);
      break;
    case 7: PaintOval(&b); break;
    case 8: PaintRect(&b); break;
    case 9: DrawTriangleUp(b, h2, f, true); break;
    case 10: DrawDiamond(b, h2, f, true); break;
    case 11: {
      Pattern black;
      StuffHex(&black, reinterpret_cast<ConstStr255Param>("\x10" "FFFFFFFFFFFFFFFF"));
      FrameOval(&b);
      // Angles run clockwise from the top, so this fills the right half of the circle.
      FillArc(&b, 0, 180, &black);
      break;
    }
    case 12:
      PenSize(2, 2);
      FrameRect(&b);
      break;
    case 13:
      FrameRect(&b);
      MoveTo(b.left, b.top);
      LineTo(SInt16(b.right - 1), SInt16(b.bottom - 1));
      MoveTo(b.left, SInt16(b.bottom - 1));
      LineTo(SInt16(b.right - 1), b.top);
      break;
    case 14: DrawTriangleDown(b, h2, f, false); break;
    case 15: DrawTriangleDown(b, h2, f, true); break;
    case 16:
      DrawDiamond(b, h2, f, false);
      MoveTo(b.left, SInt16(b.top + h2));
      LineTo(SInt16(b.right - 1), SInt16(b.top + h2));
      break;
    default: break;
  }
  PenNormal();
}

/* ---- The symbol-size column ---- */

constexpr SInt16 kSizeWidth = 21;
constexpr SInt16 kSizeHeight = 17;
// Item n shows entry n - 1. The sizes above 0 are odd, like the cell's 21 by 17, so each dot
// centres exactly: size 7 sits 7 pixels in and 5 down.
constexpr std::array<SInt16, 7> kDotSizes = {0, 1, 3, 5, 7, 11, 15};
constexpr SInt16 kSizeItems = SInt16(kDotSizes.size());
/* Size 0 shows as a circle of this diameter, struck through. */
constexpr SInt16 kNoSizeDiameter = 5;

Highlight gSizes;

Rect SizeCell(const Rect& menu, SInt16 item) {
  const SInt16 top = SInt16(menu.top + (item - 1) * kSizeHeight);
  return Rect{top, menu.left, SInt16(top + kSizeHeight), SInt16(menu.left + kSizeWidth)};
}

void DrawSizeDot(const Rect& cell, SInt16 size) {
  const SInt16 d = size == 0 ? kNoSizeDiameter : size;
  const SInt16 left = SInt16(cell.left + (kSizeWidth - d) / 2), top = SInt16(cell.top + (kSizeHeight - d) / 2);
  const Rect dot{top, left, SInt16(top + d), SInt16(left + d)};
  if (d == 1) {
    PaintRect(&dot);
  } else {
    FrameOval(&dot);
  }
  if (size == 0) {
    MoveTo(dot.left, SInt16(dot.bottom - 1));
    LineTo(SInt16(dot.right - 1), dot.top);
  }
}

/* Where a pop-up puts its menu, and the item it starts from. */
void StartPopUp(Highlight& h, SInt16* whichItem, SInt16 items, SInt16* item) {
  // With 0 given, the menu is placed by item 1 but nothing is current, so no cell starts inverted.
  // A value outside the range, such as 20 of 16, makes item 1 both the anchor and the current
  // item.
  const SInt16 given = *whichItem;
  *item = given < 1 || given > items ? SInt16(1) : given;
  h = Highlight{given == 0 ? SInt16(0) : *item, 0};
  if (given == 0) *whichItem = 0;
}

}  // namespace

extern "C" {

void SymbolGridMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  if (menu == nullptr || *menu == nullptr || menuRect == nullptr) return;
  SInt16 none = 0;
  if (whichItem == nullptr) whichItem = &none;
  // A copy, because the pop-up message writes its result into menuRect.
  const Rect area = *menuRect;
  auto highlight = [&](SInt16 item) { return SymbolHighlight(area, item); };
  switch (message) {
    case mDrawMsg: {
      PenState saved;
      GetPenState(&saved);
      EraseRect(&area);
      for (SInt16 item = 1; item <= kSymbolItems; ++item) {
        Rect box = SymbolCell(area, item);
        InsetRect(&box, kSymbolInset, kSymbolInset);
        DrawSymbol(item, box);
      }
      SetPenState(&saved);
      // The erase has wiped the inversion. With the old record kept, ShowItem would take the
      // current cell as already inverted and leave it plain.
      gSymbols.shown = 0;
      if (!MenuEnabled(menu)) {
        GrayMenu(area);
      } else {
        ShowItem(gSymbols, gSymbols.current, highlight);
      }
      break;
    }
    case mChooseMsg: {
      // Outside the grid this is 0, which removes the highlight and makes a later redraw show
      // none.
      const SInt16 item = SymbolItemAt(area, hitPt);
      ShowItem(gSymbols, item, highlight);
      gSymbols.current = item;
      *whichItem = item;
      break;
    }
    case mSizeMsg:
      (**menu).menuWidth = kSymbolMenuSide;
      (**menu).menuHeight = kSymbolMenuSide;
      break;
    case mPopUpMsg: {
      SInt16 item = 1;
      StartPopUp(gSymbols, whichItem, kSymbolItems, &item);
      const SInt16 c = SInt16((item - 1) % kSymbolColumns), r = SInt16((item - 1) / kSymbolColumns);
      /* The point comes exchanged: the top in h, the left in v. */
      menuRect->left = SInt16(hitPt.v - c * kSymbolCell);
      // Puts the item's own cell at the point: for item 7 the menu starts 38 pixels left of it and
      // 19 above.
      menuRect->top = SInt16(hitPt.h - r * kSymbolCell);
      menuRect->right = SInt16(menuRect->left + kSymbolMenuSide);
      menuRect->bottom = SInt16(menuRect->top + kSymbolMenuSide);
      break;
    }
    default: break;
  }
}

void LineWidthPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  if (menu == nullptr || *menu == nullptr || menuRect == nullptr) return;
  SInt16 none = 0;
  if (whichItem == nullptr) whichItem = &none;
  const Rect area = *menuRect;
  auto cell = [&](SInt16 item) { return SizeCell(area, item); };
  switch (message) {
    case mDrawMsg: {
      PenState saved;
      GetPenState(&saved);
      // DrawSizeDot draws with whatever pen it finds, unlike DrawSymbol, so the pen is set here
      // once for the whole column.
      PenNormal();
      EraseRect(&area);
      for (SInt16 item = 1; item <= kSizeItems; ++item) DrawSizeDot(SizeCell(area, item), kDotSizes[size_t(item - 1)]);
      SetPenState(&saved);
      // The cells are clean again, so the next choose message inverts its cell even if it is the
      // same one as before.
      gSizes.shown = 0;
      if (!MenuEnabled(menu)) GrayMenu(area);
      break;
    }
    case mChooseMsg: {
      SInt16 item = 0;
      // 40 pixels down gives 40 / 17 = 2, so item 3; the limit matters only in a rectangle taller
      // than the seven cells.
      if (PtInRect(hitPt, &area)) item = std::min<SInt16>(SInt16((hitPt.v - area.top) / kSizeHeight + 1), kSizeItems);
      ShowItem(gSizes, item, cell);
      gSizes.current = item;
      *whichItem = item;
      break;
    }
    case mSizeMsg:
      (**menu).menuWidth = kSizeWidth;
      (**menu).menuHeight = SInt16(kSizeItems * kSizeHeight);
      break;
    case mPopUpMsg: {
      SInt16 item = 1;
      StartPopUp(gSizes, whichItem, kSizeItems, &item);
      // The exchanged point again: v holds the left and h the top. For item 4 the menu starts 51
      // pixels above the point.
      menuRect->left = hitPt.v;
      menuRect->top = SInt16(hitPt.h - (item - 1) * kSizeHeight);
      menuRect->right = SInt16(menuRect->left + kSizeWidth);
      menuRect->bottom = SInt16(menuRect->top + kSizeItems * kSizeHeight);
      break;
    }
    default: break;
  }
}

}  // extern "C"
