/*
** The pattern grid pop-up ('MDEF' 130) of the palette and the view's style
** menus: cells 36 by 24; the pen-pattern menu (19) is 4 by 4 cells showing
** 'PAT#' 128, every other pattern menu 3 by 3 cells of the special brushes.
** The registration of the view's three pop-up definitions lives here too.
*/
#include <algorithm>

#include "draw_helpers.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "view_items_gdi.h"
#include "view_set.h"

namespace {

constexpr SInt16 kCellWidth = 36, kCellHeight = 24;
constexpr SInt16 kPenPatternMenu = 19;
constexpr SInt16 kPatternList = 128;
constexpr SInt16 kFirstItemTextSize = 6;
constexpr SInt16 kSymbolGridDefinition = 128;
constexpr SInt16 kPatternGridDefinition = 130;
constexpr SInt16 kSymbolSizeDefinition = 134;

void Register(SInt16 id, MenuDefProcPtr proc) {
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', id, reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(proc)));
}

SInt16 ColumnsOf(SInt16 menuID) { return menuID == kPenPatternMenu ? 4 : 3; }

/* The first cell of a fill menu is no pattern: it shows the menu's first
   item text, small, centred in the cell. */
void DrawFirstItemText(MenuHandle menu, const Rect& cell) {
  Str255 text;
  GetMenuItemText(menu, 1, text);
  const SInt16 font = qd.thePort->txFont, size = qd.thePort->txSize;
  TextFont(nbfont::kApplFont);
  TextSize(kFirstItemTextSize);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 width = StringWidth(text);
  MoveTo(SInt16(cell.left + (cell.right - cell.left - width) / 2),
         SInt16(cell.top + (cell.bottom - cell.top + info.ascent - info.descent) / 2));
  DrawString(text);
  TextFont(font);
  TextSize(size);
}

}  // namespace

extern "C" {

SInt16 PatternGridItemAt(SInt16 menuID, const Rect* menuRect, Point point) {
  if (menuRect == nullptr || !PtInRect(point, menuRect)) return 0;
  const SInt16 n = ColumnsOf(menuID);
  const SInt16 column = SInt16((point.h - menuRect->left) / kCellWidth);
  const SInt16 row = SInt16((point.v - menuRect->top) / kCellHeight);
  /* The menu is one pixel short of whole cells: the last line belongs to
     the last cell. */
  if (column >= n || row >= n) return SInt16(std::min<SInt16>(row, n - 1) * n + std::min<SInt16>(column, n - 1) + 1);
  return SInt16(row * n + column + 1);
}

void PatternGridMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  if (menu == nullptr || menuRect == nullptr || whichItem == nullptr) return;
  const SInt16 id = (*menu)->menuID;
  const SInt16 n = ColumnsOf(id);
  switch (message) {
    case 0: { /* draw */
      PaintRect(menuRect);
      for (SInt16 item = 1; item <= n * n; ++item) {
        const SInt16 c = SInt16((item - 1) % n), r = SInt16((item - 1) / n);
        Rect cell{SInt16(menuRect->top + r * kCellHeight), SInt16(menuRect->left + c * kCellWidth),
                  SInt16(menuRect->top + (r + 1) * kCellHeight - 1), SInt16(menuRect->left + (c + 1) * kCellWidth - 1)};
        if (id == kPenPatternMenu) {
          Pattern pat{};  /* white when the list lacks the item */
          GetIndPattern(&pat, kPatternList, item);
          FillRect(&cell, &pat);
        } else if (item == 1) {
          EraseRect(&cell);
          DrawFirstItemText(menu, cell);
        } else {
          const RGBColor black{0, 0, 0};
          GdiFillRectWithPattern(&black, SInt16(-(item - 1)), &cell);
        }
      }
      break;
    }
    case 1: /* choose */
      *whichItem = PatternGridItemAt(id, menuRect, hitPt);
      break;
    case 2: /* size */
      (*menu)->menuWidth = SInt16(n * kCellWidth - 1);
      (*menu)->menuHeight = SInt16(n * kCellHeight - 1);
      break;
    case 3: { /* pop-up placement: the item's cell at the point */
      SInt16 item = *whichItem;
      if (item < 1 || item > n * n) item = 1;
      const SInt16 c = SInt16((item - 1) % n), r = SInt16((item - 1) / n);
      menuRect->left = SInt16(hitPt.v - c * kCellWidth);
      menuRect->top = SInt16(hitPt.h - r * kCellHeight);
      menuRect->right = SInt16(menuRect->left + n * kCellWidth - 1);
      menuRect->bottom = SInt16(menuRect->top + n * kCellHeight - 1);
      break;
    }
    default: break;
  }
}

/* The menu bar registers 'MDEF' 128 and 130 under these names; the grids
   above are what they draw. */
void PatternPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  SymbolGridMenuProc(message, menu, menuRect, hitPt, whichItem);
}
void TextPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  PatternGridMenuProc(message, menu, menuRect, hitPt, whichItem);
}

void RegisterViewPopupMenus(void) {
  Register(kSymbolGridDefinition, PatternPopupMenuProc);
  Register(kPatternGridDefinition, TextPopupMenuProc);
  Register(kSymbolSizeDefinition, LineWidthPopupMenuProc);
}

}  // extern "C"
