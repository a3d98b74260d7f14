/*
** The arrow pop-up ('MDEF' 132): the line-end choices of the drawing
** windows, a plain line and lines with an arrow head at the right, at the
** left and at both ends. Items are 18 pixels high; the current item is
** shown inverted while the mouse is over it.
*/
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/periphery.h"

namespace nbshell {

namespace {

constexpr SInt16 kItemCount = 4;
constexpr SInt16 kLineInset = 6;
constexpr SInt16 kLineLength = 38;
constexpr SInt16 kRightHeadStart = 45;

Rect ItemRect(const Rect& menu, SInt16 item) {
  const SInt16 top = SInt16(menu.top + kArrowItemHeight * (item - 1));
  return Rect{top, menu.left, SInt16(top + kArrowItemHeight), menu.right};
}

/* A filled polygon from a start point by relative steps. */
void FillHead(SInt16 h, SInt16 v, const SInt16 (*steps)[2], int count) {
  PolyHandle poly = OpenPoly();
  MoveTo(h, v);
  for (int i = 0; i < count; ++i) Line(steps[i][0], steps[i][1]);
  ClosePoly();
  if (poly == nullptr) return;
  PaintPoly(poly);
  KillPoly(poly);
}

void DrawItems(const Rect& menu) {
  static constexpr SInt16 kRightHead[][2] = {{-1, 0}, {-8, -4}, {-1, 0}, {0, 9}, {10, -5}};
  static constexpr SInt16 kLeftHead[][2] = {{10, -5}, {0, 10}, {-1, 0}, {-10, -5}};
  PenState saved;
  GetPenState(&saved);
  PenPat(&qd.black);
  PenSize(1, 1);
  Rect r = menu;
  EraseRect(&r);
  for (SInt16 i = 0; i < kItemCount; ++i) {
    const SInt16 top = SInt16(menu.top + kArrowItemHeight * i);
    const SInt16 middle = SInt16(top + kArrowItemHeight / 2);
    MoveTo(SInt16(menu.left + kLineInset), middle);
    Line(kLineLength, 0);
    if (i == 1 || i == 3) FillHead(SInt16(menu.left + kRightHeadStart), middle, kRightHead, 5);
    if (i == 2 || i == 3) FillHead(SInt16(menu.left + kLineInset), middle, kLeftHead, 4);
  }
  SetPenState(&saved);
}

void InvertItem(const Rect& menu, SInt16 item) {
  if (item <= 0) return;
  Rect r = ItemRect(menu, item);
  InvertRect(&r);
}

void Choose(const Rect& menu, Point hit, SInt16* current) {
  if (PtInRect(hit, &menu)) {
    const SInt16 item = SInt16((hit.v - menu.top) / kArrowItemHeight + 1);
    if (item != *current) {
      InvertItem(menu, *current);
      InvertItem(menu, item);
      *current = item;
    }
  } else {
    InvertItem(menu, *current);
    *current = 0;
  }
}

}  // namespace

void ArrowMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  switch (message) {
    case mDrawMsg:
      if (menuRect != nullptr) DrawItems(*menuRect);
      break;
    case mChooseMsg:
      if (menuRect != nullptr && whichItem != nullptr) Choose(*menuRect, hitPt, whichItem);
      break;
    case mSizeMsg:
      if (menu != nullptr && *menu != nullptr) {
        (*menu)->menuWidth = kArrowMenuWidth;
        (*menu)->menuHeight = kArrowMenuHeight;
      }
      break;
    case mPopUpMsg:
      /* The pop-up message passes the corner exchanged: top in h, left in v. */
      if (menuRect != nullptr)
        SetRect(menuRect, hitPt.v, hitPt.h, SInt16(hitPt.v + kArrowMenuWidth), SInt16(hitPt.h + kArrowMenuHeight));
      if (whichItem != nullptr) *whichItem = 0;
      break;
    default:
      break;
  }
}

void RegisterArrowMenu() {
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kArrowMenuDefinition,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(ArrowMenuProc)));
}

}  // namespace nbshell
